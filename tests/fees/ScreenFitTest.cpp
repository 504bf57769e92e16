// The after-tax windows opened at their own size in the sheet area of a
// 1366×768 screen show a month's usual figures whole: the amounts of four and
// five figures with their cents, the exams' dates, the rates' bounds and the
// captions of the payment window's buttons. The fee audit and the personal
// fee tally show the largest fee and keep their buttons whole beside the
// longest unit names.
#include "TaxFixture.h"
#include "tests/support/ScreenFit.h"

#include "fees/adjust/w_ksry_tz.h"
#include "fees/audit/w_lwf_ck.h"
#include "fees/audit/w_lwf_kq.h"
#include "fees/lwf/w_lwf_kd.h"
#include "fees/payment/w_lwf_sh.h"
#include "fees/performance/PerformanceWindow.h"
#include "fees/tally/w_tjgrlwf.h"
#include "fees/tally/w_tjkslwf.h"
#include "fees/tax/w_kgs.h"
#include "fees/tax/w_sl.h"

#include "core/base/Sheet.h"
#include "core/controls/uo_ddlb.h"
#include "platform/AppClock.h"

#include <QHeaderView>
#include <QLineEdit>
#include <functional>

using namespace feestest;
using fees::w_kgs;
using fees::w_lwf_kq;
using fees::w_tjgrlwf;
using fees::w_lwf_sh;
using fees::w_sl;
using regtest::Role;
using testsupport::firstCutCell;
using testsupport::SheetArea;
using testsupport::buttonFault;
using testsupport::LongestUnit;
using testsupport::showsWhole;

