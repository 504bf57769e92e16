#pragma once
// The input masks of the edit-mask control: "#####" (up to five digits),
// "###0" and "##" (numbers), "###,##0.00" (numbers with decimals),
// "yyyy-mm-dd" (dates). A mask of only '#', '0', ',', '.' and '-' admits a
// number with at most as many digits (and decimals) as it has; any other mask
// is read position by position: '#' and the date letters y m d h s a digit,
// '!' any character in capitals, '^' any character in small letters, 'a' a
// letter or digit, 'x' any character, anything else itself.
#include <QString>

namespace core {

class EditMaskRule {
public:
    explicit EditMaskRule(const QString &mask = {});

    const QString &mask() const { return m_mask; }
    bool isNumeric() const { return m_numeric; }
    // True when `text` may stand in the field while it is typed (every prefix
    // of an admitted value is admitted, the empty text too).
    bool admits(const QString &text) const;
    // `text` with the case conversions of the mask applied.
    QString converted(const QString &text) const;

private:
    QString m_mask;
    bool m_numeric = false;
    bool m_negative = false;
    int m_digits = 0;
    int m_decimals = 0;
};

} // namespace core
