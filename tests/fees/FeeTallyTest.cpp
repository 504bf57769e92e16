// The fee tallies driven by their controls: the years and the per-exam tally
// by operator scope; the personal tally's unit list, staff choice, find and
// heading sort, the tally with a subtotal per run of one year, and export.
#include "FeesFixture.h"

#include "fees/common/Rights.h"
#include "fees/tally/Tallies.h"
#include "fees/tally/w_tjgrlwf.h"
#include "fees/tally/w_tjkslwf.h"

#include "core/base/w_cz.h"
#include "core/controls/uo_dh_edit.h"
#include "platform/report/Layout.h"
#include "core/base/ReportPane.h"
#include "platform/report/PrintService.h"
#include "tests/platform/report/PdfTools.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace feestest;
using fees::w_tjgrlwf;
using fees::w_tjkslwf;
using regtest::Role;

namespace {

// Seeds exams, persons and staff rows by SQL, then drives the two tally windows through their
// controls. The amounts are chosen so that expected sums can be worked out by hand from SetUp;
// changing one there changes the totals in several tests.
class FeeTallyTest : public FeesTest {
protected:
    // Sets the exam's date after creating it, because the year lists, titles and subtotals follow
    // the year of that date. Only the year varies between exams.
    void planned(int ksId, const QString &ksmc, int year, const QString &dm = QStringLiteral("00"),
                 const QString &gd = QStringLiteral("0"))
    {
        exam(ksId, ksmc, dm, gd);
        db().exec(QStringLiteral("UPDATE t_ksjh SET kksj = ? WHERE ks_id = ?"),
                  {QDateTime(QDate(year, 6, 7), QTime(9, 0)), ksId});
        db().commit();
    }
    // The net fee is stored as given, not computed, so the caller keeps it in step: 300 with 20.5
    // off needs 279.5. An invalid QVariant as the fee is stored as NULL.
    void fee(int ksId, qint64 xh, const QVariant &lwf, const QString &kk, const QString &sflwf, const QString &lwfsh)
    {
        // The parse result is dereferenced at once, so the texts passed in must be valid decimals.
        auto dec = [](const QString &t) { return QVariant::fromValue(*db::Decimal::parse(t)); };
        // The rows carry unit 430102002, while p and q belong to 430102001 and 430102003. The
        // staff list must therefore go by the person's own unit to find them.
        db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, lwf, kk, sflwf, lwfsh) "
                                 "VALUES (?, ?, '430102002', '01', ?, ?, ?, ?)"),
                  {ksId, xh, orNull<int>(lwf), dec(kk), dec(sflwf), lwfsh});
        db().commit();
    }
    // Exams in number order: 1 (2025), 2 (2026, archived), 3 (2025), 4
    // (2025, department 01), 5 (2026, nobody on duty); persons p in 1, 2, 3
    // and 4, q in 2.
    void SetUp() override
    {
        FeesTest::SetUp();
        planned(1, QStringLiteral("一月考试"), 2025);
        planned(2, QStringLiteral("二月考试"), 2026, QStringLiteral("00"), QStringLiteral("1"));
        planned(3, QStringLiteral("三月考试"), 2025);
        planned(4, QStringLiteral("四月考试"), 2025, QStringLiteral("01"));
        // Dated 2024 and given no staff rows: the year appears in the list, yet its tally is
        // empty.
        planned(5, QStringLiteral("无人员"), 2024, QStringLiteral("01"));
        p = person(QStringLiteral("张三"), QStringLiteral("430102001"), QStringLiteral("1"));
        q = person(QStringLiteral("李四"), QStringLiteral("430102003"), QStringLiteral("2"));
        fee(1, p, 300, QStringLiteral("20.5"), QStringLiteral("279.5"), QStringLiteral("0"));
        fee(2, p, 200, QStringLiteral("10"), QStringLiteral("190"), QStringLiteral("3"));
        // A NULL fee: the row still counts as a person on duty but adds nothing to the sum.
        fee(2, q, QVariant(), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"));
        fee(3, p, 100, QStringLiteral("0"), QStringLiteral("100"), QStringLiteral("2"));
        fee(4, p, 50, QStringLiteral("5"), QStringLiteral("45"), QStringLiteral("1"));
    }
    // Shows NULL as "null", so that an empty amount cannot pass for a stored 0; the test of empty
    // deductions depends on this.
    static QString money(const dw::Grid &g, int row, const char16_t *column)
    {
        const dw::Value v = g.item(row, column);
        return v.isNull() ? QStringLiteral("null") : v.toDecimal().toString();
    }
    qint64 p = 0, q = 0;
};

