// The sites and rooms of an exam, w_kcsz: the exams each role may choose, the
// session columns fitted to the exam's session count with the unused rooms
// set to 0, the rules of the cells, adding, deleting and saving sites, and
// the staff guard read again when saving.
#include "ExamFixture.h"
#include "tests/support/EngineAtEachBox.h"

#include "registers/plans/PlanRights.h"
#include "registers/sites/w_kcsz.h"

#include "core/controls/uo_ddlb.h"

using namespace regtest;
using registers::w_kcsz;

namespace {

// Drives the window as an operator does, through the exam box, the buttons and typed cells, and
// then compares what it shows with rows read straight from t_kdsz. Tests store their exams, and
// any sites needed at the start, before they open the window and choose an exam with chooseExam.
// Changes made through otherClient reach the database behind the window's back, so its grid stays
// stale until cb_4 reads the rows again. The x_g state separates a window with nothing to save (0)
// from one whose edits were refused by a save (1).
class SiteWindowTest : public ExamTest {
protected:
    // Setting the index from code does not raise activated, which Qt sends for a user's choice, so
    // the signal is emitted by hand; without it the window would not react to the exam. An id
    // missing from the list gives index -1.
    static void chooseExam(w_kcsz *w, qint64 id)
    {
        const int index = w->ddlb_1->findData(id);
        w->ddlb_1->setCurrentIndex(index);
        emit w->ddlb_1->activated(index);
    }
    // Keeps the order of the box, so a comparison with an expected list checks the sorting as well
    // as the content.
    static QList<qint64> examIds(w_kcsz *w)
    {
        QList<qint64> out;
        for (int i = 0; i < w->ddlb_1->count(); ++i)
            out << w->ddlb_1->itemData(i).toLongLong();
        return out;
    }
    // The column name is spliced into the SQL because a placeholder can bind a value but not an
    // identifier. A NULL or an absent row also reads as 0, so an expected 0 needs another check
    // that the row exists.
    qint64 stored(qint64 ksId, const QString &site, const char *column)
    {
        return scalar(QStringLiteral("SELECT %1 FROM t_kdsz WHERE ks_id = ? AND gzdwdm = ?").arg(QString::fromLatin1(column)),
                      {ksId, site})
            .toLongLong();
    }
    // Gives ten values whatever n is: rooms(4) is 5,5,5,5,7,7,7,7,7,7. The 7s mark sessions beyond
    // n, so a value that was kept can be told from one set to 0.
    static QVariantList rooms(int n)
    {
        QVariantList out;
        for (int i = 1; i <= 10; ++i)
            out << (i <= n ? 5 : 7);
        return out;
    }
};

TEST_P(SiteWindowTest, OpensWithTheOperatorsCurrentExams)
{
    const qint64 a = addPlan(QStringLiteral("高考"), QStringLiteral("00"));
    const qint64 b = addPlan(QStringLiteral("中考 春季"), QStringLiteral("01"));
    // This exam differs from the one before it by the last argument, and neither role below is
    // offered it.
    addPlan(QStringLiteral("旧考试"), QStringLiteral("01"), 3, QStringLiteral("1"));
    login(Role::Administrator);
    auto *w = openWindow<w_kcsz>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("设置考点和考场"));
    // The administrator gets the exams of both "00" and "01"; the authority user further down gets
    // the "01" exam alone.
    EXPECT_EQ(examIds(w), (QList<qint64>{a, b}));
    EXPECT_EQ(w->ddlb_1->itemText(1), QStringLiteral("%1 中考 春季").arg(b));
    // Nothing is chosen on opening, which is why the row and save buttons below are off and the
    // grid is empty.
    EXPECT_EQ(w->ddlb_1->currentIndex(), -1);
    for (QWidget *off : std::initializer_list<QWidget *>{w->uo_3, w->uo_4, w->cb_4, w->cb_2})
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    EXPECT_FALSE(w->cb_1->isVisible());
    EXPECT_EQ(w->grid()->rowCount(), 0);
    login(Role::Authority);
    EXPECT_EQ(examIds(openWindow<w_kcsz>()), QList<qint64>{b});
    login(Role::Unit);
    auto *unit = openWindow<w_kcsz>();
    // Lets pending events run before the refusal text and the hidden window are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(lastText(), registers::NoSiteRight);
    EXPECT_FALSE(unit->isVisible());
}

