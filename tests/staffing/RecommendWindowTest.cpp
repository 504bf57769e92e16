// The recommendation window w_ksry_tj: exam and post lists by role, who is a
// candidate, the tick counters, recommending all or nothing, saving post
// changes and deletions of the recommended list, find.
#include "StaffingFixture.h"
#include "tests/support/HeldWrites.h"
#include "tests/support/ScreenFit.h"
#include "tests/support/StoppedWrites.h"
#include "tests/support/WaitCursor.h"

#include "core/login/OperatorState.h"
#include "staffing/recommend/Recommendation.h"
#include "staffing/recommend/w_ksry_tj.h"

#include <QLabel>

using namespace stafftest;
using regtest::Role;
using staffing::w_ksry_tj;

namespace {

class RecommendWindowTest : public StaffingTest {
protected:
    void SetUp() override
    {
        StaffingTest::SetUp();
        exam(12, QStringLiteral(" 春季高考 "));
        exam(13, QStringLiteral("成人高考"), QStringLiteral("01"));
        exam(14, QStringLiteral("旧考试"), QStringLiteral("00"), QStringLiteral("1"));
    }
    static QStringList labels(w_ksry_tj *w)
    {
        return {w->st_zs->text(), w->st_l->text(), w->st_n->text()};
    }
    static int rowOf(const dw::Grid &grid, qint64 xh)
    {
        return grid.find(QStringLiteral("xh=%1").arg(xh), 1, grid.rowCount());
    }
    static bool tick(w_ksry_tj *w, qint64 xh, const QString &value)
    {
        dw::Grid &c = w->lists().candidates();
        return c.setText(rowOf(c, xh), c.columnIndex(u"tj"), value);
    }
};

TEST_P(RecommendWindowTest, ExamAndPostListsByRole)
{
    struct Case {
        Role role;
        QStringList exams;
    };
    const std::vector<Case> cases{
        {Role::Administrator, {QStringLiteral("12 春季高考"), QStringLiteral("13 成人高考")}},
        {Role::Authority, {QStringLiteral("13 成人高考")}},
        {Role::Unit, {QStringLiteral("12 春季高考"), QStringLiteral("13 成人高考")}},
    };
    for (const Case &c : cases) {
        login(c.role);
        auto *w = openWindow<w_ksry_tj>();
        EXPECT_EQ(entries(w->ddlb_1), c.exams);
        EXPECT_EQ(entries(w->ddlb_2), (QStringList{QStringLiteral("01 监考员"), QStringLiteral("02 保卫")}));
        EXPECT_EQ(w->ddlb_2->currentIndex(), 0);
        EXPECT_EQ(labels(w), (QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));
        EXPECT_FALSE(w->cb_1->isVisible());
        EXPECT_FALSE(w->cb_5->isVisible());
        EXPECT_FALSE(w->cb_2->isEnabled());
        EXPECT_EQ(w->grid()->rowCount() + w->lists().candidates().rowCount() + w->lists().tally().rowCount(), 0);
        // A refresh before an exam is chosen reads nothing.
        press(w->cb_4);
        EXPECT_EQ(w->grid()->rowCount(), 0);
    }
}

TEST_P(RecommendWindowTest, WhoIsACandidate)
{
    const qint64 free = person(QStringLiteral("可选"), QStringLiteral("430102001"), QStringLiteral("1"));
    const qint64 barred = person(QStringLiteral("在黑名单"), QStringLiteral("430102001"), QStringLiteral("1"));
    const qint64 barEnded = person(QStringLiteral("已解除"), QStringLiteral("430102001"), QStringLiteral("2"));
    const qint64 failed = person(QStringLiteral("已推荐"), QStringLiteral("430102001"), QStringLiteral("1"));
    const qint64 passed = person(QStringLiteral("已合格"), QStringLiteral("430102001"), QStringLiteral("2"));
    const qint64 nullMark = person(QStringLiteral("无标记"), QStringLiteral("430102001"), QStringLiteral("1"));
    const qint64 duty = person(QStringLiteral("已任职"), QStringLiteral("430102001"), QStringLiteral("1"));
    const qint64 notHired = person(QStringLiteral("不可聘"), QStringLiteral("430102001"), QStringLiteral("1"),
                                   QStringLiteral("00"), {}, QStringLiteral("0"));
    const qint64 other = person(QStringLiteral("二中人"), QStringLiteral("430102002"), QStringLiteral("2"));
    const qint64 elsewhere = person(QStringLiteral("别的考试"), QStringLiteral("430102002"), QStringLiteral("1"));
    const qint64 guard = person(QStringLiteral("只当保卫"), QStringLiteral("430102001"), QStringLiteral("1"),
                               QStringLiteral("02"), QStringLiteral("02"));
    db().exec(QStringLiteral("INSERT INTO t_hmd (xh, yy) VALUES (?, '替考')"), {barred});
    db().exec(QStringLiteral("INSERT INTO t_hmd (xh, yy, ks_sj, js_sj) VALUES (?, '替考', ?, ?)"),
              {barEnded, sqlca().values().bindDate(QDate(2001, 1, 1)), sqlca().values().bindDate(QDate(2002, 1, 1))});
    db().commit();
    recommended(12, failed, QStringLiteral("01"), QStringLiteral("2"));
    recommended(12, passed, QStringLiteral("01"), QStringLiteral("1"));
    recommended(12, nullMark, QStringLiteral("02"), QVariant());
    recommended(12, other, QStringLiteral("02"), QStringLiteral("0"));
    recommended(13, elsewhere, QStringLiteral("01"));
    onDuty(12, duty);

    login(Role::Administrator);
    auto *w = openWindow<w_ksry_tj>();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    dw::Grid &candidates = w->lists().candidates();
    // Post 01 shown: those whose wished posts are 01 or 00.
    EXPECT_EQ(numbers(candidates), (QList<qint64>{free, barEnded, elsewhere}));
    EXPECT_EQ(numbers(w->lists().recommended()), (QList<qint64>{failed, other}));
    // The tally counts every audit state, by post and sex.
    dw::Grid &tally = w->lists().tally();
    ASSERT_EQ(tally.rowCount(), 2);
    EXPECT_EQ(tally.itemText(1, u"gzgwdm"), QStringLiteral("01"));
    EXPECT_EQ(tally.itemInteger(1, u"rs_l"), 1);
    EXPECT_EQ(tally.itemInteger(1, u"rs_n"), 1);
    EXPECT_EQ(tally.itemInteger(2, u"rs_l"), 1);
    EXPECT_EQ(tally.itemInteger(2, u"rs_n"), 1);
    choose(w->ddlb_2, 1);
    EXPECT_EQ(numbers(candidates), (QList<qint64>{free, barEnded, guard, elsewhere}));
    EXPECT_FALSE(numbers(candidates).contains(notHired));
    // The same person is a candidate for another exam.
    chooseText(w->ddlb_1, QStringLiteral("13 "));
    EXPECT_FALSE(numbers(candidates).contains(elsewhere));
    EXPECT_TRUE(numbers(candidates).contains(failed));

    // A unit user: the own unit's candidates and recommendations; the tally
    // keeps every post but counts only the own unit.
    login(Role::Unit);
    auto *u = openWindow<w_ksry_tj>();
    chooseText(u->ddlb_1, QStringLiteral("12 "));
    EXPECT_EQ(numbers(u->lists().candidates()), (QList<qint64>{free, barEnded}));
    EXPECT_EQ(numbers(u->lists().recommended()), (QList<qint64>{failed}));
    dw::Grid &own = u->lists().tally();
    ASSERT_EQ(own.rowCount(), 2);
    EXPECT_EQ(own.itemInteger(2, u"rs_l") + own.itemInteger(2, u"rs_n"), 1); // the NULL mark of 02
    choose(u->ddlb_2, 1);
    EXPECT_FALSE(numbers(u->lists().candidates()).contains(other));
}

// Candidates whose posts they may take (可聘岗位) leave out the chosen post
// are not listed: the window says how many and what to set, and says
// nothing when the post leaves no one out.
TEST_P(RecommendWindowTest, SaysHowManyCandidatesThePostLeavesOut)
{
    const qint64 any = person(QStringLiteral("任意岗位"), QStringLiteral("430102001"), QStringLiteral("1"));
    const qint64 none = person(QStringLiteral("未设岗位"), QStringLiteral("430102001"), QStringLiteral("1"), QVariant());
    const qint64 guard = person(QStringLiteral("只当保卫"), QStringLiteral("430102001"), QStringLiteral("2"),
                                QStringLiteral("02"));
    login(Role::Administrator);
    auto *w = openWindow<w_ksry_tj>();
    const auto hint = [w] { return w->st_hint->isVisible() ? w->st_hint->text() : QString(); };
    EXPECT_EQ(hint(), QString());
    const auto leftOut = [](int n) {
        return QStringLiteral("另有%1人的可聘岗位不是所选的推荐岗位，未列入候选名单；在“工作人员管理”中设定其可聘岗位后即可推荐。")
            .arg(n);
    };
    struct Step {
        int post; // entry of ddlb_2
        QList<qint64> listed;
        QString said;
    } steps[] = {
        {0, {any}, leftOut(2)},
        {1, {any, guard}, leftOut(1)},
    };
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    for (const Step &step : steps) {
        SCOPED_TRACE(step.post);
        choose(w->ddlb_2, step.post);
        EXPECT_EQ(numbers(w->lists().candidates()), step.listed);
        EXPECT_EQ(hint(), step.said);
        testsupport::SheetArea::savePicture(*w, QStringLiteral("w_ksry_tj_hint%1").arg(step.post));
    }
    // Once the post is set in the register, the person is listed and the
    // window says nothing more.
    db().exec(QStringLiteral("UPDATE t_gzry SET kpgw1 = '02' WHERE xh = ?"), {none});
    db().commit();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    EXPECT_EQ(numbers(w->lists().candidates()), (QList<qint64>{any, none, guard}));
    EXPECT_EQ(hint(), QString());
}

TEST_P(RecommendWindowTest, CountersCountTicksOnly)
{
    const QString post = QStringLiteral("01");
    const qint64 man = person(QStringLiteral("男一"), QStringLiteral("430102001"), QStringLiteral("1"), post);
    const qint64 woman = person(QStringLiteral("女一"), QStringLiteral("430102001"), QStringLiteral("2"), post);
    const qint64 noSex = person(QStringLiteral("未填"), QStringLiteral("430102001"), QVariant(), post);
    const qint64 guard = person(QStringLiteral("保卫"), QStringLiteral("430102001"), QStringLiteral("1"),
                               QStringLiteral("02"), QStringLiteral("02"));
    login(Role::Administrator);
    auto *w = openWindow<w_ksry_tj>();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    dw::Grid &c = w->lists().candidates();
    ASSERT_EQ(c.rowCount(), 3); // post 01
    struct Step {
        const char *what;
        std::function<void()> act;
        QStringList labels; // total, men, women
    };
    const auto name = [&] { return c.setText(rowOf(c, man), c.columnIndex(u"xm"), QStringLiteral("改名")); };
    const std::vector<Step> steps{
        {"exam chosen: nothing ticked", [] {}, {"0", "0", "0"}},
        {"tick a man", [&] { tick(w, man, "1"); }, {"1", "1", "0"}},
        {"tick him again", [&] { tick(w, man, "1"); }, {"1", "1", "0"}},
        {"edit a name", [&] { EXPECT_TRUE(name()); }, {"1", "1", "0"}},
        {"tick a woman", [&] { tick(w, woman, "1"); }, {"2", "1", "1"}},
        {"no sex counts as a woman", [&] { tick(w, noSex, "1"); }, {"3", "1", "2"}},
        {"untick the man", [&] { tick(w, man, "0"); }, {"2", "0", "2"}},
        {"untick him again", [&] { tick(w, man, "0"); }, {"2", "0", "2"}},
        {"clear", [&] { press(w->uo_clean); }, {"0", "0", "0"}},
        {"tick all", [&] { press(w->uo_all); }, {"3", "1", "2"}},
        {"post 02: one shown, unticked", [&] { choose(w->ddlb_2, 1); }, {"0", "0", "0"}},
        {"tick all shown", [&] { press(w->uo_all); }, {"1", "1", "0"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(labels(w), s.labels);
    }
    // Rows held back by the post filter kept their ticks.
    c.setFilter({});
    c.filter();
    EXPECT_EQ(c.itemText(rowOf(c, woman), u"tj"), QStringLiteral("1"));
    EXPECT_EQ(c.itemText(rowOf(c, guard), u"tj"), QStringLiteral("1"));
}

TEST_P(RecommendWindowTest, RecommendsTheTickedForTheChosenPost)
{
    const qint64 a = person(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("1"));
    const qint64 b = person(QStringLiteral("乙"), QStringLiteral("430102001"), QStringLiteral("1"));
    const qint64 c = person(QStringLiteral("丙"), QStringLiteral("430102002"), QStringLiteral("2"));
    const qint64 d = person(QStringLiteral("丁"), QStringLiteral("430102002"), QStringLiteral("2"));
    login(Role::Administrator);
    auto *w = openWindow<w_ksry_tj>();

    // Guards: no exam, then nothing ticked.
    press(w->uo_tj);
    EXPECT_EQ(lastText(), QStringLiteral("请先选择需要推荐工作人员的考试！"));
    EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    press(w->uo_tj);
    EXPECT_EQ(lastText(), QStringLiteral("请先勾选准备推荐的人！"));
    EXPECT_EQ(countRows(QStringLiteral("1=1")), 0);

    for (qint64 xh : {a, b, c})
        tick(w, xh, QStringLiteral("1"));
    messages.clear();
    press(w->uo_tj);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND gzgwdm = '01' AND sh = '0' AND gzdwdm IS NULL AND fz = 0")), 3);
    EXPECT_EQ(numbers(w->lists().candidates()), QList<qint64>{d});
    EXPECT_EQ(numbers(w->lists().recommended()), (QList<qint64>{a, b, c}));
    dw::Grid &tally = w->lists().tally();
    ASSERT_EQ(tally.rowCount(), 1);
    EXPECT_EQ(tally.itemInteger(1, u"rs_l"), 2);
    EXPECT_EQ(tally.itemInteger(1, u"rs_n"), 1);
    EXPECT_EQ(labels(w), (QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));

    // An unsaved post change: the question comes first; No changes nothing.
    ASSERT_TRUE(type(w, 1, "gzgwdm", QStringLiteral("02")));
    tick(w, d, QStringLiteral("1"));
    messages.answerNo();
    press(w->uo_tj);
    EXPECT_EQ(messages.last()->icon, platform::Icon::Question);
    EXPECT_EQ(countRows(QStringLiteral("xh = ?"), {d}), 0);
    messages.answerYes();
    press(w->uo_tj);
    EXPECT_EQ(countRows(QStringLiteral("xh = ?"), {d}), 1);
    EXPECT_EQ(w->grid()->itemText(1, u"gzgwdm"), QStringLiteral("01")); // stored post shown again
    EXPECT_EQ(w->x_g(), 1);
}

TEST_P(RecommendWindowTest, AFailedRowLeavesNothing)
{
    const qint64 a = person(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("1"));
    const qint64 b = person(QStringLiteral("乙"), QStringLiteral("430102001"), QStringLiteral("1"));
    const qint64 c = person(QStringLiteral("丙"), QStringLiteral("430102001"), QStringLiteral("2"));
    login(Role::Administrator);
    auto *w = openWindow<w_ksry_tj>();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    press(w->uo_all);
    // Meanwhile the second person was put on duty in this exam by another client.
    otherClient(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm) VALUES (12, ?, '430102002', '01')"), {b});
    press(w->uo_tj);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(lastText().contains(QStringLiteral("编号为 %1 的乙").arg(b))) << lastText().toStdString();
    EXPECT_EQ(countRows(QStringLiteral("1=1")), 0);
    EXPECT_EQ(numbers(w->lists().candidates()), (QList<qint64>{a, c}));
    EXPECT_EQ(labels(w), (QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}));
    EXPECT_EQ(w->lists().tickedPeople().size(), 0);

    // A row another client added meanwhile: refused by name, nothing stays.
    otherClient(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (12, ?, '02')"), {c});
    const auto outcome = staffing::recommendStaff(sqlca(), {false, {}}, 12, QStringLiteral("01"),
                                                  {{a, QStringLiteral("甲")}, {c, QStringLiteral("丙")}});
    EXPECT_TRUE(outcome.refused(staffing::RecommendPersonRefused)) << outcome.refusal.toStdString();
    EXPECT_TRUE(outcome.refusal.startsWith(QStringLiteral("编号为 %1 的丙已不能被推荐").arg(c)))
        << outcome.refusal.toStdString();
    EXPECT_EQ(countRows(QStringLiteral("xh = ?"), {a}), 0);
    // A unit user cannot recommend another unit's person, nor for an archived exam.
    const qint64 stranger = person(QStringLiteral("外单位"), QStringLiteral("430102002"), QStringLiteral("1"));
    EXPECT_TRUE(staffing::recommendStaff(sqlca(), {true, QStringLiteral("430102001")}, 12, QStringLiteral("01"),
                                         {{stranger, {}}})
                    .refused(staffing::RecommendPersonRefused));
    EXPECT_TRUE(staffing::recommendStaff(sqlca(), {false, {}}, 14, QStringLiteral("01"), {{stranger, {}}})
                    .refused(staffing::RecommendExamClosed));
    EXPECT_TRUE(staffing::recommendStaff(sqlca(), {false, {}}, 12, QStringLiteral("00"), {{stranger, {}}})
                    .refused(staffing::RecommendBadPost));
    EXPECT_EQ(countRows(QStringLiteral("xh = ?"), {stranger}), 0);
    EXPECT_FALSE(sqlca().inTransaction());
}

// The save, and the search for the person a refused save names, are waited
// for: the wait cursor shows from the press while the database works.
TEST_P(RecommendWindowTest, TheSaveAndItsRefusalShowTheWaitCursor)
{
    const qint64 a = person(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("1"));
    const qint64 b = person(QStringLiteral("乙"), QStringLiteral("430102001"), QStringLiteral("1"));
    login(Role::Administrator);
    auto *w = openWindow<w_ksry_tj>();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "saved");
        press(w->uo_all);
        if (refused) // meanwhile put on duty in this exam by another client
            otherClient(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm) VALUES (12, ?, '430102002', '01')"),
                        {b});
        messages.clear();
        testsupport::WaitCursorWatch watch({QStringLiteral("t_ksry_tj")});
        press(w->uo_tj);
        EXPECT_FALSE(watch.seen.empty());
        EXPECT_EQ(watch.bare(), std::vector<std::string>{});
        EXPECT_EQ(messages.shown().size(), refused ? 1u : 0u);
        EXPECT_FALSE(platform::BusyCursor::showing()); // given back before the outcome is told
        EXPECT_EQ(countRows(QStringLiteral("xh = ?"), {a}), refused ? 0 : 1);
    }
}

