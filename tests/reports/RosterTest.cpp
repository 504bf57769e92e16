// The site roster windows: three layouts per exam, site choice, layout switch,
// scope by role, print (PDF text) and export.
#include "ReportsFixture.h"

#include "reports/common/Lists.h"
#include "core/base/ReportPane.h"
#include "reports/archives/w_da.h"
#include "reports/archives/w_dyda.h"
#include "reports/badges/w_jky_zp.h"
#include "reports/badges/w_ksry_gzz.h"
#include "reports/roster/w_ryly.h"
#include "reports/whereabouts/w_ryqx.h"
#include "tests/platform/report/PdfTools.h"
#include "tests/support/ScreenFit.h"

#include "platform/AppClock.h"
#include "platform/report/PrintService.h"

#include <QFile>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace reptest {
namespace {

using regtest::Role;
using reports::w_ryly;

class RosterTest : public ReportsTest {
protected:
    static const dw::Grid &rows(w_ryly *w, int layout)
    {
        return (layout == 1 ? w->report_1 : layout == 2 ? w->report_2 : w->report_3)->grid();
    }
    // The roster window of the administrator, exam 1 and site U1 chosen.
    w_ryly *openGroups()
    {
        login(Role::Administrator);
        auto *w = openWindow<w_ryly>();
        choose(w->ddlb_1, 0);
        chooseText(w->ddlb_3, U1);
        return w;
    }
    static QList<bool> shown(w_ryly *w)
    {
        return {w->report_1->isVisible(), w->report_2->isVisible(), w->report_3->isVisible()};
    }
};

TEST_P(RosterTest, AuthorityFillsThreeLayoutsAndNarrowsThemBySite)
{
    login(Role::Administrator);
    auto *w = openWindow<w_ryly>();
    EXPECT_EQ(w->windowTitle(), "打印考点工作人员名册");
    EXPECT_TRUE(w->rb_1->isChecked());
    EXPECT_EQ(shown(w), (QList<bool>{true, false, false}));
    EXPECT_FALSE(w->uo_print->isEnabled());
    EXPECT_TRUE(w->pb_output->isEnabled());
    EXPECT_FALSE(w->cb_5->isVisible());
    EXPECT_FALSE(w->ddlb_3->isEnabled());
    // Switching layouts before any exam is chosen shows empty layouts.
    w->rb_3->click();
    EXPECT_EQ(shown(w), (QList<bool>{false, false, true}));
    w->rb_1->click();

    choose(w->ddlb_1, 0);
    EXPECT_EQ(entries(w->ddlb_3), (QStringList{reports::AllEntry, "430102001 一中", "430102002 二中", "430102003 实验小学"}));
    EXPECT_EQ(w->ddlb_3->currentIndex(), 0);
    EXPECT_TRUE(w->uo_print->isEnabled());
    EXPECT_FALSE(w->cb_5->isVisible());
    // By site, then post name or unit name, then staff number; all duty states.
    EXPECT_EQ(numbers(rows(w, 1)), (QList<qint64>{li, zhao, sun, zhang, wang, qian}));
    EXPECT_EQ(numbers(rows(w, 2)), (QList<qint64>{li, zhao, zhang, sun, wang, qian}));
    EXPECT_EQ(cells(rows(w, 2), u"gzdw"), (QStringList{"一中", "实验小学", "一中", "一中", "二中", "二中"}));
    // One row per group whose 甲 is on duty; a member not on duty leaves empty cells.
    EXPECT_EQ(cells(rows(w, 3), u"kddm"), (QStringList{U1, U2}));
    EXPECT_EQ(cells(rows(w, 3), u"xm1"), (QStringList{"赵四", "张一"}));
    EXPECT_EQ(cells(rows(w, 3), u"xm2"), (QStringList{"", "王三"}));
    EXPECT_EQ(cells(rows(w, 3), u"gzdw2"), (QStringList{"", "二中"}));
    EXPECT_EQ(cells(rows(w, 3), u"xm3"), (QStringList{"", ""}));

    struct Case {
        QString site;
        QList<qint64> byPost, byUnit;
        int groups;
    };
    const Case cases[] = {
        {U2, {sun, zhang, wang, qian}, {zhang, sun, wang, qian}, 1},
        {U1, {li, zhao}, {li, zhao}, 1},
        {U3, {}, {}, 0}, // set up without staff
        {"---------", {li, zhao, sun, zhang, wang, qian}, {li, zhao, zhang, sun, wang, qian}, 2},
    };
    for (const Case &c : cases) {
        chooseText(w->ddlb_3, c.site);
        EXPECT_EQ(numbers(rows(w, 1)), c.byPost) << c.site.toStdString();
        EXPECT_EQ(numbers(rows(w, 2)), c.byUnit) << c.site.toStdString();
        EXPECT_EQ(rows(w, 3).rowCount(), c.groups) << c.site.toStdString();
    }

    // The layout switch keeps the site; the checked button decides what is shown.
    chooseText(w->ddlb_3, U2);
    w->rb_2->click();
    EXPECT_EQ(shown(w), (QList<bool>{false, true, false}));
    EXPECT_EQ(w->chosenReport(), w->report_2);
    w->rb_2->click();
    EXPECT_EQ(shown(w), (QList<bool>{false, true, false}));
    EXPECT_EQ(numbers(rows(w, 2)), (QList<qint64>{zhang, sun, wang, qian}));

    // Another exam: the site list is rebuilt and every layout shows all of it.
    choose(w->ddlb_1, 1);
    EXPECT_EQ(entries(w->ddlb_3), QStringList{reports::AllEntry});
    EXPECT_EQ(numbers(rows(w, 1)), QList<qint64>{wang});
    EXPECT_EQ(numbers(rows(w, 2)), QList<qint64>{wang});
    EXPECT_TRUE(w->uo_print->isEnabled());
    EXPECT_TRUE(texts().isEmpty());
}

TEST_P(RosterTest, SiteUserSeesOnlyTheStaffAtOwnSite)
{
    login(Role::Unit);
    auto *w = openWindow<w_ryly>();
    EXPECT_EQ(entries(w->ddlb_1), QStringList{"1 2021年高考"});
    choose(w->ddlb_1, 0);
    EXPECT_EQ(entries(w->ddlb_3), QStringList{"430102001 一中"});
    EXPECT_EQ(numbers(rows(w, 1)), (QList<qint64>{li, zhao}));
    EXPECT_EQ(numbers(rows(w, 2)), (QList<qint64>{li, zhao}));
    EXPECT_EQ(cells(rows(w, 3), u"xm1"), QStringList{"赵四"});
}

TEST_P(RosterTest, ArchivedTwinShowsArchivedExamsInAllLayouts)
{
    login(Role::Authority);
    auto *w = openWindow<reports::w_ryly_gd>();
    EXPECT_EQ(w->windowTitle(), "已归档考试考点工作人员名册");
    EXPECT_EQ(entries(w->ddlb_1), QStringList{"4 旧会考"});
    choose(w->ddlb_1, 0);
    EXPECT_EQ(numbers(rows(w, 1)), QList<qint64>{zhang});
    EXPECT_EQ(cells(rows(w, 3), u"xm1"), QStringList{"张一"});
}

TEST_P(RosterTest, PrintedRosterHasAPagePerSiteWithSubTotalsAndGrandTotal)
{
    rpt::ScriptedPrinting printing;
    login(Role::Administrator);
    auto *w = openWindow<w_ryly>();
    choose(w->ddlb_1, 0);
    press(w->uo_print);
    ASSERT_EQ(printing.jobs().size(), 1u);
    const QString pdf = printing.jobs()[0].file;
    ASSERT_EQ(pdftest::pageCount(pdf), 2); // a page per site with staff
    const QString today = platform::AppClock::today().toString("yyyy-MM-dd");
    const QString page1 = pdftest::pageText(pdf, 1, true);
    EXPECT_TRUE(pdftest::inOrder(page1, {"考点工作人员名册", "2021年高考", "考点名称：", "一中", "工作岗位", "编号", "姓名",
                                         "性别", "工作单位", "手机号码", "保卫", "李二", "女", "小计：", "1", "监考员",
                                         "赵四", "实验小学", "小计：", "1", "合计：", "2", "打印时间:" + today,
                                         "第1页,共 2页"}))
        << page1.toStdString();
    EXPECT_FALSE(page1.contains("总计："));
    const QString page2 = pdftest::pageText(pdf, 2, true);
    EXPECT_TRUE(pdftest::inOrder(page2, {"考点名称：", "二中", "保卫", "孙六", "小计：", "1", "监考员", "张一", "王三",
                                         "钱五", "小计：", "3", "合计：", "4", "总计：", "6", "第2页,共 2页"}))
        << page2.toStdString();

    // The group table of one site: no 丙 who is not on duty.
    chooseText(w->ddlb_3, U2);
    w->rb_3->click();
    press(w->uo_print);
    ASSERT_EQ(printing.jobs().size(), 2u);
    const QString groups = pdftest::text(printing.jobs()[1].file, true);
    EXPECT_TRUE(pdftest::inOrder(groups, {"监考员分组表", "2021年高考", "考点名称：", "二中", "组别", "监考员甲", "监考员乙",
                                          "监考员丙", "张一", "王三", "二中"}))
        << groups.toStdString();
    EXPECT_FALSE(groups.contains("钱五"));
    EXPECT_FALSE(groups.contains("赵四"));
}

// A group whose first member is off duty is listed and printed through the
// members who are on duty; an off-duty member leaves empty cells.
TEST_P(RosterTest, AGroupWhoseFirstMemberIsOffDutyIsPrintedWithTheOthers)
{
    rpt::ScriptedPrinting printing;
    const qint64 off = person(QStringLiteral("周七"), U1, QStringLiteral("1"));
    const qint64 second = person(QStringLiteral("吴八"), U1, QStringLiteral("2"));
    const qint64 third = person(QStringLiteral("郑九"), U2, QStringLiteral("1"));
    onDuty(1, off, U1, QStringLiteral("01"), 2, 1, QStringLiteral("1"));
    onDuty(1, second, U1, QStringLiteral("01"), 2, 2);
    onDuty(1, third, U1, QStringLiteral("01"), 2, 3);
    ASSERT_TRUE(db().commit());
    auto *w = openGroups();
    EXPECT_EQ(cells(rows(w, 3), u"fz"), (QStringList{"1", "2"}));
    EXPECT_EQ(cells(rows(w, 3), u"xm1"), (QStringList{"赵四", ""}));
    EXPECT_EQ(cells(rows(w, 3), u"xm2"), (QStringList{"", "吴八"}));
    EXPECT_EQ(cells(rows(w, 3), u"xm3"), (QStringList{"", "郑九"}));
    w->rb_3->click();
    press(w->uo_print);
    ASSERT_EQ(printing.jobs().size(), 1u);
    const QString groups = pdftest::text(printing.jobs()[0].file, true);
    EXPECT_TRUE(pdftest::inOrder(groups, {"监考员分组表", "一中", "赵四", "吴八", "郑九"})) << groups.toStdString();
    EXPECT_FALSE(groups.contains("周七"));
}

// Members whose person has no unit of record (none, an empty code, or a
// unit no longer registered: rows stored before the registers checked it)
// are listed and printed in their group, with an empty unit.
TEST_P(RosterTest, AMemberWithoutAUnitIsPrintedInTheGroupTable)
{
    rpt::ScriptedPrinting printing;
    const QStringList names = groupWithoutUnits(2);
    ASSERT_TRUE(db().commit());
    auto *w = openGroups();
    EXPECT_EQ(cells(rows(w, 3), u"fz"), (QStringList{"1", "2"}));
    const char16_t *name[] = {u"xm1", u"xm2", u"xm3"}, *unit[] = {u"gzdwdm1", u"gzdwdm2", u"gzdwdm3"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(cells(rows(w, 3), name[k]).value(1), names[k]);
        EXPECT_EQ(cells(rows(w, 3), unit[k]).value(1), QString());
    }
    w->rb_3->click();
    press(w->uo_print);
    ASSERT_EQ(printing.jobs().size(), 1u);
    const QString groups = pdftest::text(printing.jobs()[0].file, true);
    EXPECT_TRUE(pdftest::inOrder(groups, {"监考员分组表", "赵四", names[0], names[1], names[2]})) << groups.toStdString();
}

// Names with characters beyond the basic plane, drawn through the fallback
// font, are in the printed roster's text layer: copying or searching finds them.
TEST_P(RosterTest, PrintedNamesBeyondTheBasicPlaneReadBack)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    rpt::ScriptedPrinting printing;
    const QString name = QStringLiteral("\U00020000欧阳\U0002A6A5");
    onDuty(1, person(name, U1, QStringLiteral("1")), U1, QStringLiteral("01"), 3, 1);
    ASSERT_TRUE(db().commit());
    login(Role::Administrator);
    auto *w = openWindow<w_ryly>();
    choose(w->ddlb_1, 0);
    chooseText(w->ddlb_3, U1);
    for (QRadioButton *layout : {w->rb_1, w->rb_3}) {
        layout->click();
        press(w->uo_print);
        ASSERT_FALSE(printing.jobs().empty());
        const QString text = pdftest::text(printing.jobs().back().file);
        EXPECT_TRUE(text.contains(name)) << text.toStdString();
    }
}

