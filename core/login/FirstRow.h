#pragma once
// Reads the first row of a statement and finishes the statement, so that no
// half-read result keeps holding the database. nullopt when there is no row
// or the statement failed (sqlca.sqlcode < 0 then).
#include "platform/db/Sqlca.h"

#include <QVariantList>
#include <optional>

namespace core {

inline std::optional<QVariantList> firstRow(db::Sqlca &sqlca, const QString &sql, const db::Params &params = {})
{
    db::Rows rows = sqlca.exec(sql, params);
    if (sqlca.sqlcode < 0 || !rows.next())
        return std::nullopt;
    QVariantList values;
    for (int i = 0; i < rows.columnCount(); ++i)
        values << rows.value(i);
    if (QSqlQuery *q = rows.query())
        q->finish();
    return values;
}

} // namespace core