TEST_P(SiteWindowTest, SessionColumnsFollowTheExamsSessionCount)
{
    struct Case {
        QVariant cc;
        int shown;   // sessions visible after choosing it right after opening
        // One more session moves this by 224: 1577 for one, 1577 + 4 * 224 = 2473 for five. Ten
        // sessions give 3639, which is 46 more than that step alone. lineX2 lies 261 to the right
        // of ryX in each case.
        int ryX;
        int lineX2;
        int zeroFrom; // first session set to 0; 11: none
    };
    // Counts of 0, 11 and NULL are no usable session count: a freshly opened window then shows the
    // ten columns and zeroes nothing, exactly as for a count of 10.
    const Case cases[] = {
        {1, 1, 1577, 1838, 2},   {5, 5, 2473, 2734, 6},         {10, 10, 3639, 3900, 11},
        {0, 10, 3639, 3900, 11}, {11, 10, 3639, 3900, 11}, {QVariant(QMetaType(QMetaType::Int)), 10, 3639, 3900, 11},
    };
    login(Role::Administrator);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cc.isNull() ? std::string("NULL") : c.cc.toString().toStdString());
        const qint64 id = addPlan(QStringLiteral("考试"), QStringLiteral("00"), c.cc);
        // Every session is stored as 5, so a 0 in the grid can come only from the window's own
        // fitting.
        addSite(id, QStringLiteral("430102001"), rooms(10));
        // A new window for each case, because an exam without a usable count keeps the layout of
        // the exam chosen before it.
        auto *w = openWindow<w_kcsz>();
        chooseExam(w, id);
        const registers::SessionLayout &layout = w->sessionLayout();
        // Columns are numbered from 1 and the visible array from 0, so kc1 is checked against
        // visible[0]. The layout, the shown column and the cell value must agree for the same n.
        for (int n = 1; n <= 10; ++n) {
            EXPECT_EQ(layout.visible[size_t(n - 1)], n <= c.shown) << n;
            EXPECT_EQ(w->dw_1->isColumnVisible(QStringLiteral("kc%1").arg(n)), n <= c.shown) << n;
            EXPECT_EQ(w->grid()->itemInteger(1, QStringLiteral("kc%1").arg(n)), n >= c.zeroFrom ? 0 : 5) << n;
        }
        EXPECT_EQ(layout.ryX, c.ryX);
        EXPECT_EQ(layout.lineX2, c.lineX2);
        // The zeros wait for a save the user starts; nothing is marked.
        EXPECT_EQ(w->x_g(), 0);
        EXPECT_FALSE(w->cb_2->isEnabled());
        EXPECT_TRUE(w->ddlb_1->isEnabled());
        EXPECT_TRUE(w->uo_3->isEnabled());
        EXPECT_TRUE(w->cb_4->isEnabled());
        // Even where the grid now holds 0 for kc10, as with one or five sessions, the database
        // still has 5: choosing an exam writes nothing.
        EXPECT_EQ(stored(id, QStringLiteral("430102001"), "kc10"), 5);
        delete w;
        // Empties the table so that the next case starts with its own site alone.
        otherClient(QStringLiteral("DELETE FROM t_kdsz"));
    }
}

// A NULL session count leaves the present layout alone: after the exam with five sessions ryX
// stays 2473 and kc6 stays hidden, whereas a window just opened would show ten. A real count
// refits the columns, 1801 for two sessions and then 2473 for five.
TEST_P(SiteWindowTest, ASecondExamKeepsOrChangesTheLayout)
{
    const qint64 two = addPlan(QStringLiteral("两场"), QStringLiteral("00"), 2);
    const qint64 five = addPlan(QStringLiteral("五场"), QStringLiteral("00"), 5);
    const qint64 none = addPlan(QStringLiteral("无场数"), QStringLiteral("00"), QVariant(QMetaType(QMetaType::Int)));
    login(Role::Administrator);
    auto *w = openWindow<w_kcsz>();
    chooseExam(w, two);
    EXPECT_EQ(w->sessionLayout().ryX, 1801);
    chooseExam(w, five);
    EXPECT_EQ(w->sessionLayout().ryX, 2473);
    EXPECT_TRUE(w->dw_1->isColumnVisible(QStringLiteral("kc5")));
    // Summaries are named with an underscore, kc_5 for the column kc5, and must be shown and
    // hidden along with their columns.
    EXPECT_TRUE(w->dw_1->isSummaryVisible(QStringLiteral("kc_5")));
    EXPECT_FALSE(w->dw_1->isSummaryVisible(QStringLiteral("kc_6")));
    chooseExam(w, none);
    EXPECT_EQ(w->sessionLayout().ryX, 2473);
    EXPECT_FALSE(w->dw_1->isColumnVisible(QStringLiteral("kc6")));
}

