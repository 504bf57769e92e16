/*
 * Lays two widgets in a row, sharing spare width 1:2:1, so 400 pixels become 100, 200 and 100.
 */
#include "maintenance/FormParts.h"

#include <QHBoxLayout>

namespace maintenance {

QHBoxLayout *buttonPair(QWidget *first, QWidget *second)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(first);
    row->addStretch(2);
    row->addWidget(second);
    row->addStretch(1);
    return row;
}

} // namespace maintenance
