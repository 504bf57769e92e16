/*
 * Translates engines to and from their names, and names the identity column of the tables that
 * have one.
 */
#include "platform/db/Dialect.h"

namespace db {

QString engineName(Engine e)
{
    return e == Engine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
}

std::optional<Engine> engineFromName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    // An empty name means SQLite, while an unknown one gives nullopt for the caller to settle.
    if (n.isEmpty() || n == QLatin1String("sqlite"))
        return Engine::Sqlite;
    if (n == QLatin1String("postgres") || n == QLatin1String("postgresql"))
        return Engine::Postgres;
    return std::nullopt;
}

QString identityColumn(const QString &table)
{
    if (table == QLatin1String("t_gzry"))
        return QStringLiteral("xh");
    if (table == QLatin1String("t_ksjh"))
        return QStringLiteral("ks_id");
    return {};
}

} // namespace db