namespace {

// Each test opens a real window in the sheet area, fills it from two paid staff of exam 12 and
// asks the support helpers for the first cell or caption that is cut; an empty answer means none
// was found. Windows are made with a bare new and handed to the area, so TearDown closes whatever
// a test leaves open there.
class TaxScreenFitTest : public TaxTest {
protected:
    void SetUp() override
    {
        TaxTest::SetUp();
        exam(12, QStringLiteral("2024年普通高等学校招生全国统一考试"));
        const qint64 a = person(QStringLiteral("欧阳明月"), QStringLiteral("430102001"), QStringLiteral("1"));
        const qint64 b = person(QStringLiteral("乙"), QStringLiteral("430102001"), QStringLiteral("2"));
        // 9,999 yuan: income tax 1,279.87; 4,800 yuan: 640.16 after the meal fee.
        fee(12, a, 9999, QStringLiteral("0"));
        fee(12, b, 4801, QStringLiteral("0.8"));
        // The start time is written by hand so that the exam list has a date to draw; the
        // accounting test measures that cell.
        db().exec(QStringLiteral("UPDATE t_ksjh SET kksj = ? WHERE ks_id = 12"),
                  {QDateTime(QDate(2024, 6, 7), QTime(9, 0))});
        db().commit();
        // The clock stands in March 2026, the year setMonth types, so what the windows show
        // doesn't depend on the day the tests run.
        platform::AppClock::syncTo(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        login(Role::Administrator);
    }
    void TearDown() override
    {
        // Sheets are closed and their pending events run before the base fixture's tear-down, so
        // no window outlives the data it was opened on.
        area.area().closeAllSubWindows();
        QApplication::processEvents();
        TaxTest::TearDown();
    }
    // The year goes in first, so it is already there when the month is chosen. The payment test
    // reads its rows straight after this call, with no button pressed between. Index 2 is the
    // third entry, as choose counts from 0.
    static void setMonth(QLineEdit *year, core::uo_ddlb *month)
    {
        year->setText(QStringLiteral("2026"));
        choose(month, 2);
    }
    SheetArea area;
};

TEST_P(TaxScreenFitTest, AccountingWindowShowsTheExamsAndTheTaxesWhole)
{
    auto *w = new w_kgs;
    QMdiSubWindow *sheet = area.open(w);
    EXPECT_TRUE(area.holds(sheet)) << sheet->size().width() << "x" << sheet->size().height();
    // Asserted rather than expected: with no row in the list, the cut check below would say
    // nothing about the values.
    ASSERT_EQ(w->grid()->rowCount(), 1);
    EXPECT_EQ(firstCutCell(*w->dw_1).toStdString(), ""); // 开考时间 "2024-06-07"
    setMonth(w->sle_nd, w->ddlb_1);
    // Grid rows count from 1. Setting hs to the text "1" ticks the only exam, which has to happen
    // before uo_1 is pressed, for the computation works on the ticked rows.
    w->grid()->setItem(1, u"hs", QVariant(QStringLiteral("1")));
    press(w->uo_1);
    // Two people have a fee in the ticked exam, and each gets one row.
    ASSERT_EQ(w->dw_2->grid()->rowCount(), 2);
    EXPECT_EQ(firstCutCell(*w->dw_2).toStdString(), ""); // 个税 "1279.87 "
    area.save(QStringLiteral("w_kgs"));
}

TEST_P(TaxScreenFitTest, PaymentWindowShowsTheTaxesAndItsButtonCaptionsWhole)
{
    {
        // The payment window lists records that must already be stored, so the month is first
        // computed through the accounting window. That window is closed and its events run before
        // the payment window opens.
        auto *w = new w_kgs;
        area.open(w);
        setMonth(w->sle_nd, w->ddlb_1);
        w->grid()->setItem(1, u"hs", QVariant(QStringLiteral("1")));
        press(w->uo_1);
        core::closeWindow(w);
        QApplication::processEvents();
    }
    auto *w = new w_lwf_sh;
    QMdiSubWindow *sheet = area.open(w);
    EXPECT_TRUE(area.holds(sheet)) << sheet->size().width() << "x" << sheet->size().height();
    setMonth(w->sle_nd, w->ddlb_1);
    // Both records computed above have to arrive here, or the cut checks would measure too little.
    ASSERT_EQ(w->grid()->rowCount(), 2);
    EXPECT_EQ(firstCutCell(*w->dw_1).toStdString(), "");
    EXPECT_EQ(firstCutCell(*w->dw_4).toStdString(), "");
    for (core::uo_picbutton *b : {w->uo_4, w->uo_2, w->uo_1, w->uo_3})
        EXPECT_TRUE(testsupport::showsCaption(b)) << b->objectName().toStdString() << " " << b->width();
    area.save(QStringLiteral("w_lwf_sh"));
}

TEST_P(TaxScreenFitTest, RateDialogShowsTheBoundsWhole)
{
    // A bound of six digits is stored before the dialog is built, so that the list draws "400,000"
    // with its separator, wider than the 4000 of the set-up rows.
    setRate(3, "400000", "800", "0.16");
    auto *w = new w_sl;
    w->show();
    QApplication::processEvents();
    ASSERT_EQ(w->grid()->rowCount(), 5);
    EXPECT_EQ(firstCutCell(*w->dw_1).toStdString(), ""); // 劳务费 "400,000 "
    const QRect columns(QPoint(0, 0), w->dw_1->table()->viewport()->size());
    // logicalIndex turns the fifth position on screen into the column's own number, which the two
    // header calls below expect; they stay right if columns are moved.
    const int last = w->dw_1->table()->horizontalHeader()->logicalIndex(4);
    // The column's right edge must lie within the visible width: one starting at 320 and 80 wide
    // ends at 400 and needs a viewport of at least 400.
    EXPECT_LE(w->dw_1->table()->horizontalHeader()->sectionViewportPosition(last) +
                  w->dw_1->table()->horizontalHeader()->sectionSize(last),
              columns.width());
    // The dialog is shown on its own and not as a sheet, so its width is compared with the area's
    // directly instead of through holds.
    EXPECT_LE(w->width(), SheetArea::Width);
    SheetArea::savePicture(*w, QStringLiteral("w_sl"));
    // The area doesn't know this dialog, so TearDown would not close it.
    core::closeWindow(w);
}

RUVO_DB_TEST_SUITE(TaxScreenFitTest);

// The fee windows with values at their columns' limits: the unit 430102001
// named with 50 characters, the largest fee with its cents, a 16-character
// name and a 20-character remark.
class FeeScreenLimitsTest : public TaxTest {
protected:
    void SetUp() override
    {
        TaxTest::SetUp();
        // The unit comes from the base fixture and is only renamed, so the base SetUp must have
        // run. Its code stays 430102001, by which the tests pick it from the lists.
        db().exec(QStringLiteral("UPDATE t_gzdw SET gzdwmc = ? WHERE gzdwdm = '430102001'"), {LongestUnit});
        exam(12, QStringLiteral("2024年普通高等学校招生全国统一考试"));
        site(12, QStringLiteral("430102001"));
        // The character 𠮷 takes two UTF-16 units, so this name of 15 characters has a QString
        // length of 18. Code that counts or cuts by QChar would show up here.
        a = person(QStringLiteral("欧阳𠮷明月欧阳𠮷明月欧阳𠮷明月"), QStringLiteral("430102001"), QStringLiteral("1"));
        b = person(QStringLiteral("乙"), QStringLiteral("430102001"), QStringLiteral("2"));
        feeRow(a, QStringLiteral("9999999"), QStringLiteral("0"), QStringLiteral("9999999.00"));
        // The amount paid out is the fee less the deduction: 9999999 − 9999.99 = 9989999.01. It is
        // the longest figure with cents that aren't zero.
        feeRow(b, QStringLiteral("9999999"), QStringLiteral("9999.99"), QStringLiteral("9989999.01"));
    }
    void TearDown() override
    {
        area.area().closeAllSubWindows();
        QApplication::processEvents();
        TaxTest::TearDown();
    }
    // Stores one duty row in exam 12, at fee state '1'. Nothing is computed here: the caller
    // passes sflwf itself and must keep it equal to lwf less kk. The exam and the person must
    // exist already.
    void feeRow(qint64 xh, const QString &lwf, const QString &kk, const QString &sflwf)
    {
        // Amounts go from text to Decimal without passing through a double, so the cents stay
        // exact. The parse result is dereferenced unchecked, so the text must be a valid number.
        auto dec = [](const QString &t) { return QVariant::fromValue(*db::Decimal::parse(t)); };
        db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s, gzzt, gzcc, lwf, kk, sflwf, "
                                 "lwfsh, bz) VALUES (12, ?, '430102001', '01', 1, 1, '0', ?, ?, ?, ?, '1', ?)"),
                  {xh, dec(QStringLiteral("10")), lwf.toLongLong(), dec(kk), dec(sflwf),
                   QStringLiteral("因病缺考一场另行补发交通费及误餐补助费用")});
        db().commit();
    }
    SheetArea area;
    // Person numbers, set in SetUp. The row of a carries the full 9,999,999.00 and is looked up by
    // this number, not by its place in the list.
    qint64 a = 0, b = 0;
};

