// Register windows opened at their own size in the sheet area of a 1366×768
// screen with names as long as their columns hold: the staff register's top
// buttons beside a unit list of 50-character names, the code tables' names.
#include "ExamFixture.h"
#include "tests/support/ScreenFit.h"

#include "registers/authority/w_xskq.h"
#include "registers/blacklist/w_hmd.h"
#include "registers/codes/w_jcsj.h"
#include "registers/plans/w_ksjh.h"
#include "registers/plans/w_ksjh_qxgd.h"
#include "registers/sites/w_kcsz.h"
#include "registers/staff/w_gzry.h"
#include "registers/units/w_gzdw.h"

#include "core/controls/uo_ddlb.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStyleOptionComboBox>
#include <functional>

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
        db().commit();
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

// The staff register takes the area; names as long as the register holds
// and a unit of twenty characters show whole in its list.
TEST_P(RegisterScreenFitTest, StaffListShowsLongNamesAndUnitsWhole)
{
    db().exec(QStringLiteral("UPDATE t_gzdw SET gzdwmc = ? WHERE gzdwdm = '430102002'"),
              {QStringLiteral("湖南师范大学附属中学博才实验中学𠮷洪山")});
    db().commit();
    addPerson(QStringLiteral("阿卜杜热合曼·买买提明·艾𠮷力"), QStringLiteral("430102002"));
    login(Role::Authority);
    auto *w = new w_gzry;
    QMdiSubWindow *sheet = area.open(w);
    EXPECT_TRUE(area.fills(sheet)) << sheet->width() << "x" << sheet->height();
    for (const char *column : {"xm", "gzdwdm"}) {
        const int field = w->grid()->columnIndex(QString::fromLatin1(column));
        EXPECT_TRUE(testsupport::showsWhole(*w->dw_1, QString::fromLatin1(column), w->grid()->displayText(1, field)))
            << column;
    }
    area.save(QStringLiteral("w_gzry_names"));
}

TEST_P(RegisterScreenFitTest, CodeTablesShowTheirLongestNamesWhole)
{
    db().exec(QStringLiteral("UPDATE t_dwlx SET dwlx = ? WHERE dwlxdm = '1'"), {LongestUnitType});
    db().exec(QStringLiteral("UPDATE t_gzgw SET gzgwmc = ? WHERE gzgwdm = '01'"), {QStringLiteral("考点保密室视频监控员")});
    db().exec(QStringLiteral("UPDATE t_khh SET khh_mc = ?"),
              {QStringLiteral("中国建设银行股份有限公司湖南省分行长沙市芙蓉区五一大道支行营业部第一分理处𠮷二三")});
    db().commit();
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

TEST_P(RegisterScreenFitTest, ListWindowsOpenWideEnoughForTheirColumns)
{
    // Every text as long as its column holds, numbers in their widest digits.
    const QString digits20(20, u'8');
    db().exec(QStringLiteral("UPDATE t_gzdw SET lxdh = ?"), {QString(50, u'8')});
    db().exec(QStringLiteral("UPDATE t_dwlx SET dwlx = ? WHERE dwlxdm = '1'"), {LongestUnitType});
    db().exec(QStringLiteral("INSERT INTO t_xskq (xskqdm, kqmc, kq_lxdh) VALUES ('430102', ?, ?)"),
              {QStringLiteral("湖南省长沙市开福区招生考试院𠮷考务科室"), digits20});
    db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt, cw) VALUES ('01', ?, '1', '1')"),
              {QStringLiteral("普通高校招生考试处𠮷")});
    db().exec(QStringLiteral("INSERT INTO t_ksjh (ksmc, kksj, cc, sq, dm, gd) VALUES (?, ?, 10, '1', '01', '0')"),
              {QStringLiteral("2026年普通高等学校招生全国统一考试湖南考区暨高中学业水平合格性考试𠮷"),
               QDateTime(QDate(2026, 12, 28), QTime(0, 0))});
    db().commit();
    login(Role::Administrator);
    const std::vector<std::pair<const char *, std::function<core::w_base *()>>> windows = {
        {"w_gzdw", [] { return new registers::w_gzdw; }},
        {"w_xskq", [] { return new registers::w_xskq; }},
        {"w_xskq_gly", [] { return new registers::w_xskq_gly; }},
        {"w_ksjh", [] { return new registers::w_ksjh; }},
    };
    for (const auto &[name, make] : windows) {
        SCOPED_TRACE(name);
        core::w_base *w = make();
        QMdiSubWindow *sheet = area.open(w);
        ASSERT_GT(w->grid()->rowCount(), 0);
        EXPECT_TRUE(area.holds(sheet)) << sheet->width() << "x" << sheet->height();
        // Every column whole; side by side, or the area's whole width where
        // they are wider than it (the list then scrolls).
        EXPECT_EQ(firstCutCell(*w->dw_1).toStdString(), "");
        if (w->dw_1->columnsWidth() > w->dw_1->width())
            EXPECT_GE(sheet->width(), SheetArea::Width - 30);
        // The unit register's list is wider than the screen: it takes the whole area.
        if (std::string_view(name) == "w_gzdw")
            EXPECT_TRUE(area.fills(sheet)) << sheet->width() << "x" << sheet->height();
        EXPECT_EQ(testsupport::cutBesideRoom(*w->dw_1).toStdString(), "");
        // Rows enough to read a list by, not a handful.
        EXPECT_GE(w->dw_1->table()->viewport()->height(), 10 * w->dw_1->table()->verticalHeader()->defaultSectionSize());
        area.save(QString::fromLatin1(name));
        sheet->close();
        QApplication::processEvents();
    }
}

