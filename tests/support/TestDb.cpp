/*
 * Gives database tests a store of their own, a SQLite file or a PostgreSQL schema, and further
 * clients beside it: one behind a delayed link, one holding a transaction open on another thread,
 * and a way to make commits fail. ScratchDb comes first, since the others take its settings or run
 * statements through it, and must outlive FailingCommits, which keeps a reference to it. Trouble
 * is reported mostly with ADD_FAILURE, which does not stop the test, so execution goes on after a
 * failed set-up.
 */
#include "tests/support/TestDb.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace testsupport {

namespace {

std::optional<db::ConnectionSettings> pgServer()
{
    return db::ConnectionSettings::fromServerText(qEnvironmentVariable("RUVO_TEST_PG"));
}

// Runs administrative statements on a connection of its own.
bool adminExec(const db::ConnectionSettings &server, const QString &sql, QString *error)
{
    const QString name = QStringLiteral("ruvo_test_admin");
    // Stays false when connecting, running or committing fails. The message is copied inside the
    // block because it belongs to the connection, which ends there.
    bool ok = false;
    {
        db::Sqlca admin(name);
        if (admin.connect(server)) {
            Writes writes(admin);
            ok = writes.run(sql) && writes.commit();
        }
        if (!ok && error)
            *error = admin.errorMessage();
    }
    return ok;
}

// Shared by schema names and the other clients' connection names, so no number is used twice
// within one process.
std::atomic<int> g_serial{0};

} // namespace

// Keeps the schema of the given settings, so that a client behind the pooler works on the same
// tables as a direct one.
std::optional<db::ConnectionSettings> pooledServer(const db::ConnectionSettings &settings)
{
    auto pooled = db::ConnectionSettings::fromServerText(qEnvironmentVariable("RUVO_TEST_PGBOUNCER"));
    if (pooled)
        pooled->schema = settings.schema;
    return pooled;
}

bool throughPooler()
{
    return qEnvironmentVariable("RUVO_TEST_POOLED") == QLatin1String("1");
}

// PostgreSQL joins the list only when a server is configured; without one, parameterised tests run
// on SQLite alone instead of failing.
std::vector<db::Engine> testEngines()
{
    std::vector<db::Engine> engines{db::Engine::Sqlite};
    if (pgServer())
        engines.push_back(db::Engine::Postgres);
    return engines;
}

std::string engineParamName(const ::testing::TestParamInfo<db::Engine> &info)
{
    return db::engineName(info.param).toStdString();
}

ScratchDb::ScratchDb(db::Engine engine, bool setUp, db::Sqlca *sqlca)
    : m_sqlca(sqlca ? sqlca : &db::Sqlca::instance()), m_writes(std::make_unique<Writes>(*m_sqlca))
{
    if (engine == db::Engine::Sqlite) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings.engine = db::Engine::Sqlite;
        m_settings.database = m_dir->filePath(QStringLiteral("test.db"));
    } else {
        auto server = pgServer();
        if (!server) {
            ADD_FAILURE() << "RUVO_TEST_PG is not set";
            return;
        }
        m_settings = *server;
        // Process id and serial keep parallel test runs on one server apart: process 4711 makes
        // t_4711_1, then t_4711_2. The schema is created through the server's plain settings and
        // enters m_settings only afterwards.
        m_schema = QStringLiteral("t_%1_%2").arg(QCoreApplication::applicationPid()).arg(++g_serial);
        QString error;
        if (!adminExec(*server, QStringLiteral("CREATE SCHEMA %1").arg(m_schema), &error))
            ADD_FAILURE() << "cannot create schema: " << error.toStdString();
        m_settings.schema = m_schema;
    }
    if (!m_sqlca->connect(m_settings)) {
        ADD_FAILURE() << "cannot connect: " << m_sqlca->errorMessage().toStdString();
        return;
    }
    if (setUp) {
        const auto result = db::setupSchema(*m_sqlca);
        if (!result.done())
            ADD_FAILURE() << "set-up failed: " << m_sqlca->errorMessage().toStdString();
    }
}

