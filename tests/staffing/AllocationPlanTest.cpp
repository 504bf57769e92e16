// The allocation window w_rydp_jk up to its run: the exams ready for
// allocation, the site demand and unit tally of an exam, the completion of
// the quota plan (once), the planned figures on the tally, quota edits, save,
// refresh and clear, the tally preview of the options on both pages, and the
// question before unsaved quota changes are lost.
#include "StaffingFixture.h"
#include "tests/support/EngineAtEachBox.h"

#include "staffing/allocation/AllocationPlan.h"
#include "staffing/allocation/w_rydp_jk.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QTabWidget>

using namespace stafftest;
using regtest::Role;
using staffing::w_rydp_jk;

namespace {

const QString Saved = QStringLiteral("名额分配方案已经保存成功!");
const QString U1 = QStringLiteral("430102001"), U2 = QStringLiteral("430102002"), U3 = QStringLiteral("430102003");

class AllocationPlanTest : public StaffingTest {
protected:
    void SetUp() override
    {
        StaffingTest::SetUp();
        exam(12, QStringLiteral(" 春季高考 "));
        exam(13, QStringLiteral("成人高考"), QStringLiteral("01"));
        exam(14, QStringLiteral("已归档"), QStringLiteral("00"), QStringLiteral("1"));
        exam(15, QStringLiteral("已发布"));
        exam(16, QStringLiteral("无人员"));
        // Exam 12: sites U2 and U3, invigilators of U1 (2 men placed at U2) and U2 (1 man at U3).
        site(12, U2, {12, 15, 9}, 2, 2);
        site(12, U3, {QVariant(), 10}, 1, 3);
        for (int i = 0; i < 10; ++i)
            recommended(12, person(QStringLiteral("男%1").arg(i), U1, QStringLiteral("1")), QStringLiteral("01"),
                        QStringLiteral("1"), i < 2 ? QVariant(U2) : QVariant());
        for (int i = 0; i < 6; ++i)
            recommended(12, person(QStringLiteral("女%1").arg(i), U1, QStringLiteral("2")), QStringLiteral("01"),
                        QStringLiteral("1"));
        recommended(12, person(QStringLiteral("二中男"), U2, QStringLiteral("1")), QStringLiteral("01"),
                    QStringLiteral("1"), U3);
        // A guard of post 02 is not in the tally of the invigilators.
        recommended(12, person(QStringLiteral("保卫"), U3, QStringLiteral("1")), QStringLiteral("02"), QStringLiteral("1"));
        recommended(13, person(QStringLiteral("成人"), U1, QStringLiteral("1")), QStringLiteral("01"), QStringLiteral("1"));
        recommended(14, person(QStringLiteral("归档"), U1, QStringLiteral("1")), QStringLiteral("01"));
        recommended(15, person(QStringLiteral("发布"), U1, QStringLiteral("1")), QStringLiteral("01"));
        onDuty(15, person(QStringLiteral("发布二"), U1, QStringLiteral("1")));
    }