TEST_P(FeeScreenLimitsTest, AuditListShowsTheLargestFeeWhole)
{
    login(Role::Administrator);
    auto *w = new w_lwf_kq;
    QMdiSubWindow *sheet = area.open(w);
    choose(w->ddlb_1, 0);
    chooseText(w->ddlb_2, QStringLiteral("430102001"));
    ASSERT_EQ(w->feeList().rowCount(), 2);
    // Measured after the list is filled, so that growth caused by the long unit name or the large
    // fees would count.
    EXPECT_TRUE(area.holds(sheet)) << sheet->width() << "x" << sheet->height();
    const int row = rowOf(w->feeList(), a);
    EXPECT_EQ(w->feeList().displayText(row, w->feeList().columnIndex(u"sflwf")), QStringLiteral("9,999,999.00"));
    // The line before proves the text the grid would draw, this one that the column has room for
    // it. The next covers the remaining cells.
    EXPECT_TRUE(showsWhole(*w->dw_2, QStringLiteral("sflwf"), QStringLiteral("9,999,999.00")));
    EXPECT_EQ(firstCutCell(*w->dw_2).toStdString(), "");
    area.save(QStringLiteral("w_lwf_kq"));
}

TEST_P(FeeScreenLimitsTest, PersonalTallyKeepsItsButtonsWholeBesideLongUnitNames)
{
    login(Role::Administrator);
    auto *w = new w_tjgrlwf;
    QMdiSubWindow *sheet = area.open(w);
    // The entry must hold the code, a space and the full name; findText gives -1 if it was
    // shortened or is absent, and the checks below would then not be made beside the longest name.
    ASSERT_GE(w->ddlb_2->findText(QStringLiteral("430102001 ") + LongestUnit), 0);
    EXPECT_TRUE(area.holds(sheet)) << sheet->width() << "x" << sheet->height();
    EXPECT_EQ(buttonFault(w, w->uo_2, {w->uo_3}).toStdString(), "");
    EXPECT_EQ(buttonFault(w, w->uo_3, {w->uo_2}).toStdString(), "");
    // One list serves both as the buttons checked and as their neighbours, so each button is also
    // handed to its own check, which must not count it as being in its own way.
    for (core::uo_picbutton *b : {w->uo_1, w->pb_output, w->cb_5, w->cb_6})
        EXPECT_EQ(buttonFault(w, b, {w->uo_1, w->pb_output, w->cb_5, w->cb_6}).toStdString(), "");
    EXPECT_GE(w->ddlb_2->width(), w->ddlb_2->minimumSizeHint().width());
    area.save(QStringLiteral("w_tjgrlwf"));
}

