/*
 * Classifies an input mask once, in the constructor, as a number mask or a positional one, and
 * counts the digit places a number may fill. The checking and converting methods then branch on
 * that result and change nothing in the object, so one rule can serve a field for as long as its
 * mask stays the same.
 */
#include "core/controls/EditMaskRule.h"

namespace core {

namespace {
bool isDigitPosition(QChar c)
{
    return c == QLatin1Char('#') || c == QLatin1Char('y') || c == QLatin1Char('m') || c == QLatin1Char('d') ||
           c == QLatin1Char('h') || c == QLatin1Char('s') || c == QLatin1Char('0');
}
} // namespace

EditMaskRule::EditMaskRule(const QString &mask) : m_mask(mask)
{
    if (mask.isEmpty())
        return;
    bool numeric = true;
    bool afterPoint = false;
    for (QChar c : mask) {
        if (c == QLatin1Char('#') || c == QLatin1Char('0')) {
            (afterPoint ? m_decimals : m_digits)++;
        } else if (c == QLatin1Char('.')) {
            // A second point makes the mask positional: "##.##.##" then expects its points
            // literally, each at its own place.
            if (afterPoint)
                numeric = false;
            afterPoint = true;
        } else if (c == QLatin1Char('-')) {
            // Also set by a mask such as "yyyy-mm-dd", where it has no effect because only the
            // numeric branch of admits() reads it.
            m_negative = true;
        } else if (c != QLatin1Char(',')) {
            numeric = false;
        }
    }
    m_numeric = numeric;
}

bool EditMaskRule::admits(const QString &text) const
{
    if (m_mask.isEmpty() || text.isEmpty())
        return true;
    if (m_numeric) {
        int i = 0;
        if (m_negative && text.at(0) == QLatin1Char('-'))
            ++i;
        int digits = 0, decimals = 0;
        bool point = false;
        for (; i < text.size(); ++i) {
            const QChar c = text.at(i);
            // isDigit() accepts the digits of other scripts too; the bound of 128 keeps 0 to 9.
            if (c.isDigit() && c.unicode() < 128) {
                (point ? decimals : digits)++;
            } else if (c == QLatin1Char('.') && m_decimals > 0 && !point) {
                point = true;
            } else {
                return false;
            }
        }
        // With "###,##0.00" the limits are 6 and 2: "1234.5" passes, "1234567" and "1.234" do not.
        return digits <= m_digits && decimals <= m_decimals;
    }
    // A shorter text passes as a prefix; a longer one has no mask position to be checked against.
    if (text.size() > m_mask.size())
        return false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar m = m_mask.at(i);
        const QChar c = text.at(i);
        if (isDigitPosition(m)) {
            if (!(c.isDigit() && c.unicode() < 128))
                return false;
        } else if (m == QLatin1Char('a')) {
            if (!c.isLetterOrNumber())
                return false;
        } else if (m == QLatin1Char('!') || m == QLatin1Char('^') || m == QLatin1Char('x')) {
            continue;
        } else if (c != m) {
            return false;
        }
    }
    return true;
}

QString EditMaskRule::converted(const QString &text) const
{
    if (m_numeric)
        return text;
    QString out = text;
    // Replaces characters one for one, so the length stays: "aB" under "!^" becomes "Ab".
    for (int i = 0; i < out.size() && i < m_mask.size(); ++i) {
        if (m_mask.at(i) == QLatin1Char('!'))
            out[i] = out.at(i).toUpper();
        else if (m_mask.at(i) == QLatin1Char('^'))
            out[i] = out.at(i).toLower();
    }
    return out;
}

} // namespace core
