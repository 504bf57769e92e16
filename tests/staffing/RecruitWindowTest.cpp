// The recruitment window w_sjxp: exam and unit lists by role, the mode
// switch, the demand figures and tally of a chosen exam, runs by count and by
// quota with their messages, refusals, and a failed run that stores nothing
// and closes the window.
#include "StaffingFixture.h"

#include "core/controls/uo_editmask.h"
#include "platform/Random.h"
#include "staffing/recruit/w_sjxp.h"

#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>

using namespace stafftest;
using regtest::Role;
using staffing::w_sjxp;

namespace {

// The unit login is expected to see this unit alone, so tests that log in as Role::Unit place the
// staff they need here.
const QString A = QStringLiteral("430102001");
const QString B = QStringLiteral("430102002");

class RecruitWindowTest : public StaffingTest {
protected:
    void SetUp() override
    {
        // Exam 12 has blanks around and inside its name: its entry is expected as "12 春季 高考", with
        // the outer blanks gone and the inner one kept. Exam 13 is the only one the authority role
        // gets, and exam 14 has to be missing for all three roles.
        StaffingTest::SetUp();
        exam(12, QStringLiteral(" 春季 高考 "));
        exam(13, QStringLiteral("成人高考"), QStringLiteral("01"));
        exam(14, QStringLiteral("旧考试"), QStringLiteral("00"), QStringLiteral("1"));
    }
    // Grid rows count from 1, so the loop includes rowCount(). Values come back trimmed and in row
    // order, which makes the comparisons below check the sorting as well.
    static QStringList column(const dw::Grid &grid, const char16_t *name)
    {
        QStringList out;
        for (int r = 1; r <= grid.rowCount(); ++r)
            out << grid.itemText(r, name).trimmed();
        return out;
    }
    static void count(w_sjxp *w, int men, int women)
    {
        // The helper sends modified itself after each text, so the window's handling runs without
        // anyone typing or leaving the field.
        w->em_1->setText(QString::number(men));
        emit w->em_1->modified();
        w->em_2->setText(QString::number(women));
        emit w->em_2->modified();
    }
    // The assertion inside ends only this helper when it fails. The calling test goes on, so a
    // unit that could not be ticked shows up as a second failure later.
    static void tickUnit(w_sjxp *w, const QString &unit)
    {
        dw::Grid &g = w->units();
        ASSERT_TRUE(g.setText(g.find(QStringLiteral("gzdwdm='%1'").arg(unit), 1, g.rowCount()), g.columnIndex(u"xp"),
                              QStringLiteral("1")));
    }
    // Returns what setText answers, so a test can tell an accepted entry from a refused one. The
    // unit has to be in the list, because the row found is used unchecked.
    static bool quota(w_sjxp *w, const QString &unit, const char16_t *column, const QString &text)
    {
        dw::Grid &g = w->quotas();
        return g.setText(g.find(QStringLiteral("gzdwdm='%1'").arg(unit), 1, g.rowCount()), g.columnIndex(column), text);
    }
    // Staff of a unit: `men` men, then `women` women.
    QList<qint64> staff(const QString &unit, int men, int women)
    {
        // The position in the result tells the sex: after staff(A, 2, 1) the entries 0 and 1 are
        // men and entry 2 is a woman. Names restart at 员0 on each call, so only the returned
        // numbers tell people of different units apart.
        QList<qint64> out;
        for (int i = 0; i < men + women; ++i)
            out << person(QStringLiteral("员%1").arg(i), unit, i < men ? QStringLiteral("1") : QStringLiteral("2"));
        return out;
    }
};

// Runs `act` at the first pick, then picks the second candidate in view (or
// the only one).
class Interfering : public platform::RandomSource {
public:
    explicit Interfering(std::function<void()> act) : m_act(std::move(act)) {}
    int oneTo(int n) override
    {
        // The action is moved out of m_act before it runs, so it happens once per source, and
        // later picks find it empty and go straight to the number.
        if (m_act)
            std::exchange(m_act, {})();
        // Keeps the answer within 1 to n: n = 1 gives 1, n = 5 gives 2.
        return 1 + (n > 1);
    }

private:
    std::function<void()> m_act;
};

TEST_P(RecruitWindowTest, ListsByRoleAndModes)
{
    struct Case {
        Role role;
        QStringList exams;
        QStringList units;
    };
    const std::vector<Case> cases{
        {Role::Administrator, {QStringLiteral("12 春季 高考"), QStringLiteral("13 成人高考")},
         {A, B, QStringLiteral("430102003")}},
        {Role::Authority, {QStringLiteral("13 成人高考")}, {A, B, QStringLiteral("430102003")}},
        {Role::Unit, {QStringLiteral("12 春季 高考"), QStringLiteral("13 成人高考")}, {A}},
    };
    for (const Case &c : cases) {
        login(c.role);
        auto *w = openWindow<w_sjxp>();
        EXPECT_EQ(entries(w->ddlb_1), c.exams);
        // No exam is chosen on opening. The user has to pick one, and the first refusal tested
        // further down depends on that.
        EXPECT_EQ(w->ddlb_1->currentIndex(), -1);
        EXPECT_EQ(column(w->units(), u"gzdwdm"), c.units);
        EXPECT_EQ(column(w->quotas(), u"gzdwdm"), c.units);
        // Rows are listed, but nothing is ticked and no quota is set yet, so both totals start at
        // 0.
        EXPECT_EQ(w->units().summaryValue(u"dw_gs").toInteger(), 0);
        EXPECT_EQ(w->quotas().summaryValue(u"hz_zrs").toInteger(), 0);
        for (auto *b : {w->cb_1, w->cb_2, w->cb_3, w->cb_4, w->cb_5})
            EXPECT_FALSE(b->isVisible());
        EXPECT_FALSE(w->j_d->isVisible());
        EXPECT_TRUE(w->grid()->isReadOnly());
        EXPECT_TRUE(w->tally().isReadOnly());
        // The blank at the end of this text and the one inside the next belong to the expected
        // captions.
        EXPECT_EQ(w->rb_1->text(), QStringLiteral("在指定范围内随机选聘监考员 "));
        EXPECT_EQ(w->rb_2->text(), QStringLiteral("按分配的名额随机选聘 监考员"));
    }

    // The login of the last case, the unit role, is still in force here. The quota entries below
    // therefore use A, the one unit in its list.
    auto *w = openWindow<w_sjxp>();
    count(w, 12, 7);
    EXPECT_EQ(w->st_zrs->text(), QStringLiteral("19"));
    // The total has to be worked out afresh from both fields: 0 + 7 gives 7, where adding to the
    // old total would give 26.
    count(w, 0, 7);
    EXPECT_EQ(w->st_zrs->text(), QStringLiteral("7"));
    // The quota mode takes the quota table, the count mode the rest; values stay.
    struct Mode {
        QRadioButton *button;
        bool quota;
    };
    // The third step clicks the button that is already checked, which must leave the mode and the
    // enabled fields as they are.
    for (const Mode &m : {Mode{w->rb_2, true}, Mode{w->rb_1, false}, Mode{w->rb_1, false}}) {
        m.button->click();
        EXPECT_EQ(w->rb_1->isChecked(), !m.quota);
        EXPECT_EQ(w->em_1->isEnabled(), !m.quota);
        EXPECT_EQ(w->em_2->isEnabled(), !m.quota);
        EXPECT_EQ(w->dw_5->isEnabled(), !m.quota);
        EXPECT_EQ(w->dw_2->isEnabled(), m.quota);
        EXPECT_EQ(w->st_zrs->text(), QStringLiteral("7"));
    }
    // Quotas from 0 to 999.
    for (const auto &[text, ok] : std::vector<std::pair<QString, bool>>{
             {QStringLiteral("0"), true}, {QStringLiteral("999"), true}, {QStringLiteral("1000"), false},
             {QStringLiteral("-1"), false}}) {
        // Emptied before each entry so that lastText() speaks of this entry alone. An accepted
        // value must produce no message.
        messages.clear();
        EXPECT_EQ(quota(w, A, u"rs_l", text), ok) << text.toStdString();
        EXPECT_EQ(lastText(), ok ? QString() : QStringLiteral("请输入正确的选聘人数(0-999人)！"));
    }
}

TEST_P(RecruitWindowTest, DemandAndTallyOfTheChosenExam)
{
    struct Site {
        QString unit;
        QVariantList kc; // kc1 … kc3 (the rest 0)
        QVariant byjk, jky;
        QString kcs, zrs;
    };
    const std::vector<Site> sites{
        {A, {10, 14, 0}, 1, 3, QStringLiteral("14"), QStringLiteral("45")},
        {B, {QVariant(), 10, 0}, 1, 2, {}, {}},
        {QStringLiteral("430102003"), {5, QVariant(), 8}, 2, 2, QStringLiteral("8"), QStringLiteral("20")},
    };
    // Here jky is bound before byjk, the reverse of their order in Site. Swapping them would
    // change the expected demand.
    for (const Site &s : sites)
        db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky, byjk, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, "
                                 "kc9, kc10) VALUES (12, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0)"),
                  {s.unit, s.jky, s.byjk, s.kc[0], s.kc[1], s.kc[2]});
    db().commit();
    // Two men and a woman at A, a man and a woman at B. The five records below give each of them a
    // different reason to count or not to count.
    const QList<qint64> a = staff(A, 2, 1);
    const QList<qint64> b = staff(B, 1, 1);
    recommended(12, a[0], QStringLiteral("01"), QStringLiteral("1"), A); // placed: counts at the site
    recommended(12, a[1], QStringLiteral("01"), QStringLiteral("0"), A); // not audited: tally only
    recommended(12, a[2], QStringLiteral("01"), QStringLiteral("1"));    // not placed: tally only
    recommended(12, b[0], QStringLiteral("02"), QStringLiteral("1"), A); // another post: neither
    onDuty(12, b[1]); // published at 430102002: site only

    for (const Role role : {Role::Administrator, Role::Unit}) {
        login(role);
        auto *w = openWindow<w_sjxp>();
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        const dw::Grid &d = *w->grid();
        if (role == Role::Administrator) {
            EXPECT_EQ(column(d, u"gzdwdm"), (QStringList{A, B, QStringLiteral("430102003")}));
            // The expected figure is the largest of the kc values: 10, 14, 0 gives 14, and 5,
            // null, 8 gives 8. The site whose kc1 is null shows blanks here and in zrs.
            EXPECT_EQ(column(d, u"kcs"), (QStringList{QStringLiteral("14"), {}, QStringLiteral("8")}));
            // The figures agree with (kcs + byjk) * jky: (14 + 1) * 3 = 45 at A and (8 + 2) * 2 =
            // 20 at the third unit.
            EXPECT_EQ(column(d, u"zrs"), (QStringList{QStringLiteral("45"), {}, QStringLiteral("20")}));
            EXPECT_EQ(column(d, u"rs_l"), (QStringList{QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0")}));
            EXPECT_EQ(column(d, u"rs_n"), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")}));
            // What is still wanted at A: 45 less the one man already placed there.
            EXPECT_EQ(d.item(1, u"rs_q").toInteger(), 44);
            // The tally takes a[0] and a[1] as men and a[2] as a woman, audited or not and placed
            // or not. The other post and the person on duty stay out.
            EXPECT_EQ(column(w->tally(), u"rs_l"), QStringList{QStringLiteral("2")});
            EXPECT_EQ(column(w->tally(), u"rs_n"), QStringList{QStringLiteral("1")});
        } else {
            // A unit user gets only the row of the own unit.
            EXPECT_EQ(column(d, u"gzdwdm"), QStringList{A});
            EXPECT_EQ(column(w->tally(), u"rs_l"), QStringList{QStringLiteral("2")});
        }
        // Filling in the computed figures must not mark rows as changed.
        EXPECT_EQ(d.modifiedCount(), 0);
    }
    // An exam without sites or recommendations: both grids empty.
    auto *w = openWindow<w_sjxp>();
    chooseText(w->ddlb_1, QStringLiteral("13 "));
    // Neither row count can be negative, so a sum of 0 proves both grids empty.
    EXPECT_EQ(w->grid()->rowCount() + w->tally().rowCount(), 0);
}

TEST_P(RecruitWindowTest, RunsByCountAndByQuota)
{
    const QList<qint64> a = staff(A, 4, 4);
    const QList<qint64> b = staff(B, 3, 3);
    staff(QStringLiteral("430102003"), 3, 3);
    login(Role::Administrator);
    auto *w = openWindow<w_sjxp>();
    // While the run draws, the window takes no input and the bar shows.
    std::vector<std::pair<bool, bool>> during;
    // The window asks this factory for its source. Each source made adds one entry to `during` at
    // its first pick, so the list also shows how many sources were put to use.
    w->randomSource = [w, &during] {
        return std::make_unique<Interfering>([w, &during] { during.emplace_back(w->isEnabled(), w->j_d->isVisible()); });
    };
    chooseText(w->ddlb_1, QStringLiteral("12 "));

    count(w, 2, 3);
    // The third unit has staff too but stays unticked, so anyone drawn from there would show in
    // the counts below.
    tickUnit(w, A);
    tickUnit(w, B);
    press(w->cb_ks);
    EXPECT_EQ(messages.last()->title, core::app().sys_ts);
    EXPECT_EQ(messages.last()->icon, platform::Icon::Information);
    EXPECT_EQ(lastText(), QStringLiteral("成功选聘5名监考员!"));
    const QString inAB = QStringLiteral("ks_id = 12 AND gzgwdm = '01' AND xh IN (SELECT xh FROM t_gzry WHERE gzdwdm IN ('430102001', '430102002') AND xbdm = ?)");
    EXPECT_EQ(countRows(inAB, {QStringLiteral("1")}), 2);
    EXPECT_EQ(countRows(inAB, {QStringLiteral("2")}), 3);
    // Together with the two counts above (2 + 3) this shows that nobody came from outside the
    // ticked units.
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12")), 5);
    EXPECT_EQ(column(w->tally(), u"rs_l"), QStringList{QStringLiteral("2")});
    EXPECT_EQ(column(w->tally(), u"rs_n"), QStringList{QStringLiteral("3")});
    EXPECT_EQ(during, (std::vector<std::pair<bool, bool>>{{false, true}}));
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->j_d->isVisible());
    // A run by count leaves the numbers entered as they are, unlike the quota table, which is
    // cleared after its run.
    EXPECT_EQ(w->st_zrs->text(), QStringLiteral("5"));

    // Quota mode: the rest of 二中's men and 2 of 一中's women; the table goes back to 0.
    w->rb_2->click();
    // The first run took two men from A and B together, so B has lost 0 to 2 of its three. The
    // quota set next is thus 1 to 3, never 0.
    const int storedMenOfB = countRows(QStringLiteral("ks_id = 12 AND xh IN (SELECT xh FROM t_gzry WHERE gzdwdm = '430102002' AND xbdm = '1')"));
    ASSERT_TRUE(quota(w, B, u"rs_l", QString::number(3 - storedMenOfB)));
    ASSERT_TRUE(quota(w, QStringLiteral("430102003"), u"rs_n", QStringLiteral("2")));
    const int total = 3 - storedMenOfB + 2;
    press(w->cb_ks);
    EXPECT_EQ(lastText(), QStringLiteral("成功选聘%1名监考员!").arg(total));
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND xh IN (SELECT xh FROM t_gzry WHERE gzdwdm = '430102002' AND xbdm = '1')")), 3);
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND xh IN (SELECT xh FROM t_gzry WHERE gzdwdm = '430102003')")), 2);
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12")), 5 + total);
    EXPECT_EQ(w->quotas().summaryValue(u"hz_zrs").toInteger(), 0);
    // 二中 has no man left: asking one more is refused and nothing changes.
    ASSERT_TRUE(quota(w, B, u"rs_l", QStringLiteral("1")));
    // A still has at least two men, yet the message speaks of 0 candidates: only units with a
    // quota above 0 make up the pool.
    press(w->cb_ks);
    EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
    EXPECT_EQ(lastText(), QStringLiteral("需要选聘男性工作人员1人，但候选男性人数仅有0人，无法进行随机选聘，请增加学校(单位))或重新分配名额！"));
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12")), 5 + total);
    EXPECT_EQ(countRows(QStringLiteral("ks_id <> 12")), 0);
    Q_UNUSED(a);
    Q_UNUSED(b);
}

TEST_P(RecruitWindowTest, RefusalsBeforeAnythingIsStored)
{
    staff(A, 2, 2);
    login(Role::Administrator);
    auto *w = openWindow<w_sjxp>();
    struct Case {
        const char *what;
        std::function<void()> set;
        QString text;
    };
    // The cases share one window and build on each other, so their order matters: the exam chosen
    // in the second stays chosen, and the unit ticked in the fourth stays ticked. That fourth case
    // asks for 2 + 3 = 5 with 4 people at A. The last changes to quotas, where the numbers entered
    // before no longer count.
    const std::vector<Case> cases{
        {"no exam", [] {}, QStringLiteral("请选选择需要选聘工作人员的考试！")},
        {"nothing to recruit", [&] { chooseText(w->ddlb_1, QStringLiteral("12 ")); }, QStringLiteral("请先填写需要选聘的人数！")},
        {"no unit", [&] { count(w, 1, 0); }, QStringLiteral("请先选择参加随机选聘的学校(单位)！")},
        {"pool too small", [&] { count(w, 2, 3); tickUnit(w, A); },
         QStringLiteral("需要选聘5人，但候选总人数仅有4人，无法进行随机选聘，请增加学校(单位)或重新分配名额！")},
        {"quota mode with nothing", [&] { w->rb_2->click(); }, QStringLiteral("选聘总人数应>0！")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        press(w->cb_ks);
        EXPECT_EQ(lastText(), c.text);
        EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
    }
    EXPECT_EQ(countRows(QStringLiteral("1 = 1")), 0);
}

// Before the first pick another client recommends a candidate of the unit:
// the inserts fail, nothing of the run stays, the window closes.
TEST_P(RecruitWindowTest, AFailedRunStoresNothingAndCloses)
{
    // The run asks for all three men, so a[1] is certain to be among those drawn whatever the
    // picks are.
    const QList<qint64> a = staff(A, 3, 0);
    login(Role::Administrator);
    // A guarded pointer, since closing may delete the window. The last check accepts a deleted
    // window as well as a hidden one.
    QPointer<w_sjxp> w = openWindow<w_sjxp>();
    w->randomSource = [this, a] {
        // The first pick comes after the candidates were read and before anything is stored, which
        // is the moment the other client has to strike.
        return std::make_unique<Interfering>([this, a] {
            otherClient(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (12, ?, '02')"), {a[1]});
        });
    };
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    count(w, 3, 0);
    tickUnit(w, A);
    press(w->cb_ks);
    ASSERT_TRUE(messages.last());
    EXPECT_EQ(messages.last()->title, QStringLiteral("数据库错误"));
    // The person recommended meanwhile is named.
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("编号为%1的人员“员1”已不再是候选人").arg(a[1])))
        << lastText().toStdString();
    EXPECT_TRUE(lastText().endsWith(QStringLiteral("本次随机选聘的人员均未保存！")));
    // Only post 01 is counted, because the other client's row for post 02 rightly stays with the
    // exam.
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND gzgwdm = '01'")), 0);
    // Lets events still pending from the close be handled before the window is looked at.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isNull() || !w->isVisible());
}

TEST_P(RecruitWindowTest, UnitUserRecruitsFromTheOwnUnit)
{
    staff(A, 2, 2);
    staff(B, 2, 2);
    login(Role::Unit);
    auto *w = openWindow<w_sjxp>();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    count(w, 1, 1);
    tickUnit(w, A);
    press(w->cb_ks);
    EXPECT_EQ(lastText(), QStringLiteral("成功选聘2名监考员!"));
    EXPECT_EQ(countRows(QStringLiteral("xh IN (SELECT xh FROM t_gzry WHERE gzdwdm = '430102001')")), 2);
    // Two rows from A and two rows in all: nobody from B was recruited.
    EXPECT_EQ(countRows(QStringLiteral("1 = 1")), 2);
}

RUVO_DB_TEST_SUITE(RecruitWindowTest);

} // namespace
