/*
 * Turns engines into names and back, ignoring case and outer spaces; an empty name means SQLite,
 * an unknown one gives nullopt.
 */
#include "platform/db/Engine.h"

namespace db {

QString engineName(Engine e)
{
    return e == Engine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
}

std::optional<Engine> engineFromName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n.isEmpty() || n == QLatin1String("sqlite"))
        return Engine::Sqlite;
    if (n == QLatin1String("postgres") || n == QLatin1String("postgresql"))
        return Engine::Postgres;
    return std::nullopt;
}

} // namespace db
