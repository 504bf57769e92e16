#pragma once
// The "like" of the expression language: "%" stands for any run of
// characters, "_" for one character; everything else matches itself, with
// letter case. With an escape character, the character after it stands for
// itself ("50!%" with escape "!" matches the text "50%"). Simple patterns
// ("abc", "abc%", "%abc", "%abc%") take fast paths.
#include <QString>
#include <vector>

namespace dw {

class LikePattern {
public:
    LikePattern() = default;
    explicit LikePattern(const QString &pattern, QChar escape = QChar());
    bool matches(QStringView text) const;

private:
    enum Kind { Exact, Prefix, Suffix, Contains, Everything, General };
    enum Part : quint8 { Char, One, Run };
    Kind m_kind = Exact;
    QString m_literal;          // the fixed part of the simple kinds
    QString m_chars;            // General: the pattern's characters, escapes removed
    std::vector<quint8> m_parts; // General: what each of m_chars is (Part)
};

// `text` with "%", "_" and `escape` itself escaped by `escape`, for a like
// pattern that must find the typed text as it is.
QString escapeLike(QStringView text, QChar escape);

} // namespace dw
