#pragma once
// The "like" of the expression language: "%" stands for any run of
// characters, "_" for one character; everything else matches itself, with
// letter case. Simple patterns ("abc", "abc%", "%abc", "%abc%") take fast
// paths.
#include <QString>

namespace dw {

class LikePattern {
public:
    LikePattern() = default;
    explicit LikePattern(const QString &pattern);
    bool matches(QStringView text) const;

private:
    enum Kind { Exact, Prefix, Suffix, Contains, Everything, General };
    Kind m_kind = Exact;
    QString m_literal; // the fixed part of the simple kinds
    QString m_pattern;
};

} // namespace dw
