// The on-duty adjustment window w_ksry_tz: exam list by role, the clean-up and
// the definition of the free pool, lists by site and post with their counts,
// replacing and adding with every refusal, removal under the holder guard,
// the save of both tables as one unit of work, and refresh.
#include "FeesFixture.h"
#include "tests/support/EngineAtEachBox.h"
#include "tests/support/StoppedWrites.h"

#include "fees/adjust/DutyAdjustment.h"
#include "platform/db/ExamLock.h"

#include "fees/adjust/w_ksry_tz.h"

#include "platform/grid/GridView.h"
#include "tests/support/ScreenFit.h"

#include <QHeaderView>
#include <QScrollBar>

using namespace feestest;
using fees::w_ksry_tz;
using regtest::Role;

namespace {

// Drives the adjustment window as an operator would and compares its two lists with the on-duty
// table and the pool table. The fixture stores the staff, a helper opens the window and chooses
// exam, site and post in that order, and the tests then make rows current, press buttons and read
// the message boxes. Placing or removing someone changes the lists in memory, and the tables
// follow when cb_2 is pressed. Until then x_g is 1, which enables saving and locks the exam and
// site choice. The later tests disturb the save and expect both tables to change together or not
// at all.
const QString Site2 = QStringLiteral("430102002");

class AdjustWindowTest : public FeesTest {
protected:
    void SetUp() override
    {
        FeesTest::SetUp();
        // The spaces around this title are deliberate input: the exam list is expected to show it
        // trimmed, as "12 春季高考".
        exam(12, QStringLiteral(" 春季高考 "));
        exam(13, QStringLiteral("成人高考"), QStringLiteral("01"));
        // Exams 14 and 16 get no site here, and neither is expected in the exam list. Exam 16
        // still serves to hold a pool row that the clean-up of exam 12 must leave alone.
        exam(14, QStringLiteral("已归档"), QStringLiteral("00"), QStringLiteral("1"));
        exam(16, QStringLiteral("未发布"));
        // Stored in descending order, so the site list, expected with 430102001 first, shows that
        // the window sorts and does not just repeat the order of insertion.
        site(12, QStringLiteral("430102002"));
        site(12, QStringLiteral("430102001"));
        site(13, QStringLiteral("430102002"));
        const QString own = QStringLiteral("430102001");
        a1 = person(QStringLiteral("甲一"), QStringLiteral("430102002"), QStringLiteral("1"));
        a2 = person(QStringLiteral("乙一"), QStringLiteral("430102002"), QStringLiteral("2"));
        a3 = person(QStringLiteral("甲二"), QStringLiteral("430102002"), QStringLiteral("1"));
        g1 = person(QStringLiteral("保卫一"), QStringLiteral("430102002"), QStringLiteral("1"));
        f1 = person(QStringLiteral("空一"), own, QStringLiteral("2"));
        f2 = person(QStringLiteral("空二"), own, QStringLiteral("1"));
        f3 = person(QStringLiteral("空三"), own, QStringLiteral("1"));
        f4 = person(QStringLiteral("空四"), own, QStringLiteral("1"));
        n1 = person(QStringLiteral("已分一"), own, QStringLiteral("1"));
        n2 = person(QStringLiteral("已分二"), own, QStringLiteral("1"));
        // The last numbers are group and position: a1 holds 1/1, a2 holds 1/2 and a3 holds 2/1.
        // Only a2 is stopped, so it is the one invigilator here who can be replaced, and many
        // tests below start from that row.
        duty(12, a1, Site2, QStringLiteral("01"), 1, 1);
        duty(12, a2, Site2, QStringLiteral("01"), 1, 2, QStringLiteral("1"));
        duty(12, a3, Site2, QStringLiteral("01"), 2, 1);
        duty(12, g1, Site2, QStringLiteral("02"));
        duty(13, a1, Site2, QStringLiteral("01"), 1, 1);
        // The pool rows vary the stored site. f1 to f4 have none, an empty one, blanks or eight
        // characters and count as free; n1 and n2 carry a full code, n2 with trailing blanks, and
        // must stay out. The value before the site also varies (1, 0, 2) and keeps nobody out.
        recommended(12, f1, QStringLiteral("01"), QStringLiteral("1"));
        recommended(12, f2, QStringLiteral("01"), QStringLiteral("0"), QStringLiteral(""));
        recommended(12, f3, QStringLiteral("02"), QStringLiteral("1"), QStringLiteral("   "));
        recommended(12, f4, QStringLiteral("01"), QStringLiteral("2"), QStringLiteral("43010200"));
        recommended(12, n1, QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("430102001"));
        recommended(12, n2, QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("430102001  "));
        // Left over in the pool although on duty in exam 12; kept in exam 16.
        recommended(12, a1, QStringLiteral("01"), QStringLiteral("1"));
        recommended(16, a1, QStringLiteral("01"), QStringLiteral("1"));
    }
    // The order matters: choosing the exam fills the site list, and choosing a site enables the
    // post list. An empty siteCode stops after the exam, which leaves the window in its state
    // before any site is chosen.
    w_ksry_tz *openAt(const QString &siteCode, const QString &post = QStringLiteral("01"), int examId = 12)
    {
        login(Role::Administrator);
        auto *w = openWindow<w_ksry_tz>();
        // The space ends the number, so 12 cannot match an entry that starts with 120.
        chooseText(w->ddlb_1, QString::number(examId) + u' ');
        if (!siteCode.isEmpty())
            chooseText(w->ddlb_2, siteCode);
        // Without a site the post list is still disabled, so a post is chosen only after one.
        if (!post.isEmpty() && !siteCode.isEmpty())
            chooseText(w->ddlb_3, post);
        return w;
    }
    // Finds the row by staff number, as row numbers shift with sorting and filtering. rowOf gives
    // 0 for someone not listed, which fails the check; the assertion then leaves this helper only,
    // and the calling test runs on.
    static void current(dw::Grid &grid, qint64 xh) { ASSERT_GT(grid.setRow(rowOf(grid, xh)), 0); }
    // Checks four signs of one state together: with unsaved changes x_g is 1, saving is enabled,
    // and exam and site are locked so that the changes cannot be carried to another exam or site.
    // The post list is not among them because it stays usable meanwhile.
    static void expectClean(w_ksry_tz *w, bool clean)
    {
        EXPECT_EQ(w->x_g(), clean ? 0 : 1);
        EXPECT_EQ(w->cb_2->isEnabled(), !clean);
        EXPECT_EQ(w->ddlb_1->isEnabled(), clean);
        EXPECT_EQ(w->ddlb_2->isEnabled(), clean);
    }
    // Staff numbers come from person() in SetUp, so tests refer to people through these members.
    // a1 to a3 are invigilators at Site2, g1 holds post 02 there, f1 to f4 are free in the pool,
    // and n1 and n2 are in the pool but already have a site.
    qint64 a1 = 0, a2 = 0, a3 = 0, g1 = 0, f1 = 0, f2 = 0, f3 = 0, f4 = 0, n1 = 0, n2 = 0;
};

TEST_P(AdjustWindowTest, ListsThePublishedExamsOfTheOperator)
{
    struct Case {
        Role role;
        QStringList exams;
    };
    // Exam 13 is the one stored with "01" and the only one offered to the authority, while the
    // administrator is offered 12 as well.
    for (const Case &c : {Case{Role::Administrator, {QStringLiteral("12 春季高考"), QStringLiteral("13 成人高考")}},
                          Case{Role::Authority, {QStringLiteral("13 成人高考")}}}) {
        login(c.role);
        auto *w = openWindow<w_ksry_tz>();
        EXPECT_EQ(entries(w->ddlb_1), c.exams);
        EXPECT_EQ(w->ddlb_1->currentIndex(), -1);
        EXPECT_EQ(entries(w->ddlb_3), (QStringList{QStringLiteral("01 监考员"), QStringLiteral("02 保卫")}));
        EXPECT_EQ(w->ddlb_3->currentIndex(), 0);
        // The casts give the braced list one element type; pointers to different widget classes
        // would not deduce to a common one.
        for (QWidget *b : {static_cast<QWidget *>(w->ddlb_3), static_cast<QWidget *>(w->uo_1),
                           static_cast<QWidget *>(w->cb_2), static_cast<QWidget *>(w->cb_4)})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        EXPECT_TRUE(w->uo_2->isEnabled());
        for (QWidget *b : {static_cast<QWidget *>(w->cb_1), static_cast<QWidget *>(w->cb_3),
                           static_cast<QWidget *>(w->cb_5)})
            EXPECT_FALSE(b->isVisible());
    }
    login(Role::Unit);
    // A unit user is turned away while the window opens, and it may be deleted in the course of
    // that. The QPointer then reads null instead of dangling, and the check below accepts either a
    // deleted or a hidden window.
    QPointer<w_ksry_tz> unit = openWindow<w_ksry_tz>();
    QCoreApplication::processEvents();
    EXPECT_EQ(lastText(), QStringLiteral("只有考试管理机构的用户才能调整考试工作人员！"));
    EXPECT_TRUE(!unit || !unit->isVisible());
}

TEST_P(AdjustWindowTest, OneHeadingStandsOverPostGroupAndPosition)
{
    auto *w = openAt(QStringLiteral("430102002"));
    const QHeaderView *header = w->dw_1->table()->horizontalHeader();
    // Reads the present width from the header itself, so the expected heading width follows
    // whatever layout the window has chosen and no pixel numbers are fixed here.
    const auto section = [&](const char16_t *column) { return header->sectionSize(w->grid()->columnIndex(column)); };
    // Invigilators: the heading spans the post, the group and the position.
    for (const QString &column : {QStringLiteral("gzgwdm"), QStringLiteral("fz"), QStringLiteral("y_e_s")}) {
        EXPECT_EQ(w->dw_1->headingText(column), QStringLiteral("工作岗位")) << column.toStdString();
        // All three columns must report the same rectangle, which shows one joined heading and not
        // three with equal text.
        EXPECT_EQ(w->dw_1->headingRect(column), w->dw_1->headingRect(QStringLiteral("gzgwdm")));
    }
    EXPECT_EQ(w->dw_1->headingRect(QStringLiteral("gzgwdm")).width(), section(u"gzgwdm") + section(u"fz") + section(u"y_e_s"));
    EXPECT_EQ(w->dw_1->headingRect(QStringLiteral("gzgwdm")).left(),
              header->sectionViewportPosition(w->grid()->columnIndex(u"gzgwdm")));
    testsupport::SheetArea::savePicture(*w, QStringLiteral("w_ksry_tz"));
    // Other posts: the widened post column alone.
    chooseText(w->ddlb_3, QStringLiteral("02"));
    EXPECT_EQ(w->dw_1->headingText(QStringLiteral("gzgwdm")), QStringLiteral("工作岗位"));
    EXPECT_EQ(w->dw_1->headingRect(QStringLiteral("gzgwdm")).width(), section(u"gzgwdm"));
    // The group column is hidden for this post, so its heading takes up no area.
    EXPECT_TRUE(w->dw_1->headingRect(QStringLiteral("fz")).isEmpty());
    // Back to invigilators, the heading spans the three again.
    chooseText(w->ddlb_3, QStringLiteral("01"));
    EXPECT_EQ(w->dw_1->headingRect(QStringLiteral("y_e_s")), w->dw_1->headingRect(QStringLiteral("gzgwdm")));
}

TEST_P(AdjustWindowTest, TheFooterCountsStayInViewAsTheColumnsScroll)
{
    // The longest unit name and a long personal name widen the columns, so that there is something
    // to scroll. The personal name also contains 𠮷, which takes two UTF-16 units in a QString.
    db().exec(QStringLiteral("UPDATE t_gzdw SET gzdwmc = ? WHERE gzdwdm = ?"), {testsupport::LongestUnit, Site2});
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = ? WHERE xh = ?"), {QStringLiteral("阿卜杜热合曼·买买提艾力𠮷二三"), a1});
    db().commit();
    login(Role::Administrator);
    testsupport::SheetArea area;
    auto *w = new w_ksry_tz;
    area.open(w);
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    chooseText(w->ddlb_2, Site2);
    chooseText(w->ddlb_3, QStringLiteral("01"));
    QScrollBar *bar = w->dw_1->table()->horizontalScrollBar();
    // Tries both ends of the scroll range. If the columns ever fitted the window, both ends would
    // be equal and the second pass would only repeat the first.
    for (int at : {bar->minimum(), bar->maximum()}) {
        SCOPED_TRACE(at);
        bar->setValue(at);
        QApplication::processEvents();
        const QRect shown(QPoint(0, 0), w->dw_1->size());
        for (const char *name : {"hj", "zc", "zt"}) {
            const QRect count = w->dw_1->summaryArea(QString::fromLatin1(name));
            EXPECT_FALSE(count.isEmpty()) << name;
            EXPECT_TRUE(shown.contains(count)) << name << " at " << count.x() << " of " << shown.width();
        }
        EXPECT_TRUE(w->dw_1->summaryLine(QStringLiteral("gzdwmc")).startsWith(QStringLiteral("暂停履职：")));
        testsupport::SheetArea::savePicture(area.area(), QStringLiteral("w_ksry_tz_scrolled_%1").arg(at));
    }
    // Closes the window and lets its events run while the area that holds it still exists.
    area.area().closeAllSubWindows();
    QApplication::processEvents();
}

TEST_P(AdjustWindowTest, ExamChoiceCleansThePoolAndLoadsTheFreeStaff)
{
    // Stops after the exam choice, so what follows is the effect of that choice alone.
    auto *w = openAt({}, {});
    // The clean-up is committed at once: nothing of it hangs on the connection.
    db().rollback();
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND xh = ?"), {a1}), 0);
    // The clean-up is bound to the chosen exam: a1 leaves the pool of exam 12, where it is on
    // duty, but keeps its row in exam 16.
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 16 AND xh = ?"), {a1}), 1);
    EXPECT_EQ(entries(w->ddlb_2), (QStringList{QStringLiteral("430102001 一中"), QStringLiteral("430102002 二中")}));
    EXPECT_EQ(w->ddlb_2->currentIndex(), -1);
    // Free: no site, an empty or blank one, or one shorter than nine characters.
    dw::Grid &free = w->freeList();
    // The free staff are loaded already but filtered out while no site is chosen, and rowCount
    // counts only rows that pass the filter. Emptying the filter takes effect with the call of
    // filter(), after which the whole pool shows.
    EXPECT_EQ(free.rowCount(), 0);
    free.setFilter({});
    free.filter();
    QList<qint64> pool = numbers(free);
    std::sort(pool.begin(), pool.end());
    EXPECT_EQ(pool, (QList<qint64>{f1, f2, f3, f4}));
    EXPECT_EQ(w->grid()->rowCount(), 0);
    expectClean(w, true);
}

TEST_P(AdjustWindowTest, SiteAndPostNarrowBothListsAndCount)
{
    auto *w = openAt(Site2);
    dw::Grid &duty = *w->grid();
    EXPECT_EQ(numbers(duty), (QList<qint64>{a1, a2, a3}));
    QList<qint64> free = numbers(w->freeList());
    std::sort(free.begin(), free.end());
    // f3 was recommended for post 02 and is therefore left out here; it appears once that post is
    // chosen.
    EXPECT_EQ(free, (QList<qint64>{f1, f2, f4}));
    EXPECT_TRUE(w->dw_1->isColumnVisible(QStringLiteral("fz")));
    EXPECT_TRUE(w->invigilatorLayout());
    // hj counts the three rows shown, zc the two on normal duty (a1 and a3) and zt the stopped one
    // (a2). The counts thus follow the post filter, as g1 is not among them.
    EXPECT_EQ(duty.summaryValue(u"hj"), dw::Value::integer(3));
    EXPECT_EQ(duty.summaryValue(u"zc"), dw::Value::integer(2));
    EXPECT_EQ(duty.summaryValue(u"zt"), dw::Value::integer(1));
    for (QWidget *b : {static_cast<QWidget *>(w->ddlb_3), static_cast<QWidget *>(w->uo_1),
                       static_cast<QWidget *>(w->cb_4)})
        EXPECT_TRUE(b->isEnabled());

    chooseText(w->ddlb_3, QStringLiteral("02"));
    EXPECT_EQ(numbers(duty), (QList<qint64>{g1}));
    EXPECT_EQ(numbers(w->freeList()), (QList<qint64>{f3}));
    EXPECT_FALSE(w->dw_1->isColumnVisible(QStringLiteral("fz")));
    EXPECT_FALSE(w->dw_1->isColumnVisible(QStringLiteral("y_e_s")));
    EXPECT_FALSE(w->invigilatorLayout());

    // A duty state picked locks the exam and site; the change survives a post switch.
    ASSERT_TRUE(type(w, 1, "gzzt", QStringLiteral("2")));
    expectClean(w, false);
    EXPECT_TRUE(w->ddlb_3->isEnabled());
    // Switching to the other post and back only filters the loaded rows again. Reading them anew
    // from the database would lose the unsaved state 2 on g1.
    chooseText(w->ddlb_3, QStringLiteral("01"));
    chooseText(w->ddlb_3, QStringLiteral("02"));
    EXPECT_EQ(duty.itemText(1, u"gzzt"), QStringLiteral("2"));
}

TEST_P(AdjustWindowTest, PlacingRefusesWithoutSitePersonOrStoppedInvigilator)
{
    struct Case {
        const char *what;
        QString site;
        int examId;
        qint64 dutyRow; // staff number made current in the on-duty list, 0 none
        QString message;
    };
    // Each case satisfies the earlier conditions and breaks the next one. Exam 13 has a1 on duty
    // at Site2 but no pool rows, and 430102001 has free staff in exam 12 but nobody on duty.
    const Case cases[] = {
        {"no site", {}, 12, 0, QStringLiteral("请先选择需要调整工作人员的考点！")},
        {"no free person", Site2, 13, 0, QStringLiteral("请先选择可供调配的人员！")},
        {"nobody on duty", QStringLiteral("430102001"), 12, 0, QStringLiteral("请先在右边列表中选择需要替换的监考员！")},
        {"normal duty", Site2, 12, a1, QStringLiteral("这名监考员还在正常履职，无需替换！")},
    };
    for (const Case &c : cases) {
        auto *w = openAt(c.site, QStringLiteral("01"), c.examId);
        if (c.dutyRow)
            current(*w->grid(), c.dutyRow);
        // Chooses a free person wherever there is one, so that a refusal comes from the condition
        // under test.
        if (w->freeList().rowCount() > 0)
            w->freeList().setRow(1);
        const int shown = w->grid()->rowCount();
        messages.clear();
        // Without a site the button is disabled, so the signal is emitted directly to reach the
        // handler's own check for the site.
        if (c.site.isEmpty())
            emit w->uo_1->clicked();
        else
            press(w->uo_1);
        EXPECT_EQ(lastText(), c.message) << c.what;
        EXPECT_EQ(w->grid()->rowCount(), shown) << c.what;
        EXPECT_EQ(w->x_g(), 0) << c.what;
    }
}

TEST_P(AdjustWindowTest, ReplacingTakesOverGroupAndPositionAndSavesBothTables)
{
    auto *w = openAt(Site2);
    dw::Grid &duty = *w->grid();
    current(duty, a2);
    current(w->freeList(), f1);
    press(w->uo_1);
    // The list is sorted again after the replacement, so the new row is looked up by staff number.
    // f1 takes group 1, position 2 from a2 and starts on normal duty, while a2 stays listed as
    // stopped.
    const int row = rowOf(duty, f1);
    ASSERT_GT(row, 0);
    EXPECT_EQ(duty.currentRow(), row);
    EXPECT_EQ(rowOf(duty, a2), row + 1); // normal duty sorts before the stopped one
    EXPECT_EQ(duty.itemInteger(row, u"fz"), 1);
    EXPECT_EQ(duty.itemInteger(row, u"y_e_s"), 2);
    EXPECT_EQ(duty.itemText(row, u"gzzt"), QStringLiteral("0"));
    // Unit name and sex come from the person and not from the place taken: f1 belongs to 430102001
    // and so shows 一中, although the duty is at Site2.
    EXPECT_EQ(duty.itemText(row, u"gzdwmc"), QStringLiteral("一中"));
    EXPECT_EQ(duty.itemText(row, u"xbdm"), QStringLiteral("2"));
    EXPECT_EQ(duty.itemText(rowOf(duty, a2), u"gzzt"), QStringLiteral("1"));
    EXPECT_EQ(rowOf(w->freeList(), f1), 0);
    expectClean(w, false);

    press(w->cb_2);
    // Two tables are written, but the operator must be told of it once.
    EXPECT_EQ(texts().count(QStringLiteral("保存成功!")), 1);
    expectClean(w, true);
    // The stored site is the place of duty, Site2, and not f1's own unit. The person's pool row
    // goes in the same save.
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND xh = ? AND gzdwdm = ? AND gzgwdm = '01' AND fz = 1 "
                                       "AND y_e_s = 2 AND gzzt = '0'"),
                        {f1, Site2}),
              1);
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND xh = ?"), {f1}), 0);

    // The stopped invigilator may now leave: someone else holds the place.
    current(duty, a2);
    press(w->uo_2);
    EXPECT_EQ(rowOf(duty, a2), 0);
    expectClean(w, false);
    press(w->cb_2);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND xh = ?"), {a2}), 0);
    // Leaving duty does not put someone into the pool: a2 has no row there for any exam.
    EXPECT_EQ(countRows(QStringLiteral("xh = ?"), {a2}), 0);
    expectClean(w, true);
}

