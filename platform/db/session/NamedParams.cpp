// Statements with named ":name" values, turned into positional ones.
#include "platform/db/Sqlca.h"

namespace db {

Rows Sqlca::execNamed(const QString &sql, const NamedParams &params)
{
    // Named values go in by name; the statement is prepared the same way.
    if (!m_connected) {
        setError(QStringLiteral("-1"), QStringLiteral("未连接数据库"));
        return {};
    }
    // Translate to positional values in the order the names appear.
    QVariantList positional;
    QString text;
    text.reserve(sql.size());
    bool quoted = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == u'\'') {
            quoted = !quoted;
            text += c;
            continue;
        }
        if (!quoted && c == u':' && i + 1 < sql.size() && (sql[i + 1].isLetter() || sql[i + 1] == u'_') &&
            (i == 0 || sql[i - 1] != u':')) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            bool found = false;
            for (const auto &[n, v] : params) {
                if (n == name || n == u':' + name) {
                    positional << v;
                    found = true;
                    break;
                }
            }
            if (!found) {
                setError(QStringLiteral("-1"), QStringLiteral("缺少参数：%1").arg(name));
                return {};
            }
            text += u'?';
            i = j - 1;
            continue;
        }
        text += c;
    }
    return exec(text, positional);
}

} // namespace db