TEST_P(FeeTallyTest, YearTallySumsEveryStaffRowPerExamInTheOperatorsScope)
{
    login(Role::Administrator);
    auto *w = openWindow<w_tjkslwf>();
    EXPECT_EQ(items(w->ddlb_1), (QStringList{QStringLiteral("2024"), QStringLiteral("2025"), QStringLiteral("2026")}));
    EXPECT_EQ(w->title(), fees::YearTallyBlankTitle);
    EXPECT_EQ(w->closequery(), 0);

    // Entry 1 is 2025, the year of exams 1, 3 and 4.
    choose(w->ddlb_1, 1);
    dw::Grid &t = *w->grid();
    EXPECT_EQ(numbers(t, u"ks_id"), (QList<qint64>{1, 3, 4}));
    EXPECT_EQ(w->title(), QStringLiteral("2025年考试劳务费统计表"));
    EXPECT_EQ(money(t, 1, u"kk"), QStringLiteral("20.5"));
    // 300 + 100 + 50 = 450; the net below is 279.5 + 100 + 45 = 424.5.
    EXPECT_EQ(t.summaryValue(u"compute_1").toInteger(), 450);
    EXPECT_EQ(t.summaryValue(u"compute_3").toDecimal().toString(), QStringLiteral("424.5"));
    EXPECT_EQ(t.summaryValue(u"compute_4").toInteger(), 3);

    // The archived exam counts; a row without a fee adds nothing.
    choose(w->ddlb_1, 2);
    ASSERT_EQ(t.rowCount(), 1);
    // Both p and q are counted, though only the 200 of p enters the fee.
    EXPECT_EQ(t.itemInteger(1, u"rs"), 2);
    EXPECT_EQ(t.itemInteger(1, u"lwf"), 200);
    // A year whose exam has nobody on duty: no rows, the title follows.
    choose(w->ddlb_1, 0);
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_EQ(w->title(), QStringLiteral("2024年考试劳务费统计表"));

    // A header click sorts nothing in this report.
    emit w->dw_1->clicked(0, QStringLiteral("gzgwdm_t"));
    EXPECT_TRUE(t.sortText().isEmpty());

    // Department 01 sees its own plans only; the finance right sees all.
    login(Role::Authority);
    // Opened anew, because the scope belongs to the operator who has just logged in. Department 01
    // holds exams 4 and 5, hence only the years 2025 and 2024.
    w = openWindow<w_tjkslwf>();
    EXPECT_EQ(items(w->ddlb_1), (QStringList{QStringLiteral("2024"), QStringLiteral("2025")}));
    choose(w->ddlb_1, 1);
    EXPECT_EQ(numbers(*w->grid(), u"ks_id"), (QList<qint64>{4}));
    core::app().yh_lx_cw = 1;
    w = openWindow<w_tjkslwf>();
    EXPECT_EQ(w->ddlb_1->count(), 3);

    login(Role::Unit);
    // Clears the finance right set above, which would otherwise still be there for the unit user.
    core::app().yh_lx_cw = 0;
    // Emptied so that the refusal on opening is the only text left to compare.
    messages.clear();
    openWindow<w_tjkslwf>();
    EXPECT_EQ(texts(), QStringList{fees::NoFeeTallyRight});
}