    void plan(int ksId, const QString &siteCode, const QString &unit, int men, int women)
    {
        db().exec(QStringLiteral("INSERT INTO t_jky_dp (ks_id, gzdwdm, gzdwdm2, rs_l, rs_n) VALUES (?, ?, ?, ?, ?)"),
                  {ksId, siteCode, unit, men, women});
        db().commit();
    }
    QString stored(int ksId)
    {
        QStringList out;
        db::Rows rows = sqlca().exec(QStringLiteral("SELECT gzdwdm, gzdwdm2, rs_l, rs_n FROM t_jky_dp WHERE ks_id = ? "
                                                    "ORDER BY gzdwdm, gzdwdm2"),
                                     {ksId});
        while (rows.next())
            out << QStringLiteral("%1>%2:%3/%4").arg(rows.text(0), rows.text(1), rows.text(2), rows.text(3));
        db().commit();
        return out.join(u' ');
    }
    w_rydp_jk *openWindow12(bool quotaPage)
    {
        login(Role::Administrator);
        auto *w = openWindow<w_rydp_jk>();
        if (quotaPage)
            w->fa->setCurrentIndex(1);
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        return w;
    }
    // Tally rows "unit:placed men/placed women free men/free women".
    static QStringList tally(w_rydp_jk *w)
    {
        QStringList out;
        dw::Grid &t = w->plan().tally();
        for (int r = 1; r <= t.rowCount(); ++r)
            out << QStringLiteral("%1:%2/%3 %4/%5")
                       .arg(t.itemText(r, u"gzdwdm"))
                       .arg(t.itemInteger(r, u"rs_y_l"))
                       .arg(t.itemInteger(r, u"rs_y_n"))
                       .arg(t.item(r, u"rs_w_l").toInteger())
                       .arg(t.item(r, u"rs_w_n").toInteger());
        return out;
    }
    static void clickSite(w_rydp_jk *w, const QString &code)
    {
        const int row = w->grid()->find(QStringLiteral("gzdwdm='%1'").arg(code), 1, w->grid()->rowCount());
        ASSERT_GT(row, 0);
        emit w->dw_1->clicked(row, QStringLiteral("gzdwmc"));
    }
    // Types into the quota row of a unit at the site on display.
    static bool typeQuota(w_rydp_jk *w, const QString &unit, const char *column, const QString &text)
    {
        dw::Grid &q = w->plan().quota();
        const int row = q.find(QStringLiteral("gzdwdm2='%1'").arg(unit), 1, q.rowCount());
        EXPECT_GT(row, 0);
        return q.setText(row, q.columnIndex(QString::fromLatin1(column)), text);
    }
};

TEST_P(AllocationPlanTest, ListsTheExamsReadyForAllocation)
{
    struct Case {
        Role role;
        QStringList exams;
    };
    for (const Case &c : {Case{Role::Administrator, {QStringLiteral("12 春季高考"), QStringLiteral("13 成人高考")}},
                          Case{Role::Authority, {QStringLiteral("13 成人高考")}}}) {
        login(c.role);
        auto *w = openWindow<w_rydp_jk>();
        EXPECT_EQ(entries(w->ddlb_1), c.exams);
        EXPECT_EQ(w->ddlb_1->currentIndex(), -1);
        for (QWidget *b : {static_cast<QWidget *>(w->cb_ks), static_cast<QWidget *>(w->uo_1),
                           static_cast<QWidget *>(w->uo_5), static_cast<QWidget *>(w->cbx_1),
                           static_cast<QWidget *>(w->cbx_2), static_cast<QWidget *>(w->cbx_4)})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        for (QWidget *b : {static_cast<QWidget *>(w->cb_1), static_cast<QWidget *>(w->cb_2),
                           static_cast<QWidget *>(w->cb_3), static_cast<QWidget *>(w->cb_4),
                           static_cast<QWidget *>(w->cb_5), static_cast<QWidget *>(w->dw_3),
                           static_cast<QWidget *>(w->j_d)})
            EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
        EXPECT_TRUE(w->cbx_2->isChecked());
        EXPECT_FALSE(w->cbx_1->isChecked() || w->cbx_4->isChecked());
    }
    login(Role::Unit);
    QPointer<w_rydp_jk> unit = openWindow<w_rydp_jk>();
    QCoreApplication::processEvents();
    EXPECT_EQ(lastText(), QStringLiteral("只有考试管理机构的用户才能调配监考员！"));
    EXPECT_TRUE(!unit || !unit->isVisible());
}

TEST_P(AllocationPlanTest, LoadsTheDemandAndCompletesThePlanOnce)
{
    plan(12, U2, U1, 3, 1);
    plan(12, QStringLiteral("430199999"), U1, 7, 7); // a site that left the list keeps its row
    // A site of the exam whose staff are published after the window listed the exam drops out.
    site(12, U1, {4}, 0, 2);
    login(Role::Administrator);
    auto *w = openWindow<w_rydp_jk>();
    db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm) VALUES (12, 1, ?, '01')"), {U1});
    db().commit();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    dw::Grid &sites = *w->grid();
    QStringList demand;
    for (int r = 1; r <= sites.rowCount(); ++r)
        demand << QStringLiteral("%1 %2 kcs=%3 zrs=%4 %5/%6")
                      .arg(sites.itemInteger(r, u"xh"))
                      .arg(sites.itemText(r, u"gzdwdm"), sites.item(r, u"kcs").toString(),
                           sites.item(r, u"zrs").toString())
                      .arg(sites.itemInteger(r, u"rs_l"))
                      .arg(sites.itemInteger(r, u"rs_n"));
    // U1 has staff on duty; a NULL kc1 leaves the rooms and demand empty.
    EXPECT_EQ(demand, (QStringList{QStringLiteral("1 430102002 kcs=15 zrs=34 2/0"),
                                   QStringLiteral("2 430102003 kcs= zrs= 1/0")}));
    EXPECT_EQ(tally(w), (QStringList{QStringLiteral("430102001:2/0 8/6"), QStringLiteral("430102002:1/0 0/0")}));
    // The rows of zeros that complete the plan are stored without a word:
    // choosing an exam is no save the user asked for.
    EXPECT_EQ(texts(), QStringList{});
    const QString complete = QStringLiteral("430102002>430102001:3/1 430102002>430102002:0/0 "
                                            "430102003>430102001:0/0 430102003>430102002:0/0 430199999>430102001:7/7");
    EXPECT_EQ(stored(12), complete);
    EXPECT_EQ(w->x_g2(), 0);
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_FALSE(w->uo_1->isEnabled());
    EXPECT_TRUE(w->uo_5->isEnabled() && w->cb_ks->isEnabled() && w->cbx_2->isEnabled() && w->cbx_4->isEnabled());
    // Both pages show nothing until a site is clicked; the range offers every unit, ticked.
    EXPECT_EQ(w->plan().range().rowCount() + w->plan().quota().rowCount(), 0);
    EXPECT_EQ(w->plan().range().filteredCount(), 4);
    clickSite(w, U3);
    EXPECT_EQ(numbers(w->plan().range(), u"xp"), (QList<qint64>{1, 1}));
    EXPECT_EQ(w->plan().quota().rowCount(), 2);