// Hundreds of people go in as one statement; whatever refuses a person, the
// first refused in the list's order is named and no row of the action stays.
TEST_P(RecommendWindowTest, ManyPeopleAllOrNothingNamingWhoFails)
{
    const QString own = QStringLiteral("430102001");
    QList<staffing::Recommendation::Person> people;
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("𠮷人%1").arg(i);
        people.append({person(name, own, i % 2 ? QStringLiteral("1") : QStringLiteral("2")), name});
    }
    const qint64 stranger = person(QStringLiteral("外单位𠮷"), QStringLiteral("430102002"), QStringLiteral("1"));
    auto xh = [&](int i) { return people[i].xh; };

    struct Case {
        const char *what;
        std::function<void(QList<staffing::Recommendation::Person> &)> change; // the list or the database
        std::function<void()> undo;
        int named; // the place in the list of the person named
        bool unitUser = false;
    };
    const std::vector<Case> cases{
        {"barred today, last of the list",
         [&](auto &) { otherClient(QStringLiteral("INSERT INTO t_hmd (xh, yy) VALUES (?, '替考')"), {xh(299)}); },
         [&] { otherClient(QStringLiteral("DELETE FROM t_hmd")); }, 299},
        {"on duty in the exam, first of the list", [&](auto &) { onDuty(12, xh(0)); },
         [&] { otherClient(QStringLiteral("DELETE FROM t_ksry")); }, 0},
        {"recommended by another client meanwhile",
         [&](auto &) {
             otherClient(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (12, ?, '02')"), {xh(150)});
         },
         [&] { otherClient(QStringLiteral("DELETE FROM t_ksry_tj")); }, 150},
        {"no longer hired, and a barred one later",
         [&](auto &) {
             otherClient(QStringLiteral("UPDATE t_gzry SET cjks = '0' WHERE xh = ?"), {xh(40)});
             otherClient(QStringLiteral("INSERT INTO t_hmd (xh, yy) VALUES (?, '替考')"), {xh(260)});
         },
         [&] {
             otherClient(QStringLiteral("UPDATE t_gzry SET cjks = '1'"));
             otherClient(QStringLiteral("DELETE FROM t_hmd"));
         },
         40},
        {"a number nobody has", [&](auto &list) { list[100] = {2147483647, QStringLiteral("无此人")}; }, [] {}, 100},
        {"named twice", [&](auto &list) { list[250] = list[5]; }, [] {}, 250},
        {"another unit's person for a unit user", [&](auto &list) { list[120] = {stranger, QStringLiteral("外单位𠮷")}; },
         [] {}, 120, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto list = people;
        c.change(list);
        const int before = countRows(QStringLiteral("1=1"));
        const auto outcome = staffing::recommendStaff(sqlca(), {c.unitUser, c.unitUser ? own : QString()}, 12,
                                                      QStringLiteral("01"), list);
        EXPECT_TRUE(outcome.refused(staffing::RecommendPersonRefused)) << outcome.refusal.toStdString();
        EXPECT_TRUE(outcome.refusal.startsWith(
            QStringLiteral("编号为 %1 的%2已不能被推荐").arg(list[c.named].xh).arg(list[c.named].xm)))
            << outcome.refusal.toStdString();
        EXPECT_EQ(countRows(QStringLiteral("1=1")), before);
        EXPECT_FALSE(sqlca().inTransaction());
        c.undo();
    }

    // A row the database itself refuses: that person is named, nothing stays.
    if (isPostgres()) {
        otherClient(QStringLiteral("CREATE FUNCTION refuse_row() RETURNS trigger AS $$ BEGIN "
                                   "IF NEW.xh = %1 THEN RAISE EXCEPTION 'row refused'; END IF; RETURN NEW; END $$ "
                                   "LANGUAGE plpgsql").arg(xh(77)));
        otherClient(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON t_ksry_tj FOR EACH ROW "
                                   "EXECUTE FUNCTION refuse_row()"));
    } else {
        otherClient(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON t_ksry_tj WHEN NEW.xh = %1 "
                                   "BEGIN SELECT RAISE(ABORT, 'row refused'); END").arg(xh(77)));
    }
    auto outcome = staffing::recommendStaff(sqlca(), {false, {}}, 12, QStringLiteral("01"), people);
    EXPECT_EQ(outcome.result, db::WriteResult::Failed);
    EXPECT_TRUE(outcome.refusal.contains(QStringLiteral("row refused"))) << outcome.refusal.toStdString();
    EXPECT_TRUE(outcome.refusal.endsWith(QStringLiteral("\n推荐编号为 %1 的%2时出错，本次勾选的人员均未推荐！")
                                             .arg(xh(77))
                                             .arg(people[77].xm)))
        << outcome.refusal.toStdString();
    EXPECT_EQ(countRows(QStringLiteral("1=1")), 0);
    otherClient(QStringLiteral("DROP TRIGGER refuse") + (isPostgres() ? QStringLiteral(" ON t_ksry_tj") : QString()));

    // Everyone at once.
    outcome = staffing::recommendStaff(sqlca(), {true, own}, 12, QStringLiteral("02"), people);
    EXPECT_TRUE(outcome.done()) << outcome.refusal.toStdString();
    EXPECT_EQ(outcome.rows, 300);
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND gzgwdm = '02' AND sh = '0' AND fz = 0")), 300);
    EXPECT_EQ(countRows(QStringLiteral("xh = ?"), {xh(299)}), 1);
    EXPECT_FALSE(sqlca().inTransaction());
}

