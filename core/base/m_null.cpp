/*
 * Applies just the font values of m_look to the bar; its colours and flags stay data.
 */
#include "core/base/m_null.h"

namespace core {

m_null::m_null(QWidget *parent) : QMenuBar(parent)
{
    setObjectName(QStringLiteral("m_null"));
    QFont f = font();
    f.setFamily(m_look.facename);
    f.setPointSize(m_look.textsize);
    f.setWeight(QFont::Weight(m_look.weight));
    setFont(f);
}

} // namespace core
