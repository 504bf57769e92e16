#pragma once
// Drop-down list box with its tag as tooltip and the focus colours. The list
// is not editable; windows keep codes as item data (addItem(text, code)).
#include "core/controls/TipControl.h"

#include <QComboBox>

namespace core {

class uo_ddlb : public QComboBox, public TipControl {
    Q_OBJECT
public:
    explicit uo_ddlb(QWidget *parent = nullptr);
    // A list named `name` (its object name), with `tip` as its tag and room for
    // `width` characters.
    static uo_ddlb *make(QWidget *parent, const QString &name, const QString &tip, int width);

    // High enough for its entries' text: a line that mixes Latin letters
    // with Chinese characters from a fallback font is taller than the
    // box's own font says, and the box would cut its descenders.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

} // namespace core

using core::uo_ddlb;