// A row the database refuses (a trigger) is found in a few round trips,
// whatever the length of the list and wherever the person stands in it: the
// first, the middle or the last of 400; the rows before theirs do not stay.
// A row the database passes over without a word before it is named instead.
TEST_P(RecommendWindowTest, ARefusedRowIsNamedInAFewRoundTripsWhereverItStands)
{
    // Logged in: the operator's account is read again in the first round trip.
    login(Role::Administrator);
    const QString own = QStringLiteral("430102001");
    QList<staffing::Recommendation::Person> people;
    for (int i = 0; i < 400; ++i) {
        const QString name = QStringLiteral("𠮷员%1").arg(i);
        people.append({person(name, own, i % 2 ? QStringLiteral("1") : QStringLiteral("2")), name});
    }
    std::unique_ptr<testsupport::LinkedConnection> linked;
    if (isPostgres()) {
        linked = std::make_unique<testsupport::LinkedConnection>(db());
        otherClient(QStringLiteral("CREATE TABLE refused_xh (xh BIGINT PRIMARY KEY, skip BOOLEAN NOT NULL)"));
        otherClient(QStringLiteral("CREATE FUNCTION refuse_row() RETURNS trigger AS $$ BEGIN "
                                   "IF EXISTS (SELECT 1 FROM refused_xh r WHERE r.xh = NEW.xh AND r.skip) THEN "
                                   "RETURN NULL; END IF; "
                                   "IF EXISTS (SELECT 1 FROM refused_xh r WHERE r.xh = NEW.xh) THEN "
                                   "RAISE EXCEPTION 'row refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"));
        otherClient(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON t_ksry_tj FOR EACH ROW "
                                   "EXECUTE FUNCTION refuse_row()"));
    } else {
        otherClient(QStringLiteral("CREATE TABLE refused_xh (xh INTEGER PRIMARY KEY, skip BOOLEAN NOT NULL)"));
        otherClient(QStringLiteral("CREATE TRIGGER skip BEFORE INSERT ON t_ksry_tj "
                                   "WHEN NEW.xh IN (SELECT xh FROM refused_xh WHERE skip) "
                                   "BEGIN SELECT RAISE(IGNORE); END"));
        otherClient(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON t_ksry_tj "
                                   "WHEN NEW.xh IN (SELECT xh FROM refused_xh WHERE NOT skip) "
                                   "BEGIN SELECT RAISE(ABORT, 'row refused'); END"));
    }
    db::Sqlca &client = linked ? linked->sqlca() : sqlca();
    // The connection prepares its statements once.
    ASSERT_TRUE(staffing::recommendStaff(client, {false, {}}, 12, QStringLiteral("01"), people.mid(0, 2)).done());
    otherClient(QStringLiteral("DELETE FROM t_ksry_tj"));
    std::vector<std::uint64_t> failedTrips;
    struct Case {
        int refused, skipped; // places in the list; -1: none skipped
    };
    for (const Case c : {Case{0, -1}, Case{200, -1}, Case{399, -1}, Case{37, -1}, Case{300, 150}}) {
        SCOPED_TRACE(c.refused);
        otherClient(QStringLiteral("DELETE FROM refused_xh"));
        otherClient(QStringLiteral("INSERT INTO refused_xh (xh, skip) VALUES (?, ?)"), {people[c.refused].xh, false});
        if (c.skipped >= 0)
            otherClient(QStringLiteral("INSERT INTO refused_xh (xh, skip) VALUES (?, ?)"), {people[c.skipped].xh, true});
        if (linked)
            linked->tripsSinceLast();
        const auto outcome = staffing::recommendStaff(client, {true, own}, 12, QStringLiteral("01"), people);
        const auto &named = people[c.skipped >= 0 ? c.skipped : c.refused];
        if (c.skipped >= 0) {
            EXPECT_TRUE(outcome.refused(staffing::RecommendPersonRefused)) << outcome.refusal.toStdString();
            EXPECT_TRUE(outcome.refusal.startsWith(QStringLiteral("编号为 %1 的%2已不能被推荐").arg(named.xh).arg(named.xm)))
                << outcome.refusal.toStdString();
        } else {
            EXPECT_EQ(outcome.result, db::WriteResult::Failed);
            EXPECT_TRUE(outcome.refusal.contains(QStringLiteral("row refused"))) << outcome.refusal.toStdString();
            EXPECT_TRUE(outcome.refusal.endsWith(
                QStringLiteral("推荐编号为 %1 的%2时出错，本次勾选的人员均未推荐！").arg(named.xh).arg(named.xm)))
                << outcome.refusal.toStdString();
        }
        if (linked)
            failedTrips.push_back(linked->tripsSinceLast());
        EXPECT_EQ(countRows(QStringLiteral("1=1")), 0);
        EXPECT_FALSE(client.inTransaction());
    }
    // Nobody refused: everyone goes in on the same connection. A failed save
    // takes two round trips more whatever the count: the lock, the guards
    // and the rows go in one, each of the search's two steps in one more,
    // the rollback in the last (by halves it took 43-57 in all against the
    // save's 10; with the lock and the guards apart, 6 against 4).
    otherClient(QStringLiteral("DELETE FROM refused_xh"));
    if (linked)
        linked->tripsSinceLast();
    EXPECT_TRUE(staffing::recommendStaff(client, {true, own}, 12, QStringLiteral("01"), people).done());
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND gzgwdm = '01'")), 400);
    if (linked) {
        const std::uint64_t saved = linked->tripsSinceLast();
        // The unit's opening, the exam's lock, the guards and the rows in
        // one round trip, the commit in the second: the floor's two.
        EXPECT_LE(saved, 2u);
        for (const std::uint64_t trips : failedTrips)
            EXPECT_LE(trips, 4u) << "a save takes " << saved;
    }
}