// The order matters: a transaction still open would hold locks that DROP SCHEMA waits for, so it
// is rolled back and the connection closed first. On SQLite m_schema is empty and the file goes
// with its temporary directory.
ScratchDb::~ScratchDb()
{
    m_writes->rollback();
    m_sqlca->disconnect();
    if (!m_schema.isEmpty()) {
        auto server = pgServer();
        QString error;
        if (server && !adminExec(*server, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema), &error))
            ADD_FAILURE() << "cannot drop schema: " << error.toStdString();
    }
}

LinkedConnection::LinkedConnection(const ScratchDb &db, const QString &name)
{
    db::ConnectionSettings settings = db.settings();
    const QString host = settings.servername.section(u':', 0, 0);
    // "db1:6432" gives host db1 and port 6432; with no port the text converts to 0 and 5432 is
    // taken.
    const int port = settings.servername.section(u':', 1).toInt();
    m_link = std::make_unique<delaylink::DelayLink>(host.toStdString(), port > 0 ? port : 5432);
    if (!m_link->start())
        ADD_FAILURE() << "delayed link: " << m_link->error();
    settings.servername = QStringLiteral("127.0.0.1:%1").arg(m_link->port());
    m_sqlca = std::make_unique<db::Sqlca>(name);
    if (!m_sqlca->connect(settings))
        ADD_FAILURE() << "linked connection: " << m_sqlca->errorMessage().toStdString();
    // Counting starts here, so the round trips spent on connecting are left out of the first
    // tripsSinceLast().
    m_last = m_link->roundTrips();
}

// The connection is closed while the link still stands, as its goodbye travels through it.
LinkedConnection::~LinkedConnection()
{
    m_sqlca->disconnect();
    m_sqlca.reset();
    m_link.reset();
}

// Each call moves the mark: with the mark at 12 and the counter at 15 it returns 3, and 0 if
// called again at once.
std::uint64_t LinkedConnection::tripsSinceLast()
{
    const std::uint64_t now = m_link->roundTrips();
    const std::uint64_t taken = now - m_last;
    m_last = now;
    return taken;
}

void ScratchDb::exec(const QString &sql, const db::Params &params)
{
    if (!m_writes->run(sql, params))
        ADD_FAILURE() << sql.toStdString() << ": " << m_sqlca->errorMessage().toStdString();
}

FailingCommits::FailingCommits(ScratchDb &db, const QString &table) : m_db(db), m_table(table)
{
    if (db.engine() == db::Engine::Postgres) {
        db.exec(QStringLiteral("CREATE OR REPLACE FUNCTION failing_commit() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$BEGIN RAISE EXCEPTION 'commit refused'; END$$"));
        // Deferred to the commit, the exception lets the write itself succeed and only COMMIT
        // fail. It fires per row, so a statement that touches no row still commits.
        db.exec(QStringLiteral("CREATE CONSTRAINT TRIGGER failing_commit AFTER INSERT OR UPDATE OR DELETE ON %1 "
                               "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION failing_commit()")
                    .arg(table));
    } else {
        // A row naming a parent that never comes: the deferred key fails at
        // the commit.
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS failing_parent (id INTEGER PRIMARY KEY)"));
        // SQLite checks this key only on a connection with foreign_keys switched on.
        db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS failing_child (id INTEGER REFERENCES failing_parent (id) "
                               "DEFERRABLE INITIALLY DEFERRED)"));
        // A SQLite trigger takes a single event, hence three of them. Their names leave out the
        // table, so one FailingCommits at a time can stand in a database.
        for (const char *event : {"INSERT", "UPDATE", "DELETE"})
            db.exec(QStringLiteral("CREATE TRIGGER failing_commit_%1 AFTER %1 ON %2 BEGIN "
                                   "INSERT INTO failing_child (id) VALUES (1); END")
                        .arg(QLatin1String(event), table));
    }
    // Committed at once, so that a rollback in the test does not take the triggers away and other
    // connections meet them too.
    if (!db.commit())
        ADD_FAILURE() << "the failing commit was not set up: " << db.sqlca().errorMessage().toStdString();
}

