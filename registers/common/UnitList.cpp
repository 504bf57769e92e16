/*
 * Builds the unit choice as pairs of code and display text, and can queue the same read
 * beforehand. Both functions share the SQL constants and choose between them alike, so a change to
 * one branch belongs in the other too.
 */
#include "registers/common/UnitList.h"

#include "platform/db/ReadAhead.h"
#include "platform/db/Sqlca.h"

namespace registers {

namespace {
const QString OwnUnit = QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm = ?");
const QString AllUnits = QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw ORDER BY dwlxdm, gzdwdm");
} // namespace

std::optional<QList<UnitEntry>> loadUnitEntries(db::Sqlca &sqlca, bool ownUnitOnly, const QString &unitCode)
{
    QList<UnitEntry> entries;
    db::Rows rows;
    if (ownUnitOnly) {
        rows = sqlca.exec(OwnUnit, {unitCode});
    } else {
        // Added before the rows are read, so it stays first in the list.
        entries.append({QString(), AllUnitsEntry});
        rows = sqlca.exec(AllUnits);
    }
    if (!rows.ok())
        return std::nullopt;
    while (rows.next()) {
        const QString code = rows.text(0);
        entries.append({code, code + u' ' + rows.text(1).trimmed()});
    }
    return entries;
}

void readUnitEntriesAhead(db::ReadAhead &ahead, bool ownUnitOnly, const QString &unitCode)
{
    if (ownUnitOnly)
        ahead.add(OwnUnit, {unitCode});
    else
        ahead.add(AllUnits);
}

} // namespace registers
