// The statement texts both engines share, and the one object of each
// engine's.
#include "platform/db/SqlText.h"

#include "platform/db/dialect/PgSql.h"
#include "platform/db/dialect/SqliteSql.h"

namespace db {

QString SqlText::limit(int n) const
{
    return QStringLiteral(" LIMIT %1").arg(n);
}

// NULL counts as an empty text and blanks at the end do not count, so with length 3 both NULL (0)
// and 'ab  ' (2) are short.
QString SqlText::isShortCode(const QString &column, int length) const
{
    return QStringLiteral("length(rtrim(coalesce(%1,'')))<%2").arg(column).arg(length);
}

// The parentheses keep the joined text one operand inside a larger expression. As || does in both
// engines, NULL on either side makes the whole NULL.
QString SqlText::concat(const QString &a, const QString &b) const
{
    return QStringLiteral("(%1||%2)").arg(a, b);
}

QString SqlText::upsert(const QString &table, const QStringList &keys, const QStringList &columns) const
{
    // One placeholder stands for each column, keys included, so values are bound in the order of
    // `columns`. Keys {a} with columns {a,b} give (a,b) VALUES (?,?) ON CONFLICT (a) DO UPDATE SET
    // b=excluded.b.
    QStringList marks, sets;
    for (const auto &c : columns) {
        marks << QStringLiteral("?");
        if (!keys.contains(c))
            sets << QStringLiteral("%1=excluded.%1").arg(c);
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) ")
                      .arg(table, columns.join(u','), marks.join(u','), keys.join(u','));
    // When every column is a key nothing is left to set, and an empty SET list would not parse.
    sql += sets.isEmpty() ? QStringLiteral("DO NOTHING") : QStringLiteral("DO UPDATE SET ") + sets.join(u',');
    return sql;
}

QString SqlText::marks(int count)
{
    QStringList m;
    for (int i = 0; i < count; ++i)
        m << QStringLiteral("?");
    return m.join(u',');
}

// Values are bound row after row: 2 columns and 3 rows make (?,?),(?,?),(?,?). At least one row is
// needed, as VALUES cannot stand empty.
QString SqlText::insertRows(const QString &table, const QStringList &columns, int rows) const
{
    const QString row = u'(' + marks(int(columns.size())) + u')';
    QStringList all;
    all.reserve(rows);
    for (int r = 0; r < rows; ++r)
        all << row;
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(table, columns.join(u','), all.join(u','));
}

const SqlText &sqlTextOf(Engine engine)
{
    static const SqliteSql sqlite;
    static const PgSql pg;
    if (engine == Engine::Sqlite)
        return sqlite;
    return pg;
}

QString identityColumn(const QString &table)
{
    if (table == QLatin1String("t_gzry"))
        return QStringLiteral("xh");
    if (table == QLatin1String("t_ksjh"))
        return QStringLiteral("ks_id");
    return {};
}

} // namespace db
