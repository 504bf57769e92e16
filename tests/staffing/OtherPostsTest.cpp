// Allocation of the other posts: the staff listed, the post and state filters,
// the tally per site and post, the pass to own-unit sites, the cancel, and the
// window that saves them.
#include "StaffingFixture.h"
#include "tests/support/StoppedWrites.h"

#include "staffing/publish/OtherPosts.h"
#include "staffing/publish/w_rydp_fjk.h"
#include "core/base/SaveGuards.h"

#include "platform/db/ExamLock.h"

#include "platform/grid/GridView.h"

#include <algorithm>

using namespace stafftest;
using regtest::Role;
using staffing::w_rydp_fjk;

namespace {

constexpr int Exam = 40;

class OtherPostsTest : public StaffingTest {
protected:
    void SetUp() override
    {
        StaffingTest::SetUp();
        login(Role::Administrator);
        db().exec(QStringLiteral("INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('03', '后勤')"));
        exam(Exam, QStringLiteral("春季高考"));
        exam(41, QStringLiteral("成人高考"));
        db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, kc1) VALUES (40, '430102001', 1), "
                                 "(40, '430102002', 1), (41, '430102003', 1)"));
        db().commit();
        const QString u1 = QStringLiteral("430102001"), u2 = QStringLiteral("430102002"), u3 = QStringLiteral("430102003");
        a = person(QStringLiteral("甲"), u1, QStringLiteral("1"));
        b = person(QStringLiteral("乙"), u1, QStringLiteral("2"));
        c = person(QStringLiteral("丙"), u2, QStringLiteral("1"));
        d = person(QStringLiteral("丁"), u3, QStringLiteral("1"));
        h = person(QStringLiteral("戊"), u2, QStringLiteral("2"));
        i = person(QStringLiteral("己"), u3, QStringLiteral("2"));
        const qint64 f = person(QStringLiteral("监考"), u1, QStringLiteral("1"));
        const qint64 g = person(QStringLiteral("未审"), u1, QStringLiteral("1"));
        recommended(Exam, a, QStringLiteral("02"), QStringLiteral("1"));
        recommended(Exam, b, QStringLiteral("02"), QStringLiteral("1"), QStringLiteral("   "));
        recommended(Exam, c, QStringLiteral("02"), QStringLiteral("1"), u1);
        recommended(Exam, d, QStringLiteral("02"), QStringLiteral("1"));
        recommended(Exam, h, QStringLiteral("03"), QStringLiteral("1"), u2);
        recommended(Exam, i, QStringLiteral("03"), QStringLiteral("1"), QStringLiteral(""));
        recommended(Exam, f, QStringLiteral("01"), QStringLiteral("1"), u1);
        recommended(Exam, g, QStringLiteral("02"), QStringLiteral("0"));
    }

    static QList<qint64> sorted(QList<qint64> l)
    {
        std::sort(l.begin(), l.end());
        return l;
    }
    QString siteOf(qint64 xh)
    {
        const QVariant v = scalar(QStringLiteral("SELECT gzdwdm FROM t_ksry_tj WHERE ks_id = ? AND xh = ?"), {Exam, xh});
        return v.isNull() ? QStringLiteral("~") : v.toString().trimmed();
    }

    qint64 a = 0, b = 0, c = 0, d = 0, h = 0, i = 0;
};

