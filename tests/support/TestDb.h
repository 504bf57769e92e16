#pragma once
// Scratch databases for tests: every test that touches SQL runs on SQLite and,
// when RUVO_TEST_PG names a server ("host=… port=… user=… dbname=…
// [password=…]"), on PostgreSQL in a schema of its own.
#include "platform/db/ExamLock.h"
#include "platform/db/Schema.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"
#include "tests/support/Writes.h"
#include "tools/delaylink/DelayLink.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <ostream>
#include <vector>

namespace db {
// Shown in test names and messages.
inline void PrintTo(Engine e, std::ostream *os) { *os << engineName(e).toStdString(); }
} // namespace db

namespace testsupport {

// The engines the tests run on.
std::vector<db::Engine> testEngines();
// Test name suffix: "sqlite" / "postgres".
std::string engineParamName(const ::testing::TestParamInfo<db::Engine> &info);

// A fresh, empty database (set up with the system's schema unless told not
// to), connected through `sqlca` (by default the application's connection).
// The schema or file is removed at the end.
class ScratchDb {
public:
    explicit ScratchDb(db::Engine engine, bool setUp = true, db::Sqlca *sqlca = nullptr);
    ~ScratchDb();
    ScratchDb(const ScratchDb &) = delete;
    ScratchDb &operator=(const ScratchDb &) = delete;

    db::Sqlca &sqlca() { return *m_sqlca; }
    // Settings that reach the same database (for a second connection).
    const db::ConnectionSettings &settings() const { return m_settings; }
    db::Engine engine() const { return m_settings.engine; }

    // Runs a statement and fails the test when it fails. Writes go into the
    // test's own unit (Writes), begun by the first of them and made to stay
    // by commit().
    void exec(const QString &sql, const db::Params &params = {});
    // The same, returning false on failure.
    bool run(const QString &sql, const db::Params &params = {}) { return m_writes->run(sql, params); }
    bool begin() { return m_writes->begin(); }
    // The test's own unit, begun now unless one is live (for the locks).
    db::Transaction &unit() { return m_writes->begun(); }
    bool commit() { return m_writes->commit(); }
    void rollback() { m_writes->rollback(); }
    Writes &writes() { return *m_writes; }
    // First column of the first row, or an invalid QVariant.
    QVariant scalar(const QString &sql, const db::Params &params = {});

private:
    db::ConnectionSettings m_settings;
    db::Sqlca *m_sqlca;
    std::unique_ptr<Writes> m_writes;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_schema;
};

// While it lives, the commit of every transaction that changed a row of
// `table` fails: a check deferred to the end of the transaction (the
// statements themselves go through), as another program's constraint would.
class FailingCommits {
public:
    FailingCommits(ScratchDb &db, const QString &table);
    ~FailingCommits();
    FailingCommits(const FailingCommits &) = delete;
    FailingCommits &operator=(const FailingCommits &) = delete;

private:
    ScratchDb &m_db;
    QString m_table;
};

// A second connection to the PostgreSQL database of `db` through a delayed
// link of its own (no delay unless set), which counts the round trips of
// what the connection runs: the same count whatever the delay, so an
// action's round trips are counted on loopback.
class LinkedConnection {
public:
    explicit LinkedConnection(const ScratchDb &db, const QString &name = QStringLiteral("linked"));
    ~LinkedConnection();
    db::Sqlca &sqlca() { return *m_sqlca; }
    delaylink::DelayLink &link() { return *m_link; }
    // The round trips since the last call (or since the connection was made).
    std::uint64_t tripsSinceLast();

private:
    std::unique_ptr<delaylink::DelayLink> m_link;
    std::unique_ptr<db::Sqlca> m_sqlca;
    std::uint64_t m_last = 0;
};

// Sets the standing bound of every wait for another client's lock
// (db::standingWait) for the scope; the connections take it before their
// next transaction.
class StandingWait {
public:
    explicit StandingWait(int waitMs) : m_before(db::standingWait()) { db::setStandingWait(waitMs); }
    ~StandingWait() { db::setStandingWait(m_before); }
    StandingWait(const StandingWait &) = delete;
    StandingWait &operator=(const StandingWait &) = delete;

private:
    int m_before;
};

// Another client in the middle of a write, on a thread of its own (so that
// this thread may wait for it): runs `statements` in one transaction, then
// holds it, its rows and locks, until `holdMs` have passed or release() is
// called, and commits (`commit`) or rolls back. The constructor returns once
// the statements ran; the destructor ends the transaction first.
class OtherClientTransaction {
public:
    OtherClientTransaction(const db::ConnectionSettings &settings, const QStringList &statements, int holdMs,
                           bool commit);
    // The same with work of its own (a lock, then statements): false fails it.
    OtherClientTransaction(const db::ConnectionSettings &settings, const std::function<bool(db::Sqlca &)> &work,
                           int holdMs, bool commit);
    // The same with work in the other client's unit (its locks take it).
    OtherClientTransaction(const db::ConnectionSettings &settings, const std::function<bool(db::Transaction &)> &work,
                           int holdMs, bool commit);
    ~OtherClientTransaction();
    OtherClientTransaction(const OtherClientTransaction &) = delete;
    OtherClientTransaction &operator=(const OtherClientTransaction &) = delete;
    // The statements ran; else the error.
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // Ends the transaction now and waits for it.
    void release();
    // True once the transaction's hold is over and it is ended (committed or
    // rolled back): set before the commit is sent, so that a client whose
    // wait the commit releases always finds it set.
    bool ended() const;

private:
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ran = false, m_release = false, m_ended = false;
    QString m_error;
};

// The same database and schema as `settings`, through the transaction-pooling
// PgBouncer RUVO_TEST_PGBOUNCER names ("host=… port=… user=… dbname=…", its
// database a pool of two server connections); nullopt when none is named.
std::optional<db::ConnectionSettings> pooledServer(const db::ConnectionSettings &settings);
// True when RUVO_TEST_PG itself reaches the server through such a pooler
// (RUVO_TEST_POOLED=1): a test of what a server session itself holds (its
// prepared statements, its backend) has no session of its own to look at.
bool throughPooler();

// Fixture for tests that run once per engine:
//   class MyTest : public testsupport::DbTest {};
//   TEST_P(MyTest, Something) { db().exec(...); }
//   RUVO_DB_TEST_SUITE(MyTest);
class DbTest : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override { m_db = std::make_unique<ScratchDb>(GetParam(), setUpSchema()); }
    void TearDown() override
    {
        // After the test's last action the connection holds no transaction
        // but the test's own rows' unit.
        if (m_db && m_db->sqlca().isConnected()) {
            m_db->rollback();
            EXPECT_FALSE(m_db->sqlca().engineInTransaction()) << "a transaction was left open on the connection";
        }
        m_db.reset();
    }
    virtual bool setUpSchema() const { return true; }
    ScratchDb &db() { return *m_db; }
    db::Sqlca &sqlca() { return m_db->sqlca(); }
    bool isPostgres() const { return GetParam() == db::Engine::Postgres; }
    // What a client hears when another client holds the exam (or site) it
    // asks for: on SQLite every lock is the one write transaction.
    QString examBusyText() const { return isPostgres() ? db::ExamBusyText : db::WritingBusyText; }

private:
    std::unique_ptr<ScratchDb> m_db;
};

} // namespace testsupport

#define RUVO_DB_TEST_SUITE(Suite)                                                                          \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(::testsupport::testEngines()),         \
                             ::testsupport::engineParamName)
