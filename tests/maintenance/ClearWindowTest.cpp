// The clearing window driven as the administrator would: its opening state,
// the three questions, the exam list, the boxes and a failing clear.
#include "Fixture.h"

#include "maintenance/MaintenanceWindows.h"
#include "maintenance/clear/w_csh.h"

#include "core/registry/WindowRegistry.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QPointer>
#include <QScreen>

#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QTabWidget>

using namespace maintenance;

namespace mttest {

class ClearWindowTest : public MaintenanceTest {};

// Opened from the menu on a screen smaller than its own size (1366×768 at
// 150 % leaves 911×512), the dialog is no larger than the screen: its page
// scrolls, and 关闭 can be reached.
TEST_P(ClearWindowTest, OpensNoLargerThanTheScreen)
{
    loginAdministrator();
    maintenance::registerWindows();
    QMdiArea area;
    area.show();
    auto &registry = core::WindowRegistry::instance();
    registry.setMdiArea(&area);
    QPointer<QWidget> w = registry.open(QStringLiteral("w_csh"));
    ASSERT_TRUE(w);
    QCoreApplication::processEvents();
    const QRect room = w->screen()->availableGeometry();
    EXPECT_LE(w->width(), room.width());
    EXPECT_LE(w->height(), room.height());
    ASSERT_LT(room.width(), 980) << "a screen smaller than the window's own size";
    auto *clear = qobject_cast<w_csh *>(w.data());
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->cb_6->isVisibleTo(clear));
    delete w.data();
    registry.setMdiArea(nullptr);
}

TEST_P(ClearWindowTest, OpensOnTheFirstPageWithTheExamList)
{
    loginAdministrator();
    auto *w = openWindow<w_csh>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("清除数据库"));
    EXPECT_EQ(w->tab_1->currentWidget(), w->t_1);
    EXPECT_FALSE(w->st_2->isVisible());
    ASSERT_EQ(w->examList()->rowCount(), 2);
    EXPECT_EQ(w->examList()->itemText(1, u"ksmc"), QStringLiteral("高考"));
    EXPECT_EQ(w->examList()->itemInteger(1, u"yp"), 2);
    EXPECT_TRUE(w->st_bh->text().isEmpty());
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(w->c[size_t(i)]->isChecked());
        EXPECT_EQ(w->c[size_t(i)]->isEnabled(), i == 0);
    }
    // Ticking runs the chain on the window's boxes.
    w->c[0]->click();
    EXPECT_TRUE(w->c[1]->isEnabled());
    w->c[1]->click();
    w->c[0]->click();
    EXPECT_FALSE(w->c[1]->isChecked());
    EXPECT_FALSE(w->c[1]->isEnabled());
}

TEST_P(ClearWindowTest, AnswerNoChangesNothing)
{
    loginAdministrator();
    auto *w = openWindow<w_csh>();
    const auto before = counts();
    for (int noAt = 1; noAt <= 3; ++noAt) {
        messages.clear();
        std::initializer_list<int> yesThenNo[] = {{2}, {1, 2}, {1, 1, 2}};
        messages.answer(yesThenNo[noAt - 1]);
        press(w->uo_1);
        EXPECT_EQ(int(messages.shown().size()), noAt);
        EXPECT_EQ(messages.shown().back().title, QStringLiteral("提示(第%1次)").arg(noAt));
        EXPECT_EQ(messages.shown().back().text, QStringLiteral("真的要删除所有数据吗？"));
    }
    EXPECT_EQ(counts(), before);
    EXPECT_FALSE(w->st_2->isVisible());
}

TEST_P(ClearWindowTest, ClearsTheChosenExam)
{
    loginAdministrator();
    auto *w = openWindow<w_csh>();
    // Nothing chosen: the three questions, then the notice.
    messages.answer({1, 1, 1});
    press(w->uo_2);
    ASSERT_EQ(messages.shown().size(), 4u);
    EXPECT_EQ(messages.shown()[0].text, QStringLiteral("真的要删除     吗？"));
    EXPECT_EQ(lastText(), QStringLiteral("请先选择需要清除的考试项目！"));

    // A heading click sorts and drops the choice.
    emit w->dw_2->clicked(1, QStringLiteral("ksmc"));
    EXPECT_EQ(w->st_bh->text(), QStringLiteral("1"));
    emit w->dw_2->clicked(0, QStringLiteral("ks_id_t"));
    emit w->dw_2->clicked(0, QStringLiteral("ks_id_t"));
    EXPECT_EQ(w->examList()->sortText(), QStringLiteral("ks_id D"));
    EXPECT_TRUE(w->st_bh->text().isEmpty());

    emit w->dw_2->clicked(1, QStringLiteral("ksmc")); // exam 2 now on top
    EXPECT_EQ(w->st_mc->text(), QStringLiteral("中考"));
    messages.clear();
    messages.answer({1, 1, 1});
    press(w->uo_2);
    EXPECT_EQ(messages.shown()[0].text, QStringLiteral("真的要删除  2 中考  吗？"));
    EXPECT_EQ(lastText(), QStringLiteral("成功清除选定的考试项目及相关数据！"));
    EXPECT_EQ(count(QStringLiteral("t_ksjh")), 1);
    EXPECT_EQ(count(QStringLiteral("t_ksry"), QStringLiteral("ks_id = 1")), 1);
    EXPECT_EQ(w->examList()->rowCount(), 1);
    EXPECT_TRUE(w->st_bh->text().isEmpty());
}

