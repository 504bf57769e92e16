#pragma once
// The two database engines, and what the parts of db::Dialect share: which
// engine they speak for.
#include <QString>
#include <optional>

namespace db {

enum class Engine { Sqlite, Postgres };

QString engineName(Engine e); // "sqlite" / "postgres"
std::optional<Engine> engineFromName(const QString &name);

class DialectEngine {
public:
    explicit DialectEngine(Engine engine) : m_engine(engine) {}
    Engine engine() const { return m_engine; }
    bool isSqlite() const { return m_engine == Engine::Sqlite; }
    bool isPostgres() const { return m_engine == Engine::Postgres; }

private:
    Engine m_engine;
};

} // namespace db
