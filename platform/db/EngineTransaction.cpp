/*
 * Answers from the live engine handle, SQLite's first and then libpq's; no connection or no handle
 * counts as not open.
 */
#include "platform/db/EngineTransaction.h"

#include "platform/db/EngineHandles.h"
#include "platform/db/Sqlca.h"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace db {

bool engineTransactionOpen(const Sqlca &sqlca)
{
    if (!sqlca.isConnected())
        return false;
    if (sqlite3 *handle = sqliteHandle(sqlca.database()))
        return sqlite3_get_autocommit(handle) == 0;
    if (PGconn *conn = pgHandle(sqlca.database())) {
        const PGTransactionStatusType status = PQtransactionStatus(conn);
        // PQTRANS_INERROR gives false, since an aborted transaction takes no further work.
        return status == PQTRANS_INTRANS || status == PQTRANS_ACTIVE;
    }
    return false;
}

} // namespace db