// The operator's account, read in the save's first round trip on
// PostgreSQL: disabled or deleted by another client since the login, the
// save stores nobody and says why.
TEST_P(RecommendWindowTest, ASaveByAnOperatorDisabledOrDeletedMeanwhileStoresNobody)
{
    login(Role::Administrator);
    const QString code = core::app().cz_bh;
    const qint64 xh = person(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("1"));
    const struct {
        const char *change;
        QString told;
    } cases[] = {
        {"UPDATE t_xskq_gly SET zt = '0' WHERE dm = ?", QStringLiteral("您的账号已被停用，本次勾选的人员均未推荐！")},
        {"DELETE FROM t_xskq_gly WHERE dm = ?", QStringLiteral("您的账号已被删除，本次勾选的人员均未推荐！")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        otherClient(QString::fromLatin1("CREATE TABLE kept_gly AS SELECT * FROM t_xskq_gly WHERE dm = ?"), {code});
        otherClient(QString::fromLatin1(c.change), {code});
        const auto outcome =
            staffing::recommendStaff(sqlca(), {false, {}}, 12, QStringLiteral("01"), {{xh, QStringLiteral("甲")}});
        EXPECT_TRUE(outcome.refused(core::OperatorStopped)) << outcome.refusal.toStdString();
        EXPECT_EQ(outcome.refusal, c.told);
        EXPECT_EQ(countRows(QStringLiteral("1=1")), 0);
        EXPECT_FALSE(sqlca().inTransaction());
        otherClient(QStringLiteral("DELETE FROM t_xskq_gly WHERE dm = ?"), {code});
        otherClient(QStringLiteral("INSERT INTO t_xskq_gly SELECT * FROM kept_gly"));
        otherClient(QStringLiteral("DROP TABLE kept_gly"));
    }
    EXPECT_TRUE(staffing::recommendStaff(sqlca(), {false, {}}, 12, QStringLiteral("01"), {{xh, QStringLiteral("甲")}})
                    .done());
    EXPECT_EQ(countRows(QStringLiteral("1=1")), 1);
}

// A failure that no further statement can mend ends the action at once, with
// nothing stored and nobody named: on SQLite a trigger's ROLLBACK that ends
// the transaction (what runs after it would be stored on its own), on
// PostgreSQL a row another client holds longer than the lock wait (a second
// try would wait again).
TEST_P(RecommendWindowTest, AFailureNoStatementMendsIsNotTriedAgain)
{
    const QString own = QStringLiteral("430102001");
    QList<staffing::Recommendation::Person> people;
    for (int i = 0; i < 300; ++i)
        people.append({person(QStringLiteral("人%1").arg(i), own, QStringLiteral("1")), QStringLiteral("人%1").arg(i)});
    const testsupport::StandingWait bound(300);
    std::unique_ptr<testsupport::OtherClientTransaction> holder;
    if (isPostgres()) {
        // Every row tried counts, even those of statements undone.
        otherClient(QStringLiteral("CREATE SEQUENCE tries"));
        otherClient(QStringLiteral("CREATE FUNCTION count_try() RETURNS trigger AS $$ BEGIN "
                                   "PERFORM nextval('tries'); RETURN NEW; END $$ LANGUAGE plpgsql"));
        otherClient(QStringLiteral("CREATE TRIGGER count_try BEFORE INSERT ON t_ksry_tj FOR EACH ROW "
                                   "EXECUTE FUNCTION count_try()"));
        holder = std::make_unique<testsupport::OtherClientTransaction>(
            db().settings(),
            QStringList{QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (12, %1, '02')")
                            .arg(people[150].xh)},
            30000, false);
        ASSERT_TRUE(holder->ok()) << holder->error().toStdString();
    } else {
        otherClient(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON t_ksry_tj WHEN NEW.xh = %1 "
                                   "BEGIN SELECT RAISE(ROLLBACK, 'transaction ended'); END").arg(people[150].xh));
    }
    const auto outcome = staffing::recommendStaff(sqlca(), {false, {}}, 12, QStringLiteral("01"), people);
    EXPECT_FALSE(outcome.done());
    EXPECT_NE(outcome.result, db::WriteResult::Refused);
    // (SQLite's trigger ended the transaction: the message says nothing was stored.)
    EXPECT_TRUE(outcome.refusal.startsWith(isPostgres() ? db::Sqlca::BusyText : db::Sqlca::NothingStoredText))
        << outcome.refusal.toStdString();
    EXPECT_TRUE(outcome.refusal.endsWith(QStringLiteral("\n本次勾选的人员均未推荐！"))) << outcome.refusal.toStdString();
    EXPECT_FALSE(outcome.refusal.contains(QStringLiteral("推荐编号为"))) << outcome.refusal.toStdString();
    EXPECT_FALSE(sqlca().inTransaction());
    if (holder) {
        EXPECT_LE(scalar(QStringLiteral("SELECT last_value FROM tries")).toInt(), people.size());
        holder->release();
    }
    EXPECT_EQ(countRows(QStringLiteral("1=1")), 0);
}

