#pragma once
// What the engine itself says of the connection's transaction, apart from
// what the connection object believes: SQLite ends a transaction on its own
// after some failures (a trigger's ROLLBACK, a full disk, an I/O error), and
// a PostgreSQL transaction whose statement failed outside a savepoint is
// aborted until it ends.
namespace db {

class Sqlca;

// True while the engine holds the connection's transaction open and usable:
// work done now still belongs to it and its rollback undoes that work.
bool engineTransactionOpen(const Sqlca &sqlca);

} // namespace db
