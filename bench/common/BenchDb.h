#pragma once
// The staff tables of the benchmarks: an SQLite file in a temporary folder,
// or a schema of its own on the PostgreSQL server that RUVO_TEST_PG names
// ("host=… port=… user=… dbname=…"), set up with the system's schema.
#include "bench/common/Link.h"
#include "bench/common/RawDb.h"
#include "platform/db/Schema.h"
#include "platform/db/Sqlca.h"
#include "tests/support/Writes.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace bench {

// A database set up with the system's schema for one engine; `tag` tells
// apart two of one engine open at once.
class BenchDb {
public:
    explicit BenchDb(db::Engine engine, const QString &tag = {})
        : m_engine(engine), m_tag(tag.isEmpty() ? QString() : u'_' + tag),
          m_sqlca(QStringLiteral("bench_") + db::engineName(engine) + m_tag)
    {
    }
    ~BenchDb()
    {
        m_sqlca.disconnect();
        if (m_direct)
            m_direct->disconnect();
        if (!m_schema.isEmpty()) {
            db::Sqlca admin(QStringLiteral("bench_admin"));
            if (admin.connect(m_server))
                testsupport::Writes::once(admin, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema));
        }
    }
    static std::optional<db::ConnectionSettings> pgServer() { return bench::pgServer(); }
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
            m_schema = QStringLiteral("bench_%1").arg(QCoreApplication::applicationPid()) + m_tag;
            db::Sqlca admin(QStringLiteral("bench_admin"));
            if (!admin.connect(m_server) || !testsupport::Writes::once(admin, QStringLiteral("CREATE SCHEMA %1").arg(m_schema))) {
                *error = admin.errorMessage();
                m_schema.clear();
                return false;
            }
            settings = m_server;
            settings.schema = m_schema;
            if (link()) {
                // The schema and the tables' rows go in directly, the timed
                // sides across the link.
                db::ConnectionSettings direct = *pgServerDirect();
                direct.schema = m_schema;
                m_direct = std::make_unique<db::Sqlca>(QStringLiteral("bench_direct") + m_tag);
                if (!m_direct->connect(direct) || !db::setupSchema(*m_direct).done()) {
                    *error = m_direct->errorMessage();
                    return false;
                }
            }
        }
        if (!m_sqlca.connect(settings) || (!m_direct && !db::setupSchema(m_sqlca).done())) {
            *error = m_sqlca.errorMessage();
            return false;
        }
        for (db::Sqlca *sqlca : {&m_sqlca, m_direct.get()}) {
            if (sqlca && !pgSearchSchema(*sqlca, m_schema)) {
                *error = sqlca->errorMessage();
                return false;
            }
        }
        return true;
    }
    db::Engine engine() const { return m_engine; }
    db::Sqlca &sqlca() { return m_sqlca; }
    // The connection that fills the tables before the sides are timed: on
    // PostgreSQL across a delayed link one to the server directly.
    db::Sqlca &setup() { return m_direct ? *m_direct : m_sqlca; }
    // Empties the staff table again for the next round.
    void clear()
    {
        const QString sql = m_engine == db::Engine::Sqlite ? QStringLiteral("DELETE FROM t_gzry")
                                                            : QStringLiteral("TRUNCATE t_hmd, t_gzry");
        testsupport::Writes writes(m_sqlca);
        writes.run(sql);
        for (const QString &statement : m_sqlca.sql().reseedIdentity(QStringLiteral("t_gzry")))
            writes.run(statement);
        writes.commit();
    }

private:
    db::Engine m_engine;
    QString m_tag;
    QTemporaryDir m_dir;
    db::ConnectionSettings m_server;
    QString m_schema;
    db::Sqlca m_sqlca;
    std::unique_ptr<db::Sqlca> m_direct;
};

} // namespace bench
