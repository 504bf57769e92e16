// The PostgreSQL driver under QtSql: values sent apart from the statement
// and read back as the callers take them, placeholders told from quoted
// text and comments, a value the server cannot hold refused whole, and the
// statements it keeps prepared on the session: still right after another
// client changed their table or the session lost them, and never more of
// them than the bound.
#include "platform/db/EngineHandles.h"
#include "platform/db/IntegerRows.h"
#include "platform/db/pg/PgDriver.h"
#include "platform/db/pg/PgPipeline.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"
#include "tests/support/TestDb.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlQuery>
#include <functional>

#include <libpq-fe.h>

#include <ctime>

#include <gtest/gtest.h>

namespace {

class PgDriverTest : public testsupport::DbTest {
protected:
    bool setUpSchema() const override { return false; }
    // Connects again as to a server reached directly, where statements are
    // kept on the session; false (the test to skip) through a pooler, which
    // has no session of the client's own.
    bool keepStatementsOnTheSession()
    {
        if (testsupport::throughPooler())
            return false;
        db::ConnectionSettings direct = db().settings();
        direct.directServer = true;
        EXPECT_TRUE(sqlca().connect(direct)) << sqlca().errorMessage().toStdString();
        return true;
    }
};

// A "?" inside quoted text, a quoted name or a comment is no placeholder.
TEST_P(PgDriverTest, PlaceholdersOutsideQuotesAndCommentsAreTheValues)
{
    struct Case {
        const char *sql;
        bool postgresOnly;
        const char *second; // the second column's text
    };
    const Case cases[] = {
        {"SELECT ? /* who? */, 'why?' -- what?\n, ?", false, "why?"},
        {"SELECT ?, 'it''s ?' /* one? */, ?", false, "it's ?"},
        {"SELECT ?, 'it''s ?' /* a /* nested? */ one? */, ?", true, "it's ?"},
        {"SELECT ?, \"a?\".\"b?\", ? FROM (SELECT 'x?' AS \"b?\") AS \"a?\"", false, "x?"},
        {"SELECT ?, E'it\\'s ?', ?", true, "it's ?"},
        {"SELECT ?, $tag$ ? $$ ? $tag$, ?", true, " ? $$ ? "},
        // A "$" inside a name opens no dollar-quoted text.
        {"SELECT ?, a$$b$, ? FROM (SELECT 'x?' AS a$$b$) AS t$", true, "x?"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        if (c.postgresOnly && !isPostgres())
            continue;
        db::Rows rows = sqlca().exec(QString::fromUtf8(c.sql), {7, QStringLiteral("八")});
        ASSERT_TRUE(rows.ok()) << sqlca().errorMessage().toStdString();
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.value(0).toInt(), 7);
        EXPECT_EQ(rows.text(1), QString::fromUtf8(c.second));
        EXPECT_EQ(rows.text(2), QStringLiteral("八"));
    }
}

// Each type comes back as the callers read it, NULL as a null of its type.
TEST_P(PgDriverTest, ValuesComeBackInTheirTypes)
{
    if (!isPostgres())
        GTEST_SKIP() << "the driver's types";
    const QByteArray bytes("\x00\xff\\x'\x01", 6);
    const QString astral = QStringLiteral("𠀀😀\u3000");
    const QDateTime at(QDate(2024, 2, 29), QTime(23, 59, 58, 123));
    struct Case {
        const char *type;
        QVariant sent;
        int typeId;
        QVariant expected;
        int nullTypeId = typeId; // (numerics read as text are of type double when NULL)
    };
    const Case cases[] = {
        {"smallint", -32768, QMetaType::Int, -32768},
        {"integer", 2147483647, QMetaType::Int, 2147483647},
        {"bigint", qlonglong(9007199254740993LL), QMetaType::LongLong, qlonglong(9007199254740993LL)},
        {"numeric(20,4)", QStringLiteral("-1234567890123456.0001"), QMetaType::QString,
         QStringLiteral("-1234567890123456.0001"), QMetaType::Double},
        {"double precision", 0.1, QMetaType::Double, 0.1},
        {"boolean", true, QMetaType::Bool, true},
        {"varchar(10)", astral, QMetaType::QString, astral},
        {"bytea", bytes, QMetaType::QByteArray, bytes},
        {"date", QDate(2024, 2, 29), QMetaType::QDate, QDate(2024, 2, 29)},
        {"time", QTime(1, 2, 3, 4), QMetaType::QTime, QTime(1, 2, 3, 4)},
        {"timestamp", at, QMetaType::QDateTime, at},
        {"timestamptz", at, QMetaType::QDateTime, at},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const QString sql = QStringLiteral("SELECT CAST(? AS %1), CAST(NULL AS %1)").arg(QLatin1String(c.type));
        db::Rows rows = sqlca().exec(sql, {c.sent});
        ASSERT_TRUE(rows.ok()) << sqlca().errorMessage().toStdString();
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.value(0).typeId(), c.typeId);
        EXPECT_EQ(rows.value(0), c.expected);
        EXPECT_TRUE(rows.isNull(1));
        EXPECT_EQ(rows.value(1).typeId(), c.nullTypeId);
        EXPECT_TRUE(rows.value(1).isNull());
    }
}