TEST_P(OtherPostsTest, FiltersByPostAndState)
{
    auto *w = openWindow<w_rydp_fjk>();
    chooseText(w->ddlb_1, QStringLiteral("40 "));
    EXPECT_EQ(entries(w->ddlb_2), (QStringList{QStringLiteral("00 任意岗位"), QStringLiteral("02 保卫"),
                                               QStringLiteral("03 后勤")}));
    EXPECT_EQ(w->ddlb_3->currentText(), QStringLiteral("1-全部"));
    dw::Grid &list = w->posts().list();
    EXPECT_EQ(numbers(list), (QList<qint64>{a, b, c, h, d, i})); // own unit, number
    // Sites offered: the exam's own.
    dw::Grid *sites = list.getChild(u"gzdwdm");
    ASSERT_NE(sites, nullptr);
    EXPECT_EQ(sites->rowCount(), 2);

    // The counts under the list: all, allocated and unallocated rows shown,
    // each as total/men/women (a NULL or blank site is unallocated).
    auto counts = [&list] {
        QStringList out;
        for (const char *line : {"zrs", "ydp", "wdp"}) {
            const QString name = QString::fromLatin1(line);
            out << QStringLiteral("%1/%2/%3")
                       .arg(list.summaryValue(name).toInteger())
                       .arg(list.summaryValue(QString(name + QStringLiteral("_l"))).toInteger())
                       .arg(list.summaryValue(QString(name + QStringLiteral("_n"))).toInteger());
        }
        return out.join(u' ');
    };
    struct Case {
        const char *post, *state;
        QList<qint64> shown;
        const char *counts;
    };
    const std::vector<Case> cases = {
        {"00", "1-全部", {a, b, c, h, d, i}, "6/3/3 2/1/1 4/2/2"}, {"00", "2-已调配", {c, h}, "2/1/1 2/1/1 0/0/0"},
        {"00", "3-未调配", {a, b, d, i}, "4/2/2 0/0/0 4/2/2"},    {"03", "1-全部", {h, i}, "2/0/2 1/0/1 1/0/1"},
        {"03", "2-已调配", {h}, "1/0/1 1/0/1 0/0/0"},             {"03", "3-未调配", {i}, "1/0/1 0/0/0 1/0/1"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.post) + " " + k.state);
        chooseText(w->ddlb_2, QString::fromLatin1(k.post));
        chooseText(w->ddlb_3, QString::fromUtf8(k.state));
        EXPECT_EQ(sorted(numbers(list)), sorted(k.shown));
        EXPECT_EQ(counts(), QString::fromLatin1(k.counts));
    }
    // One line per count, the men and the women beside their total.
    chooseText(w->ddlb_2, QStringLiteral("00"));
    chooseText(w->ddlb_3, QStringLiteral("1-全部"));
    const QStringList lines = {w->dw_1->summaryLine(QStringLiteral("gzdwdm2"), 2).trimmed(),
                               w->dw_1->summaryLine(QStringLiteral("xm"), 2).trimmed(),
                               w->dw_1->summaryLine(QStringLiteral("gzgwdm"), 2).trimmed()};
    EXPECT_EQ(lines, (QStringList{QStringLiteral("未调配：4"), QStringLiteral("男：2"), QStringLiteral("女：2")}));
}

TEST_P(OtherPostsTest, TalliesAllocatedStaffPerSiteAndPost)
{
    dw::Grid list(staffing::d_gzry_dp());
    list.setTransObject(&sqlca());
    staffing::OtherPosts model(list);
    ASSERT_TRUE(model.chooseExam(Exam));
    dw::Grid &t = model.tally();
    ASSERT_EQ(t.rowCount(), 2);
    // The invigilator placed counts too; blank sites do not.
    EXPECT_EQ(t.itemText(1, u"gzdwdm"), QStringLiteral("430102001"));
    EXPECT_EQ(t.itemInteger(1, u"p_01"), 1);
    EXPECT_EQ(t.itemInteger(1, u"p_02"), 1);
    EXPECT_EQ(t.itemInteger(1, u"p_03"), 0);
    EXPECT_EQ(t.itemInteger(2, u"p_03"), 1);
    EXPECT_EQ(t.itemInteger(2, u"p_02"), 0);
}

