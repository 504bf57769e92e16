#pragma once
// The two database engines a connection runs on. What differs between them
// is asked of the connection's parts by job (Sqlca::sql(), Sqlca::values(),
// ErrorKinds.h), never of the engine's name.
#include <QString>
#include <optional>

namespace db {

enum class Engine { Sqlite, Postgres };

QString engineName(Engine e); // "sqlite" / "postgres"
std::optional<Engine> engineFromName(const QString &name);

} // namespace db
