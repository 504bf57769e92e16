// The duty archive windows: the lists and staff of each role, the duties of
// an archived exam and of a person with their filters and header sorts, the
// printed archive with the photo, and the batch print of the ticked rows.
#include "ReportsFixture.h"

#include "reports/archives/Archives.h"
#include "reports/archives/w_da.h"
#include "reports/archives/w_dyda.h"
#include "reports/common/Lists.h"
#include "tests/platform/report/PdfTools.h"

#include "core/base/Sheet.h"
#include "core/base/w_cz.h"
#include "core/controls/uo_ddlb.h"
#include "platform/Progress.h"
#include "platform/report/PrintService.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace reptest {
namespace {

using regtest::Role;
using reports::w_da;
using reports::w_dyda;

// The entry that stands for no restriction. The filters turn it into 1=1, and tests pick it in a
// list by its dashes alone.
const QString All = QStringLiteral("--------- 全部");

// Adds archived duties in which a person's own unit and the site served at differ: zhang and li of
// 一中 work at 二中, and in exam 6 wang of 二中 works at 一中. A list that confused unit with site would
// therefore show the wrong rows.
class ArchivesTest : public ReportsTest {
protected:
    void SetUp() override
    {
        // Has to run first, since the statements below change exams, people and duties that it
        // creates.
        ReportsTest::SetUp();
        // Exam 3 (archived): zhang 01 at 002 (from the fixture), li 02 and
        // wang 01 at 002. Exam 6 (archived): only wang (二中) at site 001 (一中).
        exam(6, QStringLiteral("另一考试"), QStringLiteral("00"), QStringLiteral("1"));
        onDuty(3, li, U2, QStringLiteral("02"), 0, 0);
        onDuty(3, wang, U2, QStringLiteral("01"), 1, 2);
        onDuty(6, wang, U1, QStringLiteral("01"), 1, 1);
        // The evaluation codes are checked through their display texts: 01 shows as 优秀 here, and
        // 04 below as 不称职.
        db().exec(QStringLiteral("UPDATE t_ksry SET pjdm = '01', lzqk = '表现突出' WHERE ks_id = 3 AND xh = ?"),
                  {QVariant(qlonglong(zhang))});
        db().exec(QStringLiteral("UPDATE t_ksry SET pjdm = '04', lzqk = '迟到' WHERE ks_id = 4 AND xh = ?"),
                  {QVariant(qlonglong(zhang))});
        // Exam 3 is dated before exam 4, which fixes the order of a person's duties and the dates
        // printed in the archive.
        db().exec(QStringLiteral("UPDATE t_ksjh SET kksj = '2019-06-07 09:00:00' WHERE ks_id = 3"));
        db().exec(QStringLiteral("UPDATE t_ksjh SET kksj = '2020-01-08 09:00:00' WHERE ks_id = 4"));
        // A small picture encoded in memory, so the test needs no image file. It is stored for
        // zhang, whose printed archive must then contain exactly one image.
        QImage img(40, 50, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        db().exec(QStringLiteral("UPDATE t_gzry SET zp_data = ? WHERE xh = ?"), {bytes, QVariant(qlonglong(zhang))});
        // Committed so that a second connection can see and change these rows. A failure here
        // keeps the test body from running.
        ASSERT_TRUE(db().commit());
    }

    // The photo folder is set after the window has opened and lies in the test's own temporary
    // directory, so pictures written for printing stay out of the real folder.
    template <class W> W *openArchive()
    {
        auto *w = openWindow<W>();
        w->setPhotoFolder(photos.filePath(QStringLiteral("tx")));
        return w;
    }
    // Emits the view's signal directly, so no mouse position is needed. Data rows count from 1.
    // Row 0 with a name ending in _t is a click on that column's header, and row 0 with an empty
    // name is a click below the rows.
    static void click(dw::GridView *view, int row, const QString &object) { emit view->clicked(row, object); }
    static QString total(const dw::GridView *view, const char *column) { return view->summaryLine(QString::fromLatin1(column)); }

    // Belongs to the fixture object, so the folder outlives the windows, which TearDown deletes,
    // and is removed with the fixture.
    QTemporaryDir photos;
};

// Opens the window anew for each role and closes it before the next login, so every pass starts
// from lists filled for that role.
TEST_P(ArchivesTest, OpeningFillsTheListsAndTheStaffOfTheRole)
{
    struct Case {
        Role role;
        QStringList exams, units;
        QList<qint64> staff;
    };
    const Case cases[] = {
        {Role::Administrator, {"6 另一考试", "4 旧会考", "3 旧考试"},
         {All, "430102001 一中", "430102002 二中", "430102003 实验小学"}, {zhang, li, wang, zhao, qian, sun}},
        {Role::Authority, {"6 另一考试", "4 旧会考", "3 旧考试"},
         {All, "430102001 一中", "430102002 二中", "430102003 实验小学"}, {zhang, li, wang, zhao, qian, sun}},
        // Exam 6 was served at the unit's site by other units' staff: not offered.
        {Role::Unit, {"3 旧考试", "4 旧会考"}, {"430102001 一中"}, {zhang, li, sun}},
    };
    for (const Case &c : cases) {
        login(c.role);
        auto *w = openArchive<w_da>();
        SCOPED_TRACE(c.exams.join(u',').toStdString());
        EXPECT_EQ(w->windowTitle(), "查看履职档案");
        EXPECT_EQ(entries(w->ddlb_1), c.exams);
        // No exam is chosen on opening. That is why the post and unit lists of the exam page are
        // still off and the unit list holds nothing but the entry for all.
        EXPECT_EQ(w->ddlb_1->currentIndex(), -1);
        EXPECT_EQ(entries(w->ddlb_3), (QStringList{"00 任意岗位", "01 监考员", "02 保卫"}));
        EXPECT_EQ(w->ddlb_3->currentIndex(), 0);
        EXPECT_EQ(entries(w->ddlb_5), QStringList{All});
        EXPECT_EQ(entries(w->ddlb_4), c.units);
        EXPECT_EQ(w->ddlb_4->currentIndex(), 0);
        EXPECT_EQ(entries(w->ddlb_7), QStringList{All});
        EXPECT_EQ(numbers(w->staff()), c.staff);
        EXPECT_EQ(w->examDuties().rowCount(), 0);
        EXPECT_EQ(w->personDuties().rowCount(), 0);
        // The first two wait for an exam to be chosen, the other three for a person.
        for (QWidget *off : std::initializer_list<QWidget *>{w->ddlb_3, w->ddlb_5, w->ddlb_7, w->ddlb_8, w->uo_da})
            EXPECT_FALSE(off->isEnabled());
        EXPECT_TRUE(w->staff().isReadOnly());
        EXPECT_EQ(w->tab_1->currentIndex(), 0);
        core::closeWindow(w);
    }
    // Duties in published exams count, archived or not, each post once.
    login(Role::Administrator);
    auto *w = openArchive<w_da>();
    const dw::Grid &g = w->staff();
    // Exam 1 counts here although it is not archived, so this number is higher than the two duties
    // listed when zhang is clicked.
    EXPECT_EQ(g.item(1, u"c_s").toInteger(), 3); // zhang: exams 1, 3, 4
    EXPECT_EQ(g.displayText(1, g.columnIndex(u"gzdwdm")), "一中");
    EXPECT_EQ(g.displayText(2, g.columnIndex(u"xbdm")), "女");
}

// Checks that each pick rebuilds the filter from both lists and leaves the sort chosen by header
// clicks alone.
TEST_P(ArchivesTest, ExamPageNarrowsByPostAndOwnUnitAndKeepsTheHeaderSort)
{
    login(Role::Administrator);
    auto *w = openArchive<w_da>();
    chooseText(w->ddlb_1, "3 ");
    dw::Grid &g = w->examDuties();
    EXPECT_EQ(numbers(g), (QList<qint64>{zhang, li, wang}));
    // The units offered are those the staff belong to, not the site: all three served at 二中, yet
    // 一中 is listed for zhang and li.
    EXPECT_EQ(entries(w->ddlb_5), (QStringList{All, "430102001 一中", "430102002 二中"}));
    EXPECT_TRUE(w->ddlb_3->isEnabled());
    EXPECT_TRUE(w->ddlb_5->isEnabled());
    EXPECT_EQ(g.displayText(1, g.columnIndex(u"pjdm")), "优秀");
    EXPECT_EQ(total(w->dw_2, "xh").trimmed(), "合计：3");

    // The first click on a header sorts ascending and the second turns it round, giving the
    // descending order the loop below expects to survive.
    click(w->dw_2, 0, "xm_t");
    click(w->dw_2, 0, "xm_t");
    EXPECT_EQ(g.sortText(), "xm D");
    struct Case {
        const char *post, *unit, *filter;
        QList<qint64> rows;
    };
    // Both conditions are always joined, with 1=1 for a list left on all. With post 01 and unit
    // 430102001, li drops out by post (02) and wang by unit (二中), which leaves zhang.
    const Case cases[] = {
        {"01", "---------", "gzgwdm='01' and 1=1", {zhang, wang}}, // descending names: 王三, 张一
        {"01", "430102001", "gzgwdm='01' and gzdw='430102001'", {zhang}},
        {"00", "430102001", "1=1 and gzdw='430102001'", {zhang, li}},
        {"00", "---------", "1=1 and 1=1", {zhang, li, wang}},
    };
    for (const Case &c : cases) {
        chooseText(w->ddlb_3, QString::fromLatin1(c.post));
        chooseText(w->ddlb_5, QString::fromLatin1(c.unit));
        EXPECT_EQ(g.filterText(), QString::fromLatin1(c.filter));
        EXPECT_EQ(g.sortText(), "xm D");
        QList<qint64> rows = numbers(g);
        // The grid stands in descending name order while the expected rows are in ascending number
        // order, so a sorted copy is compared. The order itself is covered by the sort text above.
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rows);
    }