TEST_P(SiteWindowTest, CellRulesAtTheirBoundaries)
{
    const qint64 id = addPlan(QStringLiteral("高考"), QStringLiteral("00"), 10);
    addSite(id, QStringLiteral("430102001"));
    login(Role::Administrator);
    auto *w = openWindow<w_kcsz>();
    chooseExam(w, id);
    struct Case {
        const char *column;
        const char *text;
        QString refusal; // empty: taken
    };
    // The refusals come first, while the window has no accepted edit yet; an accepted cell locks
    // the exam box for the rest of the loop. The values lie on both sides of the limits: jky takes
    // 2 and 3 but not 1 or 4, and rooms take 0 and 998 but not -1 or 999.
    const Case cases[] = {
        {"jky", "1", registers::InvigilatorsMessage}, {"jky", "4", registers::InvigilatorsMessage},
        {"byjk", "-1", registers::ReserveMessage},    {"kc1", "999", registers::RoomsMessage},
        {"kc10", "-1", registers::RoomsMessage},      {"gzdwdm", "-5", registers::SiteMessage},
        {"jky", "3", {}},  {"jky", "2", {}},   {"byjk", "0", {}}, {"byjk", "100", {}},
        {"kc1", "0", {}}, {"kc10", "998", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.text);
        // Counting the messages beforehand shows that a refusal raises exactly one new box, even
        // when its text equals the previous one.
        const int shown = int(texts().size());
        const bool taken = type(w, 1, c.column, QString::fromLatin1(c.text));
        EXPECT_EQ(taken, c.refusal.isEmpty());
        if (!taken) {
            ASSERT_EQ(int(texts().size()), shown + 1);
            EXPECT_EQ(lastText(), c.refusal);
            // With nothing unsaved, a refused cell must not lock the exam box or enable saving.
            if (w->x_g() == 0) {
                EXPECT_TRUE(w->ddlb_1->isEnabled());
                EXPECT_FALSE(w->cb_2->isEnabled());
            }
        } else {
            EXPECT_FALSE(w->ddlb_1->isEnabled());
            EXPECT_TRUE(w->cb_2->isEnabled());
        }
    }
}

