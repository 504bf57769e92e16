#pragma once
// The check values of an embedded backup's rows, written into the backup
// when it is made, so that a restore finds a backup damaged afterwards (bits
// changed inside a photo, say, which SQLite's own checks cannot see: the
// pages are sound, the values other).
//
// For each of the system's tables: its number of rows and the sum, modulo
// 2^256, of the SHA-256 of each row (its stored columns, each value with its
// type), so that the value does not depend on the order of the rows (a copy
// vacuumed or with other pages keeps it) and two equal rows never cancel.
// The values stand in the backup's table RowSumsTable; a backup without it
// (made by an earlier release) has nothing to compare.
#include <QMap>
#include <QString>
#include <atomic>
#include <optional>

struct sqlite3;

namespace maintenance {

inline constexpr const char *RowSumsTable = "ruvo_backup_rows";
// The definition of that table, as the set-up of a backup makes it.
inline constexpr const char *RowSumsDefinition =
    "CREATE TABLE ruvo_backup_rows (tbl TEXT NOT NULL, n INTEGER NOT NULL, sum TEXT NOT NULL)";

struct TableSum {
    qint64 rows = 0;
    QString sum; // 64 hexadecimal digits
    bool operator==(const TableSum &) const = default;
};
using RowSums = QMap<QString, TableSum>;

// The check values of the system's tables in the database `schema` open on
// `db`; nullopt when a table cannot be read (or `stop` was set meanwhile).
std::optional<RowSums> computeRowSums(sqlite3 *db, const char *schema = "main",
                                      const std::atomic_bool *stop = nullptr);

// Writes `sums` into the database open on `db` (its main schema), in a table
// of their own; false with the engine's error on `db` otherwise.
bool writeRowSums(sqlite3 *db, const RowSums &sums);

// The check values a backup carries (attached as `schema` on `db`); nullopt
// when it carries none (an earlier release's backup) or they cannot be read
// (`unreadable` then set).
std::optional<RowSums> storedRowSums(sqlite3 *db, const char *schema, bool *unreadable);

// The first table whose rows differ from what `stored` says; empty when they
// agree.
QString firstDifferentTable(const RowSums &stored, const RowSums &found);

} // namespace maintenance