TEST_P(RecommendWindowTest, SavesPostChangesAndDeletions)
{
    const qint64 a = person(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("1"));
    const qint64 b = person(QStringLiteral("乙"), QStringLiteral("430102001"), QStringLiteral("2"));
    const qint64 c = person(QStringLiteral("丙"), QStringLiteral("430102001"), QStringLiteral("2"));
    recommended(12, a, QStringLiteral("01"));
    recommended(12, b, QStringLiteral("01"));
    login(Role::Unit);
    auto *w = openWindow<w_ksry_tj>();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    EXPECT_FALSE(w->grid()->isEditable(1, w->grid()->columnIndex(u"xh")));
    ASSERT_TRUE(type(w, 1, "gzgwdm", QStringLiteral("02")));
    EXPECT_TRUE(w->cb_2->isEnabled());
    w->grid()->setRow(2);
    press(w->cb_3);
    tick(w, c, QStringLiteral("1"));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT gzgwdm FROM t_ksry_tj WHERE xh = ?"), {a}).toString(), QStringLiteral("02"));
    EXPECT_EQ(countRows(QStringLiteral("xh = ?"), {b}), 0);
    // Candidates and tally re-read; the deleted person is a candidate again, unticked.
    EXPECT_EQ(numbers(w->lists().candidates()), (QList<qint64>{b, c}));
    EXPECT_EQ(w->st_zs->text(), QStringLiteral("0"));
    EXPECT_EQ(w->lists().tally().itemText(1, u"gzgwdm"), QStringLiteral("02"));
    EXPECT_FALSE(w->cb_2->isEnabled());
}

