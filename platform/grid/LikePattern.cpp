/*
 * Splits a like pattern once into parallel arrays of characters and part kinds, then picks the
 * cheapest test that fits it. The constructor resolves escapes and settles the kind; matches()
 * only reads that result, so one pattern can serve many texts. escapeLike() works the other way:
 * it writes text that the constructor, given the same escape, reads back as plain characters.
 */
#include "platform/grid/LikePattern.h"

namespace dw {

LikePattern::LikePattern(const QString &pattern, QChar escape)
{
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // An escape at the very end has nothing to protect, so it is read like any other
        // character.
        if (!escape.isNull() && c == escape && i + 1 < pattern.size()) {
            m_chars += pattern[++i];
            m_parts.push_back(Char);
        } else {
            m_chars += c;
            m_parts.push_back(c == u'%' ? Run : c == u'_' ? One : Char);
        }
    }
    // Simple kinds: no "_", "%" only at the ends.
    const qsizetype n = m_chars.size();
    int runs = 0, ones = 0;
    for (quint8 p : m_parts) {
        runs += p == Run;
        ones += p == One;
    }
    if (n > 0 && runs == n) {
        m_kind = Everything;
        return;
    }
    const bool lead = n > 0 && m_parts[0] == Run;
    const bool trail = n > 1 && m_parts[size_t(n - 1)] == Run;
    // A "%" away from the ends needs the general matcher: "a%b" has 1 run against 0 + 0, and "%%a"
    // has 2 against 1 + 0.
    if (ones > 0 || runs != int(lead) + int(trail)) {
        m_kind = General;
        return;
    }
    m_literal = m_chars.mid(lead ? 1 : 0, n - (lead ? 1 : 0) - (trail ? 1 : 0));
    m_kind = lead && trail ? Contains : lead ? Suffix : trail ? Prefix : Exact;
}

bool LikePattern::matches(QStringView text) const
{
    switch (m_kind) {
    case Exact:
        return text == m_literal;
    case Prefix:
        return text.startsWith(m_literal);
    case Suffix:
        return text.endsWith(m_literal);
    case Contains:
        return text.contains(m_literal);
    case Everything:
        return true;
    case General:
        break;
    }
    // Greedy match with one back-tracking point at the last "%".
    const qsizetype n = m_chars.size();
    qsizetype t = 0, k = 0, star = -1, mark = 0;
    while (t < text.size()) {
        if (k < n && (m_parts[size_t(k)] == One || (m_parts[size_t(k)] == Char && m_chars[k] == text[t]))) {
            ++t;
            ++k;
        } else if (k < n && m_parts[size_t(k)] == Run) {
            star = k++;
            mark = t;
        } else if (star >= 0) {
            // The last "%" takes one more character and matching restarts behind it. With "%a_" on
            // "aab", the first try uses up "aa" and leaves "b"; the second starts at the next "a"
            // and matches.
            k = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, but "%" parts still left over can stand for nothing.
    while (k < n && m_parts[size_t(k)] == Run)
        ++k;
    return k == n;
}

QString escapeLike(QStringView text, QChar escape)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'%' || c == u'_' || c == escape)
            out += escape;
        out += c;
    }
    return out;
}

} // namespace dw