FailingCommits::~FailingCommits()
{
    if (m_db.engine() == db::Engine::Postgres) {
        m_db.exec(QStringLiteral("DROP TRIGGER failing_commit ON %1").arg(m_table));
    } else {
        for (const char *event : {"INSERT", "UPDATE", "DELETE"})
            m_db.exec(QStringLiteral("DROP TRIGGER failing_commit_%1").arg(QLatin1String(event)));
    }
    if (!m_db.commit())
        ADD_FAILURE() << "the failing commit was not removed: " << m_db.sqlca().errorMessage().toStdString();
}

QVariant ScratchDb::scalar(const QString &sql, const db::Params &params)
{
    auto v = m_sqlca->scalar(sql, params);
    // No value without a negative sqlcode is not a failure; the caller then gets an invalid
    // QVariant.
    if (!v && m_sqlca->sqlcode < 0)
        ADD_FAILURE() << sql.toStdString() << ": " << m_sqlca->errorMessage().toStdString();
    return v.value_or(QVariant());
}

OtherClientTransaction::OtherClientTransaction(const db::ConnectionSettings &settings, const QStringList &statements,
                                               int holdMs, bool commit)
    : OtherClientTransaction(
          settings,
          [statements](db::Sqlca &other) {
              // Stops at the first statement that fails. An empty list succeeds and merely holds
              // an open transaction.
              for (const QString &sql : statements)
                  if (!other.run(sql))
                      return false;
              return true;
          },
          holdMs, commit)
{
}

OtherClientTransaction::OtherClientTransaction(const db::ConnectionSettings &settings,
                                               const std::function<bool(db::Sqlca &)> &work, int holdMs, bool commit)
    : OtherClientTransaction(
          settings, [work](db::Transaction &unit) { return work(unit.sqlca()); }, holdMs, commit)
{
}

// The other two constructors end here. It returns once the work has run, with the transaction
// still open, so the test meets its locks until release() or until holdMs has passed.
OtherClientTransaction::OtherClientTransaction(const db::ConnectionSettings &settings,
                                               const std::function<bool(db::Transaction &)> &work, int holdMs,
                                               bool commit)
{
    const QString name = QStringLiteral("other_client_thread_%1").arg(++g_serial);
    m_thread = std::thread([this, settings, work, holdMs, commit, name] {
        {
            db::Sqlca other(name);
            std::optional<db::Transaction> unit;
            QString error;
            if (!other.connect(settings))
                error = other.errorMessage();
            else if (unit.emplace(other); !unit->ok())
                error = QStringLiteral("the other client's transaction did not begin\n") + other.errorMessage();
            else if (!work(*unit))
                error = QStringLiteral("the other client's work failed\n") + other.errorMessage();
            {
                std::unique_lock lock(m_mutex);
                m_error = error;
                m_ran = true;
                m_changed.notify_all();
                // Waiting gives up the mutex, which lets the constructor go on. m_ended marks the
                // end of the hold, before the commit; only release(), which joins the thread,
                // assures that the commit is over.
                m_changed.wait_for(lock, std::chrono::milliseconds(holdMs), [this] { return m_release; });
                m_ended = true;
            }
            // An empty error also means that unit holds a transaction; after a failed connect it
            // holds none and must not be dereferenced.
            if (commit && error.isEmpty())
                unit->commit();
            unit.reset();
            other.disconnect();
        }
        // Qt wants a connection out of use before it is removed, hence the block around `other`.
        QSqlDatabase::removeDatabase(name);
    });
    std::unique_lock lock(m_mutex);
    // m_ran is set after a failure as well, so a client that could not connect does not leave the
    // constructor waiting.
    m_changed.wait(lock, [this] { return m_ran; });
}

void OtherClientTransaction::release()
{
    {
        // The lock ends before the join: the thread needs the mutex to leave its wait, and would
        // otherwise never finish.
        std::lock_guard lock(m_mutex);
        m_release = true;
        m_changed.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
}

bool OtherClientTransaction::ended() const
{
    std::lock_guard lock(m_mutex);
    return m_ended;
}

// Joins the thread before the mutex and flags it uses are destroyed; after an earlier release()
// this does nothing more.
OtherClientTransaction::~OtherClientTransaction()
{
    release();
}

} // namespace testsupport