// Both lists' change marks go with the one commit that stored them: a commit
// the database refuses keeps both, so that the next press saves the whole
// replacement.
TEST_P(AdjustWindowTest, ASaveWhoseCommitFailsKeepsBothListsChangesToSaveAgain)
{
    auto *w = openAt(Site2);
    dw::Grid &duty = *w->grid();
    dw::Grid &free = w->freeList();
    current(duty, a2);
    current(free, f1);
    press(w->uo_1);
    // The replacement leaves marks in both lists: changed rows in the on-duty list and one deleted
    // row, f1, in the free list. The count is kept to show that the failed save does not reset it.
    const int changed = duty.modifiedCount();
    ASSERT_GT(changed, 0);
    ASSERT_EQ(free.deletedCount(), 1);
    {
        // Commits are refused until the end of this block; the second press, after it, meets a
        // working database again.
        const testsupport::FailingCommits failing(db(), QStringLiteral("t_ksry"));
        messages.clear();
        press(w->cb_2);
        EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!"))) << texts().join(u'|').toStdString();
        expectClean(w, false);
        EXPECT_EQ(duty.modifiedCount(), changed);
        EXPECT_EQ(free.deletedCount(), 1);
        // After the refusal no transaction may stay open on the connection, or the retry would
        // start inside the failed one.
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND xh = ?"), {f1}), 0);
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND xh = ?"), {f1}), 1);
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    expectClean(w, true);
    EXPECT_EQ(duty.modifiedCount(), 0);
    EXPECT_EQ(free.deletedCount(), 0);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND xh = ?"), {f1}), 1);
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND xh = ?"), {f1}), 0);
}

TEST_P(AdjustWindowTest, AddingJoinsThePostWithoutGroupAndSaves)
{
    auto *w = openAt(Site2, QStringLiteral("02"));
    dw::Grid &duty = *w->grid();
    current(w->freeList(), f3);
    press(w->uo_1);
    // The new row is expected last in the list. Unlike a replacement, an addition needs no current
    // on-duty row to take a place from.
    const int row = duty.rowCount();
    EXPECT_EQ(duty.itemInteger(row, u"xh"), f3);
    EXPECT_EQ(duty.currentRow(), row);
    EXPECT_TRUE(duty.item(row, u"fz").isNull());
    EXPECT_EQ(w->freeList().rowCount(), 0);
    press(w->cb_2);
    // Group and position are null in the list for this post but are stored as 0, so a query for
    // such rows must compare with 0 and not test for NULL.
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND xh = ? AND gzgwdm = '02' AND gzzt = '0' AND fz = 0 "
                                       "AND y_e_s = 0 AND gzdwdm = ?"),
                        {f3, Site2}),
              1);
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND xh = ?"), {f3}), 0);
}

