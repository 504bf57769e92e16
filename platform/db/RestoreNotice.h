#pragma once
// A restore (maintenance/backup) replaces every row of the database while
// other clients stay connected. Each of them learns at its next look that
// the data it shows was replaced: the restore's transaction leaves a mark
// that every connection can see, and a connection watched here is told once
// for each restore another connection committed since it was last asked.
// Nothing of it lives on the server session (a pooler may give each of the
// connection's transactions another one).
//
// - SQLite: the restore changes the database's schema cookie (a table made
//   and dropped again in its transaction; nothing else of the system
//   changes definitions once the database is set up); a connection reads
//   the cookie on its own handle.
// - PostgreSQL: the restore puts tables made afresh by the set-up script in
//   the place of the schema's (its mark is the new tables themselves); a
//   connection reads which table is the schema's version table (its
//   identity, one read of one round trip) and compares it with what it read
//   the last time.
#include "platform/db/Engine.h"

#include <QStringList>

namespace db {

class Sqlca;

// The statements a restore runs in its transaction, after its rows are in.
QStringList restoreMarks(Engine engine);

// True when another connection committed a restore of this connection's
// database (and schema) since the last time `sqlca` was asked; the first
// time a connection (a session) is asked, false: it is watched from then
// on. Nothing is asked while `sqlca` is inside a transaction (false), and
// its status stays as it was.
bool restoredByAnother(Sqlca &sqlca);

// After a restore on `sqlca` itself: what it sees now is its own doing.
void restoredHere(Sqlca &sqlca);

// How often an idle client looks (restoredByAnother): often where a look is
// read on the client's own handle (SQLite), seldom where it is a read of the
// server, which every idle client of a province would otherwise send.
int restoreLookIntervalMs(const Sqlca &sqlca);

} // namespace db