TEST_P(FeeTallyTest, PersonalTallyHasASubtotalPerRunOfOneYear)
{
    login(Role::Administrator);
    auto *w = openWindow<w_tjgrlwf>();
    EXPECT_EQ(items(w->ddlb_2).value(0), QStringLiteral("--------- 全部"));
    EXPECT_EQ(w->ddlb_2->currentIndex(), 0);
    EXPECT_EQ(w->staff().rowCount(), 2);

    // No person yet.
    press(w->uo_1);
    EXPECT_EQ(lastText(), fees::NoPersonChosen);
    EXPECT_EQ(w->grid()->rowCount(), 0);

    // Heading clicks sort and choose nobody; a row click chooses.
    emit w->dw_2->clicked(0, QStringLiteral("xm_t"));
    // The second click on the same heading turns the order to descending.
    emit w->dw_2->clicked(0, QStringLiteral("xm_t"));
    EXPECT_EQ(w->staff().sortText(), QStringLiteral("xm D"));
    EXPECT_TRUE(w->st_bh->text().isEmpty());
    // The row is looked up by person, since the sorting has just moved the rows.
    emit w->dw_2->clicked(rowOf(w->staff(), p), QStringLiteral("xm"));
    EXPECT_EQ(w->st_bh->text(), QString::number(p));
    EXPECT_EQ(w->st_xm->text(), QStringLiteral("张三"));

    // The unit filter hides the person, who stays chosen.
    chooseText(w->ddlb_2, QStringLiteral("430102003"));
    EXPECT_EQ(numbers(w->staff()), (QList<qint64>{q}));
    // The list now shows q alone, who served only in exam 2. Four exams in the result prove that
    // it was made for p.
    press(w->uo_1);
    dw::Grid &r = *w->grid();
    EXPECT_EQ(numbers(r, u"ks_id"), (QList<qint64>{1, 2, 3, 4}));
    // Rows run by exam number, not by year, so 2025 comes up twice with 2026 between. The
    // subtotals below depend on this order.
    EXPECT_EQ(numbers(r, u"nd"), (QList<qint64>{2025, 2026, 2025, 2025}));

    // 2025, 2026, then 2025 again: three subtotal lines.
    const rpt::Layout layout = w->report_1->report().layout();
    std::vector<int> trailers;
    for (const rpt::Placed &i : layout.page(0).items)
        if (i.kind == rpt::BandKind::GroupTrailer)
            trailers.push_back(i.row);
    // Rows are counted from 0 here: the runs end at row 0 (exam 1), row 1 (exam 2) and row 3
    // (exams 3 and 4).
    EXPECT_EQ(trailers, (std::vector<int>{0, 1, 3}));
    rpt::PageInfo page;
    // At row 3 the group is the last run only: 100 + 50 = 150, not the 450 of the whole year 2025.
    EXPECT_EQ(layout.flow().evaluate(QStringLiteral("sum(lwf for group 1)"), 3, page, {}).toInteger(), 150);
    // The deductions of the four rows: 20.5 + 10 + 0 + 5.
    EXPECT_EQ(layout.flow().evaluate(QStringLiteral("sum(kk for all)"), 3, page, {}).toDecimal().toString(),
              QStringLiteral("35.5"));

    // Choosing another person does not change the result; a click on it
    // names its person again.
    emit w->dw_2->clicked(1, QStringLiteral("xm"));
    EXPECT_EQ(w->st_bh->text(), QString::number(q));
    w->resultClicked();
    EXPECT_EQ(w->st_bh->text(), QString::number(p));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.txt"));
    // The file name has to be waiting before the press that asks for it.
    files.answer(path);
    press(w->pb_output);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One line for each of the four exams and none for a heading; either kind of line end is
    // accepted.
    EXPECT_EQ(QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts).size(), 4);
}