TEST_P(FeeScreenLimitsTest, FeeStandardsShowTheLargestAmountsAndTheCategoryWhole)
{
    db().exec(QStringLiteral("UPDATE t_lwfbz SET lb = ? WHERE lb = '1劳务费'"), {QStringLiteral("1监考劳务费每场标准")});
    // No WHERE: each standard gets seven digits in all ten amount columns, so the columns are at
    // their widest together.
    db().exec(QStringLiteral("UPDATE t_lwfbz SET kc1 = 9999999, kc2 = 9999999, kc3 = 9999999, kc4 = 9999999, "
                             "kc5 = 9999999, kc6 = 9999999, kc7 = 9999999, kc8 = 9999999, kc9 = 9999999, kc10 = 9999999"));
    db().commit();
    login(Role::Administrator);
    auto *w = new fees::w_lwf_kd;
    area.open(w);
    // Filled on opening, without an exam or unit chosen, which is why the standards are changed
    // and committed beforehand.
    ASSERT_EQ(w->dw_2->grid()->rowCount(), 2);
    EXPECT_EQ(firstCutCell(*w->dw_2).toStdString(), "");
    area.save(QStringLiteral("w_lwf_kd"));
}

// The long names, fees and remarks of the fee list and of the adjustment's
// free staff take the room their lists leave beside them.
TEST_P(FeeScreenLimitsTest, FeeAndFreeStaffListsShowLongNamesInTheRoomBesideThem)
{
    login(Role::Administrator);
    {
        auto *w = new fees::w_lwf_kd;
        area.open(w);
        choose(w->ddlb_1, 0);
        chooseText(w->ddlb_2, QStringLiteral("430102001"));
        ASSERT_EQ(w->grid()->rowCount(), 2);
        EXPECT_EQ(testsupport::cutBesideRoom(*w->dw_1).toStdString(), "");
        area.save(QStringLiteral("w_lwf_kd_list"));
        area.area().closeAllSubWindows();
        QApplication::processEvents();
    }
    // This person gets a row in t_ksry_tj and none in t_ksry, unlike a and b, who are already on
    // duty in exam 12. The name has 16 characters, the last of them a surrogate pair.
    const qint64 free = person(QStringLiteral("司马相如司马相如司马相如司马相𠮷"), QStringLiteral("430102001"),
                               QStringLiteral("1"));
    db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm, sh) VALUES (12, ?, '01', '1')"), {free});
    db().commit();
    auto *w = new fees::w_ksry_tz;
    area.open(w);
    choose(w->ddlb_1, 0);
    chooseText(w->ddlb_2, QStringLiteral("430102001"));
    ASSERT_GT(w->dw_2->grid()->rowCount(), 0);
    EXPECT_EQ(testsupport::cutBesideRoom(*w->dw_2).toStdString(), "");
    area.save(QStringLiteral("w_ksry_tz_free"));
}

