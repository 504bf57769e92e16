// The allocation and recruitment windows opened at their own size in the
// sheet area of a 1366×768 screen show both plan pages' tabs, every button
// caption and the usual figures of their lists whole, and the names of the
// supplying units whole however long (50 characters) they are.
#include "StaffingFixture.h"
#include "tests/support/ScreenFit.h"

#include "staffing/allocation/w_rydp_jk.h"
#include "staffing/arrange/w_sgdp_jk.h"
#include "staffing/audit/w_ksry_sh.h"
#include "staffing/publish/w_gbap.h"
#include "staffing/publish/w_rydp_fjk.h"
#include "staffing/recommend/w_ksry_tj.h"
#include "staffing/recruit/w_sjxp.h"

#include "core/controls/uo_ddlb.h"
#include "platform/grid/BandView.h"

#include <QHeaderView>
#include <QTabBar>
#include <QTabWidget>

using namespace stafftest;
using regtest::Role;
using staffing::w_rydp_jk;
using staffing::w_sjxp;
using testsupport::firstCutCell;
using testsupport::SheetArea;
using testsupport::showsCaption;

namespace {

class AllocationScreenFitTest : public StaffingTest {
protected:
    void SetUp() override
    {
        StaffingTest::SetUp();
        // The unit supplying the invigilators has the longest name.
        db().exec(QStringLiteral("UPDATE t_gzdw SET gzdwmc = ? WHERE gzdwdm = '430102001'"), {testsupport::LongestUnit});
        exam(12, QStringLiteral("2024年普通高等学校招生全国统一考试"));
        db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky, byjk, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, "
                                 "kc9, kc10) VALUES (12, '430102002', 3, 12, 120, 118, 0, 0, 0, 0, 0, 0, 0, 0)"));
        db().exec(QStringLiteral("INSERT INTO t_jky_dp (ks_id, gzdwdm, gzdwdm2, rs_l, rs_n) "
                                 "VALUES (12, '430102002', '430102001', 2, 1)"));
        db().commit();
        for (int i = 0; i < 3; ++i)
            recommended(12, person(QStringLiteral("男%1").arg(i), QStringLiteral("430102001"), QStringLiteral("1")),
                        QStringLiteral("01"), QStringLiteral("1"));
        login(Role::Administrator);
    }
    void TearDown() override
    {
        area.area().closeAllSubWindows();
        QApplication::processEvents();
        StaffingTest::TearDown();
    }
    // Every tab of the tab bar is drawn at its full width, inside the bar.
    static bool tabsWhole(const QTabWidget *tabs)
    {
        const QTabBar *bar = tabs->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (!bar->rect().contains(bar->tabRect(i)) || bar->tabRect(i).width() < bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
                return false;
        return true;
    }
    SheetArea area;
};

