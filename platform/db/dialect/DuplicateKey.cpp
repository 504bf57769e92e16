/*
 * Tells whether a failed statement hit a taken unique key and names the key's columns, asking the
 * catalogue when the error text gave only an index.
 */
#include "platform/db/DuplicateKey.h"

#include "platform/db/Sqlca.h"

namespace db {

bool isDuplicateKey(const Sqlca &sqlca)
{
    return sqlca.sqlcode < 0 && isDuplicateKey(sqlca.engine(), sqlca.sqldbcode);
}

QStringList duplicateKeyColumns(Sqlca &sqlca)
{
    if (!isDuplicateKey(sqlca))
        return {};
    const TakenKey key = takenKey(sqlca.engine(), sqlca.sqlerrtext);
    if (key.index.isEmpty())
        return key.columns;
    QStringList columns;
    // The lookup runs on the same sqlca, so the caller's error is kept aside and put back
    // afterwards.
    const int code = sqlca.sqlcode;
    const QString dbcode = sqlca.sqldbcode, text = sqlca.sqlerrtext;
    const qint64 rows = sqlca.sqlnrows;
    {
        Rows r = sqlca.exec(sqlca.sql().indexColumns(), {key.index});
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