TEST_P(AdjustWindowTest, RemovalRefusesNormalDutyAndAnUnheldPlace)
{
    // A stopped invigilator without group or position: with no place to compare, nobody can count
    // as holding it, and the removal is refused just as for a2.
    duty(12, f2, Site2, QStringLiteral("01"), QVariant(), QVariant(), QStringLiteral("1"));
    struct Case {
        const char *what;
        QString site;
        QString post;
        qint64 current;
        QString message; // empty: removed
    };
    const Case cases[] = {
        {"empty list", QStringLiteral("430102001"), QStringLiteral("01"), 0,
         QStringLiteral("请先在右边的列表中选择需要删除的工作人员！")},
        {"normal duty", Site2, QStringLiteral("01"), a1, QStringLiteral("该名工作人员还在正常履职，不允许删除！")},
        {"only the stopped one in the place", Site2, QStringLiteral("01"), a2,
         QStringLiteral("还没有安排替换该名监考员的人，不允许删除！")},
        {"no group", Site2, QStringLiteral("01"), f2, QStringLiteral("还没有安排替换该名监考员的人，不允许删除！")},
        {"other post, stopped", Site2, QStringLiteral("02"), g1, {}},
    };
    for (const Case &c : cases) {
        auto *w = openAt(c.site, c.post);
        // g1 starts on normal duty, which would be refused first, so it is stopped here. For post
        // 02 that is enough, and no successor in the same place is asked for.
        if (c.current == g1) {
            ASSERT_TRUE(type(w, 1, "gzzt", QStringLiteral("1")));
        }
        if (c.current)
            current(*w->grid(), c.current);
        const int shown = w->grid()->rowCount();
        messages.clear();
        press(w->uo_2);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(texts().isEmpty()) << c.what;
            EXPECT_EQ(w->grid()->rowCount(), shown - 1) << c.what;
            expectClean(w, false);
        } else {
            EXPECT_EQ(lastText(), c.message) << c.what;
            EXPECT_EQ(w->grid()->rowCount(), shown) << c.what;
        }
    }
}