TEST_P(AllocationScreenFitTest, OpensWithBothPagesAndEveryCaptionWhole)
{
    auto *w = new w_rydp_jk;
    QMdiSubWindow *sheet = area.open(w);
    EXPECT_TRUE(area.holds(sheet)) << sheet->width() << "x" << sheet->height();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    EXPECT_TRUE(tabsWhole(w->fa));
    for (core::uo_picbutton *b : {w->cb_ks, w->cb_6, w->uo_3, w->uo_4})
        EXPECT_TRUE(showsCaption(b)) << b->objectName().toStdString() << " " << b->width();
    EXPECT_EQ(firstCutCell(*w->dw_1).toStdString(), "");
    // The unit tally's names take the room its counts leave, and the
    // counts stay in view.
    ASSERT_GT(w->dw_2->grid()->rowCount(), 0);
    EXPECT_EQ(testsupport::cutBesideRoom(*w->dw_2).toStdString(), "");
    const QHeaderView *tally = w->dw_2->table()->horizontalHeader();
    const int last = w->dw_2->grid()->columnIndex(u"rs_w_n");
    EXPECT_LE(tally->sectionViewportPosition(last) + tally->sectionSize(last), w->dw_2->table()->viewport()->width());
    emit w->dw_1->clicked(1, QStringLiteral("gzdwmc")); // the site's units
    QApplication::processEvents();
    ASSERT_GT(w->dw_5->grid()->rowCount(), 0);
    // The site's units by name.
    EXPECT_EQ(w->dw_5->grid()->displayText(1, w->dw_5->grid()->columnIndex(u"gzdwdm")), testsupport::LongestUnit);
    EXPECT_EQ(testsupport::cutBesideRoom(*w->dw_5).toStdString(), "");
    area.save(QStringLiteral("w_rydp_jk_1"));
    w->fa->setCurrentIndex(1);
    QApplication::processEvents();
    ASSERT_GT(w->dw_4->grid()->rowCount(), 0);
    EXPECT_EQ(testsupport::cutBesideRoom(*w->dw_4).toStdString(), "");
    for (core::uo_picbutton *b : {w->uo_1, w->uo_2, w->uo_5})
        EXPECT_TRUE(showsCaption(b)) << b->objectName().toStdString() << " " << b->width();
    area.save(QStringLiteral("w_rydp_jk_2"));
}

TEST_P(AllocationScreenFitTest, RecruitmentShowsTheUnitNamesWhole)
{
    auto *w = new w_sjxp;
    QMdiSubWindow *sheet = area.open(w);
    EXPECT_TRUE(area.holds(sheet)) << sheet->width() << "x" << sheet->height();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    ASSERT_GT(w->dw_5->grid()->find(QStringLiteral("gzdwdm='430102001'"), 1, w->dw_5->grid()->rowCount()), 0);
    EXPECT_EQ(firstCutCell(*w->dw_5).toStdString(), "");
    // The quota list keeps its entry columns in view: its names take the
    // room they leave, and are cut only where the view has none.
    ASSERT_GT(w->dw_2->grid()->rowCount(), 0);
    EXPECT_EQ(testsupport::cutBesideRoom(*w->dw_2).toStdString(), "");
    const QHeaderView *header = w->dw_2->table()->horizontalHeader();
    const int women = w->dw_2->grid()->columnIndex(u"rs_n");
    EXPECT_LE(header->sectionViewportPosition(women) + header->sectionSize(women), w->dw_2->table()->viewport()->width());
    area.save(QStringLiteral("w_sjxp"));
}

// The recommended staff beside their tally: the tally is no wider than its
// columns, and the units and names take the room.
TEST_P(AllocationScreenFitTest, RecommendedStaffTakeTheRoomBesideTheirTally)
{
    recommended(12, person(QStringLiteral("司马相如司马相如司马相如司马相𠮷"), QStringLiteral("430102001"), QStringLiteral("1")),
                QStringLiteral("01"), QStringLiteral("0"));
    auto *w = new staffing::w_ksry_tj;
    QMdiSubWindow *sheet = area.open(w);
    EXPECT_TRUE(area.fills(sheet)) << sheet->width() << "x" << sheet->height();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    ASSERT_GT(w->grid()->rowCount(), 0);
    ASSERT_GT(w->dw_3->grid()->rowCount(), 0);
    EXPECT_LE(w->dw_3->table()->viewport()->width(), w->dw_3->columnsWidth());
    EXPECT_EQ(testsupport::cutBesideRoom(*w->dw_1).toStdString(), "");
    area.save(QStringLiteral("w_ksry_tj"));
}

// The publication's arrangement tables take the whole area.
TEST_P(AllocationScreenFitTest, PublicationOpensAtTheWholeArea)
{
    QMdiSubWindow *sheet = area.open(new staffing::w_gbap);
    EXPECT_TRUE(area.fills(sheet)) << sheet->width() << "x" << sheet->height();
    EXPECT_EQ(area.fault(sheet), "");
    area.save(QStringLiteral("w_gbap_area"));
}