// The report and archive windows give their lists and previews the whole
// sheet area, where names and units as long as their columns hold take the
// room the lists leave.
TEST_P(RosterTest, ReportWindowsOpenAtTheWholeArea)
{
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = ? WHERE xh = ?"), {QStringLiteral("司马相如司马相如司马相如司马相𠮷"), zhang});
    db().exec(QStringLiteral("UPDATE t_gzdw SET gzdwmc = ? WHERE gzdwdm = ?"), {testsupport::LongestUnit, U1});
    ASSERT_TRUE(db().commit());
    login(Role::Administrator);
    testsupport::SheetArea area;
    const testsupport::SheetArea::Windows windows = {{"w_ryly", [] { return new w_ryly; }},
                                                     {"w_ryqx", [] { return new reports::w_ryqx; }},
                                                     {"w_jky_zp", [] { return new reports::w_jky_zp; }},
                                                     {"w_da", [] { return new reports::w_da; }},
                                                     {"w_dyda", [] { return new reports::w_dyda; }},
                                                     {"w_ksry_gzz", [] { return new reports::w_ksry_gzz; }},
                                                     {"w_ksry_gzz_tq", [] { return new reports::w_ksry_gzz_tq; }}};
    for (const auto &[name, make] : windows) {
        SCOPED_TRACE(name);
        QMdiSubWindow *sheet = area.open(make());
        EXPECT_TRUE(area.fills(sheet)) << sheet->width() << "x" << sheet->height();
        EXPECT_EQ(area.fault(sheet), "");
        for (const dw::GridView *list : sheet->widget()->findChildren<dw::GridView *>())
            if (list->isVisible() && list->grid() && list->grid()->rowCount() > 0)
                EXPECT_EQ(testsupport::cutBesideRoom(*list).toStdString(), "") << list->objectName().toStdString();
        area.save(QString::fromLatin1(name) + QStringLiteral("_area"));
        sheet->close();
        QApplication::processEvents();
    }
}