TEST_P(OtherPostsTest, AllocatesToOwnUnitSitesAndCancels)
{
    auto *w = openWindow<w_rydp_fjk>();
    chooseText(w->ddlb_1, QStringLiteral("40 "));
    // With only post 03 shown nobody of post 02 is allocated, and nothing changes.
    chooseText(w->ddlb_2, QStringLiteral("03"));
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("成功调配 0 名工作人员!"));
    EXPECT_EQ(w->x_g(), 0);

    chooseText(w->ddlb_2, QStringLiteral("00"));
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("成功调配 2 名工作人员!"));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->cb_2->isEnabled());
    press(w->cb_2);
    // Own unit a site: allocated; another site kept; own unit a site of
    // another exam only: left; an own unit that is no site: left.
    EXPECT_EQ(siteOf(a), QStringLiteral("430102001"));
    EXPECT_EQ(siteOf(b), QStringLiteral("430102001"));
    EXPECT_EQ(siteOf(c), QStringLiteral("430102001"));
    EXPECT_EQ(siteOf(d), QStringLiteral("~"));
    EXPECT_EQ(siteOf(h), QStringLiteral("430102002"));
    EXPECT_EQ(siteOf(i), QStringLiteral(""));
    EXPECT_EQ(w->posts().tally().itemInteger(1, u"p_02"), 3);

    // The cancel clears the current row's site to NULL.
    dw::Grid &list = w->posts().list();
    const int row = int(numbers(list).indexOf(c)) + 1;
    list.setRow(row);
    press(w->uo_2);
    EXPECT_EQ(w->x_g(), 1);
    press(w->cb_2);
    EXPECT_EQ(siteOf(c), QStringLiteral("~"));
}

// Across a network: the pass to own-unit sites reads the exam's sites once,
// so it costs the same round trips for 3 units as for 43.
TEST_P(OtherPostsTest, AllocatingToOwnUnitsCostsTheSameRoundTripsWhateverTheUnits)
{
    if (!isPostgres())
        GTEST_SKIP() << "round trips are a server's";
    testsupport::LinkedConnection linked(db());
    auto tripsOfPass = [&](int expected) {
        dw::Grid list(staffing::d_gzry_dp());
        list.setTransObject(&linked.sqlca());
        staffing::OtherPosts posts(list);
        EXPECT_TRUE(posts.chooseExam(Exam));
        linked.tripsSinceLast();
        const auto allocated = posts.allocateToOwnUnits();
        const std::uint64_t trips = linked.tripsSinceLast();
        EXPECT_EQ(allocated, expected);
        return trips;
    };
    tripsOfPass(2); // the connection prepares its statements
    const std::uint64_t few = tripsOfPass(2);
    // 40 units more, each with a person of its own; every other one a site.
    for (int u = 0; u < 40; ++u) {
        const QString unit = QStringLiteral("4302%1").arg(u, 5, 10, QLatin1Char('0'));
        db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc) VALUES (?, ?)"), {unit, QStringLiteral("单位%1").arg(u)});
        if (u % 2 == 0)
            db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, kc1) VALUES (?, ?, 1)"), {Exam, unit});
        db().commit();
        recommended(Exam, person(QStringLiteral("员%1").arg(u), unit, QStringLiteral("1")), QStringLiteral("02"),
                    QStringLiteral("1"));
    }
    const std::uint64_t many = tripsOfPass(22);
    EXPECT_EQ(many, few);
    EXPECT_EQ(few, 1u);
}

// Choosing an exam again asks before it drops allocations not yet saved; a
// save with nothing to store says so instead of reporting success.
TEST_P(OtherPostsTest, UnsavedAllocationsGoOnlyAfterTheQuestion)
{
    auto *w = openWindow<w_rydp_fjk>();
    chooseText(w->ddlb_1, QStringLiteral("40 "));
    press(w->uo_1);
    ASSERT_EQ(lastText(), QStringLiteral("成功调配 2 名工作人员!"));
    messages.answerNo();
    chooseText(w->ddlb_1, QStringLiteral("40 "));
    EXPECT_EQ(lastText(), QStringLiteral("数据没有保存，真的要重新读入数据库信息吗？"));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_EQ(w->posts().list().modifiedCount(), 2);
    messages.answerYes();
    chooseText(w->ddlb_1, QStringLiteral("40 "));
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_EQ(siteOf(a), QStringLiteral("~"));
    // Nothing changed, yet the flag is up: the save stores nothing and says so.
    w->set_x_g(1);
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("没有需要保存的调配，没有保存任何数据！"));
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_FALSE(sqlca().inTransaction());
}