// A client's time zone for the scope (the process's local time).
class LocalZone {
public:
    explicit LocalZone(const char *zone) : m_before(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_before);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_before;
    bool m_had;
};

// Away from UTC (a whole and a half-hour offset, east and west) a date-time
// is stored as the client's wall clock and read back as it was stored, a
// date as that day.
TEST_P(PgDriverTest, ADateTimeComesBackAsStoredAwayFromUtc)
{
    db().exec(QStringLiteral("CREATE TABLE zone_rows (id integer PRIMARY KEY, at %1, day %2)")
                  .arg(isPostgres() ? QStringLiteral("timestamp") : QStringLiteral("varchar(19)"),
                       isPostgres() ? QStringLiteral("date") : QStringLiteral("varchar(19)")));
    ASSERT_TRUE(db().commit());
    db::Sqlca &s = sqlca();
    int id = 0;
    for (const char *zone : {"Asia/Shanghai", "America/St_Johns", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone);
        const LocalZone local(zone);
        const QDateTime midnight(QDate(2024, 2, 29), QTime(0, 0));
        const QDateTime evening(QDate(2024, 12, 31), QTime(23, 59, 59));
        for (const QDateTime &at : {midnight, evening}) {
            ++id;
            {
                db::Transaction tx(s);
                ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO zone_rows (id, at, day) VALUES (?, ?, ?)"),
                                  {id, at, at.date()}))
                    << s.errorMessage().toStdString();
                ASSERT_TRUE(tx.commit());
            }
            db::Rows rows = s.exec(QStringLiteral("SELECT at, day, CAST(at AS varchar(30)) FROM zone_rows WHERE id = ?"),
                                   {id});
            ASSERT_TRUE(rows.next());
            EXPECT_EQ(s.values().readDateTime(rows.value(0)), at);
            EXPECT_EQ(s.values().readDateTime(rows.value(1)).date(), at.date());
            EXPECT_EQ(rows.text(2).left(19), at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        }
    }
}

// A text with a NUL character is never cut short at it: PostgreSQL's texts
// cannot hold it, and the statement is refused before anything is sent (the
// unit it came in goes on as it was); SQLite stores it whole.
TEST_P(PgDriverTest, ATextWithANulIsNeverCutShort)
{
    db().exec(QStringLiteral("CREATE TABLE nul_rows (id integer PRIMARY KEY, note varchar(10))"));
    ASSERT_TRUE(db().commit());
    db::Sqlca &s = sqlca();
    const QString withNul = QStringLiteral("前") + QChar(u'\0') + QStringLiteral("后");
    for (const bool afterWork : {false, true}) {
        SCOPED_TRACE(afterWork ? "after the unit's first write" : "the unit's first statement");
        db().exec(QStringLiteral("DELETE FROM nul_rows"));
        ASSERT_TRUE(db().commit());
        db::Transaction tx(s);
        if (afterWork) {
            ASSERT_TRUE(s.run(QStringLiteral("INSERT INTO nul_rows (id, note) VALUES (?, ?)"), {1, QStringLiteral("前")}));
        }
        const bool stored = s.run(QStringLiteral("INSERT INTO nul_rows (id, note) VALUES (?, ?)"), {2, withNul});
        EXPECT_EQ(stored, !isPostgres());
        if (!stored) {
            EXPECT_EQ(s.sqldbcode, QStringLiteral("22021"));
        }
        EXPECT_TRUE(tx.usable());
        EXPECT_TRUE(tx.commit());
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM nul_rows")).toInt(), int(afterWork) + int(stored));
        if (stored) {
            EXPECT_EQ(db().scalar(QStringLiteral("SELECT note FROM nul_rows WHERE id = 2")).toString(), withNul);
        }
    }
}

