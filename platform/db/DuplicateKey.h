#pragma once
// A row refused because its key (a primary key or a unique index) is taken
// already, mostly by a row another client added meanwhile: which columns
// make up that key, so that the message can name the row's values in them.
#include <QStringList>

namespace db {

class Sqlca;

// True when the last failure of `sqlca` was a taken key.
bool isDuplicateKey(const Sqlca &sqlca);
// The columns of the key the last failure found taken, in the key's order;
// empty when the failure was another or they cannot be told. Reads the
// catalogue on PostgreSQL (the failure's unit must have ended); the status
// of `sqlca` stays that of the failure.
QStringList duplicateKeyColumns(Sqlca &sqlca);

} // namespace db
