/*
 * Gives each test committed starting rows and fresh application state, and takes both away again
 * afterwards. Windows opened by a test are kept as guarded pointers and destroyed before the state
 * and the database connection they work on. A role is set by writing the operator into the shared
 * application state, so it has to happen before a window is opened that reads it. Changes by other
 * users come from separate connections to the same database, which is why the rows made here are
 * committed at once.
 */
#include "WindowFixture.h"

#include "core/frame/RowColours.h"
#include "platform/AppClock.h"
#include "platform/db/ExamLock.h"
#include "platform/grid/Grid.h"
#include "platform/db/Transaction.h"

namespace regtest {

void WindowTest::SetUp()
{
    DbTest::SetUp();
    core::app().reset();
    core::registerRowColourFunctions();
    // The title is read from the application state, so the reset has to come first. Tests compare
    // message titles with the same field.
    dw::setMessageTitle(core::app().sys_ts);
    db().exec(QStringLiteral("INSERT INTO t_dwlx (dwlxdm, dwlx) VALUES ('1', '中学'), ('2', '小学')"));
    db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm, lxdh, kd, zt, gzdw_password) VALUES "
                             "('430102001', '一中', '1', '111', '1', '1', 'PW1'), "
                             "('430102002', '二中', '1', '222', '1', '1', 'PW2'), "
                             "('430102003', '实验小学', '2', '333', '0', '1', 'PW3')"));
    db().exec(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc, khh_bh) VALUES ('01', '工商银行澄溪分行', '102000000001')"));
    ASSERT_TRUE(db().commit());
}

void WindowTest::TearDown()
{
    // A window that was deleted during the test has left a null pointer here and is skipped, so
    // nothing is deleted twice.
    for (const QPointer<QWidget> &w : m_windows) {
        if (!w)
            continue;
        if (auto *base = qobject_cast<core::w_base *>(w.data()))
            base->set_x_g(0);
        delete w.data();
    }
    m_windows.clear();
    // Events still queued run now, while the application state and the database are still there.
    QCoreApplication::processEvents();
    platform::AppClock::reset();
    core::app().reset();
    DbTest::TearDown();
}

void WindowTest::login(Role role)
{
    auto &a = core::app();
    switch (role) {
    case Role::Administrator:
        a.yh_lx = 1;
        a.cz_bh = QStringLiteral("00");
        break;
    case Role::Authority:
        a.yh_lx = 1;
        a.cz_bh = QStringLiteral("01");
        break;
    case Role::Unit:
        a.yh_lx = 2;
        a.cz_bh = QStringLiteral("430102001");
        break;
    }
    // The account logged in on is there and active (every write reads it
    // again), unless the test has set it up otherwise.
    if (a.yh_lx == 1) {
        // Inserts the account only when its code is absent, so a row the test prepared, such as an
        // inactive one, is kept. The code is bound twice, as the value and in the check. A unit
        // needs no row here because SetUp has inserted it.
        db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt) SELECT ?, ?, '1' WHERE NOT EXISTS "
                                 "(SELECT 1 FROM t_xskq_gly WHERE dm = ?)"),
                  {a.cz_bh, a.cz_bh == core::AdministratorCode ? QStringLiteral("系统管理员") : QStringLiteral("考务科"),
                   a.cz_bh});
        ASSERT_TRUE(db().commit());
    }
}

void WindowTest::press(core::uo_picbutton *button)
{
    button->click();
    QCoreApplication::processEvents();
}

bool WindowTest::type(core::w_base *w, int row, const char *column, const QString &text)
{
    const int c = w->grid()->columnIndex(QString::fromLatin1(column));
    return w->grid()->setText(row, c, text);
}

qint64 WindowTest::addPerson(const QString &xm, const QString &unit, const QString &sfzh, const QString &xbdm)
{
    db().exec(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, sfzh, xbdm, cjks, ms) VALUES (?, ?, ?, ?, '1', '0')"),
              {xm, unit, sfzh, xbdm});
    db().commit();
    // The highest number is the new person's as long as numbers ascend and no other client inserts
    // in between.
    return db().scalar(QStringLiteral("SELECT max(xh) FROM t_gzry")).toLongLong();
}

void WindowTest::otherClient(const QString &sql, const db::Params &params)
{
    db::Sqlca other(QStringLiteral("other_client"));
    ASSERT_TRUE(other.connect(db().settings()));
    ASSERT_TRUE(testsupport::Writes::once(other, sql, params)) << other.sqlerrtext.toStdString();
    other.disconnect();
}

std::shared_ptr<db::Sqlca> WindowTest::otherClientHoldingLock(qint64 ksId, const QString &site)
{
    struct Holder {
        db::Sqlca sqlca{QStringLiteral("lock_holder")};
        // Declared after the connection it refers to, so it is destroyed before it.
        testsupport::Writes writes{sqlca};
        int standingWait = db::standingWait();
    };
    // Runs when the last copy of the returned pointer goes: the rollback gives up the lock before
    // the connection closes, then the waits are put back.
    auto holder = std::shared_ptr<Holder>(new Holder, [](Holder *h) {
        h->writes.rollback();
        h->sqlca.disconnect();
        db::setExamLockWait(5000);
        db::setStandingWait(h->standingWait);
        delete h;
    });
    db::Sqlca *other = &holder->sqlca;
    EXPECT_TRUE(other->connect(db().settings()));
    db::Transaction &unit = holder->writes.begun();
    EXPECT_TRUE(unit.ok()) << other->sqlerrtext.toStdString();
    const bool held =
        site.isEmpty() ? db::lockExam(unit, ksId).has_value() : db::lockExamSite(unit, ksId, site).has_value();
    EXPECT_TRUE(held) << other->sqlerrtext.toStdString();
    // Shortened only after the holder has its lock, so taking that lock still had the usual wait.
    db::setExamLockWait(200);
    // On SQLite the lock is the write transaction, which waits as long as a
    // unit may.
    if (!isPostgres())
        db::setStandingWait(200);
    // Shares ownership of the whole holder but points at its connection. The caller sees a plain
    // connection, and dropping it runs the deleter above.
    return std::shared_ptr<db::Sqlca>(holder, other);
}

} // namespace regtest
