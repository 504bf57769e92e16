#pragma once
// A restore (maintenance/backup) replaces every row of the database while
// other clients stay connected. Each of them learns at its next action that
// the data it shows was replaced: the restore's transaction leaves a mark
// that every connection can see without a round trip of its own, and a
// connection watched here is told once for each restore another connection
// committed since it was last asked.
//
// - SQLite: the restore changes the database's schema cookie (a table made
//   and dropped again in its transaction; nothing else of the system
//   changes definitions once the database is set up); a connection reads
//   the cookie on its own handle.
// - PostgreSQL: the restore notifies the channel "ruvo_restored" with the
//   schema it replaced; a connection listens on it from the first time it
//   is asked (one round trip a session), and then reads what the server
//   sent it meanwhile without a round trip.
#include "platform/db/DialectEngine.h"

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

} // namespace db
