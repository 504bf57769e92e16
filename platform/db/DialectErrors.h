#pragma once
// What the error codes and texts of each engine mean.
#include "platform/db/DialectValues.h"

#include <QString>
#include <QStringList>

namespace db {

class DialectErrors : public DialectValues {
public:
    using DialectValues::DialectValues;

    // What an error code of the database means for the user: another client
    // holds the data (a lock wait ran out, a deadlock), the connection to the
    // server is gone, or anything else.
    enum class ErrorKind { Other, Busy, ConnectionLost };
    ErrorKind errorKind(const QString &sqldbcode) const;

    // True when the database's error code says a lock wait ran out.
    bool isLockTimeout(const QString &sqldbcode) const;

    // True when the error code says a counted update (countedUpdate()) did
    // not change as many rows as it was given.
    bool isRowNotFound(const QString &sqldbcode) const;

    // True when the database's error code says a row's key (a primary key or
    // a unique index) is taken already.
    bool isDuplicateKey(const QString &sqldbcode) const;
    // What the error text of a taken key tells of the key: SQLite names its
    // columns ("UNIQUE constraint failed: t_kdsz.ks_id, t_kdsz.kddm"),
    // PostgreSQL its index ("duplicate key value violates unique constraint
    // "t_kdsz_pkey""), whose columns indexColumns() reads; both empty when
    // the text tells neither.
    struct TakenKey {
        QStringList columns;
        QString index;
    };
    TakenKey takenKey(const QString &sqlerrtext) const;

    // Why a connection was not made, from the text the server or the network
    // gave (a refused start-up carries no error code): the server's
    // connections full, the account or password refused, no such database,
    // the client or account not let in, the server starting or stopping, no
    // answer at all; Other for anything else, and always on SQLite.
    enum class ConnectFailure { Other, ServerFull, AccountRefused, NoDatabase, NotAllowed, ServerStarting, NoAnswer };
    ConnectFailure connectFailure(const QString &sqlerrtext) const;
};

} // namespace db
