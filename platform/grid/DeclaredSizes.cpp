#include "platform/grid/DeclaredSizes.h"

#include "platform/db/Sqlca.h"

namespace dw {

QHash<QString, DeclaredSize> declaredSizes(db::Sqlca &sqlca, const QString &table)
{
    QHash<QString, DeclaredSize> out;
    const db::Dialect &dialect = sqlca.dialect();
    db::Rows rows = sqlca.exec(dialect.declaredColumns(), {dialect.catalogueName(table)});
    if (sqlca.sqlcode < 0)
        return {};
    while (rows.next()) {
        const db::Dialect::ColumnSize size = dialect.declaredSize(rows);
        out.insert(rows.text(0).toLower(), DeclaredSize{size.length, size.precision, size.scale, size.int32});
    }
    return out;
}

} // namespace dw
