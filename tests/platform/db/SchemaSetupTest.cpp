// Setting up a database: the set-up on an empty database, the refusal of a
// second one, the fixed rows, and the first run of the embedded database.
#include "platform/db/Schema.h"
#include "tests/support/TestDb.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::DbTest;

namespace {

// Sets up databases and checks the tables, views and fixed rows they then hold. SchemaSetupTest
// switches the fixture's own set-up off and calls setupSchema itself, on an empty database and on
// one with a table in the way; SchemaFixedRowsTest reads the rows that the fixture's set-up left;
// the last test opens the same SQLite file twice. objectNames and fixedRowCounts take the
// snapshots that are compared. The two name lists must stay in code-point order, because
// objectNames sorts what it reads.
const QStringList kTables{
    QStringLiteral("t_dmlb"),     QStringLiteral("t_dwlx"),    QStringLiteral("t_file"),
    QStringLiteral("t_gzdw"),     QStringLiteral("t_gzgw"),    QStringLiteral("t_gzry"),
    QStringLiteral("t_hmd"),      QStringLiteral("t_jky_dp"),  QStringLiteral("t_kdsz"),
    QStringLiteral("t_kgs"),      QStringLiteral("t_khh"),     QStringLiteral("t_ksjh"),
    QStringLiteral("t_ksry"),     QStringLiteral("t_ksry_tj"), QStringLiteral("t_lwfbz"),
    QStringLiteral("t_pjdm"),     QStringLiteral("t_schema_version"), QStringLiteral("t_sl"),
    QStringLiteral("t_xskq"),     QStringLiteral("t_xskq_gly")};
// SchemaCompareTest counts four views as well; a view more or less changes both.
const QStringList kViews{QStringLiteral("v_hmd"), QStringLiteral("v_jky_fz"), QStringLiteral("v_jky_kc"),
                         QStringLiteral("v_tjry_tjb")};

QStringList objectNames(db::Sqlca &s, bool views)
{
    const QString sql =
        (s.engine() == db::Engine::Sqlite)
            ? QStringLiteral("SELECT name FROM sqlite_master WHERE type=? AND name NOT LIKE 'sqlite%'")
            : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema=current_schema() "
                             "AND table_type=?");
    // Each catalogue has its own words for the two kinds; the word is bound to the placeholder of
    // the query above.
    const QString kind = (s.engine() == db::Engine::Sqlite) ? (views ? QStringLiteral("view") : QStringLiteral("table"))
                                                : (views ? QStringLiteral("VIEW") : QStringLiteral("BASE TABLE"));
    QStringList names;
    auto rows = s.exec(sql, {kind});
    while (rows.next())
        names << rows.text(0);
    names.sort(); // in code-point order whatever the server's collation
    return names;
}

// Row counts of the tables that hold fixed rows after the set-up.
QMap<QString, int> fixedRowCounts(testsupport::ScratchDb &db)
{
    QMap<QString, int> counts;
    for (const QString &t : {QStringLiteral("t_dmlb"), QStringLiteral("t_pjdm"), QStringLiteral("t_gzgw"),
                             QStringLiteral("t_sl"), QStringLiteral("t_lwfbz"), QStringLiteral("t_schema_version")})
        counts[t] = db.scalar(QStringLiteral("SELECT count(*) FROM ") + t).toInt();
    return counts;
}

class SchemaSetupTest : public DbTest {
protected:
    // Keeps the scratch database without the schema, so that each test starts before the set-up.
    bool setUpSchema() const override { return false; }
};

TEST_P(SchemaSetupTest, SetsUpAnEmptyDatabaseOnce)
{
    auto &s = sqlca();
    EXPECT_FALSE(db::schemaPresent(s));
    ASSERT_EQ(db::setupSchema(s).result, db::WriteResult::Done) << s.errorMessage().toStdString();
    // setupSchema must end its own transaction, here as well as when it refuses or fails.
    EXPECT_FALSE(s.inTransaction());
    EXPECT_TRUE(db::schemaPresent(s));
    EXPECT_EQ(objectNames(s, false), kTables);
    EXPECT_EQ(objectNames(s, true), kViews);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT version FROM t_schema_version")).toInt(), db::SchemaVersion);

    const auto before = fixedRowCounts(db());
    // Maps compare by keys and counts, so both must name the same six tables. The 12 rows of
    // t_dmlb are 3 gzzt, 4 pjdm, 3 shdm and 2 xb codes, as listed in CodeLists.
    const QMap<QString, int> expected{{QStringLiteral("t_dmlb"), 12}, {QStringLiteral("t_pjdm"), 4},
                                      {QStringLiteral("t_gzgw"), 2},  {QStringLiteral("t_sl"), 5},
                                      {QStringLiteral("t_lwfbz"), 2}, {QStringLiteral("t_schema_version"), 1}};
    EXPECT_EQ(before, expected);

    // A second set-up is refused and changes nothing.
    EXPECT_TRUE(db::setupSchema(s).refused(db::SchemaPresent));
    EXPECT_FALSE(s.inTransaction());
    EXPECT_EQ(fixedRowCounts(db()), before);
}

