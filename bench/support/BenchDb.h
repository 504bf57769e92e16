/*
 * Gives a benchmark an open database with the schema set up, and clears it away afterwards.
 * dbFor() looks up the engine's slot in databases(), and on first use creates a BenchDb, calls
 * open() and runs the caller's fill. Later calls get the same open database with whatever earlier
 * benchmarks left in it. The destructors run when the static map is destroyed at exit.
 */
#pragma once
// A database with the system's schema for a benchmark: a temporary SQLite file,
// or a schema of its own on the PostgreSQL server that RUVO_TEST_PG names
// ("host=… port=… user=… dbname=…"), dropped again at the end.
#include "platform/db/Schema.h"
#include "platform/db/Sqlca.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace bench {

class BenchDb {
public:
    explicit BenchDb(db::Engine engine) : m_engine(engine) {}
    // Disconnects first, since a session still using the schema could block the drop. m_schema is
    // empty for SQLite, whose file goes with m_dir.
    ~BenchDb()
    {
        m_sqlca.disconnect();
        if (!m_schema.isEmpty()) {
            db::Sqlca admin(QStringLiteral("bench_admin"));
            if (admin.connect(m_server))
                admin.run(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema)) && admin.commit();
        }
    }
    static std::optional<db::ConnectionSettings> pgServer()
    {
        return db::ConnectionSettings::fromServerText(qEnvironmentVariable("RUVO_TEST_PG"));
    }
    bool open(QString *error)
    {
        db::ConnectionSettings settings;
        if (m_engine == db::Engine::Sqlite) {
            settings.engine = db::Engine::Sqlite;
            settings.database = m_dir.filePath(QStringLiteral("bench.db"));
        } else {
            auto server = pgServer();
            if (!server) {
                *error = QStringLiteral("RUVO_TEST_PG is not set");
                return false;
            }
            m_server = *server;
            // The process id keeps runs at the same time apart: process 1234 uses bench_1234.
            m_schema = QStringLiteral("bench_%1").arg(QCoreApplication::applicationPid());
            // A separate connection creates the schema, because m_sqlca connects with that schema
            // already in its settings.
            db::Sqlca admin(QStringLiteral("bench_admin"));
            if (!admin.connect(m_server) || !admin.run(QStringLiteral("CREATE SCHEMA %1").arg(m_schema)) ||
                !admin.commit()) {
                *error = admin.errorMessage();
                // Cleared so that the destructor does not drop a schema this object did not
                // create, such as one that already had the name.
                m_schema.clear();
                return false;
            }
            settings = m_server;
            settings.schema = m_schema;
        }
        if (!m_sqlca.connect(settings) || db::setupSchema(m_sqlca) != db::SetupResult::Done) {
            *error = m_sqlca.errorMessage();
            return false;
        }
        return true;
    }
    db::Engine engine() const { return m_engine; }
    db::Sqlca &sqlca() { return m_sqlca; }

private:
    db::Engine m_engine;
    QTemporaryDir m_dir;
    db::ConnectionSettings m_server;
    QString m_schema;
    // Built from m_engine, which therefore has to be declared before it.
    db::Sqlca m_sqlca{QStringLiteral("bench_") + db::engineName(m_engine)};
};

// The program's databases, one per engine, opened (and filled by `fill`) on
// first use; a failure skips the benchmark with its reason.
inline std::map<db::Engine, std::unique_ptr<BenchDb>> &databases()
{
    static std::map<db::Engine, std::unique_ptr<BenchDb>> dbs;
    return dbs;
}

// Returns null after marking the state as skipped, so the caller has to check. `fill` runs only
// when the database is first opened; a different one passed later is ignored.
inline BenchDb *dbFor(db::Engine engine, benchmark::State &state, const std::function<bool(db::Sqlca &)> &fill = {})
{
    auto &slot = databases()[engine];
    if (!slot) {
        slot = std::make_unique<BenchDb>(engine);
        QString error;
        if (!slot->open(&error) || (fill && !fill(slot->sqlca()))) {
            if (error.isEmpty())
                error = slot->sqlca().errorMessage();
            // The message is taken before this, as it lives in the slot's connection. The emptied
            // slot lets the next call try again.
            slot.reset();
            state.SkipWithError(error.toStdString().c_str());
            return nullptr;
        }
    }
    return slot.get();
}

using Clock = std::chrono::steady_clock;
inline double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

} // namespace bench
