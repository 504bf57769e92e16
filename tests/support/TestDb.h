#pragma once
// Scratch databases for tests: every test that touches SQL runs on SQLite and,
// when RUVO_TEST_PG names a server ("host=… port=… user=… dbname=…
// [password=…]"), on PostgreSQL in a schema of its own.
#include "platform/db/Schema.h"
#include "platform/db/Sqlca.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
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

    // Runs a statement and fails the test when it fails.
    void exec(const QString &sql, const db::Params &params = {});
    // First column of the first row, or an invalid QVariant.
    QVariant scalar(const QString &sql, const db::Params &params = {});

private:
    db::ConnectionSettings m_settings;
    db::Sqlca *m_sqlca;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_schema;
};

// Fixture for tests that run once per engine:
//   class MyTest : public testsupport::DbTest {};
//   TEST_P(MyTest, Something) { db().exec(...); }
//   RUVO_DB_TEST_SUITE(MyTest);
class DbTest : public ::testing::TestWithParam<db::Engine> {
protected:
    void SetUp() override { m_db = std::make_unique<ScratchDb>(GetParam(), setUpSchema()); }
    void TearDown() override { m_db.reset(); }
    virtual bool setUpSchema() const { return true; }
    ScratchDb &db() { return *m_db; }
    db::Sqlca &sqlca() { return m_db->sqlca(); }
    bool isPostgres() const { return GetParam() == db::Engine::Postgres; }

private:
    std::unique_ptr<ScratchDb> m_db;
};

} // namespace testsupport

#define RUVO_DB_TEST_SUITE(Suite)                                                                          \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::ValuesIn(::testsupport::testEngines()),         \
                             ::testsupport::engineParamName)