TEST_P(AdjustWindowTest, RemovalKeepsAnAuditedOrPaidFee)
{
    // a2 stopped and was replaced by f1; g1 of another post stopped too.
    struct Case {
        const char *state;
        const char *message; // empty: removed and saved
    };
    const Case cases[] = {
        {"3", "乙一（编号 %1）的劳务费已转账，不允许删除！"},
        {"2", "乙一（编号 %1）的劳务费考区已审核，不允许删除！"},
        {"1", ""},
    };
    for (const Case &c : cases) {
        db().exec(QStringLiteral("UPDATE t_ksry SET lwfsh = ?, lwf = 300 WHERE ks_id = 12 AND xh = ?"),
                  {QString::fromLatin1(c.state), a2});
        db().commit();
        auto *w = openAt(Site2);
        current(*w->grid(), a2);
        current(w->freeList(), f1);
        // f1 must hold a2's place first; otherwise the removal would be refused for the unheld
        // place and the fee state would never be reached.
        press(w->uo_1);
        current(*w->grid(), a2);
        const int shown = w->grid()->rowCount();
        messages.clear();
        press(w->uo_2);
        // An empty message marks the case that succeeds, so its first character is the terminator
        // and tests false.
        if (*c.message) {
            EXPECT_EQ(lastText(), QString::fromUtf8(c.message).arg(a2)) << c.state;
            EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
            EXPECT_EQ(w->grid()->rowCount(), shown) << c.state;
        } else {
            EXPECT_EQ(w->grid()->rowCount(), shown - 1) << c.state;
        }
        // The save succeeds in every case because f1's placement is a change of its own. Where the
        // removal was refused, a2 must still be stored afterwards, next to its successor.
        press(w->cb_2);
        EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
        EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND xh = ?"), {a2}), *c.message ? 1 : 0) << c.state;
        // Put back for the next case.
        db().exec(QStringLiteral("DELETE FROM t_ksry WHERE ks_id = 12 AND xh = ?"), {f1});
        db().exec(QStringLiteral("DELETE FROM t_ksry WHERE ks_id = 12 AND xh = ?"), {a2});
        db().commit();
        duty(12, a2, Site2, QStringLiteral("01"), 1, 2, QStringLiteral("1"));
        recommended(12, f1, QStringLiteral("01"), QStringLiteral("1"));
    }
}

