#pragma once
// Checking a PostgreSQL backup archive, and restoring its rows.
//
// The check reads the archive as pg_restore writes it into a file (never
// connected to a database) and compares each definition, object by object
// and character by character, with those the system's set-up script
// creates: the script is run into a scratch schema of the same database at
// every check and dumped the same way. Every data entry must load its table
// through the COPY statement of the system's columns, every sequence entry
// only set a sequence of the system, and t_schema_version must hold the
// script's version. The restore then takes nothing from the archive but the
// rows of its data entries.
#include "maintenance/backup/PgTools.h"

#include <QByteArray>
#include <QString>

namespace maintenance {

// Done when `source` holds the system's definitions in `schema` (the schema
// the client works in) and nothing else. Failed with a text
// that names the first object that differs otherwise. `server` reaches the
// client's database with the maintenance account (for the scratch schema).
MaintenanceResult checkArchive(const db::ConnectionSettings &server, const QString &source, const QString &schema,
                               const ServerAccount &account, const Progress &progress);

// Objects outside the system that depend on its tables in `schema` (a view
// of another program over t_gzry, say) and so keep the restore from
// replacing them: Failed with a sentence naming the first one and what the
// administrator must do, else Done.
MaintenanceResult restoreBlockers(db::Sqlca &sqlca, const QString &schema);

// Replaces the system's data in `schema` with the rows of the archive
// `source`, in one transaction of `sqlca` (the client's own connection), and
// nothing else of the file: the tables, views and functions come from the
// system's own set-up script, made in a scratch schema; each of the
// system's tables takes the rows of its data entry through a COPY written
// here with the system's columns; every key and constraint is checked as
// the rows go in; numbering is set from the rows; then the new objects take
// the place of the old ones. Nothing changes when any step fails; a wait for
// another client's lock longer than `lockWaitMs` ends it (Busy).
MaintenanceResult replaceWithArchiveRows(db::Sqlca &sqlca, const QString &source, const QString &schema,
                                         const ServerAccount &account, const Progress &progress, int lockWaitMs);

} // namespace maintenance