// Two clients: removing a recommended person waits for another client's work
// on the exam and says the exam is busy; an exam archived since the list was
// read takes no removal; neither stores anything, and the removal stays to
// be saved.
// Another client holds the exam (on SQLite the database) a little longer
// than the bound, then lets go: the save of the recommended list ends busy,
// removes nobody, leaves the connection idle, and the next save is stored.
TEST_P(RecommendWindowTest, RemovalsHeldJustPastTheBoundEndBusyAndTheNextSaveIsStored)
{
    recommended(12, person(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("1")), QStringLiteral("01"));
    login(Role::Unit);
    auto *w = openWindow<w_ksry_tj>();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    w->grid()->setRow(1);
    press(w->cb_3);
    ASSERT_EQ(w->x_g(), 1);
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {{"recommended list", testsupport::holdingExam(12),
          [&] { return testsupport::told(w->lists().saveRecommended(), sqlca()); }}});
    w->set_x_g(0);
}

TEST_P(RecommendWindowTest, RemovalsAreWrittenUnderTheExamLockWhileTheExamIsCurrent)
{
    // (On SQLite the wait for another client's write lock is the action's bound: a short one.)
    const testsupport::StandingWait bound(500);
    const qint64 a = person(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("1"));
    const qint64 b = person(QStringLiteral("乙"), QStringLiteral("430102001"), QStringLiteral("2"));
    recommended(12, a, QStringLiteral("01"));
    recommended(12, b, QStringLiteral("01"));
    login(Role::Unit);
    auto *w = openWindow<w_ksry_tj>();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    w->grid()->setRow(1);
    const qint64 removed = w->grid()->itemInteger(1, u"xh");
    press(w->cb_3);
    {
        const auto held = otherClientHoldingLock(12);
        press(w->cb_2);
        EXPECT_EQ(lastText(), examBusyText());
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(countRows(QStringLiteral("xh = ?"), {removed}), 1);
        EXPECT_EQ(w->x_g(), 1);
    }
    otherClient(QStringLiteral("UPDATE t_ksjh SET gd = '1' WHERE ks_id = 12"));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("所选考试已经归档或已被删除，推荐人员的修改没有保存！"));
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(countRows(QStringLiteral("xh = ?"), {removed}), 1);
    EXPECT_EQ(w->x_g(), 1);
    otherClient(QStringLiteral("UPDATE t_ksjh SET gd = '0' WHERE ks_id = 12"));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(countRows(QStringLiteral("xh = ?"), {removed}), 0);
    EXPECT_EQ(countRows(QStringLiteral("1 = 1")), 1);
}