    // A unit user sees the own staff wherever they served, and only the own unit.
    login(Role::Unit);
    auto *u = openArchive<w_da>();
    chooseText(u->ddlb_1, "3 ");
    // wang worked at the same site but belongs to 二中, so the row is missing for this user.
    EXPECT_EQ(numbers(u->examDuties()), (QList<qint64>{zhang, li}));
    EXPECT_EQ(entries(u->ddlb_5), QStringList{"430102001 一中"});
}

// Follows one window through a chain of choices. Each step starts from the sort, person and
// filters the step before has left, so the order of the blocks matters.
TEST_P(ArchivesTest, ClickingAPersonShowsTheArchivedDutiesWithTheirFilters)
{
    login(Role::Administrator);
    auto *w = openArchive<w_da>();
    dw::Grid &staff = w->staff();
    // Header clicks turn the order round.
    click(w->dw_3, 0, "xm_t");
    EXPECT_EQ(staff.sortText(), "xm A");
    click(w->dw_3, 0, "xm_t");
    EXPECT_EQ(staff.sortText(), "xm D");
    // Puts the staff back in number order, so that row 1 is zhang and row 2 is li in the clicks
    // below.
    click(w->dw_3, 0, "xh_t");
    EXPECT_EQ(staff.sortText(), "xh A");
    EXPECT_FALSE(w->uo_da->isEnabled());

    click(w->dw_3, 1, "xm");
    EXPECT_EQ(w->chosenPerson(), zhang);
    dw::Grid &duties = w->personDuties();
    EXPECT_EQ(numbers(duties, u"ks_id"), (QList<qint64>{3, 4})); // only archived exams, oldest first
    EXPECT_EQ(w->dw_4->title(), "考试工作人员履职档案-" + QString::number(zhang) + "张一");
    EXPECT_EQ(entries(w->ddlb_7), (QStringList{"----- 全部", "4 旧会考", "3 旧考试"}));
    EXPECT_EQ(entries(w->ddlb_8), (QStringList{"00 全部", "01 监考员"}));
    for (QWidget *on : std::initializer_list<QWidget *>{w->ddlb_7, w->ddlb_8, w->uo_da})
        EXPECT_TRUE(on->isEnabled());
    EXPECT_EQ(duties.displayText(2, duties.columnIndex(u"pjdm")), "不称职");

    struct Case {
        const char *exam, *post, *filter;
        QList<qint64> exams;
    };
    // Unlike on the exam page, a list left on all adds nothing to the condition, and 1=1 appears
    // only when both are on all.
    const Case cases[] = {
        {"4 ", "00", "ks_id=4", {4}},
        {"4 ", "01", "ks_id=4 and gzgwdm='01'", {4}},
        {"-----", "01", "gzgwdm='01'", {3, 4}},
        {"-----", "00", "1=1", {3, 4}},
    };
    for (const Case &c : cases) {
        chooseText(w->ddlb_7, QString::fromLatin1(c.exam));
        chooseText(w->ddlb_8, QString::fromLatin1(c.post));
        EXPECT_EQ(duties.filterText(), QString::fromLatin1(c.filter));
        EXPECT_EQ(numbers(duties, u"ks_id"), c.exams);
    }
    // li served in exam 3 only: the person's filter is dropped on a new choice.
    chooseText(w->ddlb_7, "4 ");
    click(w->dw_3, 2, "xm");
    EXPECT_EQ(w->chosenPerson(), li);
    EXPECT_TRUE(duties.filterText().isEmpty());
    EXPECT_EQ(numbers(duties, u"ks_id"), (QList<qint64>{3}));
    EXPECT_EQ(entries(w->ddlb_8), (QStringList{"00 全部", "02 保卫"}));

    // A click below the rows ends the choice; the rows stay.
    click(w->dw_3, 0, QString());
    EXPECT_EQ(w->dw_4->title(), "考试工作人员履职档案");
    EXPECT_EQ(w->ddlb_7->count(), 0);
    for (QWidget *off : std::initializer_list<QWidget *>{w->ddlb_7, w->ddlb_8, w->uo_da})
        EXPECT_FALSE(off->isEnabled());
    // This is li's duty in exam 3, still shown although nobody is chosen any more.
    EXPECT_EQ(duties.rowCount(), 1);

    // A unit pick narrows the staff in the chosen order and empties the duties.
    click(w->dw_3, 1, "xm");
    // The sort was on the number, so the first click on the name header starts ascending.
    click(w->dw_3, 0, "xm_t");
    chooseText(w->ddlb_4, U1);
    EXPECT_EQ(staff.filterText(), "gzdwdm='430102001'");
    EXPECT_EQ(staff.sortText(), "xm A");
    EXPECT_EQ(staff.rowCount(), 3);
    EXPECT_EQ(duties.rowCount(), 0);
    // A condition that no row can meet, so the duty list shows nothing until a person is chosen
    // again.
    EXPECT_EQ(duties.filterText(), "1>2");
    EXPECT_FALSE(w->uo_da->isEnabled());
    chooseText(w->ddlb_4, "---------");
    EXPECT_EQ(staff.rowCount(), 6);
}

// Prints through scripted printing, which keeps each job's file, so the test can read the text and
// count the images of the result.
TEST_P(ArchivesTest, PrintingAPersonsArchiveShowsTheFormThePhotoAndTheDuties)
{
    rpt::ScriptedPrinting printing;
    login(Role::Unit);
    auto *w = openArchive<w_da>();
    press(w->uo_da); // nobody chosen: the button is off
    EXPECT_TRUE(printing.jobs().empty());
    click(w->dw_3, 1, "xm");
    ASSERT_EQ(w->chosenPerson(), zhang);
    press(w->uo_da);
    ASSERT_EQ(printing.jobs().size(), 1u);
    EXPECT_TRUE(texts().isEmpty());
    // The file is named after the person's number. It must exist once the print has run, since the
    // photo itself is held in the database.
    const QString file = QDir(photos.filePath("tx")).filePath(QString::number(zhang) + ".jpg");
    EXPECT_TRUE(QFile::exists(file));
    const QString pdf = printing.jobs()[0].file;
    EXPECT_EQ(pdftest::imageCount(pdf), 1);
    const QString text = pdftest::pageText(pdf, 1);
    // The duties come oldest first, exam 3 of 2019 before exam 4 of 2020, each followed by its
    // evaluation with the written record in brackets.
    EXPECT_TRUE(pdftest::inOrder(text, {"考试工作人员履职档案", "张一", "履职情况",
                                        "2019年06月07日被聘为旧考试二中考点监考员", "履职评价：优秀(表现突出)",
                                        "2020年01月08日被聘为旧会考一中考点监考员", "履职评价：不称职(迟到)",
                                        "打印时间：", "第1页，共1页"}))
        << text.toStdString();
    EXPECT_FALSE(text.contains("2021年高考")); // not archived

    // The scope is asked again when printing: a person moved to another
    // unit meanwhile is no longer the unit's to print.
    otherClient(QStringLiteral("UPDATE t_gzry SET gzdwdm = '430102002' WHERE xh = ?"), {QVariant(qlonglong(zhang))});
    press(w->uo_da);
    EXPECT_EQ(printing.jobs().size(), 1u);
    EXPECT_EQ(lastText(), reports::NotOwnStaff);
}

// Tracks the ticks through filters, sorts and prints. Ticks on rows hidden by the unit filter are
// kept but take no part in what is cleared, counted or printed.
TEST_P(ArchivesTest, BatchPrintAsksOnceAndPrintsTheTickedRowsShownInOrder)
{
    rpt::ScriptedPrinting printing;
    platform::ScriptedProgress progress;
    login(Role::Administrator);
    auto *w = openArchive<w_dyda>();
    dw::Grid &g = *w->grid();
    EXPECT_EQ(w->windowTitle(), "批量打印履职档案");
    EXPECT_EQ(entries(w->ddlb_2), (QStringList{All, "430102001 一中", "430102002 二中", "430102003 实验小学"}));
    EXPECT_EQ(numbers(g), (QList<qint64>{zhang, li, wang, zhao, qian, sun}));
    EXPECT_EQ(g.item(1, u"cjks_cs").toInteger(), 3);
    // Every row is ticked when the window opens.
    EXPECT_EQ(total(w->dw_1, "xh").trimmed(), "选中：6");

    // Unit filter, then tick changes reach only the rows shown.
    chooseText(w->ddlb_2, U1);
    EXPECT_EQ(numbers(g), (QList<qint64>{zhang, li, sun}));
    press(w->uo_clean);
    EXPECT_EQ(total(w->dw_1, "xh").trimmed(), "选中：0");
    // Row 3 of the filtered list is sun.
    ASSERT_TRUE(type(w, 3, "d_y", "1"));
    EXPECT_EQ(w->x_g(), 0);
    chooseText(w->ddlb_2, "---------");
    // Clearing under the filter reached zhang, li and sun, and sun was ticked again. With wang,
    // zhao and qian never touched, that makes 3 + 1 = 4.
    EXPECT_EQ(total(w->dw_1, "xh").trimmed(), "选中：4");
    g.setSort(QStringLiteral("xm D"));
    g.sort();
    chooseText(w->ddlb_2, U2);
    // Picking a unit here returns to number order, whereas the staff list of the other window
    // keeps its sort. Row 1 below is wang because of this.
    EXPECT_EQ(g.sortText(), "xh A");
    press(w->uo_clean);
    press(w->uo_all);
    ASSERT_TRUE(type(w, 1, "d_y", "0")); // wang
    chooseText(w->ddlb_2, "---------");
    // Ticked now: sun, zhao, qian; unticked: zhang, li (一中), wang.

    messages.answerNo();
    // The answer is queued before the press because the question is asked while the click is being
    // handled. The count is 4 less wang, so 3.
    press(w->uo_da);
    EXPECT_EQ(lastText(), "将逐一打印选中的3人的履职档案，是否继续？");
    EXPECT_TRUE(printing.jobs().empty());
    g.setSort(QStringLiteral("xm A")); // 孙六, 赵四, 钱五 by code points
    g.sort();
    // Collected from the grid in its current order, so the check is that printing follows the rows
    // as shown, whatever order they were ticked in.
    QList<qint64> expected;
    for (int r = 1; r <= g.rowCount(); ++r)
        if (g.item(r, u"d_y").toInteger() == 1)
            expected << g.itemInteger(r, u"xh");
    messages.answerYes();
    press(w->uo_da);
    EXPECT_EQ(w->printed(), expected);
    ASSERT_EQ(printing.jobs().size(), 3u);
    // Row 1 is sun, who is ticked, so the first job must carry that name.
    EXPECT_TRUE(pdftest::text(printing.jobs()[0].file).contains(g.itemText(1, u"xm").trimmed()));
    EXPECT_FALSE(progress.values.empty());

    // The run stops where the operator cancels it.
    progress.cancelAt(50);
    messages.answerYes();
    press(w->uo_da);
    // Two of the three were printed before the cancel took hold and they stay printed, so the jobs
    // go from 3 to 5.
    EXPECT_EQ(w->printed(), expected.mid(0, 2));
    EXPECT_EQ(printing.jobs().size(), 5u);
    // Nothing ticked among the rows shown: nothing is asked or printed.
    chooseText(w->ddlb_2, U1);
    // Clears sun, the one ticked row of this unit. zhao and qian are still ticked but hidden, and
    // the press below must not print them.
    press(w->uo_clean);
    // The number of messages is kept to show that not even the question appears.
    const int shown = int(texts().size());
    press(w->uo_da);
    EXPECT_EQ(int(texts().size()), shown);
    EXPECT_EQ(printing.jobs().size(), 5u);
    chooseText(w->ddlb_2, "---------");

    // A find the list cannot evaluate (the bank branch) is reported, the list kept.
    const QString before = g.filterText();
    // Has to be set up before the press, which does not return until the dialog has closed. It
    // picks the last entry of the list and confirms.
    regtest::whenOpen<core::w_cz>([](core::w_cz *dlg) {
        dlg->ddlb_3->setCurrentIndex(dlg->ddlb_3->count() - 1);
        regtest::WindowTest::press(dlg->uo_1);
    });
    press(w->uo_2);
    EXPECT_EQ(g.filterText(), before);
    EXPECT_EQ(g.rowCount(), 6);
    EXPECT_TRUE(lastText().contains("查找条件"));
    EXPECT_EQ(w->x_g(), 0);

    // A unit user lists the own unit's staff only.
    login(Role::Unit);
    auto *u = openArchive<w_dyda>();
    EXPECT_EQ(entries(u->ddlb_2), QStringList{"430102001 一中"});
    EXPECT_EQ(numbers(*u->grid()), (QList<qint64>{zhang, li, sun}));
}

// A plain test on strings, with no database or window.
TEST(ArchiveFilters, AreBuiltFromTheListEntries)
{
    // Each list on all contributes its own 1=1, so the joined condition stays valid.
    EXPECT_EQ(reports::examPageFilter("00 任意岗位", All), "1=1 and 1=1");
    EXPECT_EQ(reports::examPageFilter("02 保卫", "430102001 一中"), "gzgwdm='02' and gzdw='430102001'");
    EXPECT_EQ(reports::unitFilter(All), "1=1");
    // The quote is escaped with a tilde so that it cannot end the string early. The text after the
    // space is kept, so this filter does not cut its code at the first space.
    EXPECT_EQ(reports::unitFilter("43'01 x"), "gzdwdm='43~'01 x'");
    EXPECT_EQ(reports::dutyFilter("----- 全部", "00 全部"), "1=1");
    // The exam number ends at the first space, even when the exam's name has a space of its own,
    // and is compared as a number without quotes.
    EXPECT_EQ(reports::dutyFilter("12 高考 春季", "01 监考员"), "ks_id=12 and gzgwdm='01'");
}

// The TEST_P bodies above run only for the parameters their suite is given. ArchiveFilters is a
// plain TEST and does not depend on it.
RUVO_DB_TEST_SUITE(ArchivesTest);

} // namespace
} // namespace reptest
