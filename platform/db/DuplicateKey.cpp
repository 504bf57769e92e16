/*
 * Tells a taken key from other failures by the engine's error code, then gets its columns from the
 * error text or, when that names an index, from the catalogue.
 */
#include "platform/db/DuplicateKey.h"

#include "platform/db/Sqlca.h"

namespace db {

bool isDuplicateKey(const Sqlca &sqlca)
{
    return sqlca.sqlcode < 0 && sqlca.dialect().isDuplicateKey(sqlca.sqldbcode);
}

QStringList duplicateKeyColumns(Sqlca &sqlca)
{
    if (!isDuplicateKey(sqlca))
        return {};
    const Dialect::TakenKey key = sqlca.dialect().takenKey(sqlca.sqlerrtext);
    if (key.index.isEmpty())
        return key.columns;
    QStringList columns;
    // The catalogue query runs on the same connection object, so the failure's status is kept here
    // and put back afterwards.
    const int code = sqlca.sqlcode;
    const QString dbcode = sqlca.sqldbcode, text = sqlca.sqlerrtext;
    const qint64 rows = sqlca.sqlnrows;
    {
        Rows r = sqlca.exec(sqlca.dialect().indexColumns(), {key.index});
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