// Another client changes the exam or a person after the window read its
// lists: recommending the ticked person and saving a post change (or the
// removal) of the same person in the recommended list read the same guards
// under the lock, refuse alike with the same reason (each saying what it did
// not store) and store nothing.
TEST_P(RecommendWindowTest, BothRoadsRefuseAlikeWhatChangedSinceTheRead)
{
    const qint64 a = person(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("1"));
    const qint64 kept = person(QStringLiteral("乙"), QStringLiteral("430102001"), QStringLiteral("2"));
    recommended(12, kept, QStringLiteral("01"));
    login(Role::Unit);
    const QString examClosed = QStringLiteral("所选考试已经归档或已被删除，%1！");
    const QString noCandidate = QStringLiteral("编号为 %1 的甲已不能被推荐（不再聘为考试工作人员、已列入黑名单、"
                                               "已在本考试中任职或不属于本单位），%2！")
                                    .arg(a);
    const QString ticked = QStringLiteral("本次勾选的人员均未推荐"), listed = QStringLiteral("推荐人员的修改没有保存");
    struct Case {
        const char *what;
        QString change, undo; // by another client, on the exam or on the person (bound: the person)
        QString told;         // %1 (%2 with a person): what the road did not store
        bool removal = false; // the list's save removes the person instead of changing the post
        bool listToo = true;  // the list's save meets it too
    };
    const Case cases[] = {
        {"the exam archived", "UPDATE t_ksjh SET gd = '1' WHERE ks_id = 12 AND ? > 0",
         "UPDATE t_ksjh SET gd = '0' WHERE ks_id = 12 AND ? > 0", examClosed},
        {"the exam deleted", "DELETE FROM t_ksjh WHERE ks_id = 12 AND ? > 0",
         "INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd, kgs) SELECT 12, '春季高考', 2, '00', '0', '0' WHERE ? > 0",
         examClosed},
        {"barred", "INSERT INTO t_hmd (xh, yy) VALUES (?, '替考')", "DELETE FROM t_hmd WHERE xh = ?", noCandidate},
        {"no longer hired", "UPDATE t_gzry SET cjks = '0' WHERE xh = ?", "UPDATE t_gzry SET cjks = '1' WHERE xh = ?",
         noCandidate},
        {"on duty in the exam",
         "INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm) VALUES (12, ?, '430102002', '01')",
         "DELETE FROM t_ksry WHERE xh = ?", noCandidate},
        {"moved to another unit", "UPDATE t_gzry SET gzdwdm = '430102002' WHERE xh = ?",
         "UPDATE t_gzry SET gzdwdm = '430102001' WHERE xh = ?", noCandidate},
        {"moved to another unit, removed from the list", "UPDATE t_gzry SET gzdwdm = '430102002' WHERE xh = ?",
         "UPDATE t_gzry SET gzdwdm = '430102001' WHERE xh = ?", noCandidate, true},
        {"recommended by another client", "INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (12, ?, '02')",
         "DELETE FROM t_ksry_tj WHERE xh = ?", noCandidate, false, false},
    };
    const auto stored = [&] {
        QStringList out;
        {
            db::Rows rows = db().sqlca().exec(QStringLiteral("SELECT xh, gzgwdm FROM t_ksry_tj ORDER BY xh"));
            while (rows.next())
                out << rows.text(0) + u' ' + rows.text(1);
        }
        db().commit();
        return out;
    };
    const auto meanwhile = [&](const QString &sql) { otherClient(sql, {a}); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *w = openWindow<w_ksry_tj>();
        // Recommending the ticked person.
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        ASSERT_TRUE(tick(w, a, QStringLiteral("1")));
        meanwhile(c.change);
        QStringList before = stored();
        messages.clear();
        press(w->uo_tj);
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(lastText(), c.told.arg(ticked));
        EXPECT_EQ(stored(), before);
        EXPECT_FALSE(sqlca().inTransaction());
        meanwhile(c.undo);
        if (!c.listToo) {
            w->close();
            continue;
        }
        // Saving the same person's post change, or removal, in the list.
        recommended(12, a, QStringLiteral("01"));
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        const int row = rowOf(w->lists().recommended(), a);
        ASSERT_GT(row, 0);
        if (c.removal) {
            w->grid()->setRow(row);
            press(w->cb_3);
        } else {
            ASSERT_TRUE(type(w, row, "gzgwdm", QStringLiteral("02")));
        }
        meanwhile(c.change);
        before = stored();
        messages.clear();
        press(w->cb_2);
        EXPECT_EQ(lastText(), c.told.arg(listed));
        EXPECT_EQ(stored(), before);
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(w->x_g(), 1);
        meanwhile(c.undo);
        // Once the other client's change is undone, the same save is stored.
        press(w->cb_2);
        EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
        EXPECT_EQ(countRows(QStringLiteral("xh = ? AND gzgwdm = '02'"), {a}), c.removal ? 0 : 1);
        otherClient(QStringLiteral("DELETE FROM t_ksry_tj WHERE xh = ?"), {a});
        w->set_x_g(0);
        w->close();
    }
    EXPECT_EQ(countRows(QStringLiteral("xh = ? AND gzgwdm = '01'"), {kept}), 1);
}

