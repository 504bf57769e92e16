#pragma once
// The unit choice of the staff and blacklist windows: entries "<9-character
// code> <name>", for authority users after "--------- 全部" and all units
// ordered by type and code, for a unit's user only the own unit.
#include <QString>
#include <QStringList>
#include <optional>

namespace db {
class ReadAhead;
class Sqlca;
}

namespace registers {

inline const QString AllUnitsEntry = QStringLiteral("--------- 全部");

struct UnitEntry {
    QString code; // empty for the "全部" entry
    QString text;
};

// The entries, or nullopt when reading failed (sqlca holds the error).
std::optional<QList<UnitEntry>> loadUnitEntries(db::Sqlca &sqlca, bool ownUnitOnly, const QString &unitCode);
// Adds the read of loadUnitEntries() to the reads sent ahead of it.
void readUnitEntriesAhead(db::ReadAhead &ahead, bool ownUnitOnly, const QString &unitCode);

} // namespace registers