// Two clients: after this window has allocated staff to their own units,
// another client publishes the exam, is in the middle of a write on it, or
// allocates one of the same persons elsewhere. The save takes the exam's lock,
// reads its guards under it and writes nothing, saying why.
TEST_P(OtherPostsTest, SaveRefusesWhatAnotherClientChangedMeanwhile)
{
    // (On SQLite the wait for another client's write lock is the action's bound: a short one.)
    const testsupport::StandingWait bound(500);
    struct Case {
        const char *name;
        std::function<std::shared_ptr<void>()> other;
        QString message;
    };
    const Case cases[] = {
        {"the exam was published",
         [&] {
             otherClient(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm) VALUES (40, ?, '430102002', '02')"),
                         {d});
             return std::shared_ptr<void>();
         },
         core::PublishedMeanwhile},
        {"the exam is busy", [&] { return std::static_pointer_cast<void>(otherClientHoldingLock(Exam)); },
         examBusyText()},
        {"a person was allocated elsewhere",
         [&] {
             otherClient(QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = '430102002' WHERE ks_id = 40 AND xh = ?"), {a});
             return std::shared_ptr<void>();
         },
         QStringLiteral("数据在读取后已被其他用户修改或删除，没有保存任何修改，请刷新后重新操作。")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        otherClient(QStringLiteral("DELETE FROM t_ksry WHERE ks_id = 40"));
        otherClient(QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = NULL WHERE ks_id = 40 AND xh = ?"), {a});
        otherClient(QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = '   ' WHERE ks_id = 40 AND xh = ?"), {b});
        auto *w = openWindow<w_rydp_fjk>();
        chooseText(w->ddlb_1, QStringLiteral("40 "));
        press(w->uo_1);
        ASSERT_EQ(lastText(), QStringLiteral("成功调配 2 名工作人员!"));
        {
            const auto holder = c.other();
            press(w->cb_2);
        }
        EXPECT_TRUE(lastText().contains(c.message)) << lastText().toStdString();
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_EQ(siteOf(b), QStringLiteral(""));
        EXPECT_FALSE(sqlca().inTransaction());
        messages.answerYes();
        w->close();
    }
}

// Another client holds the exam (on SQLite the database) a little longer
// than the bound, then lets go: the save ends busy, allocates nobody, leaves
// the connection idle, and the client's next save is stored.
TEST_P(OtherPostsTest, SaveHeldJustPastTheBoundEndsBusyAndTheNextSaveIsStored)
{
    otherClient(QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = NULL WHERE ks_id = 40 AND xh = ?"), {a});
    otherClient(QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = '   ' WHERE ks_id = 40 AND xh = ?"), {b});
    auto *w = openWindow<w_rydp_fjk>();
    chooseText(w->ddlb_1, QStringLiteral("40 "));
    press(w->uo_1);
    ASSERT_EQ(lastText(), QStringLiteral("成功调配 2 名工作人员!"));
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {{"other posts", testsupport::holdingExam(Exam),
          [&] { return testsupport::told(w->posts().save(), sqlca()); }}});
    w->set_x_g(0);
}

TEST_P(OtherPostsTest, WindowIsForTheAuthorityOnly)
{
    login(Role::Unit);
    openWindow<w_rydp_fjk>();
    EXPECT_EQ(lastText(), QStringLiteral("只有考试管理机构的用户才能调配其他工作人员！"));
}

RUVO_DB_TEST_SUITE(OtherPostsTest);

} // namespace