TEST_P(AdjustWindowTest, AnAuditBetweenRemovalAndSaveKeepsTheRow)
{
    auto *w = openAt(Site2);
    current(*w->grid(), a2);
    current(w->freeList(), f1);
    press(w->uo_1);
    current(*w->grid(), a2);
    // The removal passes, since the fee is not yet audited at this moment. The save therefore has
    // to look at the stored state again and cannot rely on what the list has loaded.
    press(w->uo_2);
    // The authority audits the site's fees meanwhile.
    otherClient(QStringLiteral("UPDATE t_ksry SET lwfsh = '2' WHERE ks_id = 12 AND xh = ?"), {a2});
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("乙一（编号 %1）的劳务费考区已审核，不允许删除！").arg(a2));
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND xh = ?"), {a2}), 1);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND xh = ?"), {f1}), 0); // nothing of the save was written
    // The changes stay pending after the refusal, so the operator still sees them as unsaved.
    EXPECT_EQ(w->x_g(), 1);
}

TEST_P(AdjustWindowTest, AFailedOnDutyWriteLeavesThePoolUntouched)
{
    auto *w = openAt(Site2);
    current(*w->grid(), a2);
    current(w->freeList(), f1);
    press(w->uo_1);
    // Another client puts the same person on duty meanwhile: the insert fails.
    otherClient(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm) VALUES (12, ?, '430102001', '02')"), {f1});
    {
        // Whenever a message box is up, the database must be idle: an open transaction would hold
        // its locks for as long as the operator takes to answer.
        const testsupport::EngineAtEachBox engine(messages, db()); // asked while the box is up
        press(w->cb_2);
        EXPECT_TRUE(engine.idleAtEveryBox());
    }
    EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!")));
    expectClean(w, false);
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND xh = ?"), {f1}), 1);
    // The other client's row survives the failed save, and f1 also keeps its pool row, so the pool
    // is not emptied for a placement that was never stored.
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND xh = ? AND gzgwdm = '02'"), {f1}), 1);

    // Once the conflict is gone the same changes save.
    otherClient(QStringLiteral("DELETE FROM t_ksry WHERE ks_id = 12 AND xh = ?"), {f1});
    // Nothing is placed again before this press; the changes kept in the lists are enough for the
    // save to succeed.
    press(w->cb_2);
    expectClean(w, true);
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND xh = ?"), {f1}), 0);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND xh = ? AND fz = 1 AND y_e_s = 2"), {f1}), 1);
}