// The archived exams, listed to cancel their archiving, take the whole area.
TEST_P(RegisterScreenFitTest, ArchivedExamsOpenAtTheWholeArea)
{
    login(Role::Administrator);
    QMdiSubWindow *sheet = area.open(new registers::w_ksjh_qxgd);
    EXPECT_TRUE(area.fills(sheet)) << sheet->width() << "x" << sheet->height();
    EXPECT_EQ(area.fault(sheet), "");
}

RUVO_DB_TEST_SUITE(RegisterScreenFitTest);

// Names as long as their columns hold beside the short columns of the site
// and blacklist lists: they take the room those leave in the view.
class RegisterNamesFitTest : public ExamTest {
protected:
    void TearDown() override
    {
        area.area().closeAllSubWindows();
        QApplication::processEvents();
        ExamTest::TearDown();
    }
    SheetArea area;
};

TEST_P(RegisterNamesFitTest, SiteAndBlacklistNamesTakeTheRoomBesideThem)
{
    db().exec(QStringLiteral("UPDATE t_gzdw SET gzdwmc = ? WHERE gzdwdm = '430102001'"), {LongestUnit});
    const qint64 ks = addPlan(QStringLiteral("高考"));
    addSite(ks, QStringLiteral("430102001"));
    const qint64 xh = addPerson(QStringLiteral("欧阳𠮷明月"), QStringLiteral("430102001"));
    db().exec(QStringLiteral("UPDATE t_gzgw SET gzgwmc = '考点保密室视频监控员' WHERE gzgwdm = '01'"));
    db().exec(QStringLiteral("UPDATE t_gzry SET jtdh = ?, kpgw1 = '01', kpgw2 = '01' WHERE xh = ?"),
              {QString(20, u'8'), xh});
    db().exec(QStringLiteral("INSERT INTO t_hmd (xh, yy) VALUES (?, ?)"),
              {xh, QStringLiteral("在二〇二六年普通高等学校招生全国统一考试中组织考生集体作弊并泄露试题答案𠮷经查属实记入黑名单")});
    db().commit();
    login(Role::Administrator);
    {
        auto *w = new registers::w_kcsz;
        area.open(w);
        const int index = w->ddlb_1->findData(ks);
        w->ddlb_1->setCurrentIndex(index);
        emit w->ddlb_1->activated(index);
        QApplication::processEvents();
        ASSERT_EQ(w->grid()->rowCount(), 1);
        EXPECT_EQ(testsupport::cutBesideRoom(*w->dw_1).toStdString(), "");
        // The site's drop-down, open on the current row, shows the name
        // whole beside its arrow.
        auto *box = qobject_cast<QComboBox *>(w->dw_1->openEditor());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->currentText(), LongestUnit);
        QStyleOptionComboBox shown;
        shown.initFrom(box);
        shown.rect = box->rect();
        const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &shown, QStyle::SC_ComboBoxEditField, box);
        EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->currentText()));
        area.save(QStringLiteral("w_kcsz"));
        area.area().closeAllSubWindows();
        QApplication::processEvents();
    }
    auto *w = new registers::w_hmd;
    area.open(w);
    ASSERT_EQ(w->grid()->rowCount(), 1);
    EXPECT_EQ(testsupport::cutBesideRoom(*w->dw_1).toStdString(), "");
    // The staff list above it too: its unit and posts beside the empty room.
    ASSERT_EQ(w->dw_2->grid()->rowCount(), 1);
    EXPECT_EQ(testsupport::cutBesideRoom(*w->dw_2).toStdString(), "");
    // Its remark is empty: the unit takes that room.
    EXPECT_EQ(testsupport::cutBesideEmptyColumn(*w->dw_2, QStringLiteral("bz")).toStdString(), "");
    area.save(QStringLiteral("w_hmd"));
    area.area().closeAllSubWindows();
    QApplication::processEvents();

    // A short reason and a name as long as its column: the name and the unit
    // take the room the reason leaves, whole.
    const QString name = QStringLiteral("阿卜杜热合曼·买买提明·艾力江𠮷");
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = ? WHERE xh = ?"), {name, xh});
    db().exec(QStringLiteral("UPDATE t_hmd SET yy = '作弊' WHERE xh = ?"), {xh});
    db().commit();
    w = new registers::w_hmd;
    area.open(w);
    ASSERT_EQ(w->grid()->rowCount(), 1);
    EXPECT_EQ(testsupport::cutBesideEmptyColumn(*w->dw_1, QStringLiteral("yy")).toStdString(), "");
    EXPECT_TRUE(testsupport::showsWhole(*w->dw_1, QStringLiteral("gzdwdm"), LongestUnit));
    EXPECT_TRUE(testsupport::showsWhole(*w->dw_1, QStringLiteral("xm"), name));
    EXPECT_TRUE(testsupport::showsWhole(*w->dw_1, QStringLiteral("yy"), QStringLiteral("作弊")));
    EXPECT_EQ(testsupport::cutBesideEmptyColumn(*w->dw_2, QStringLiteral("bz")).toStdString(), "");
    EXPECT_TRUE(testsupport::showsWhole(*w->dw_2, QStringLiteral("xm"), name));
    area.save(QStringLiteral("w_hmd_short_reason"));
}

