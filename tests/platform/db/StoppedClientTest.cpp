// A client process stopped in the middle of a transaction (as a laptop whose
// network dropped): on PostgreSQL the server ends its session once the
// transaction has been idle for the client's bound, and its exam lock and
// rows are free again; on SQLite the file's write lock stays with the
// stopped process, every other client is told the data is busy within its
// own bound, and everything is free once the process ends.
#include "platform/db/ExamLock.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <csignal>

namespace {

class StoppedClientTest : public testsupport::DbTest {
protected:
    // Starts the client holding exam 7's lock and the row `sql` changes,
    // then stops it.
    void startAndStop(const QString &sql, int idleMs)
    {
        const db::ConnectionSettings &s = db().settings();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RUVO_CLIENT_ENGINE"), isPostgres() ? QStringLiteral("postgres") : QStringLiteral("sqlite"));
        env.insert(QStringLiteral("RUVO_CLIENT_SERVER"), s.servername);
        env.insert(QStringLiteral("RUVO_CLIENT_DATABASE"), s.database);
        env.insert(QStringLiteral("RUVO_CLIENT_USER"), s.user);
        env.insert(QStringLiteral("RUVO_CLIENT_PASSWORD"), s.password);
        env.insert(QStringLiteral("RUVO_CLIENT_SCHEMA"), s.schema);
        env.insert(QStringLiteral("RUVO_CLIENT_IDLE_MS"), QString::number(idleMs));
        m_client.setProcessEnvironment(env);
        m_client.start(QCoreApplication::applicationDirPath() + QStringLiteral("/db_stopped_client"), {sql});
        ASSERT_TRUE(m_client.waitForStarted(10000));
        QByteArray said;
        while (!said.contains('\n') && m_client.waitForReadyRead(10000))
            said += m_client.readAllStandardOutput();
        ASSERT_EQ(said.trimmed(), QByteArray("held")) << said.toStdString();
        ASSERT_EQ(::kill(pid_t(m_client.processId()), SIGSTOP), 0);
    }
    void TearDown() override
    {
        if (m_client.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_client.processId()), SIGKILL);
            m_client.waitForFinished(10000);
        }
        DbTest::TearDown();
    }

    QProcess m_client;
};

TEST_P(StoppedClientTest, ItsLocksAndRowsAreFreeWithinTheBound)
{
    db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc) VALUES ('430102001', '第一中学')"));
    db().commit();
    const QString update = QStringLiteral("UPDATE t_gzdw SET lxdh = '1' WHERE gzdwdm = '430102001'");
    constexpr int Idle = 1000;
    startAndStop(update, Idle);
    QElapsedTimer stopped;
    stopped.start();
    if (isPostgres()) {
        // Held while the transaction is young; the server ends the session
        // once it has been idle for the bound, and the lock and row are had.
        bool had = false;
        while (!had && stopped.elapsed() < 10000) {
            had = db::lockExam(db().unit(), 7, 250).has_value();
            if (!had) {
                ASSERT_TRUE(db::isExamBusy(sqlca())) << sqlca().errorMessage().toStdString();
                db().rollback();
            }
        }
        ASSERT_TRUE(had) << "still held after " << stopped.elapsed() << " ms";
        EXPECT_GT(stopped.elapsed(), Idle / 2) << "the lock was never held";
        EXPECT_LT(stopped.elapsed(), Idle + 2500);
        EXPECT_TRUE(db().run(update)) << sqlca().errorMessage().toStdString();
        EXPECT_EQ(sqlca().sqlnrows, 1);
        db().rollback();
    } else {
        // The stopped process keeps the file's write lock: another client is
        // told the exam is busy within its own bound, not kept waiting.
        const testsupport::StandingWait bound(300);
        EXPECT_FALSE(db::lockExam(db().unit(), 7, 300));
        EXPECT_TRUE(db::isExamBusy(sqlca()));
        EXPECT_LT(stopped.elapsed(), 300 + 2000);
        db().rollback();
    }
    // A client that is gone holds nothing at all.
    ::kill(pid_t(m_client.processId()), SIGKILL);
    ASSERT_TRUE(m_client.waitForFinished(10000));
    QElapsedTimer gone;
    gone.start();
    EXPECT_TRUE(db::lockExam(db().unit(), 7, 2000)) << sqlca().errorMessage().toStdString();
    EXPECT_LT(gone.elapsed(), 1500);
    EXPECT_TRUE(db().run(update));
    EXPECT_TRUE(db().commit());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT lxdh FROM t_gzdw WHERE gzdwdm = '430102001'")).toString(),
              QStringLiteral("1"));
}

} // namespace

RUVO_DB_TEST_SUITE(StoppedClientTest);