TEST_P(RosterTest, ExportSavesTheCheckedLayoutNarrowedToTheSite)
{
    login(Role::Administrator);
    auto *w = openWindow<w_ryly>();
    QTemporaryDir dir;
    // Just opened: the empty post layout is saved all the same.
    files.answer(dir.filePath("empty.csv"));
    press(w->pb_output);
    EXPECT_TRUE(QFile::exists(dir.filePath("empty.csv")));

    choose(w->ddlb_1, 0);
    chooseText(w->ddlb_3, U2);
    const auto saved = [&](QRadioButton *layout, const QString &name) {
        layout->click();
        files.answer(dir.filePath(name));
        press(w->pb_output);
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        return QString::fromUtf8(f.readAll());
    };
    const QString byUnit = saved(w->rb_2, "dw.csv");
    EXPECT_TRUE(byUnit.contains("孙六") && byUnit.contains("钱五")) << byUnit.toStdString();
    EXPECT_FALSE(byUnit.contains("李二"));
    const QString groups = saved(w->rb_3, "jky.csv");
    EXPECT_TRUE(groups.contains("王三")) << groups.toStdString();
    EXPECT_FALSE(groups.contains("孙六"));
    files.cancel();
    press(w->pb_output);
    EXPECT_TRUE(texts().isEmpty());
}

TEST_P(RosterTest, DatabaseErrorOnExamChoiceClosesTheWindow)
{
    login(Role::Administrator);
    auto *w = openWindow<w_ryly>();
    db().exec(QStringLiteral("ALTER TABLE t_kdsz RENAME TO t_kdsz_x"));
    db().commit();
    choose(w->ddlb_1, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(texts().size(), 1);
    EXPECT_EQ(messages.last()->title, "数据库错误");
    EXPECT_EQ(w->grid()->rowCount(), 0);
    EXPECT_FALSE(w->isVisible());
}

RUVO_DB_TEST_SUITE(RosterTest);

} // namespace
} // namespace reptest