// The publication's group table with names as long as the register holds
// (16 characters, one beyond the basic plane): each name cell is as wide as
// its name needs where the view has the room, and the summary's labels end
// before the counts they stand for begin.
TEST_P(AllocationScreenFitTest, PublicationShowsWholeNamesAndItsCountsApart)
{
    const QString names[] = {QStringLiteral("欧阳𪚥明月欧阳明月欧阳明月欧阳明"), QStringLiteral("司马相如司马相如司马相如司马相如"),
                             QStringLiteral("阿卜杜热合曼·买买提明·艾𠀀力")};
    for (int k = 0; k < 3; ++k) {
        recommended(12, person(names[k], QStringLiteral("430102001"), QStringLiteral("1")), QStringLiteral("01"),
                    QStringLiteral("1"), QStringLiteral("430102002"));
        db().exec(QStringLiteral("UPDATE t_ksry_tj SET fz = 1, y_e_s = ? WHERE xh = (SELECT max(xh) FROM t_gzry)"), {k + 1});
    }
    db().commit();
    auto *w = new staffing::w_gbap;
    area.open(w);
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    ASSERT_GT(w->dw_2->grid()->rowCount(), 0);
    const int row = 1;
    ASSERT_EQ(w->dw_2->objectText(row, QStringLiteral("fz")).trimmed(), QStringLiteral("1"));
    const QFontMetrics fm(w->dw_2->font());
    const QString columns[] = {QStringLiteral("y_xm"), QStringLiteral("y_xm2"), QStringLiteral("y_xm3")};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(columns[k].toStdString());
        EXPECT_EQ(w->dw_2->objectText(row, columns[k]), names[k]);
        const QRect cell = w->dw_2->objectRect(row, columns[k]);
        EXPECT_GE(cell.width(), fm.horizontalAdvance(names[k])) << "of a view " << w->dw_2->viewport()->width() << " wide";
        EXPECT_LE(cell.right(), w->dw_2->viewport()->width());
    }
    // Each label ends before its count, whose text fits between them.
    QFont bold = w->dw_2->font();
    bold.setBold(true);
    const QFontMetrics bm(bold);
    const std::pair<const char *, const char *> pairs[] = {
        {"t_1", "compute_1"}, {"t_2", "compute_2"}, {"t_3", "compute_3"}, {"t_4", "q_3"}};
    for (const auto &[label, count] : pairs) {
        SCOPED_TRACE(label);
        const QRect l = w->dw_2->objectRect(0, QString::fromLatin1(label));
        const QRect c = w->dw_2->objectRect(0, QString::fromLatin1(count));
        ASSERT_FALSE(l.isEmpty() || c.isEmpty());
        EXPECT_LT(l.right(), c.left());
        EXPECT_GE(l.width(), bm.horizontalAdvance(w->dw_2->objectText(0, QString::fromLatin1(label))));
    }
    area.save(QStringLiteral("w_gbap_names"));
}