TEST_P(SiteWindowTest, AddDeleteAndSaveSites)
{
    const qint64 empty = addPlan(QStringLiteral("无考点"), QStringLiteral("00"), 4);
    const qint64 id = addPlan(QStringLiteral("高考"), QStringLiteral("00"), 4);
    addSite(id, QStringLiteral("430102002"), rooms(10));
    const qint64 xh = addPerson(QStringLiteral("甲"));
    login(Role::Administrator);
    auto *w = openWindow<w_kcsz>();
    // With no row in the grid, deleting answers with a message instead of touching anything.
    chooseExam(w, empty);
    press(w->uo_4);
    EXPECT_EQ(lastText(), registers::SiteNoRowMessage);
    chooseExam(w, id);
    // The site list offers units that may be sites.
    dw::Grid *sites = w->grid()->getChild(u"gzdwdm");
    ASSERT_NE(sites, nullptr);
    EXPECT_EQ(sites->rowCount(), 2);

    press(w->uo_3);
    EXPECT_EQ(w->grid()->rowCount(), 2);
    // The new row gets the chosen exam's id from the window; the user types only the site and its
    // numbers.
    EXPECT_EQ(w->grid()->itemInteger(2, u"ks_id"), id);
    EXPECT_FALSE(w->ddlb_1->isEnabled());
    // A row without its site is not stored; the message names the row.
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("第2行：") + registers::SiteMessage);
    // A refused save keeps the edits pending, so the row can be completed and saved again below.
    EXPECT_EQ(w->x_g(), 1);
    ASSERT_TRUE(type(w, 2, "gzdwdm", QStringLiteral("430102001")));
    ASSERT_TRUE(type(w, 2, "kc1", QStringLiteral("12")));
    EXPECT_EQ(w->grid()->summaryValue(u"compute_1").toInteger(), 2);
    // 5 rooms of the stored site plus the 12 just typed.
    EXPECT_EQ(w->grid()->summaryValue(u"kc_1").toInteger(), 17);
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_TRUE(w->ddlb_1->isEnabled());
    // Nobody typed jky for this row: 2 is the value a new row starts with.
    EXPECT_EQ(stored(id, QStringLiteral("430102001"), "jky"), 2);
    EXPECT_EQ(stored(id, QStringLiteral("430102001"), "kc1"), 12);
    // The read site got its unused sessions stored as 0 with this save.
    EXPECT_EQ(stored(id, QStringLiteral("430102002"), "kc5"), 0);
    // Session 4 is the exam's last and keeps its 5, which also shows that the row exists and that
    // the 0 above is a real value.
    EXPECT_EQ(stored(id, QStringLiteral("430102002"), "kc4"), 5);

    // Staff placed at a site, published or not, keep it.
    addOnDuty(id, xh, QStringLiteral("430102002"));
    addRecommended(id, xh, QStringLiteral("430102002"));
    // Reading again brings in the staff counts and the stored order: the site added as row 2 is
    // now row 1, and the staffed 430102002 is row 2.
    press(w->cb_4);
    ASSERT_EQ(w->grid()->rowCount(), 2);
    // One person counts twice here, once from the published list and once from the recommended
    // one.
    EXPECT_EQ(w->grid()->itemInteger(2, u"ry"), 2);
    EXPECT_EQ(w->grid()->summaryValue(u"r_y").toInteger(), 2);
    w->grid()->setRow(2);
    press(w->uo_4);
    EXPECT_EQ(lastText(), registers::SiteHasStaffMessage);
    EXPECT_EQ(w->grid()->rowCount(), 2);
    w->grid()->setRow(1);
    press(w->uo_4);
    EXPECT_EQ(w->grid()->rowCount(), 1);
    // The row has left the grid but not yet the table; the exam box stays locked until the
    // deletion is saved.
    EXPECT_FALSE(w->ddlb_1->isEnabled());
    press(w->cb_2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_kdsz")).toInt(), 1);
}

// Two clients add the same site: the second save names the row and the
// site, stores nothing, and keeps the row to be refreshed.
TEST_P(SiteWindowTest, ASiteAnotherClientAddedIsNamedWithItsRow)
{
    const qint64 id = addPlan(QStringLiteral("高考"), QStringLiteral("00"), 4);
    addSite(id, QStringLiteral("430102002"), rooms(4));
    login(Role::Administrator);
    auto *w = openWindow<w_kcsz>();
    chooseExam(w, id);
    press(w->uo_3);
    ASSERT_TRUE(type(w, 2, "gzdwdm", QStringLiteral("430102001")));
    otherClient(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky) VALUES (?, '430102001', 2)"), {id});
    // Cleared so that the checks below see the messages of this save alone.
    messages.clear();
    const testsupport::EngineAtEachBox engine(messages, db()); // asked while the box is up
    press(w->cb_2);
    EXPECT_TRUE(engine.idleAtEveryBox());
    // Compared up to the error number, leaving the text behind it open.
    EXPECT_TRUE(lastText().startsWith(
        QStringLiteral("第2行的考点名称 一中（430102001） 已经存在（可能刚被其他用户添加），请刷新后再试！\n错误号：")))
        << texts().join(u'|').toStdString();
    EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!")));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(stored(id, QStringLiteral("430102001"), "jky"), 2);
}