TEST_P(SchemaSetupTest, FailedSetUpLeavesNothingBehind)
{
    // A table in the way makes the script fail half-way; the tables created
    // before it are gone again.
    db().exec(QStringLiteral("CREATE TABLE t_file (x integer)"));
    // Committed first, or the rollback of the failed set-up would take the obstacle away with it.
    ASSERT_TRUE(db().commit());
    // Failed and not refused: a lone t_file does not count as a schema already present.
    EXPECT_EQ(db::setupSchema(sqlca()).result, db::WriteResult::Failed);
    EXPECT_EQ(sqlca().sqlcode, -1);
    EXPECT_FALSE(sqlca().inTransaction());
    // Works because both engines undo CREATE TABLE in a rollback; only the table committed
    // beforehand is left.
    EXPECT_EQ(objectNames(sqlca(), false), QStringList{QStringLiteral("t_file")});
    EXPECT_TRUE(objectNames(sqlca(), true).isEmpty());
}

RUVO_DB_TEST_SUITE(SchemaSetupTest);

// Leaves setUpSchema as DbTest has it, so the tests find the rows of a finished set-up; they only
// read.
class SchemaFixedRowsTest : public DbTest {};

TEST_P(SchemaFixedRowsTest, FeeRowComesFirstByLabel)
{
    // The labels begin with 1 and 2, which puts the fee row first without a separate sort column.
    auto rows = sqlca().exec(QStringLiteral("SELECT lb, kc1 FROM t_lwfbz ORDER BY lb"));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.text(0), QStringLiteral("1劳务费"));
    EXPECT_EQ(rows.value(1).toInt(), 150);
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.text(0), QStringLiteral("2代扣餐费"));
    EXPECT_FALSE(rows.next());
}

TEST_P(SchemaFixedRowsTest, TaxRowsReadAsDecimals)
{
    const auto &d = sqlca().values();
    auto rows = sqlca().exec(QStringLiteral("SELECT ksbh, je, msje, sl FROM t_sl ORDER BY ksbh"));
    QStringList got;
    // One text per row, as ksbh:je/msje/sl: the second row with 4000, 800 and 0.2 reads
    // "2:4000/800/0.2".
    while (rows.next())
        got << QStringLiteral("%1:%2/%3/%4")
                   .arg(rows.text(0), d.readDecimal(rows.value(1))->toString(),
                        d.readDecimal(rows.value(2))->toString(), d.readDecimal(rows.value(3))->toString());
    EXPECT_EQ(got, (QStringList{QStringLiteral("1:800/800/0"), QStringLiteral("2:4000/800/0.2"),
                                QStringLiteral("3:0/0/0.16"), QStringLiteral("4:0/0/0"), QStringLiteral("5:0/0/0")}));
}

TEST_P(SchemaFixedRowsTest, CodeLists)
{
    auto rows = sqlca().exec(QStringLiteral("SELECT dmlx, dm FROM t_dmlb ORDER BY dmlx, dm"));
    QStringList got;
    while (rows.next())
        got << rows.text(0) + u':' + rows.text(1);
    EXPECT_EQ(got.join(u' '), QStringLiteral("gzzt:0 gzzt:1 gzzt:2 pjdm:01 pjdm:02 pjdm:03 pjdm:04 "
                                              "shdm:0 shdm:1 shdm:2 xb:1 xb:2"));
    // The evaluation list of t_dmlb holds the codes of t_pjdm.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_pjdm p JOIN t_dmlb d ON d.dmlx='pjdm' "
                                         "AND d.dm=p.pjdm AND d.dmsm=p.pjjg"))
                  .toInt(),
              4);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT gzgwmc FROM t_gzgw WHERE gzgwdm='01'")).toString(),
              QStringLiteral("监考员"));
    // Both rows that t_gzgw holds after the set-up, found by their codes.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_gzgw WHERE gzgwdm IN ('00','01')")).toInt(), 2);
}

RUVO_DB_TEST_SUITE(SchemaFixedRowsTest);

// First run of the embedded database: a new file is set up, an existing one
// is left as it is.
TEST(SchemaOpenDatabase, SetsUpANewFileAndLeavesAnExistingOne)
{
    // Declared before s, so the connection is gone when the directory and its file are removed.
    QTemporaryDir dir;
    db::ConnectionSettings settings;
    settings.engine = db::Engine::Sqlite;
    settings.database = dir.filePath(QStringLiteral("first.db"));
    db::Sqlca s(QStringLiteral("open_test"));

    ASSERT_TRUE(db::openDatabase(s, settings)) << s.errorMessage().toStdString();
    EXPECT_TRUE(db::schemaPresent(s));
    // A row the set-up does not write: finding it after the second opening proves that the file
    // was kept and not set up anew.
    ASSERT_TRUE(testsupport::Writes::once(s, QStringLiteral("INSERT INTO t_xskq (xskqdm, kqmc) VALUES (?, ?)"),
                      {QStringLiteral("510100"), QStringLiteral("考区")}));
    s.disconnect();

    ASSERT_TRUE(db::openDatabase(s, settings)) << s.errorMessage().toStdString();
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT kqmc FROM t_xskq WHERE xskqdm=?"), {QStringLiteral("510100")})
                  ->toString(),
              QStringLiteral("考区"));
    // Still the single version row of the first opening.
    EXPECT_EQ(s.scalar(QStringLiteral("SELECT count(*) FROM t_schema_version"))->toInt(), 1);
    EXPECT_FALSE(s.inTransaction());
    s.disconnect();
}

} // namespace