// Two clients: while another client works on the exam, the save of both
// lists waits briefly, says the exam is busy and writes neither.
TEST_P(AdjustWindowTest, SaveWaitsForTheExamLock)
{
    auto *w = openAt(Site2);
    current(*w->grid(), a2);
    current(w->freeList(), f1);
    press(w->uo_1);
    {
        // The other client keeps the exam's lock until this block ends, which lets the last press
        // go through.
        const auto other = otherClientHoldingLock(12);
        press(w->cb_2);
        EXPECT_TRUE(texts().contains(examBusyText())) << texts().join(u'|').toStdString();
        EXPECT_FALSE(sqlca().inTransaction());
    }
    expectClean(w, false);
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND xh = ?"), {f1}), 1);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND xh = ?"), {f1}), 0);
    press(w->cb_2);
    expectClean(w, true);
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND xh = ?"), {f1}), 1);
}

// Another client holds the exam (on SQLite the database) a little longer
// than the bound, then lets go: the save ends busy, moves nobody, leaves the
// connection idle, and the client's next save is stored.
TEST_P(AdjustWindowTest, SaveHeldJustPastTheBoundEndsBusyAndTheNextSaveIsStored)
{
    auto *w = openAt(Site2);
    current(*w->grid(), a2);
    current(w->freeList(), f1);
    press(w->uo_1);
    // Calls the save function directly, without the button, so that its result can be passed to
    // the shared check. The lambda takes both lists from the open window, where the replacement is
    // still pending.
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {{"duty adjustment", testsupport::holdingExam(12),
          [&] { return testsupport::told(fees::saveDutyAdjustment(*w->grid(), w->freeList(), 12), sqlca()); }}});
    // The direct save touched only the lists, so the window still counts as changed and its flag
    // is reset by hand.
    w->set_x_g(0);
}