TEST_P(SiteWindowTest, StaffPlacedMeanwhileStopTheDeleteAtTheSave)
{
    const qint64 id = addPlan(QStringLiteral("高考"), QStringLiteral("00"), 3);
    addSite(id, QStringLiteral("430102001"));
    const qint64 xh = addPerson(QStringLiteral("甲"));
    login(Role::Administrator);
    auto *w = openWindow<w_kcsz>();
    chooseExam(w, id);
    ASSERT_EQ(w->grid()->itemInteger(1, u"ry"), 0);
    // Another client places someone at the site after the rows were read;
    // one without a site does not count.
    otherClient(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (?, ?, '01')"), {id, xh});
    w->grid()->setRow(1);
    press(w->uo_4);
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_kdsz")).toInt(), 0);

    addSite(id, QStringLiteral("430102001"));
    press(w->cb_4);
    // The recommended person is still there without a site, so the site added again reads as
    // unstaffed and the grid lets it be deleted.
    ASSERT_EQ(w->grid()->itemInteger(1, u"ry"), 0);
    otherClient(QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = '430102001'"));
    w->grid()->setRow(1);
    press(w->uo_4);
    press(w->cb_2);
    // The grid's count was 0, so this refusal comes from counting again during the save. The
    // deletion stays pending, and the exam box is enabled again, unlike after an unsaved deletion.
    EXPECT_EQ(lastText(), registers::SiteHasStaffMessage);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_kdsz")).toInt(), 1);
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->ddlb_1->isEnabled());
    EXPECT_FALSE(sqlca().inTransaction());
}

TEST_P(SiteWindowTest, AStaffedSiteKeepsItsUnit)
{
    const qint64 id = addPlan(QStringLiteral("高考"), QStringLiteral("00"), 3);
    addSite(id, QStringLiteral("430102002"));
    const qint64 xh = addPerson(QStringLiteral("甲"));
    addRecommended(id, xh, QStringLiteral("430102002"));
    login(Role::Administrator);
    auto *w = openWindow<w_kcsz>();
    chooseExam(w, id);
    ASSERT_EQ(w->grid()->itemInteger(1, u"ry"), 1);
    // Its staff would stay at a unit that is no site of the exam.
    messages.clear();
    EXPECT_FALSE(type(w, 1, "gzdwdm", QStringLiteral("430102001")));
    EXPECT_EQ(lastText(), registers::SiteUnitHasStaffMessage);
    EXPECT_EQ(w->grid()->itemText(1, u"gzdwdm"), QStringLiteral("430102002"));
    EXPECT_EQ(w->x_g(), 0);
    // Its own unit again is no change.
    EXPECT_TRUE(type(w, 1, "gzdwdm", QStringLiteral("430102002")));

    // Without staff the unit may change.
    otherClient(QStringLiteral("DELETE FROM t_ksry_tj"));
    // The grid still holds the old count of 1; without this refresh the change of unit would be
    // refused again.
    press(w->cb_4);
    ASSERT_EQ(w->grid()->itemInteger(1, u"ry"), 0);
    ASSERT_TRUE(type(w, 1, "gzdwdm", QStringLiteral("430102001")));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    // Looked up by exam alone, since the unit is the very value that changed.
    EXPECT_EQ(scalar(QStringLiteral("SELECT gzdwdm FROM t_kdsz WHERE ks_id = ?"), {id}).toString(),
              QStringLiteral("430102001"));
}

TEST_P(SiteWindowTest, StaffPlacedMeanwhileStopTheUnitChangeAtTheSave)
{
    const qint64 id = addPlan(QStringLiteral("高考"), QStringLiteral("00"), 3);
    addSite(id, QStringLiteral("430102002"));
    const qint64 xh = addPerson(QStringLiteral("甲"));
    login(Role::Administrator);
    auto *w = openWindow<w_kcsz>();
    chooseExam(w, id);
    ASSERT_EQ(w->grid()->itemInteger(1, u"ry"), 0);
    ASSERT_TRUE(type(w, 1, "gzdwdm", QStringLiteral("430102001")));
    // Another client publishes someone to the site after the rows were read.
    otherClient(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm) VALUES (?, ?, '430102002', '01')"),
                {id, xh});
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(lastText(), registers::SiteUnitHasStaffMessage);
    EXPECT_EQ(scalar(QStringLiteral("SELECT gzdwdm FROM t_kdsz WHERE ks_id = ?"), {id}).toString(),
              QStringLiteral("430102002"));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_FALSE(sqlca().inTransaction());
}

} // namespace

RUVO_DB_TEST_SUITE(SiteWindowTest);