// The recommending and the audit windows with names as long as the register
// holds (16 characters, some beyond the basic plane) beside units of 50: the
// name column of every list shows each name whole, the units taking the
// room that is left.
TEST_P(AllocationScreenFitTest, NamesAsLongAsTheRegisterHoldsShowWholeBesideLongUnits)
{
    const QString names[] = {QStringLiteral("欧阳𪚥明月欧阳明月欧阳明月欧阳明"), QStringLiteral("诸葛孔明诸葛孔明诸葛孔明诸葛孔𠀀"),
                             QStringLiteral("阿卜杜热合曼·买买提明·艾𠀀力")};
    for (const QString &name : names) {
        recommended(12, person(name, QStringLiteral("430102001"), QStringLiteral("1")), QStringLiteral("01"),
                    QStringLiteral("0"));
        person(name, QStringLiteral("430102001"), QStringLiteral("2"), QStringLiteral("01")); // a candidate
    }
    const auto cutName = [](const dw::GridView *v) -> std::string {
        const int field = v->grid()->columnIndex(u"xm");
        if (field < 0 || !v->isVisible())
            return {};
        for (int r = 1; r <= v->grid()->rowCount(); ++r) {
            const QString name = v->grid()->itemText(r, u"xm");
            if (!testsupport::showsWhole(*v, QStringLiteral("xm"), name))
                return (v->objectName() + QStringLiteral(": ") + name).toStdString();
        }
        return {};
    };
    for (const bool audit : {false, true}) {
        SCOPED_TRACE(audit ? "w_ksry_sh" : "w_ksry_tj");
        core::w_base *w = audit ? static_cast<core::w_base *>(new staffing::w_ksry_sh) : new staffing::w_ksry_tj;
        QMdiSubWindow *sheet = area.open(w);
        chooseText(w->findChild<core::uo_ddlb *>(QStringLiteral("ddlb_1")), QStringLiteral("12 "));
        int lists = 0;
        for (const dw::GridView *v : w->findChildren<dw::GridView *>()) {
            if (!v->isVisible() || !v->grid() || v->grid()->columnIndex(u"xm") < 0 || v->grid()->rowCount() == 0)
                continue;
            ++lists;
            EXPECT_EQ(cutName(v), "");
        }
        EXPECT_EQ(lists, audit ? 1 : 2);
        area.save(QString::fromLatin1(audit ? "w_ksry_sh_names" : "w_ksry_tj_names"));
        sheet->close();
        QApplication::processEvents();
    }
}

TEST_P(AllocationScreenFitTest, SiteAndPostNamesTakeTheRoomBesideThem)
{
    // The site named as long as the unit column holds, a post of ten
    // characters with a person recommended and placed at the site.
    db().exec(QStringLiteral("UPDATE t_gzdw SET gzdwmc = ? WHERE gzdwdm = '430102002'"), {testsupport::LongestUnit});
    db().exec(QStringLiteral("UPDATE t_gzgw SET gzgwmc = '考点主考巡视员𠮷二组' WHERE gzgwdm = '02'"));
    db().commit();
    recommended(12, person(QStringLiteral("欧阳𠮷明月"), QStringLiteral("430102001"), QStringLiteral("2")),
                QStringLiteral("02"), QStringLiteral("1"), QStringLiteral("430102002"));
    recommended(12, person(QStringLiteral("司马相如"), QStringLiteral("430102001"), QStringLiteral("1")),
                QStringLiteral("02"), QStringLiteral("0"));
    const auto cutBesideRoom = [](const dw::GridView *v) {
        EXPECT_GT(v->grid()->rowCount(), 0);
        return testsupport::cutBesideRoom(*v).toStdString();
    };
    {
        auto *w = new w_sjxp;
        area.open(w);
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        EXPECT_EQ(cutBesideRoom(w->dw_1), "");
        // Nor beside the tally: its columns fill it.
        EXPECT_EQ(firstCutCell(*w->dw_1).toStdString(), "");
        EXPECT_LE(w->dw_3->table()->viewport()->width(), w->dw_3->columnsWidth());
        area.save(QStringLiteral("w_sjxp_sites"));
        area.area().closeAllSubWindows();
        QApplication::processEvents();
    }
    {
        auto *w = new staffing::w_rydp_fjk;
        area.open(w);
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        EXPECT_EQ(cutBesideRoom(w->dw_2), "");
        area.save(QStringLiteral("w_rydp_fjk"));
        area.area().closeAllSubWindows();
        QApplication::processEvents();
    }
    auto *w = new staffing::w_ksry_sh;
    area.open(w);
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    EXPECT_EQ(cutBesideRoom(w->dw_1), "");
    EXPECT_EQ(cutBesideRoom(w->dw_2), "");
    area.save(QStringLiteral("w_ksry_sh"));
}