    // Choosing the exam again adds nothing, saves nothing and says nothing.
    w->plan().tickShown(false);
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    EXPECT_EQ(texts(), QStringList{});
    EXPECT_EQ(stored(12), complete);
    clickSite(w, U3);
    EXPECT_EQ(numbers(w->plan().range(), u"xp"), (QList<qint64>{1, 1}));
    // A unit that joins the tally gets its rows at the next choice.
    recommended(12, person(QStringLiteral("新单位"), U3, QStringLiteral("2")), QStringLiteral("01"), QStringLiteral("1"));
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    EXPECT_EQ(texts(), QStringList{});
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_jky_dp WHERE ks_id = 12 AND gzdwdm2 = ?"), {U3}).toInt(), 2);
    // Editing the order is no change to save.
    EXPECT_TRUE(type(w, 1, "xh", QStringLiteral("5")));
    EXPECT_EQ(w->x_g(), 0);
}

TEST_P(AllocationPlanTest, QuotaPageAddsThePlanToTheTally)
{
    // The worked example: U1 with 10 men and 6 women, 2 men placed, planned 3/1, 0/2 and 1/0.
    plan(12, U2, U1, 3, 1);
    plan(12, U3, U1, 0, 2);
    plan(12, QStringLiteral("430199999"), U1, 1, 0);
    for (bool quotaPage : {true, false}) {
        auto *w = openWindow12(quotaPage);
        EXPECT_EQ(tally(w).value(0), quotaPage ? QStringLiteral("430102001:6/3 4/3") : QStringLiteral("430102001:2/0 8/6"));
        EXPECT_EQ(w->cbx_2->isEnabled(), !quotaPage);
        EXPECT_EQ(w->plan().quota().rowCount(), 0);
        EXPECT_TRUE(w->cb_ks->isEnabled());
        // Choosing it again reads the tally afresh: nothing is counted twice.
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        EXPECT_EQ(tally(w).value(0), quotaPage ? QStringLiteral("430102001:6/3 4/3") : QStringLiteral("430102001:2/0 8/6"));
    }
}

