// The after-tax windows opened at their own size in the sheet area of a
// 1366×768 screen show a month's usual figures whole: the amounts of four and
// five figures with their cents, the exams' dates, the rates' bounds and the
// captions of the payment window's buttons.
#include "TaxFixture.h"
#include "tests/support/ScreenFit.h"

#include "fees/payment/w_lwf_sh.h"
#include "fees/tax/w_kgs.h"
#include "fees/tax/w_sl.h"

#include "core/base/Sheet.h"
#include "core/controls/uo_ddlb.h"
#include "platform/AppClock.h"

#include <QLineEdit>

using namespace feestest;
using fees::w_kgs;
using fees::w_lwf_sh;
using fees::w_sl;
using regtest::Role;
using testsupport::firstCutCell;
using testsupport::SheetArea;

namespace {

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
        db().exec(QStringLiteral("UPDATE t_ksjh SET kksj = ? WHERE ks_id = 12"),
                  {QDateTime(QDate(2024, 6, 7), QTime(9, 0))});
        sqlca().commit();
        platform::AppClock::syncTo(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        login(Role::Administrator);
    }
    void TearDown() override
    {
        area.area().closeAllSubWindows();
        QApplication::processEvents();
        TaxTest::TearDown();
    }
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
    ASSERT_EQ(w->grid()->rowCount(), 1);
    EXPECT_EQ(firstCutCell(*w->dw_1).toStdString(), ""); // 开考时间 "2024-06-07"
    setMonth(w->sle_nd, w->ddlb_1);
    w->grid()->setItem(1, u"hs", QVariant(QStringLiteral("1")));
    press(w->uo_1);
    ASSERT_EQ(w->dw_2->grid()->rowCount(), 2);
    EXPECT_EQ(firstCutCell(*w->dw_2).toStdString(), ""); // 个税 "1279.87 "
    area.save(QStringLiteral("w_kgs"));
}

TEST_P(TaxScreenFitTest, PaymentWindowShowsTheTaxesAndItsButtonCaptionsWhole)
{
    {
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
    ASSERT_EQ(w->grid()->rowCount(), 2);
    EXPECT_EQ(firstCutCell(*w->dw_1).toStdString(), "");
    EXPECT_EQ(firstCutCell(*w->dw_4).toStdString(), "");
    for (core::uo_picbutton *b : {w->uo_4, w->uo_2, w->uo_1, w->uo_3})
        EXPECT_TRUE(testsupport::showsCaption(b)) << b->objectName().toStdString() << " " << b->width();
    area.save(QStringLiteral("w_lwf_sh"));
}

TEST_P(TaxScreenFitTest, RateDialogShowsTheBoundsWhole)
{
    setRate(3, "400000", "800", "0.16");
    auto *w = new w_sl;
    w->show();
    QApplication::processEvents();
    ASSERT_EQ(w->grid()->rowCount(), 5);
    EXPECT_EQ(firstCutCell(*w->dw_1).toStdString(), ""); // 劳务费 "400,000 "
    const QRect columns(QPoint(0, 0), w->dw_1->table()->viewport()->size());
    const int last = w->dw_1->table()->horizontalHeader()->logicalIndex(4);
    EXPECT_LE(w->dw_1->table()->horizontalHeader()->sectionViewportPosition(last) +
                  w->dw_1->table()->horizontalHeader()->sectionSize(last),
              columns.width());
    EXPECT_LE(w->width(), SheetArea::Width);
    SheetArea::savePicture(*w, QStringLiteral("w_sl"));
    core::closeWindow(w);
}

RUVO_DB_TEST_SUITE(TaxScreenFitTest);

} // namespace