TEST_P(FeeTallyTest, AStoredEmptyDeductionCountsAsNone)
{
    // A row saved with its deduction and net fee left empty.
    fee(3, q, 152, QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2"));
    // The fee helper cannot write these two amounts as NULL, so they are emptied afterwards.
    db().exec(QStringLiteral("UPDATE t_ksry SET kk = NULL, sflwf = NULL WHERE ks_id = 3 AND xh = ?"), {q});
    db().commit();
    login(Role::Administrator);
    auto *w = openWindow<w_tjkslwf>();
    choose(w->ddlb_1, 1);
    dw::Grid &t = *w->grid();
    const int r = t.find(QStringLiteral("ks_id=3"), 1, t.rowCount());
    // Grid rows count from 1, so anything above 0 is a row that was found.
    ASSERT_GT(r, 0);
    EXPECT_EQ(money(t, r, u"kk"), QStringLiteral("0"));
    // 100 for p plus 152 for q. Adding up the stored net fees alone would skip the NULL and give
    // 100.
    EXPECT_EQ(money(t, r, u"swlwf"), QStringLiteral("252"));

    auto *g = openWindow<w_tjgrlwf>();
    chooseText(g->ddlb_2, QStringLiteral("430102003"));
    emit g->dw_2->clicked(rowOf(g->staff(), q), QStringLiteral("xm"));
    press(g->uo_1);
    dw::Grid &person = *g->grid();
    const int pr = person.find(QStringLiteral("ks_id=3"), 1, person.rowCount());
    ASSERT_GT(pr, 0);
    EXPECT_EQ(money(person, pr, u"kk"), QStringLiteral("0"));
    EXPECT_EQ(money(person, pr, u"sflwf"), QStringLiteral("152"));
}

TEST_P(FeeTallyTest, PrintedTalliesAddUpToTheCent)
{
    // Two deductions of 12.50 in one year: rows and total print with cents.
    db().exec(QStringLiteral("UPDATE t_ksry SET kk = ?, sflwf = ? WHERE ks_id = 3 AND xh = ?"),
              {QVariant::fromValue(*db::Decimal::parse(u"12.50")), QVariant::fromValue(*db::Decimal::parse(u"87.50")), p});
    db().exec(QStringLiteral("UPDATE t_ksry SET kk = ?, sflwf = ? WHERE ks_id = 4 AND xh = ?"),
              {QVariant::fromValue(*db::Decimal::parse(u"12.50")), QVariant::fromValue(*db::Decimal::parse(u"37.50")), p});
    db().commit();
    login(Role::Administrator);
    // Created before the first press, as it collects the print jobs; it serves both windows, so
    // the personal tally is job 2.
    rpt::ScriptedPrinting printing;
    auto *w = openWindow<w_tjkslwf>();
    choose(w->ddlb_1, 1); // 2025: exams 1, 3 and 4
    EXPECT_EQ(w->grid()->displayText(2, w->grid()->columnIndex(u"kk")), QStringLiteral("12.50"));
    press(w->cb_5);
    ASSERT_EQ(printing.jobs().size(), 1u);
    const QString year = pdftest::text(printing.jobs()[0].file, true);
    // Exam 1: 300, 20.50, 279.50; exams 3 and 4: 100 and 50 less 12.50 each.
    EXPECT_TRUE(pdftest::inOrder(year, {"300.00", "20.50", "279.50", "100.00", "12.50", "87.50", "50.00", "12.50",
                                        "37.50", "450.00", "45.50", "404.50"}))
        << year.toStdString();

    auto *g = openWindow<w_tjgrlwf>();
    emit g->dw_2->clicked(rowOf(g->staff(), p), QStringLiteral("xm"));
    press(g->uo_1);
    press(g->cb_5);
    ASSERT_EQ(printing.jobs().size(), 2u);
    const QString person = pdftest::text(printing.jobs()[1].file, true);
    // 2025 (exam 1), 2026 (exam 2), then 2025 (exams 3 and 4) with its
    // subtotal; the total over all four.
    EXPECT_TRUE(pdftest::inOrder(person, {"20.50", "279.50", "10.00", "190.00", "12.50", "87.50", "12.50", "37.50",
                                          "25.00", "125.00", "55.50", "594.50"}))
        << person.toStdString();
}

// A tally shown, then another client changes a fee: the print and the
// export of both tallies carry the fee stored at the press.
TEST_P(FeeTallyTest, TallyOutputsCarryTheFeesStoredAtThePress)
{
    login(Role::Administrator);
    auto *year = openWindow<w_tjkslwf>();
    choose(year->ddlb_1, 1); // 2025: exams 1, 3 and 4
    auto *person = openWindow<w_tjgrlwf>();
    emit person->dw_2->clicked(rowOf(person->staff(), p), QStringLiteral("xm"));
    press(person->uo_1);
    ASSERT_GT(year->grid()->rowCount(), 0);
    ASSERT_GT(person->grid()->rowCount(), 0);
    // Changed only after both grids were filled, so they still hold the old 100. As p is the only
    // one on duty in exam 3, the figure 777 must appear in the year tally as well as the personal
    // one.
    otherClient(QStringLiteral("UPDATE t_ksry SET lwf = 777, sflwf = ? WHERE ks_id = 3 AND xh = ?"),
                {QVariant::fromValue(*db::Decimal::parse(u"777")), p});
    // The export button has a different name in each window, so print and output are paired here
    // for the loop.
    const struct {
        const char *name;
        core::uo_picbutton *print, *output;
    } windows[] = {{"year", year->cb_5, year->uo_1}, {"person", person->cb_5, person->pb_output}};
    QTemporaryDir dir;
    for (const auto &w : windows) {
        SCOPED_TRACE(w.name);
        // A new collector per window, so exactly one job is expected each time.
        rpt::ScriptedPrinting printing;
        press(w.print);
        ASSERT_EQ(printing.jobs().size(), 1u);
        const QString printed = pdftest::text(printing.jobs()[0].file, true);
        EXPECT_TRUE(printed.contains(QStringLiteral("777.00"))) << printed.toStdString();
        const QString path = dir.filePath(QString::fromLatin1(w.name) + QStringLiteral(".txt"));
        files.answer(path);
        press(w.output);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("777")));
    }
}

