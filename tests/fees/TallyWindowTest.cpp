// The yearly fee tally w_tjkslwf: the years by operator, the tally of a year
// with its totals over archived and unsubmitted rows alike, the title, the
// report's fixed order and the authority-only opening.
#include "FeesFixture.h"

#include "fees/tally/w_tjkslwf.h"

#include "core/controls/uo_ddlb.h"

#include <QDateTime>
#include <QLabel>

using namespace feestest;
using fees::w_tjkslwf;
using regtest::Role;

namespace {

const QString Site = QStringLiteral("430102001");

// The exams are laid out so that each rule of the tally has a case: two in 2019, one in 2018, one
// in 2020 with nobody on duty, and one with staff but no start date. Exams 13 and 14 belong to
// department 01, whose user is the one the authority logins stand for, and 15 to 02.
class TallyWindowTest : public FeesTest {
protected:
    void SetUp() override
    {
        FeesTest::SetUp();
        exam(12, QStringLiteral("春季高考"));
        exam(13, QStringLiteral("成人高考"), QStringLiteral("01"), QStringLiteral("1"));
        exam(14, QStringLiteral("无人员"), QStringLiteral("01"));
        exam(15, QStringLiteral("旧考试"), QStringLiteral("02"));
        exam(16, QStringLiteral("无日期"));
        const struct {
            int ks_id, year, month;
        } starts[] = {{12, 2019, 6}, {13, 2019, 11}, {14, 2020, 3}, {15, 2018, 1}};
        // Exam 16 is not among the starts and keeps no date, so its paid row must add no entry to
        // the list of years.
        for (const auto &s : starts)
            db().exec(QStringLiteral("UPDATE t_ksjh SET kksj = ? WHERE ks_id = ?"),
                      {QDateTime(QDate(s.year, s.month, 7), QTime(8, 30)), s.ks_id});
        // The fee states run from '0' to '3', so a filter on the state would change the sums. The
        // row without amounts still counts as a person and adds nothing: exam 12 has 3 people but
        // 100 + 200 = 300 in fees.
        const struct {
            int ks_id;
            QVariant lwf, kk, sflwf;
            const char *lwfsh;
        } rows[] = {
            {12, 100, money("20"), money("80"), "0"},
            {12, 200, money("20"), money("180"), "2"},
            {12, QVariant(), QVariant(), QVariant(), "1"},
            {13, 150, money("10.5"), money("139.5"), "3"},
            {13, 150, money("10"), money("140"), "3"},
            {15, 90, money("0"), money("90"), "2"},
            {16, 90, money("0"), money("90"), "2"},
        };
        for (const auto &r : rows) {
            // A new person for each row, so the head count of an exam equals its number of rows.
            const qint64 xh = person(QStringLiteral("人员"), Site, QStringLiteral("1"));
            db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, lwf, kk, sflwf, lwfsh) "
                                     "VALUES (?, ?, ?, '01', ?, ?, ?, ?)"),
                      {r.ks_id, xh, Site, orNull<int>(r.lwf), orNull<db::Decimal>(r.kk), orNull<db::Decimal>(r.sflwf),
                       QString::fromLatin1(r.lwfsh)});
        }
        sqlca().commit();
    }
    static QVariant money(const char *text) { return QVariant::fromValue(*db::Decimal::parse(QString::fromLatin1(text))); }
    // A null cell becomes an empty text, which differs from "0" in the comparison. Rows count from
    // 1.
    static QString cell(const dw::Grid &g, int row, const char16_t *column)
    {
        const dw::Value v = g.item(row, column);
        return v.isNull() ? QString() : v.toString();
    }
};