TEST_P(AllocationPlanTest, QuotaEditsMoveTheTallyAndSaveByExamSiteAndUnit)
{
    plan(12, U2, U1, 2, 0);
    plan(12, U3, U1, 2, 0);
    auto *w = openWindow12(true);
    clickSite(w, U2);
    struct Step {
        const char *column;
        QString text;
        bool taken;
        QString unitRow;
    };
    const std::vector<Step> steps{
        {"rs_l", QStringLiteral("5"), true, QStringLiteral("430102001:9/0 1/6")},
        {"rs_l", QStringLiteral("5"), true, QStringLiteral("430102001:9/0 1/6")},
        {"rs_n", QStringLiteral("4"), true, QStringLiteral("430102001:9/4 1/2")},
        {"rs_l", QStringLiteral("-1"), false, QStringLiteral("430102001:9/4 1/2")},
        {"rs_n", QStringLiteral("1000"), false, QStringLiteral("430102001:9/4 1/2")},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(typeQuota(w, U1, s.column, s.text), s.taken) << s.column << " " << s.text.toStdString();
        EXPECT_EQ(tally(w).value(0), s.unitRow) << s.column << " " << s.text.toStdString();
    }
    EXPECT_EQ(lastText(), QStringLiteral("请输入正确的调配人数(0-999人)！"));
    // The run reads the plan as the window holds it: unsaved edits, every site's rows.
    const staffing::PlanSnapshot plan = w->plan().snapshot();
    EXPECT_EQ(plan.examId, 12);
    EXPECT_EQ(plan.sites.size() * plan.units.size(), plan.range.size());
    qint64 men = 0, women = 0;
    for (const staffing::PlanQuota &q : plan.quotas) {
        men += q.men;
        women += q.women;
    }
    EXPECT_EQ(plan.quotas.size(), 4u);
    EXPECT_EQ(men * 100 + women, 704);
    EXPECT_EQ(w->x_g2(), 1);
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->uo_1->isEnabled());
    press(w->uo_1);
    EXPECT_EQ(lastText(), Saved);
    // Only the edited row changed: the unit's row at the other site keeps its numbers.
    EXPECT_EQ(stored(12), QStringLiteral("430102002>430102001:5/4 430102002>430102002:0/0 "
                                         "430102003>430102001:2/0 430102003>430102002:0/0"));
    EXPECT_EQ(w->x_g2() + w->x_g(), 0);
    EXPECT_FALSE(w->uo_1->isEnabled());
    EXPECT_FALSE(sqlca().inTransaction());
    // A save without changes does nothing.
    const int shown = int(texts().size());
    emit w->uo_1->clicked();
    EXPECT_EQ(int(texts().size()), shown);
}

TEST_P(AllocationPlanTest, ClearZeroesTheSiteOnDisplay)
{
    plan(12, U2, U1, 3, 1);
    plan(12, U3, U1, 1, 1);
    auto *w = openWindow12(true);
    EXPECT_EQ(tally(w).value(0), QStringLiteral("430102001:6/2 4/4"));
    clickSite(w, U2);
    press(w->uo_2);
    EXPECT_EQ(numbers(w->plan().quota(), u"rs_l"), (QList<qint64>{0, 0}));
    EXPECT_EQ(tally(w).value(0), QStringLiteral("430102001:3/1 7/5"));
    EXPECT_EQ(w->x_g2(), 1);
    EXPECT_EQ(w->x_g(), 1);
    press(w->uo_1);
    EXPECT_EQ(stored(12), QStringLiteral("430102002>430102001:0/0 430102002>430102002:0/0 "
                                         "430102003>430102001:1/1 430102003>430102002:0/0"));
}

TEST_P(AllocationPlanTest, PreviewOnBothPages)
{
    plan(12, U2, U1, 3, 1);
    auto *w = openWindow12(false);
    struct Step {
        int page;
        bool ticked;
        QStringList tally;
    };
    // Page 2 with the option: the placements at the listed sites (2 men of
    // U1 at U2, 1 man of U2 at U3) are taken back, the plan is added.
    const std::vector<Step> steps{
        {0, true, {"430102001:0/0 10/6", "430102002:0/0 1/0"}},
        {0, false, {"430102001:2/0 8/6", "430102002:1/0 0/0"}},
        {1, false, {"430102001:5/1 5/5", "430102002:1/0 0/0"}},
        {1, true, {"430102001:3/1 7/5", "430102002:0/0 1/0"}},
        {1, false, {"430102001:5/1 5/5", "430102002:1/0 0/0"}},
        {1, true, {"430102001:3/1 7/5", "430102002:0/0 1/0"}},
        {0, true, {"430102001:0/0 10/6", "430102002:0/0 1/0"}},
    };
    for (const Step &s : steps) {
        if (w->fa->currentIndex() != s.page)
            w->fa->setCurrentIndex(s.page); // the page change runs the preview, the first one too
        if (w->cbx_1->isChecked() != s.ticked)
            w->cbx_1->click();
        EXPECT_EQ(tally(w), s.tally) << s.page << s.ticked;
        EXPECT_EQ(w->cbx_4->isEnabled(), s.page == 0);
    }
    // The plan grid keeps the filter it had.
    EXPECT_EQ(w->plan().quota().filterText(), QStringLiteral("1>2"));
    // cbx_2 and cbx_4 exclude each other; unticking leaves both unticked.
    w->cbx_4->click();
    EXPECT_FALSE(w->cbx_2->isChecked());
    w->cbx_2->click();
    EXPECT_FALSE(w->cbx_4->isChecked());
    w->cbx_2->click();
    EXPECT_FALSE(w->cbx_2->isChecked() || w->cbx_4->isChecked());
}