// The audit and other-posts windows open at the whole area, at 100 % and at
// 150 %, with the exam chosen, and their lists' columns take that room:
// nothing cut beside room left empty.
TEST_P(AllocationScreenFitTest, ListWindowsOpenAtTheWholeArea)
{
    db().exec(QStringLiteral("UPDATE t_gzgw SET gzgwmc = '考点主考巡视员𠮷二组' WHERE gzgwdm = '02'"));
    db().commit();
    recommended(12, person(QStringLiteral("欧阳𠮷明月欧阳𠮷明月欧阳𠮷明月"), QStringLiteral("430102001"), QStringLiteral("2")),
                QStringLiteral("02"), QStringLiteral("1"), QStringLiteral("430102002"));
    for (double scale : {1.0, 1.5}) {
        SheetArea at(scale);
        for (bool audit : {false, true}) {
            SCOPED_TRACE(std::to_string(scale) + (audit ? " w_ksry_sh" : " w_rydp_fjk"));
            core::w_base *w = audit ? static_cast<core::w_base *>(new staffing::w_ksry_sh) : new staffing::w_rydp_fjk;
            QMdiSubWindow *sheet = at.open(w);
            EXPECT_TRUE(at.fills(sheet)) << sheet->width() << "x" << sheet->height();
            auto *list = w->findChild<core::uo_ddlb *>(QStringLiteral("ddlb_1"));
            ASSERT_NE(list, nullptr);
            chooseText(list, QStringLiteral("12 "));
            for (const char *name : {"dw_1", "dw_2"}) {
                const auto *v = w->findChild<dw::GridView *>(QString::fromLatin1(name));
                if (v && v->isVisible() && v->grid())
                    EXPECT_EQ(testsupport::cutBesideRoom(*v).toStdString(), "") << name;
            }
            at.save(QString::fromLatin1(audit ? "w_ksry_sh_area" : "w_rydp_fjk_area") +
                    (scale > 1 ? QStringLiteral("_150") : QString()));
            sheet->close();
            QApplication::processEvents();
        }
    }
}

// The busiest staffing windows on a 1366×768 screen at 150 %, with the
// exam chosen: every button and label of each page as large as its text
// needs, the window inside the area, its page scrolling where the area is
// too small.
TEST_P(AllocationScreenFitTest, StaffingWindowsKeepTheirControlsWholeAtOneAndAHalfTimesTheSize)
{
    SheetArea scaled(1.5);
    const auto done = [&](QMdiSubWindow *sheet, const QString &name) {
        scaled.save(name + QStringLiteral("_150"));
        sheet->close();
        QApplication::processEvents();
    };
    {
        auto *w = new w_rydp_jk;
        QMdiSubWindow *sheet = scaled.open(w);
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        EXPECT_EQ(scaled.fault(sheet), "");
        scaled.save(QStringLiteral("w_rydp_jk_1_150"));
        w->fa->setCurrentIndex(1);
        QApplication::processEvents();
        EXPECT_EQ(scaled.fault(sheet), "");
        done(sheet, QStringLiteral("w_rydp_jk_2"));
    }
    {
        auto *w = new staffing::w_sgdp_jk;
        QMdiSubWindow *sheet = scaled.open(w);
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        EXPECT_EQ(scaled.fault(sheet), "");
        done(sheet, QStringLiteral("w_sgdp_jk"));
    }
    {
        auto *w = new w_sjxp;
        QMdiSubWindow *sheet = scaled.open(w);
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        EXPECT_EQ(scaled.fault(sheet), "");
        done(sheet, QStringLiteral("w_sjxp"));
    }
    for (bool audit : {false, true}) {
        QWidget *w = audit ? static_cast<QWidget *>(new staffing::w_ksry_sh) : new staffing::w_rydp_fjk;
        QMdiSubWindow *sheet = scaled.open(w);
        EXPECT_EQ(scaled.fault(sheet), "");
        done(sheet, audit ? QStringLiteral("w_ksry_sh") : QStringLiteral("w_rydp_fjk"));
    }
}

RUVO_DB_TEST_SUITE(AllocationScreenFitTest);

} // namespace