TEST_P(FeeTallyTest, UnitUsersSeeTheirOwnUnitAndFindReplacesTheUnitFilter)
{
    login(Role::Unit);
    auto *w = openWindow<w_tjgrlwf>();
    // A unit user gets the own unit only, without the entry for all units that the administrator
    // sees first.
    EXPECT_EQ(items(w->ddlb_2), QStringList{QStringLiteral("430102001 一中")});
    EXPECT_EQ(numbers(w->staff()), (QList<qint64>{p}));

    login(Role::Administrator);
    w = openWindow<w_tjgrlwf>();
    // The filter is set to the unit of q, and the search then looks for p, who is not in it.
    // Finding p shows that the search replaces the filter instead of narrowing it.
    chooseText(w->ddlb_2, QStringLiteral("430102003"));
    // Registered before the press, because the handler has to be ready when the dialog opens.
    regtest::whenOpen<core::w_cz>([](core::w_cz *dialog) {
        dialog->sle_1->setText(QStringLiteral("张三"));
        emit dialog->uo_1->clicked();
    });
    press(w->uo_2);
    EXPECT_EQ(numbers(w->staff()), (QList<qint64>{p}));
    // Cancelling leaves the list.
    regtest::whenOpen<core::w_cz>([](core::w_cz *dialog) { emit dialog->uo_2->clicked(); });
    press(w->uo_2);
    EXPECT_EQ(numbers(w->staff()), (QList<qint64>{p}));
}

// TEST_P bodies run only once the suite is instantiated, so this has to stay with the fixture.
RUVO_DB_TEST_SUITE(FeeTallyTest);

} // namespace
