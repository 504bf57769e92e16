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
#include "platform/db/Transaction.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

namespace db {
class Transaction;
}

namespace maintenance {

// Done when `source` holds the system's definitions in `schema` (the schema
// the client works in) and nothing else. Failed with a text
// that names the first object that differs otherwise. `server` reaches the
// client's database with the maintenance account (for the scratch schema,
// which the check makes, dumps and drops: see dropLeftoverSchemas). The
// tools' files go into `work`.
MaintenanceResult checkArchive(const db::ConnectionSettings &server, const QString &source, const QString &schema,
                               const ServerAccount &account, const Progress &progress, const QDir &work);

// Done when the maintenance account connects with `server`; otherwise
// Failed with a sentence that says so and what to type.
MaintenanceResult checkMaintenanceAccount(const db::ConnectionSettings &server);

// Drops the schemas that checks of earlier restores made and did not drop
// (their process was killed midway), and only those: a check's schema is
// marked by an advisory lock its process holds while it lives. `dropped`
// gets their names. Failed, saying so, when the maintenance account cannot
// connect with `server`.
MaintenanceResult dropLeftoverSchemas(const db::ConnectionSettings &server, QStringList *dropped);

// The first step of a restore, in its unit `tx` on the client's own
// connection: the database to the restore alone until the unit ends. The
// rights the restore needs are read first (the account may create a schema
// in the database and owns the system's objects: Failed, naming what the
// administrator is to do); then the registers' exclusive lock, which every
// exam and site lock and every register save waits for, and an exclusive
// lock on every table of the system, which every other write waits for
// (readers go on). Busy when another client holds them longer than
// `lockWaitMs`.
MaintenanceResult takeDatabase(db::Transaction &tx, db::Sqlca &sqlca, int lockWaitMs);

// Objects outside the system that depend on its tables in `schema` (a view
// of another program over t_gzry, say) and so keep the restore from
// replacing them: Failed with a sentence naming the first one and what the
// administrator must do, else Done. Read in the restore's unit `tx`.
MaintenanceResult restoreBlockers(db::Transaction &tx, const QString &schema);

// Replaces the system's data in `schema` with the rows of the archive
// `source`, in the unit `tx` of `sqlca` (the client's own connection, the
// database taken by takeDatabase), and nothing else of the file: the tables, views and functions come from the
// system's own set-up script, made in a scratch schema; each of the
// system's tables takes the rows of its data entry through a COPY written
// here with the system's columns, each table's rows counted against the
// lines sent; every key and constraint is checked as the rows go in;
// numbering is set from the rows; then the new objects take the place of the
// old ones, and the unit commits. Nothing changes when any step fails; a
// wait for another client's lock longer than `lockWaitMs` ends it (Busy).
MaintenanceResult replaceWithArchiveRows(db::Transaction &tx, db::Sqlca &sqlca, const QString &source,
                                         const QString &schema, const ServerAccount &account, const Progress &progress,
                                         int lockWaitMs, const QDir &work);

} // namespace maintenance
