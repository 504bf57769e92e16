// Register windows opened at their own size in the sheet area of a 1366×768
// screen with names as long as their columns hold: the staff register's top
// buttons beside a unit list of 50-character names, the code tables' names.
#include "WindowFixture.h"
#include "tests/support/ScreenFit.h"

#include "registers/codes/w_jcsj.h"
#include "registers/staff/w_gzry.h"

#include "core/controls/uo_ddlb.h"

using namespace regtest;
using registers::w_gzry;
using registers::w_jcsj;
using testsupport::buttonFault;
using testsupport::firstCutCell;
using testsupport::LongestUnit;
using testsupport::LongestUnitType;
using testsupport::SheetArea;

namespace {

class RegisterScreenFitTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        db().exec(QStringLiteral("UPDATE t_gzdw SET gzdwmc = ? WHERE gzdwdm = '430102001'"), {LongestUnit});
        sqlca().commit();
    }
    void TearDown() override
    {
        area.area().closeAllSubWindows();
        QApplication::processEvents();
        WindowTest::TearDown();
    }
    SheetArea area;
};

TEST_P(RegisterScreenFitTest, StaffRegisterKeepsItsTopButtonsWholeBesideLongUnitNames)
{
    addPerson(QStringLiteral("欧阳𠮷"));
    // A unit user's list holds the own unit, an authority user's every unit.
    for (Role role : {Role::Unit, Role::Authority}) {
        SCOPED_TRACE(int(role));
        login(role);
        auto *w = new w_gzry;
        QMdiSubWindow *sheet = area.open(w);
        ASSERT_GE(w->ddlb_2->findText(QStringLiteral("430102001 ") + LongestUnit), 0);
        EXPECT_TRUE(area.holds(sheet)) << sheet->width() << "x" << sheet->height();
        for (core::uo_picbutton *b : {w->uo_7, w->uo_3, w->uo_4, w->uo_5, w->uo_6})
            EXPECT_EQ(buttonFault(w, b, {w->uo_7, w->uo_3, w->uo_4, w->uo_5, w->uo_6}).toStdString(), "");
        // The list gives way, to no less than its own room.
        EXPECT_GE(w->ddlb_2->width(), w->ddlb_2->minimumSizeHint().width());
        area.save(role == Role::Unit ? QStringLiteral("w_gzry_unit") : QStringLiteral("w_gzry_authority"));
        sheet->close();
        QApplication::processEvents();
    }
}

TEST_P(RegisterScreenFitTest, CodeTablesShowTheirLongestNamesWhole)
{
    db().exec(QStringLiteral("UPDATE t_dwlx SET dwlx = ? WHERE dwlxdm = '1'"), {LongestUnitType});
    db().exec(QStringLiteral("UPDATE t_gzgw SET gzgwmc = ? WHERE gzgwdm = '01'"), {QStringLiteral("考点保密室视频监控员")});
    db().exec(QStringLiteral("UPDATE t_khh SET khh_mc = ?"),
              {QStringLiteral("中国建设银行股份有限公司湖南省分行长沙市芙蓉区五一大道支行营业部第一分理处𠮷二三")});
    sqlca().commit();
    login(Role::Administrator);
    auto *w = new w_jcsj;
    QMdiSubWindow *sheet = area.open(w);
    EXPECT_TRUE(area.holds(sheet)) << sheet->width() << "x" << sheet->height();
    for (int table = 0; table < 3; ++table) {
        SCOPED_TRACE(table);
        w->ddlb_1->setCurrentIndex(table);
        emit w->ddlb_1->activated(table);
        QApplication::processEvents();
        ASSERT_GT(w->grid()->rowCount(), 0);
        EXPECT_EQ(firstCutCell(*w->dw_1).toStdString(), "");
        // Beside them, no column lies out of view.
        EXPECT_LE(w->dw_1->columnsWidth(), w->dw_1->width());
        area.save(QStringLiteral("w_jcsj_%1").arg(table + 1));
    }
    // A name typed at the column's limit shows whole once taken.
    w->ddlb_1->setCurrentIndex(0);
    emit w->ddlb_1->activated(0);
    ASSERT_TRUE(type(w, 2, "dwlx", QStringLiteral("九年一贯制学校暨完全中学𠮷附属小学部一二")));
    EXPECT_EQ(firstCutCell(*w->dw_1).toStdString(), "");
}

RUVO_DB_TEST_SUITE(RegisterScreenFitTest);

} // namespace
