#pragma once
// Every difference between the two database engines lives in db::Dialect,
// the one object the rest of the system asks. It is made of parts by job,
// each built on the one before:
// - DialectEngine.h: the engine spoken for;
// - DialectValues.h: how values are bound and read (the storage rules);
// - DialectErrors.h: what the engine's error codes and texts mean;
// - DialectProtocol.h: the connection, the transaction's rules, the locks
//   and their waits, the row counts of the bulk path;
// - DialectSql.h: the text of the statements and of the catalogue's queries.
#include "platform/db/DialectSql.h"

#include <QString>

namespace db {

class Dialect : public DialectSql {
public:
    using DialectSql::DialectSql;
};

// Names of the identity column of each identity table.
QString identityColumn(const QString &table);

} // namespace db