TEST_P(AllocationPlanTest, UnsavedQuotaChangesAreNotLostWithoutAQuestion)
{
    plan(12, U2, U1, 2, 0);
    auto *w = openWindow12(true);
    clickSite(w, U2);
    ASSERT_TRUE(typeQuota(w, U1, "rs_l", QStringLiteral("4")));
    EXPECT_EQ(tally(w).value(0), QStringLiteral("430102001:6/0 4/6"));

    // Closing asks.
    messages.answerNo();
    EXPECT_EQ(w->closequery(), 1);
    EXPECT_EQ(lastText(), QStringLiteral("数据没有保存，真的要退出本窗口吗？"));
    // Another exam asks; No keeps exam 12 with its edit.
    messages.answerNo();
    chooseText(w->ddlb_1, QStringLiteral("13 "));
    EXPECT_EQ(lastText(), QStringLiteral("数据没有保存，真的要重新读入数据库信息吗？"));
    EXPECT_TRUE(w->ddlb_1->currentText().startsWith(QStringLiteral("12 ")));
    EXPECT_EQ(w->plan().examId(), 12);
    EXPECT_EQ(numbers(w->plan().quota(), u"rs_l").value(0), 4);
    // Refresh asks; No keeps the edit, Yes reads the plan and the tally again.
    messages.answerNo();
    press(w->uo_5);
    EXPECT_EQ(numbers(w->plan().quota(), u"rs_l").value(0), 4);
    messages.answerYes();
    press(w->uo_5);
    EXPECT_EQ(numbers(w->plan().quota(), u"rs_l").value(0), 2);
    EXPECT_EQ(tally(w).value(0), QStringLiteral("430102001:4/0 6/6"));
    EXPECT_EQ(w->x_g2() + w->x_g(), 0);
    EXPECT_FALSE(w->uo_1->isEnabled());
    EXPECT_EQ(w->closequery(), 0);
    // With an edit pending, Yes drops it: nothing of exam 12 is written, and
    // exam 13 (no sites) has no plan rows to save.
    ASSERT_TRUE(typeQuota(w, U1, "rs_l", QStringLiteral("9")));
    messages.answerYes();
    const int shown = int(texts().size());
    chooseText(w->ddlb_1, QStringLiteral("13 "));
    EXPECT_EQ(w->plan().examId(), 13);
    EXPECT_EQ(texts().mid(shown), (QStringList{QStringLiteral("数据没有保存，真的要重新读入数据库信息吗？")}));
    EXPECT_EQ(stored(12), QStringLiteral("430102002>430102001:2/0 430102002>430102002:0/0 "
                                         "430102003>430102001:0/0 430102003>430102002:0/0"));
    EXPECT_EQ(w->x_g2() + w->x_g(), 0);
}

TEST_P(AllocationPlanTest, FailedSaveKeepsThePlanToSaveAgain)
{
    auto *w = openWindow12(true);
    clickSite(w, U2);
    ASSERT_TRUE(typeQuota(w, U1, "rs_l", QStringLiteral("3")));
    otherClient(QStringLiteral("ALTER TABLE t_jky_dp RENAME TO t_jky_dp_away"));
    {
        const testsupport::EngineAtEachBox engine(messages, db()); // asked while the box is up
        press(w->uo_1);
        EXPECT_TRUE(engine.idleAtEveryBox());
    }
    ASSERT_TRUE(messages.last());
    EXPECT_EQ(messages.last()->title, QStringLiteral("数据库错误"));
    EXPECT_EQ(w->x_g2(), 1);
    EXPECT_TRUE(w->uo_1->isEnabled());
    EXPECT_FALSE(sqlca().inTransaction());
    otherClient(QStringLiteral("ALTER TABLE t_jky_dp_away RENAME TO t_jky_dp"));
    press(w->uo_1);
    EXPECT_EQ(lastText(), Saved);
    EXPECT_EQ(scalar(QStringLiteral("SELECT rs_l FROM t_jky_dp WHERE ks_id = 12 AND gzdwdm = ? AND gzdwdm2 = ?"), {U2, U1})
                  .toInt(),
              3);
}

RUVO_DB_TEST_SUITE(AllocationPlanTest);

} // namespace