// The exam chosen in the list is the exam cleared, or nothing is: another
// administrator changes the plans after the list was read — clears them
// (the numbering restarts) and makes a new exam that gets the same number,
// deletes the exam, gives the number's exam another start or another name,
// or disables the administrator's own account.
TEST_P(ClearWindowTest, AClearActsOnlyOnTheExamTheListShowed)
{
    const QString stale = QStringLiteral("编号为1的考试“高考”已被其他用户修改或删除，没有清除任何数据，请刷新后再试！");
    struct Case {
        const char *what;
        std::function<void(db::Sqlca &)> meanwhile;
        QString message = {}; // empty: the exam's stale sentence
    };
    const Case cases[] = {
        {"renumbered, a new exam under the same number",
         [](db::Sqlca &other) {
             Kinds plans{};
             for (size_t k = 0; k < 5; ++k)
                 plans[k] = true;
             ASSERT_EQ(clearKinds(other, core::app(), plans, ResetValues{}).result, db::WriteResult::Done);
             ASSERT_TRUE(testsupport::Writes::once(other, QStringLiteral("INSERT INTO t_ksjh (ksmc, cc) VALUES ('新考试', 1)")));
             ASSERT_TRUE(testsupport::Writes::once(other, QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm) VALUES (1, '430102002')")));
         }},
        {"renumbered, the new exam under the same number and name",
         [](db::Sqlca &other) {
             Kinds plans{};
             for (size_t k = 0; k < 5; ++k)
                 plans[k] = true;
             ASSERT_EQ(clearKinds(other, core::app(), plans, ResetValues{}).result, db::WriteResult::Done);
             ASSERT_TRUE(testsupport::Writes::once(other, QStringLiteral("INSERT INTO t_ksjh (ksmc, cc, kksj) VALUES ('高考', 1, ?)"),
                                   {other.values().bindDateTime(QDateTime(QDate(2027, 6, 7), QTime(9, 0)))}));
             ASSERT_TRUE(testsupport::Writes::once(other, QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm) VALUES (1, '430102002')")));
         }},
        {"renumbered, the new exam under the same number, name and start",
         [](db::Sqlca &other) {
             Kinds plans{};
             for (size_t k = 0; k < 5; ++k)
                 plans[k] = true;
             ASSERT_EQ(clearKinds(other, core::app(), plans, ResetValues{}).result, db::WriteResult::Done);
             ASSERT_TRUE(testsupport::Writes::once(other, QStringLiteral("INSERT INTO t_ksjh (ksmc, cc) VALUES ('高考', 2)")));
         }},
        {"deleted", [](db::Sqlca &other) {
             for (const char *table : {"t_jky_dp", "t_ksry", "t_ksry_tj", "t_kdsz", "t_ksjh"})
                 ASSERT_TRUE(testsupport::Writes::once(other, QStringLiteral("DELETE FROM %1 WHERE ks_id = 1").arg(QLatin1String(table))));
         }},
        {"renamed", [](db::Sqlca &other) {
             ASSERT_TRUE(testsupport::Writes::once(other, QStringLiteral("UPDATE t_ksjh SET ksmc = '高考𠀀（补考）' WHERE ks_id = 1")));
         }},
        {"the administrator's account disabled",
         [](db::Sqlca &other) {
             ASSERT_TRUE(testsupport::Writes::once(other, QStringLiteral("UPDATE t_xskq_gly SET zt = '0' WHERE dm = '00'")));
         },
         QStringLiteral("您的账号已被停用，没有清除任何数据！")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        loginAdministrator();
        auto *w = openWindow<w_csh>();
        emit w->dw_2->clicked(1, QStringLiteral("ksmc"));
        ASSERT_EQ(w->st_bh->text(), QStringLiteral("1"));

        db::Sqlca other(QStringLiteral("other_client"));
        ASSERT_TRUE(other.connect(db().settings()));
        c.meanwhile(other);
        other.disconnect();
        const auto before = counts();

        messages.clear();
        messages.answer({1, 1, 1});
        press(w->uo_2);
        EXPECT_EQ(messages.shown()[0].text, QStringLiteral("真的要删除  1 高考  吗？"));
        EXPECT_EQ(lastText(), c.message.isEmpty() ? stale : c.message);
        EXPECT_EQ(counts(), before);
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_TRUE(w->st_bh->text().isEmpty()) << "the list is read again and nothing stays chosen";
        EXPECT_EQ(w->examList()->rowCount(), before[QStringLiteral("t_ksjh")]);
    }
}

TEST_P(ClearWindowTest, ChosenKindsAndAFailure)
{
    loginAdministrator();
    auto *w = openWindow<w_csh>();
    w->tab_1->setCurrentWidget(w->t_3);
    w->c[0]->click();
    messages.answer({1, 1, 1});
    press(w->uo_3);
    EXPECT_EQ(lastText(), QStringLiteral("成功清除勾选的数据！"));
    EXPECT_EQ(count(QStringLiteral("t_ksry")) + count(QStringLiteral("t_kgs")), 0);
    EXPECT_EQ(count(QStringLiteral("t_jky_dp")), 2);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->st_2->isVisible());
    EXPECT_TRUE(w->c[0]->isChecked()) << "the boxes keep their ticks";

    // A failing clear: the error box, nothing changed, the window closes.
    failDeletesOf(QStringLiteral("t_jky_dp"));
    w->c[1]->click();
    const auto before = counts();
    QPointer<w_csh> alive(w);
    messages.clear();
    messages.answer({1, 1, 1});
    press(w->uo_3);
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.shown().size(), 4u);
    EXPECT_EQ(messages.last()->title, QStringLiteral("数据库错误"));
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("错误号：")));
    // The error number, a line break (a carriage return), the database's text.
    EXPECT_FALSE(lastText().section(u'\n', 0, 0).contains(QStringLiteral("injected failure")));
    EXPECT_TRUE(lastText().section(u'\n', 1).contains(QStringLiteral("injected failure")));
    EXPECT_EQ(counts(), before);
    EXPECT_TRUE(!alive || !alive->isVisible());
}

