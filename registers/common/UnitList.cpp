#include "registers/common/UnitList.h"

#include "platform/db/Sqlca.h"

namespace registers {

std::optional<QList<UnitEntry>> loadUnitEntries(db::Sqlca &sqlca, bool ownUnitOnly, const QString &unitCode)
{
    QList<UnitEntry> entries;
    db::Rows rows;
    if (ownUnitOnly) {
        rows = sqlca.exec(QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm = ?"), {unitCode});
    } else {
        entries.append({QString(), AllUnitsEntry});
        rows = sqlca.exec(QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw ORDER BY dwlxdm, gzdwdm"));
    }
    if (!rows.ok())
        return std::nullopt;
    while (rows.next()) {
        const QString code = rows.text(0);
        entries.append({code, code + u' ' + rows.text(1).trimmed()});
    }
    return entries;
}

} // namespace registers