// The performance lists' names, units and audit marks take the room beside them.
TEST_P(FeeScreenLimitsTest, PerformanceListsShowLongNamesInTheRoomBesideThem)
{
    // feeRow leaves pjdm and sh out, so both rows are given a value here; otherwise those columns
    // would have nothing to draw.
    db().exec(QStringLiteral("UPDATE t_ksry SET pjdm = '01', sh = '0'"));
    db().commit();
    login(Role::Administrator);
    for (bool audit : {false, true}) {
        SCOPED_TRACE(audit ? "w_ksry_pjsh" : "w_ksry_pj");
        // The two windows are different types, and the conditional operator needs a common one:
        // casting one branch to the base lets the other convert to it.
        fees::PerformanceWindow *w = audit ? static_cast<fees::PerformanceWindow *>(new fees::w_ksry_pjsh)
                                           : new fees::w_ksry_pj;
        area.open(w);
        choose(w->ddlb_1, 0);
        chooseText(w->ddlb_2, QStringLiteral("430102001"));
        ASSERT_EQ(w->grid()->rowCount(), 2);
        EXPECT_EQ(testsupport::cutBesideRoom(*w->dw_1).toStdString(), "");
        area.save(audit ? QStringLiteral("w_ksry_pjsh_list") : QStringLiteral("w_ksry_pj_list"));
        area.area().closeAllSubWindows();
        QApplication::processEvents();
    }
}

// The adjustment and fee query windows open at the whole area, at 100 % and
// at 150 %: their lists show rows enough to read by, not a handful.
TEST_P(FeeScreenLimitsTest, ListWindowsOpenAtTheWholeArea)
{
    login(Role::Administrator);
    for (double scale : {1.0, 1.5}) {
        // An area of its own for each scale. The fixture's TearDown closes only the sheets of its
        // own area, so each sheet here is closed inside the loop.
        SheetArea at(scale);
        struct Window {
            const char *name;
            // A factory and not a window, so that each is built only when its turn comes, after
            // the area for the scale exists.
            std::function<core::w_base *()> make;
            const char *list; // the list it is opened for, if any
        };
        const Window windows[] = {
            {"w_ksry_tz", [] { return new fees::w_ksry_tz; }, "dw_1"},
            {"w_lwf_ck", [] { return new fees::w_lwf_ck; }, "dw_1"},
            {"w_lwf_kd", [] { return new fees::w_lwf_kd; }, "dw_1"},
            {"w_lwf_kq", [] { return new fees::w_lwf_kq; }, "dw_2"},
            {"w_ksry_pj", [] { return new fees::w_ksry_pj; }, "dw_1"},
            {"w_ksry_pjsh", [] { return new fees::w_ksry_pjsh; }, "dw_1"},
            {"w_tjgrlwf", [] { return new fees::w_tjgrlwf; }, nullptr}, // the list shares the area with the preview
            {"w_tjkslwf", [] { return new fees::w_tjkslwf; }, nullptr},
        };
        for (const auto &[name, make, listName] : windows) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(scale));
            core::w_base *w = make();
            QMdiSubWindow *sheet = at.open(w);
            EXPECT_TRUE(at.fills(sheet)) << sheet->width() << "x" << sheet->height();
            const auto *list = listName ? w->findChild<dw::GridView *>(QString::fromLatin1(listName)) : nullptr;
            // Ten rows of the default height must fit: at 24 pixels a row the viewport needs 240.
            // At 150 % only the filling of the area is checked.
            if (list && scale == 1.0)
                EXPECT_GE(list->table()->viewport()->height(), 10 * list->table()->verticalHeader()->defaultSectionSize());
            at.save(QString::fromLatin1(name) + (scale > 1 ? QStringLiteral("_area_150") : QStringLiteral("_area")));
            sheet->close();
            QApplication::processEvents();
        }
    }
}

// The busiest fee windows on a 1366×768 screen at 150 %: every button and
// label as large as its text needs, the window inside the area, its page
// scrolling where the area is too small.
TEST_P(FeeScreenLimitsTest, FeeWindowsKeepTheirControlsWholeAtOneAndAHalfTimesTheSize)
{
    login(Role::Administrator);
    SheetArea scaled(1.5);
    // Factories again, so that the windows are created after the scaled area above.
    const SheetArea::Windows windows = {
        {"w_lwf_kd", [] { return new fees::w_lwf_kd; }},
        {"w_kgs", [] { return new w_kgs; }},
        {"w_lwf_sh", [] { return new w_lwf_sh; }},
        {"w_lwf_kq", [] { return new w_lwf_kq; }},
        {"w_tjgrlwf", [] { return new w_tjgrlwf; }},
    };
    scaled.expectEachWhole(windows, QStringLiteral("_150"));
}

RUVO_DB_TEST_SUITE(FeeScreenLimitsTest);

} // namespace
