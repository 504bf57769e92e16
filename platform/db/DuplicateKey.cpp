#include "platform/db/DuplicateKey.h"

#include "platform/db/Sqlca.h"

#include <QRegularExpression>

namespace db {

bool isDuplicateKey(const Sqlca &sqlca)
{
    return sqlca.sqlcode < 0 && sqlca.dialect().isDuplicateKey(sqlca.sqldbcode);
}

QStringList duplicateKeyColumns(Sqlca &sqlca)
{
    if (!isDuplicateKey(sqlca))
        return {};
    QStringList columns;
    if (sqlca.dialect().isSqlite()) {
        // "UNIQUE constraint failed: t_kdsz.ks_id, t_kdsz.kddm"
        static const QRegularExpression failed(QStringLiteral("constraint failed: ([^\\n]+)"));
        const auto m = failed.match(sqlca.sqlerrtext);
        if (!m.hasMatch())
            return {};
        for (const QString &part : m.captured(1).split(u',', Qt::SkipEmptyParts))
            columns << part.trimmed().section(u'.', -1);
        return columns;
    }
    // "duplicate key value violates unique constraint "t_kdsz_pkey"": the
    // columns of that index.
    static const QRegularExpression named(QStringLiteral("unique constraint \"([^\"]+)\""));
    const auto m = named.match(sqlca.sqlerrtext);
    if (!m.hasMatch())
        return {};
    const int code = sqlca.sqlcode;
    const QString dbcode = sqlca.sqldbcode, text = sqlca.sqlerrtext;
    const qint64 rows = sqlca.sqlnrows;
    {
        Rows r = sqlca.exec(QStringLiteral("SELECT a.attname FROM pg_index x "
                                           "CROSS JOIN LATERAL unnest(x.indkey) WITH ORDINALITY AS k(attnum, place) "
                                           "JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum "
                                           "WHERE x.indexrelid = to_regclass(quote_ident(?)) ORDER BY k.place"),
                            {m.captured(1)});
        while (r.ok() && r.next())
            columns << r.text(0);
    }
    sqlca.sqlcode = code;
    sqlca.sqldbcode = dbcode;
    sqlca.sqlerrtext = text;
    sqlca.sqlnrows = rows;
    return columns;
}

} // namespace db