// A statement run again and again (prepared on the session) keeps giving
// its table's columns as they are now after another client added or
// dropped one, outside a unit and in one.
TEST_P(PgDriverTest, AStatementRunAgainAfterItsTableChangedGivesItsColumnsAsTheyAre)
{
    if (!isPostgres() || !keepStatementsOnTheSession())
        GTEST_SKIP() << "statements prepared on a server session reached directly";
    db().exec(QStringLiteral("CREATE TABLE alt_rows (id integer PRIMARY KEY, a varchar(10))"));
    db().exec(QStringLiteral("INSERT INTO alt_rows (id, a) VALUES (1, '甲')"));
    ASSERT_TRUE(db().commit());
    db::Sqlca &s = sqlca();
    const QString select = QStringLiteral("SELECT * FROM alt_rows WHERE id = ?");
    struct Step {
        const char *change;
        QStringList columns;
        QVariant last; // the last column's value
    };
    const Step steps[] = {
        {nullptr, {QStringLiteral("id"), QStringLiteral("a")}, QStringLiteral("甲")},
        {"ALTER TABLE alt_rows ADD COLUMN b integer DEFAULT 7",
         {QStringLiteral("id"), QStringLiteral("a"), QStringLiteral("b")},
         7},
        {"ALTER TABLE alt_rows DROP COLUMN a", {QStringLiteral("id"), QStringLiteral("b")}, 7},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.change ? step.change : "as made");
        if (step.change) {
            testsupport::OtherClientTransaction other(db().settings(), {QString::fromUtf8(step.change)}, 0, true);
            ASSERT_TRUE(other.ok()) << other.error().toStdString();
        }
        for (const bool inUnit : {false, false, true}) {
            SCOPED_TRACE(inUnit ? "in a unit" : "alone");
            std::optional<db::Transaction> tx;
            if (inUnit) {
                tx.emplace(s);
                ASSERT_TRUE(s.run(QStringLiteral("UPDATE alt_rows SET id = id WHERE id = ?"), {1}));
            }
            db::Rows rows = s.exec(select, {1});
            ASSERT_TRUE(rows.ok()) << s.errorMessage().toStdString();
            ASSERT_TRUE(rows.next());
            QStringList names;
            for (int c = 0; c < rows.columnCount(); ++c)
                names << rows.columnName(c);
            EXPECT_EQ(names, step.columns);
            EXPECT_EQ(rows.value(rows.columnCount() - 1).toString(), step.last.toString());
            rows = {};
            if (tx)
                EXPECT_TRUE(tx->commit());
        }
    }
}

// Statements the session lost (another part of the program emptied it) are
// prepared again at their next run, which gives the right rows.
TEST_P(PgDriverTest, AStatementTheSessionLostIsPreparedAgain)
{
    if (!isPostgres() || !keepStatementsOnTheSession())
        GTEST_SKIP() << "statements prepared on a server session reached directly";
    db::Sqlca &s = sqlca();
    const QString select = QStringLiteral("SELECT ? + 1");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(s.scalar(select, {round}).value_or(QVariant()).toInt(), round + 1) << s.errorMessage().toStdString();
        PGresult *r = PQexec(db::pgHandle(s.database()), "DEALLOCATE ALL");
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK);
        PQclear(r);
    }
}

// However many statements run, alone or sent together, the session holds
// no more of them than the bound: the least recently run make room outside
// a unit; in one, a statement beyond the bound runs without a name. Every
// one gives its own answer.
TEST_P(PgDriverTest, TheSessionHoldsNoMorePreparedStatementsThanTheBound)
{
    if (!isPostgres() || !keepStatementsOnTheSession())
        GTEST_SKIP() << "statements prepared on a server session reached directly";
    db::Sqlca &s = sqlca();
    db::PgStatements *statements = db::pgStatements(s.database());
    ASSERT_NE(statements, nullptr);
    const int bound = statements->bound();
    auto held = [&] {
        return s.scalar(QStringLiteral("SELECT count(*) FROM pg_prepared_statements")).value_or(-1).toInt();
    };
    auto answers = [&](int from, int to) {
        for (int n = from; n < to; ++n) {
            const auto v = s.scalar(QStringLiteral("SELECT CAST(? AS integer) + %1").arg(n), {n});
            ASSERT_TRUE(v.has_value()) << n << s.errorMessage().toStdString();
            EXPECT_EQ(v->toInt(), 2 * n);
        }
    };
    answers(0, bound + 10);
    EXPECT_EQ(held(), bound);
    answers(0, 10); // made room for again
    EXPECT_EQ(held(), bound);
    {
        db::Transaction tx(s);
        ASSERT_TRUE(tx.ok());
        answers(bound + 10, bound + 20);
        EXPECT_LE(held(), bound);
        EXPECT_TRUE(tx.commit());
    }
    answers(bound + 20, bound + 21);
    EXPECT_EQ(held(), bound);
    // Statements sent together take their room from the same bound.
    db::PgPipeline batch(s);
    for (int n = 0; n < 5; ++n)
        batch.add(QStringLiteral("SELECT CAST(? AS integer) - %1").arg(n), {n});
    ASSERT_TRUE(batch.run()) << s.errorMessage().toStdString();
    for (int n = 0; n < 5; ++n) {
        db::IntegerRows rows;
        ASSERT_TRUE(batch.integers(n, rows, 1));
        EXPECT_EQ(rows.at(0, 0), 0);
    }
    EXPECT_EQ(held(), bound);
    EXPECT_EQ(statements->size(), bound);
}