TEST_P(AdjustWindowTest, RefreshAsksWhileAdjustedAndRestoresBothLists)
{
    auto *w = openAt(Site2, QStringLiteral("02"));
    current(w->freeList(), f3);
    press(w->uo_1);
    messages.answerNo();
    press(w->cb_4);
    EXPECT_EQ(lastText(), QStringLiteral("数据没有保存，真的要重新读入数据库信息吗？"));
    // Answering no keeps the placement as it was. Answering yes, below, reads both lists again, so
    // f3 moves back from the on-duty list to the free one without having been written.
    EXPECT_EQ(numbers(*w->grid()), (QList<qint64>{g1, f3}));
    expectClean(w, false);
    messages.answerYes();
    press(w->cb_4);
    EXPECT_EQ(numbers(*w->grid()), (QList<qint64>{g1}));
    EXPECT_EQ(numbers(w->freeList()), (QList<qint64>{f3}));
    expectClean(w, true);
    EXPECT_EQ(dutyCount(QStringLiteral("xh = ?"), {f3}), 0);
}

TEST_P(AdjustWindowTest, NobodyIsPlacedInAnExamWhoseFeesWereTaxed)
{
    // The tax month holds the exam: a replacement and an addition are refused.
    db().exec(QStringLiteral("UPDATE t_ksjh SET kgs = '1', ksnd = '2026', ksyf = '03' WHERE ks_id = 12"));
    ASSERT_TRUE(db().commit());
    {
        auto *w = openAt(Site2);
        current(*w->grid(), a2);
        current(w->freeList(), f1);
        const int shown = w->grid()->rowCount();
        messages.clear();
        // a2 is stopped and f1 is free, so this replacement would otherwise be accepted; the tax
        // mark on the exam is the one reason left to refuse it. The same holds for the addition of
        // f3 below.
        press(w->uo_1);
        EXPECT_EQ(lastText(), fees::AdjustTaxedExam);
        EXPECT_EQ(w->grid()->rowCount(), shown);
        EXPECT_EQ(w->x_g(), 0);
        chooseText(w->ddlb_3, QStringLiteral("02"));
        current(w->freeList(), f3);
        messages.clear();
        press(w->uo_1);
        EXPECT_EQ(lastText(), fees::AdjustTaxedExam);
        EXPECT_EQ(rowOf(*w->grid(), f3), 0);
        // Both attempts were refused and left nothing unsaved, so the window can close before the
        // second half opens a new one.
        w->close();
    }

    // Computed by another client after the person was placed: the save reads
    // the exam again and stores nothing.
    db().exec(QStringLiteral("UPDATE t_ksjh SET kgs = '0', ksnd = '0000', ksyf = '00' WHERE ks_id = 12"));
    ASSERT_TRUE(db().commit());
    auto *w = openAt(Site2, QStringLiteral("02"));
    current(w->freeList(), f3);
    press(w->uo_1);
    ASSERT_GT(rowOf(*w->grid(), f3), 0);
    // The check made when f3 was placed has already passed, so this change can only be noticed by
    // the save itself.
    otherClient(QStringLiteral("UPDATE t_ksjh SET kgs = '1', ksnd = '2026', ksyf = '03' WHERE ks_id = 12"));
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(lastText(), fees::AdjustTaxedExam);
    EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!")));
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND xh = ?"), {f3}), 0);
    // Neither half of the move was written: f3 is not on duty and still has its pool row, while
    // the window keeps the placement as unsaved.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_ksry_tj WHERE ks_id = 12 AND xh = ?"), {f3}).toInt(), 1);
    EXPECT_EQ(w->x_g(), 1);
}

RUVO_DB_TEST_SUITE(AdjustWindowTest);

} // namespace
