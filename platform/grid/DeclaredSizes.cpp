/*
 * Reads a table's columns from the database catalogue and maps each lower-case column name to the
 * size it is declared with.
 */
#include "platform/grid/DeclaredSizes.h"

#include "platform/db/Sqlca.h"

namespace dw {

QHash<QString, DeclaredSize> declaredSizes(db::Sqlca &sqlca, const QString &table)
{
    QHash<QString, DeclaredSize> out;
    const db::SqlText &sql = sqlca.sql();
    db::Rows rows = sqlca.exec(sql.declaredColumns(), {sql.catalogueName(table)});
    if (sqlca.sqlcode < 0)
        return {};
    while (rows.next()) {
        QVariantList row;
        for (int c = 0; c < rows.columnCount(); ++c)
            row << rows.value(c);
        // The query must give the column name first; declaredSize() gets the whole row.
        out.insert(rows.text(0).toLower(), sql.declaredSize(row));
    }
    return out;
}

} // namespace dw