// Every transaction runs with the session's settings, whether the server
// is reached directly or through a pooler: through a pooler each BEGIN
// carries them; reached directly the session holds them and the BEGIN goes
// alone. A transaction that changes one for itself leaves the next as it
// was, and a new standing wait reaches the next transaction either way.
TEST_P(PgDriverTest, EveryTransactionRunsWithItsSettingsReachedDirectlyOrNot)
{
    if (!isPostgres())
        GTEST_SKIP() << "the settings of a PostgreSQL session";
    const testsupport::StandingWait wait(4321);
    for (const bool direct : {false, true}) {
        if (direct && testsupport::throughPooler())
            continue; // no session of the client's own
        SCOPED_TRACE(direct ? "reached directly" : "as through a pooler");
        db::ConnectionSettings settings = db().settings();
        settings.directServer = direct;
        ASSERT_TRUE(sqlca().connect(settings)) << sqlca().errorMessage().toStdString();
        const db::PgDriver *driver = db::pgDriver(sqlca().database());
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->opening(false).size(), direct ? 1u : 2u);
        auto setting = [&](const char *name) {
            db::Transaction tx(sqlca(), db::Transaction::Mode::Read);
            EXPECT_TRUE(tx.ok());
            return sqlca().scalar(QStringLiteral("SELECT current_setting(?)"), {QString::fromLatin1(name)})
                .value_or(QVariant())
                .toString();
        };
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(setting("lock_timeout"), QStringLiteral("4321ms"));
            EXPECT_EQ(setting("DateStyle"), QStringLiteral("ISO, YMD"));
            EXPECT_EQ(setting("client_min_messages"), QStringLiteral("warning"));
            db::Transaction tx(sqlca());
            ASSERT_TRUE(tx.ok());
            ASSERT_TRUE(sqlca().run(QStringLiteral("SELECT set_config('lock_timeout', '77', true), "
                                                   "set_config('DateStyle', 'SQL, DMY', true)")));
            if (round == 0)
                EXPECT_TRUE(tx.commit());
        }
        db::setStandingWait(1234);
        EXPECT_EQ(setting("lock_timeout"), QStringLiteral("1234ms"));
        db::setStandingWait(4321);
        EXPECT_EQ(setting("lock_timeout"), QStringLiteral("4321ms"));
    }
}

// A COMMIT that the server answers with ROLLBACK (its transaction was
// aborted) is a failure of the driver's commit, sent either way, and of a
// pipeline's, though the server sends no error with it.
TEST_P(PgDriverTest, ACommitAnsweredWithRollbackFails)
{
    if (!isPostgres())
        GTEST_SKIP() << "PostgreSQL's driver";
    const QSqlDatabase database = sqlca().database();
    const std::pair<const char *, std::function<bool()>> ways[] = {
        {"statement", [&] { return QSqlQuery(database).exec(QStringLiteral("COMMIT")); }},
        {"driver", [&] { return database.driver()->commitTransaction(); }},
        {"pipeline", [&] {
             db::PgPipeline pipeline(sqlca());
             pipeline.addCommit();
             return pipeline.run();
         }},
    };
    PGconn *conn = db::pgHandle(database);
    ASSERT_NE(conn, nullptr);
    for (const auto &[name, commit] : ways) {
        SCOPED_TRACE(name);
        PQclear(PQexec(conn, "BEGIN"));
        PQclear(PQexec(conn, "SELECT 1/0"));
        ASSERT_EQ(PQtransactionStatus(conn), PQTRANS_INERROR);
        EXPECT_FALSE(commit());
        EXPECT_EQ(PQtransactionStatus(conn), PQTRANS_IDLE);
    }
}

RUVO_DB_TEST_SUITE(PgDriverTest);

} // namespace
