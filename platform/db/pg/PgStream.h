#pragma once
// Statements and row streams that a job writes itself, sent on a PostgreSQL
// connection's own libpq handle inside the transaction the Sqlca holds: a
// script of several statements in one round trip, and rows in COPY's text
// form streamed into a table. Failures land in the Sqlca's status (sqldbcode
// the SQLSTATE), so that the transaction and its outcome read them as any
// other statement's.
#include "platform/db/Sqlca.h"

#include <QByteArray>

typedef struct pg_conn PGconn;

namespace db {

class PgStream {
public:
    explicit PgStream(Sqlca &sqlca);
    // PostgreSQL with a libpq handle.
    bool usable() const { return m_conn != nullptr; }

    // Runs `script` (one or more statements, no values) in one round trip.
    bool run(const QString &script);
    // COPY … FROM STDIN: begins it, takes rows (each line ended by '\n'),
    // ends it. A failed put or end leaves the COPY ended.
    bool copyBegin(const QString &copy);
    bool copyPut(const QByteArray &rows);
    bool copyEnd();
    // Abandons the COPY begun (its rows are not stored).
    void copyAbandon();
    // The rows the last COPY stored.
    qint64 copied() const { return m_copied; }

private:
    bool fail(const QByteArray &state, const QString &text);
    // Sends what the unit held back (PgDeferred) before a statement of its own.
    bool sendHeld();
    bool finish();

    Sqlca &m_sqlca;
    PGconn *m_conn = nullptr;
    qint64 m_copied = 0;
};

} // namespace db
