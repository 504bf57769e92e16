#pragma once
// What the error codes and texts of each engine mean, as free functions of
// the engine and the code (or text) the connection's status holds.
#include "platform/db/Engine.h"

#include <QString>
#include <QStringList>

namespace db {

// What an error code of the database means for the user: another client
// holds the data (a lock wait ran out, a deadlock), the connection to the
// server is gone, or anything else.
enum class ErrorKind { Other, Busy, ConnectionLost };
ErrorKind errorKind(Engine engine, const QString &sqldbcode);

// True when the database's error code says a lock wait ran out.
bool isLockTimeout(Engine engine, const QString &sqldbcode);

// True when the error code says a counted update (SqlText::countedUpdate())
// did not change as many rows as it was given.
bool isRowNotFound(Engine engine, const QString &sqldbcode);

// True when the database's error code says a row's key (a primary key or a
// unique index) is taken already.
bool isDuplicateKey(Engine engine, const QString &sqldbcode);

// What the error text of a taken key tells of the key: SQLite names its
// columns ("UNIQUE constraint failed: t_kdsz.ks_id, t_kdsz.kddm"),
// PostgreSQL its index ("duplicate key value violates unique constraint
// "t_kdsz_pkey""), whose columns SqlText::indexColumns() reads; both empty
// when the text tells neither.
struct TakenKey {
    QStringList columns;
    QString index;
};
TakenKey takenKey(Engine engine, const QString &sqlerrtext);

// Why a connection was not made, from the text the server or the network
// gave (a refused start-up carries no error code): the server's connections
// full, the account or password refused, no such database, the client or
// account not let in, the server starting or stopping, no answer at all;
// Other for anything else, and always on SQLite.
enum class ConnectFailure { Other, ServerFull, AccountRefused, NoDatabase, NotAllowed, ServerStarting, NoAnswer };
ConnectFailure connectFailure(Engine engine, const QString &sqlerrtext);

} // namespace db