TEST_P(RecommendWindowTest, FindReplacesThePostFilterAndUnticks)
{
    const qint64 b = person(QStringLiteral("乙"), QStringLiteral("430102002"), QStringLiteral("1"), QStringLiteral("01"));
    const qint64 a = person(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("1"), QStringLiteral("01"));
    const qint64 g = person(QStringLiteral("保卫"), QStringLiteral("430102001"), QStringLiteral("1"),
                           QStringLiteral("02"), QStringLiteral("02"));
    login(Role::Administrator);
    auto *w = openWindow<w_ksry_tj>();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    press(w->uo_all);
    EXPECT_EQ(numbers(w->lists().candidates()), (QList<qint64>{a, b}));
    ASSERT_TRUE(w->lists().applyFind(QStringLiteral("1=1")));
    EXPECT_EQ(numbers(w->lists().candidates()), (QList<qint64>{b, a, g}));
    EXPECT_EQ(w->lists().tickedPeople().size(), 0);
    // A header click sorts the candidates by unit, a second one turns round.
    emit w->dw_2->clicked(0, QStringLiteral("gzdwdm_t"));
    EXPECT_EQ(numbers(w->lists().candidates()).first(), a);
    emit w->dw_2->clicked(0, QStringLiteral("gzdwdm_t"));
    EXPECT_EQ(numbers(w->lists().candidates()).first(), b);
    // A post choice brings the post filter back.
    choose(w->ddlb_2, 1);
    EXPECT_EQ(numbers(w->lists().candidates()), QList<qint64>{g});
}

RUVO_DB_TEST_SUITE(RecommendWindowTest);

} // namespace
