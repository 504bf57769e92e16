// The whereabouts windows: exam and unit choice, scope by role, print and export.
#include "ReportsFixture.h"

#include "reports/common/Lists.h"
#include "core/base/ReportPane.h"
#include "reports/whereabouts/w_ryqx.h"
#include "tests/platform/report/PdfTools.h"

#include "platform/report/PrintService.h"

#include <QFile>
#include <QTemporaryDir>

namespace reptest {
namespace {

using regtest::Role;
using reports::w_ryqx;

// Drives the whereabouts windows as a user would: each test logs in with a role, opens a window,
// picks an exam in ddlb_1 and, where needed, a unit in ddlb_3, and then compares the grid, the
// entries, the printed text or the saved CSV with the fixture's staff. Order matters, because
// choosing the exam is what fills the unit list, and choosing a unit then narrows the rows of that
// exam.
class WhereaboutsTest : public ReportsTest {};

TEST_P(WhereaboutsTest, AuthorityChoosesExamThenUnitThenAnotherExam)
{
    login(Role::Administrator);
    auto *w = openWindow<w_ryqx>();
    EXPECT_EQ(w->windowTitle(), "打印人员去向表");
    EXPECT_EQ(entries(w->ddlb_1), (QStringList{"1 2021年高考", "2 会考"}));
    // No exam is preselected, so the unit list is empty and disabled and cb_5, the print button,
    // is off, while pb_output already works.
    EXPECT_EQ(w->ddlb_1->currentIndex(), -1);
    EXPECT_FALSE(w->ddlb_3->isEnabled());
    EXPECT_EQ(w->ddlb_3->count(), 0);
    EXPECT_FALSE(w->cb_5->isEnabled());
    EXPECT_TRUE(w->pb_output->isEnabled());
    EXPECT_FALSE(w->cb_1->isVisible() || w->cb_2->isVisible() || w->cb_3->isVisible() || w->cb_4->isVisible());
    EXPECT_EQ(w->findChild<core::ReportPane *>("dw_1"), w->report_1);
    EXPECT_EQ(w->grid()->rowCount(), 0);

    choose(w->ddlb_1, 0);
    EXPECT_EQ(entries(w->ddlb_3), (QStringList{reports::AllEntry, "430102001 一中", "430102002 二中", "430102003 实验小学"}));
    EXPECT_EQ(w->ddlb_3->currentIndex(), 0);
    EXPECT_TRUE(w->cb_5->isEnabled());
    // By the person's unit, the site's name, the staff number.
    EXPECT_EQ(numbers(*w->grid()), (QList<qint64>{li, zhang, sun, wang, qian, zhao}));
    // Read in step with the staff numbers above: zhang has the unit 一中 but the site 二中, so unit
    // order and site order differ in this list.
    EXPECT_EQ(cells(*w->grid(), u"kdmc"), (QStringList{"一中", "二中", "二中", "二中", "二中", "一中"}));

    chooseText(w->ddlb_3, U1);
    // The choice filters by the person's own unit, not by the site, so zhang and sun stay in the
    // list although they serve at 二中.
    EXPECT_EQ(numbers(*w->grid()), (QList<qint64>{li, zhang, sun}));
    chooseText(w->ddlb_3, "---------");
    EXPECT_EQ(numbers(*w->grid()), (QList<qint64>{li, zhang, sun, wang, qian, zhao}));

    // Another exam with a unit chosen: the list is rebuilt, and the report shows every unit of it.
    chooseText(w->ddlb_3, U1);
    // Index 1 is the exam "2 会考". Its only row is wang, whose unit is 二中, so the rebuilt list has
    // that one unit below the entry for all.
    choose(w->ddlb_1, 1);
    EXPECT_EQ(entries(w->ddlb_3), (QStringList{reports::AllEntry, "430102002 二中"}));
    EXPECT_EQ(w->ddlb_3->currentIndex(), 0);
    EXPECT_EQ(numbers(*w->grid()), QList<qint64>{wang});
    EXPECT_TRUE(w->cb_5->isEnabled());
    EXPECT_TRUE(texts().isEmpty());
}

TEST_P(WhereaboutsTest, UnitUserSeesOnlyOwnStaffWhereverTheyServe)
{
    login(Role::Unit);
    auto *w = openWindow<w_ryqx>();
    choose(w->ddlb_1, 0);
    EXPECT_EQ(entries(w->ddlb_3), QStringList{"430102001 一中"});
    EXPECT_EQ(w->ddlb_3->currentIndex(), 0);
    // The same three rows an administrator gets by choosing U1; here the list holds no entry for
    // all units.
    EXPECT_EQ(numbers(*w->grid()), (QList<qint64>{li, zhang, sun}));
    EXPECT_EQ(cells(*w->grid(), u"gzdw"), (QStringList{U1, U1, U1}));
}

TEST_P(WhereaboutsTest, ArchivedTwinListsArchivedExamsOnly)
{
    login(Role::Administrator);
    auto *w = openWindow<reports::w_ryqx_gd>();
    EXPECT_EQ(w->windowTitle(), "打印已归档考试人员去向表");
    EXPECT_EQ(entries(w->ddlb_1), (QStringList{"4 旧会考", "3 旧考试"}));
    // Index 1 is the second entry, "3 旧考试".
    choose(w->ddlb_1, 1);
    EXPECT_EQ(numbers(*w->grid()), QList<qint64>{zhang});
}

TEST_P(WhereaboutsTest, PrintShowsUnitSiteGroupsWithCountsAndExportTakesTheChosenUnit)
{
    rpt::ScriptedPrinting printing;
    login(Role::Administrator);
    auto *w = openWindow<w_ryqx>();
    choose(w->ddlb_1, 0);
    press(w->cb_5);
    ASSERT_EQ(printing.jobs().size(), 1u);
    const QString pdf = printing.jobs()[0].file;
    ASSERT_EQ(pdftest::pageCount(pdf), 1);
    const QString text = pdftest::pageText(pdf, 1, true);
    // The unit 一中 comes twice, once for its one person at its own site and once for its two at 二中;
    // with 2 and 1 for the other units the counts add up to the six rows of the grid.
    EXPECT_TRUE(pdftest::inOrder(text, {"考试工作人员去向表", "2021年高考", "工作单位：", "一中", "编号", "姓名", "性别",
                                        "考点名称", "工作岗位", "手机号码", "李二", "女", "一中", "保卫", "合计：", "1",
                                        "工作单位：", "一中", "张一", "男", "二中", "监考员", "孙六", "合计：", "2",
                                        "工作单位：", "二中", "王三", "钱五", "合计：", "2",
                                        "工作单位：", "实验小学", "赵四", "合计：", "1", "打印时间:", "第1页,共 1页"}))
        << text.toStdString();

    QTemporaryDir dir;
    // The export follows the unit chosen after printing: U2 has 王三 and 钱五, while 张一 belongs to U1.
    chooseText(w->ddlb_3, U2);
    const QString csv = dir.filePath("ryqx.csv");
    files.answer(csv);
    press(w->pb_output);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(saved.contains("王三") && saved.contains("钱五")) << saved.toStdString();
    EXPECT_FALSE(saved.contains("张一"));
    // A cancelled save writes nothing and says nothing.
    files.cancel();
    press(w->pb_output);
    EXPECT_TRUE(texts().isEmpty());
}

TEST_P(WhereaboutsTest, DatabaseErrorWhileListingExamsClosesTheWindow)
{
    // The table is renamed before the window opens, because the exams are listed while it opens
    // and no choice is needed to meet the error.
    db().exec(QStringLiteral("ALTER TABLE t_ksjh RENAME TO t_ksjh_x"));
    db().commit();
    login(Role::Administrator);
    auto *w = openWindow<w_ryqx>();
    QCoreApplication::processEvents();
    ASSERT_EQ(texts().size(), 1);
    EXPECT_EQ(messages.last()->title, "数据库错误");
    EXPECT_TRUE(lastText().startsWith("错误号：")) << lastText().toStdString();
    EXPECT_FALSE(w->isVisible());
}

RUVO_DB_TEST_SUITE(WhereaboutsTest);

} // namespace
} // namespace reptest
