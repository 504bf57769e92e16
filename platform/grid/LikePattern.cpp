#include "platform/grid/LikePattern.h"

namespace dw {

LikePattern::LikePattern(const QString &pattern) : m_pattern(pattern)
{
    if (pattern.contains(u'_')) {
        m_kind = General;
        return;
    }
    const qsizetype n = pattern.size();
    const bool lead = n > 0 && pattern[0] == u'%';
    const bool trail = n > (lead ? 1 : 0) && pattern[n - 1] == u'%';
    const QString inner = pattern.mid(lead ? 1 : 0, n - (lead ? 1 : 0) - (trail ? 1 : 0));
    if (inner.contains(u'%')) {
        if (inner.count(u'%') == inner.size()) {
            m_kind = Everything;
            return;
        }
        m_kind = General;
        return;
    }
    m_literal = inner;
    if (lead && trail)
        m_kind = inner.isEmpty() ? Everything : Contains;
    else if (lead)
        m_kind = inner.isEmpty() ? Everything : Suffix;
    else if (trail)
        m_kind = inner.isEmpty() ? Everything : Prefix;
    else
        m_kind = Exact;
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
    const QStringView p(m_pattern);
    qsizetype t = 0, k = 0, star = -1, mark = 0;
    while (t < text.size()) {
        if (k < p.size() && (p[k] == u'_' || (p[k] != u'%' && p[k] == text[t]))) {
            ++t;
            ++k;
        } else if (k < p.size() && p[k] == u'%') {
            star = k++;
            mark = t;
        } else if (star >= 0) {
            k = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (k < p.size() && p[k] == u'%')
        ++k;
    return k == p.size();
}

} // namespace dw