TEST_P(TallyWindowTest, YearsByOperator)
{
    // An authority user without the finance flag sees only the years of the own department's
    // exams, 2019 and 2020. With yh_lx_cw at 1 the year 2018 of exam 15 appears as well, as for
    // the administrator.
    const struct {
        Role role;
        int finance;
        QStringList years;
    } cases[] = {
        {Role::Administrator, 0, {"2018", "2019", "2020"}},
        {Role::Authority, 0, {"2019", "2020"}},
        {Role::Authority, 1, {"2018", "2019", "2020"}},
    };
    for (const auto &c : cases) {
        login(c.role);
        // Set after the login and before the window opens, for the list of years is already filled
        // when the window is first read.
        core::app().yh_lx_cw = c.finance;
        auto *w = openWindow<w_tjkslwf>();
        EXPECT_EQ(entries(w->ddlb_1), c.years);
        EXPECT_EQ(w->bt1_t->text(), QStringLiteral("XX年考试劳务费统计表"));
        EXPECT_EQ(w->grid()->rowCount(), 0);
        EXPECT_EQ(w->x_g(), 0);
    }
    login(Role::Unit);
    openWindow<w_tjkslwf>();
    // For a unit user only the message is checked; the returned window is not used.
    EXPECT_EQ(lastText(), QStringLiteral("只有考试管理机构的用户才能统计考试劳务费！"));
}

TEST_P(TallyWindowTest, TalliesTheExamsOfAYear)
{
    login(Role::Administrator);
    auto *w = openWindow<w_tjkslwf>();
    chooseText(w->ddlb_1, QStringLiteral("2019"));
    EXPECT_EQ(w->bt1_t->text(), QStringLiteral("2019年考试劳务费统计表"));
    // The reference stays on the same grid while other years are chosen, so the later checks read
    // it refilled.
    const dw::Grid &g = *w->grid();
    ASSERT_EQ(g.rowCount(), 2);
    // Sums over the rows of SetUp: exam 13 has 10.5 + 10 = 20.5 deducted and 139.5 + 140 = 279.5
    // paid out.
    const QStringList expected[] = {{"12", "春季高考", "3", "300", "40", "260"},
                                    {"13", "成人高考", "2", "300", "20.5", "279.5"}};
    for (int r = 1; r <= 2; ++r)
        EXPECT_EQ((QStringList{cell(g, r, u"ks_id"), cell(g, r, u"ksmc"), cell(g, r, u"rs"), cell(g, r, u"lwf"),
                               cell(g, r, u"kk"), cell(g, r, u"swlwf")}),
                  expected[r - 1]);
    // The stored start is 08:30 on that day; the column shows the date alone.
    EXPECT_EQ(g.displayText(1, g.columnIndex(u"kksj")), QStringLiteral("2019-06-07"));
    // The totals add up both exams: 3 + 2 people, 300 + 300 in fees, 40 + 20.5 deducted and 260 +
    // 279.5 paid out.
    EXPECT_EQ(g.summaryValue(u"compute_4").toString(), QStringLiteral("5"));
    EXPECT_EQ(g.summaryValue(u"compute_1").toString(), QStringLiteral("600"));
    EXPECT_EQ(g.summaryValue(u"compute_2").toString(), QStringLiteral("60.5"));
    EXPECT_EQ(g.summaryValue(u"compute_3").toString(), QStringLiteral("539.5"));

    // Headings leave the exams in their order.
    emit w->dw_1->clicked(0, QStringLiteral("ksmc_t"));
    // Ordered by name, the two exams could change places, so the numbers are read again after the
    // click on the heading.
    EXPECT_EQ(numbers(g, u"ks_id"), (QList<qint64>{12, 13}));

    // A year whose exams have nobody on duty: no rows, the year's title.
    chooseText(w->ddlb_1, QStringLiteral("2020"));
    EXPECT_EQ(g.rowCount(), 0);
    EXPECT_EQ(w->bt1_t->text(), QStringLiteral("2020年考试劳务费统计表"));

    // A department user tallies only the own exams.
    login(Role::Authority);
    auto *own = openWindow<w_tjkslwf>();
    chooseText(own->ddlb_1, QStringLiteral("2019"));
    // Exam 12 also falls in 2019 but was not created for department 01, so only 13 is left.
    EXPECT_EQ(numbers(*own->grid(), u"ks_id"), (QList<qint64>{13}));
}

RUVO_DB_TEST_SUITE(TallyWindowTest);

} // namespace