// Another client holds a row lock on a table the clear empties: the clear
// waits a bounded time, then tells the administrator what to do; nothing is
// cleared and the window works again. Once the other client is done, the
// clear goes through.
TEST_P(ClearWindowTest, OtherClientsLockIsWaitedForABoundedTime)
{
    if (!isPostgres())
        GTEST_SKIP() << "SQLite's waits are bounded by its busy timeout";
    loginAdministrator();
    db::Sqlca other(QStringLiteral("other_client"));
    ASSERT_TRUE(other.connect(db().settings()));
    testsupport::Writes otherWrites(other);
    // Should the clear wait without limit, the server ends the other client
    // after a while and the clear would then go through.
    ASSERT_TRUE(otherWrites.run(QStringLiteral("SET idle_in_transaction_session_timeout = 30000")));
    ASSERT_TRUE(otherWrites.begin());
    ASSERT_TRUE(otherWrites.run(QStringLiteral("UPDATE t_gzry SET xm = xm WHERE xh = 1")));
    auto *w = openWindow<w_csh>();
    const auto before = counts();
    messages.answer({1, 1, 1});
    {
        // One bound for the whole clear, not one for each of its steps.
        constexpr int Bound = 1000;
        const testsupport::StandingWait bound(Bound);
        QElapsedTimer clock;
        clock.start();
        press(w->uo_1);
        EXPECT_LT(clock.elapsed(), Bound + 1000);
    }
    EXPECT_EQ(lastText(), QStringLiteral("其他用户正在使用数据库，请等其他用户退出本系统后再试！"));
    EXPECT_EQ(counts(), before);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->st_2->isVisible());
    EXPECT_FALSE(sqlca().inTransaction());

    otherWrites.rollback();
    other.disconnect();
    messages.clear();
    messages.answer({1, 1, 1});
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("成功初始化数据库！"));
    EXPECT_EQ(count(QStringLiteral("t_gzry")), 0);
}

TEST_P(ClearWindowTest, RefusedToOthers)
{
    loginAuthority();
    auto *w = openWindow<w_csh>();
    EXPECT_EQ(lastText(), QStringLiteral("只有系统管理员才能进行本操作！"));
    // Pressed anyway: refused before anything runs.
    const auto before = counts();
    messages.answer({1, 1, 1});
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("只有系统管理员才能进行本操作！"));
    EXPECT_EQ(counts(), before);
}

RUVO_DB_TEST_SUITE(ClearWindowTest);

} // namespace mttest