// The site and blacklist windows open at the whole area, at 100 % and at
// 150 %; the site names take the room beside the short columns.
TEST_P(RegisterNamesFitTest, SiteAndBlacklistWindowsOpenAtTheWholeArea)
{
    db().exec(QStringLiteral("UPDATE t_gzdw SET gzdwmc = ? WHERE gzdwdm = '430102001'"), {LongestUnit});
    const qint64 ks = addPlan(QStringLiteral("高考"));
    addSite(ks, QStringLiteral("430102001"));
    db().commit();
    login(Role::Administrator);
    for (double scale : {1.0, 1.5}) {
        SheetArea at(scale);
        SCOPED_TRACE(scale);
        auto *sites = new registers::w_kcsz;
        QMdiSubWindow *sheet = at.open(sites);
        EXPECT_TRUE(at.fills(sheet)) << sheet->width() << "x" << sheet->height();
        const int index = sites->ddlb_1->findData(ks);
        sites->ddlb_1->setCurrentIndex(index);
        emit sites->ddlb_1->activated(index);
        QApplication::processEvents();
        EXPECT_EQ(testsupport::cutBesideRoom(*sites->dw_1).toStdString(), "");
        at.save(scale > 1 ? QStringLiteral("w_kcsz_area_150") : QStringLiteral("w_kcsz_area"));
        sheet->close();
        QApplication::processEvents();
        sheet = at.open(new registers::w_hmd);
        EXPECT_TRUE(at.fills(sheet)) << sheet->width() << "x" << sheet->height();
        at.save(scale > 1 ? QStringLiteral("w_hmd_area_150") : QStringLiteral("w_hmd_area"));
        sheet->close();
        QApplication::processEvents();
    }
}

// The busiest register windows on a 1366×768 screen at 150 %: every button
// and label as large as its text needs, the window inside the area, its
// page scrolling where the area is too small.
TEST_P(RegisterNamesFitTest, RegisterWindowsKeepTheirControlsWholeAtOneAndAHalfTimesTheSize)
{
    addPerson(QStringLiteral("欧阳𠮷"));
    login(Role::Administrator);
    SheetArea scaled(1.5);
    const SheetArea::Windows windows = {
        {"w_gzry", [] { return new w_gzry; }},
        {"w_gzdw", [] { return new registers::w_gzdw; }},
        {"w_kcsz", [] { return new registers::w_kcsz; }},
        {"w_hmd", [] { return new registers::w_hmd; }},
        {"w_ksjh", [] { return new registers::w_ksjh; }},
    };
    scaled.expectEachWhole(windows, QStringLiteral("_150"));
}

RUVO_DB_TEST_SUITE(RegisterNamesFitTest);

} // namespace
