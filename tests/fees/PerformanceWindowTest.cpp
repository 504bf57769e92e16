// The performance windows w_ksry_pj (recording) and w_ksry_pjsh (audit):
// exam and post lists by role, the rows each lists and their counts, the post
// and result filters, the uniform evaluation and the audit commands on the
// rows in view, and saves that write only the window's own columns.
#include "FeesFixture.h"
#include "tests/support/EngineAtEachBox.h"

#include "fees/common/Lists.h"
#include "fees/performance/PerformanceWindow.h"

#include <QHeaderView>

using namespace feestest;
using fees::PerformanceWindow;
using fees::w_ksry_pj;
using fees::w_ksry_pjsh;
using regtest::Role;

namespace {

// Every duty in SetUp is placed at this site, so a window set to the other site of exam 12,
// 430102001, has no rows to list.
const QString Site2 = QStringLiteral("430102002");

// Every test starts from the five people and six duties made here. The duties differ in post,
// evaluation (pjdm) and audit mark (sh), so each window lists a different subset. The tests edit
// through the window, change the same rows through a second client, then read the table directly
// to see what was stored.
class PerformanceWindowTest : public FeesTest {
protected:
    // The base SetUp runs first because the helpers below write to the database it prepares. The
    // trailing blanks in the name of exam 12 are deliberate: the exam list is expected to show it
    // trimmed.
    void SetUp() override
    {
        FeesTest::SetUp();
        exam(12, QStringLiteral("春季高考  "));
        exam(13, QStringLiteral("成人高考"), QStringLiteral("01"));
        exam(14, QStringLiteral("已归档"), QStringLiteral("00"), QStringLiteral("1"));
        exam(17, QStringLiteral("未发布"));
        // The higher code is added first, while the site list is expected in code order. Exams 12
        // and 17 get site 430102001, which is why a site user later sees just those two.
        site(12, Site2);
        site(12, QStringLiteral("430102001"));
        site(17, QStringLiteral("430102001"));
        p1 = person(QStringLiteral("甲"), QStringLiteral("430102001"), QStringLiteral("1"));
        p2 = person(QStringLiteral("乙"), QStringLiteral("430102001"), QStringLiteral("2"));
        p3 = person(QStringLiteral("丙"), QStringLiteral("430102003"), QStringLiteral("1"));
        p4 = person(QStringLiteral("丁"), QStringLiteral("430102002"), QStringLiteral("1"));
        p5 = person(QStringLiteral("戊"), QStringLiteral("430102002"), QStringLiteral("2"));
        // p1 has no evaluation and p4 a blank one, and both must count as not evaluated. p2 is
        // '01' with mark '2', p3 is '02' with mark '1', and p5 is '03' with a null mark. Changing
        // any of these shifts the expected rows and counts in several tests.
        duty(12, p1, Site2, QStringLiteral("01"), 1, 1);
        duty(12, p2, Site2, QStringLiteral("01"), 1, 2, QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("2"));
        duty(12, p3, Site2, QStringLiteral("02"), 0, 0, QStringLiteral("0"), QStringLiteral("02"), QStringLiteral("1"));
        duty(12, p4, Site2, QStringLiteral("02"), 0, 0, QStringLiteral("0"), QStringLiteral(" "));
        duty(12, p5, Site2, QStringLiteral("01"), 2, 1, QStringLiteral("0"), QStringLiteral("03"), QVariant());
        // A duty of p1 in a second exam: it would turn up as an extra row if a list were not
        // limited to the chosen exam.
        duty(13, p1, Site2, QStringLiteral("01"), 1, 1);
    }
    // Login comes before opening because the lists depend on the role, and the exam is chosen
    // before the site because the site list is filled for that exam. Entries are picked by their
    // code, not their full text.
    template <class W> W *openAt(Role role = Role::Administrator, const QString &site = Site2)
    {
        login(role);
        auto *w = openWindow<W>();
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        chooseText(w->ddlb_2, site);
        return w;
    }
    // While edits are unsaved, the save button cb_2 is enabled and the exam and site boxes are
    // locked, so the list cannot be swapped from under the edits. The filter ddlb_3 is not part of
    // this rule; tests change it with edits pending.
    static void expectChanged(PerformanceWindow *w, bool changed)
    {
        EXPECT_EQ(w->x_g(), changed ? 1 : 0);
        EXPECT_EQ(w->cb_2->isEnabled(), changed);
        EXPECT_EQ(w->ddlb_1->isEnabled(), !changed);
        EXPECT_EQ(w->ddlb_2->isEnabled(), !changed);
    }
    // The same name can count different things in the two windows: compute_1 is the total when
    // recording but a partial count in the audit, where h_j is the total.
    static qint64 count(const PerformanceWindow *w, const char16_t *name)
    {
        return w->grid()->summaryValue(name).toInteger();
    }
    // Keys returned by person() and matched against xh in the SQL. Tests find rows by these, since
    // a row's position changes with the filter.
    qint64 p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0;
};

TEST_P(PerformanceWindowTest, ListsExamsPostsAndResultsByRole)
{
    const QStringList bothPublished{QStringLiteral("12 春季高考"), QStringLiteral("13 成人高考")};
    struct Case {
        Role role;
        bool audit;
        QStringList exams;
    };
    // Exam 14, the archived one, is expected in no list. The authority gets only 13, the exam
    // created with '01'.
    const Case cases[] = {
        {Role::Administrator, false, bothPublished},
        {Role::Administrator, true, bothPublished},
        {Role::Authority, false, {QStringLiteral("13 成人高考")}},
        {Role::Authority, true, {QStringLiteral("13 成人高考")}},
        // A site sees its exams, published or not.
        {Role::Unit, false, {QStringLiteral("12 春季高考"), QStringLiteral("17 未发布")}},
    };
    for (const Case &c : cases) {
        login(c.role);
        // The two arms have different pointer types, so one is cast to the common base to let the
        // other convert.
        PerformanceWindow *w = c.audit ? static_cast<PerformanceWindow *>(openWindow<w_ksry_pjsh>())
                                       : openWindow<w_ksry_pj>();
        EXPECT_EQ(entries(w->ddlb_1), c.exams);
        // No exam is preselected, unlike the two boxes checked further down, which start on their
        // first entry.
        EXPECT_EQ(w->ddlb_1->currentIndex(), -1);
        const QStringList results{QStringLiteral("01 优秀"), QStringLiteral("02 称职"), QStringLiteral("03 基本称职"),
                                  QStringLiteral("04 不称职")};
        // ddlb_4 plays two parts. In the audit it filters, so it has an entry for all results;
        // when recording it holds the value uo_1 will assign, so it offers real results only. The
        // "any post" entry also differs: '00' in the audit, AllEntry when recording.
        if (c.audit) {
            EXPECT_EQ(entries(w->ddlb_3), (QStringList{QStringLiteral("00 任意岗位"), QStringLiteral("01 监考员"),
                                                       QStringLiteral("02 保卫")}));
            EXPECT_EQ(entries(w->ddlb_4), QStringList{fees::AllEntry} + results);
            EXPECT_TRUE(w->uo_1->isEnabled());
            EXPECT_FALSE(w->ddlb_4->isEnabled());
        } else {
            EXPECT_EQ(entries(w->ddlb_3), (QStringList{fees::AllEntry, QStringLiteral("01 监考员"),
                                                       QStringLiteral("02 保卫")}));
            EXPECT_EQ(entries(w->ddlb_4), results);
            EXPECT_FALSE(w->uo_1->isEnabled());
            EXPECT_TRUE(w->ddlb_4->isEnabled());
        }
        EXPECT_EQ(w->ddlb_3->currentIndex(), 0);
        EXPECT_EQ(w->ddlb_4->currentIndex(), 0);
        EXPECT_FALSE(w->ddlb_3->isEnabled());
        EXPECT_FALSE(w->cb_4->isEnabled());
        for (QWidget *b : {static_cast<QWidget *>(w->cb_1), static_cast<QWidget *>(w->cb_3),
                           static_cast<QWidget *>(w->cb_5)})
            EXPECT_FALSE(b->isVisible());
    }
    login(Role::Unit);
    // The window refuses a site user and may be destroyed in doing so. QPointer then turns null
    // instead of dangling, and the last check accepts either a window that is gone or one that is
    // not visible.
    QPointer<w_ksry_pjsh> unit = openWindow<w_ksry_pjsh>();
    QCoreApplication::processEvents();
    EXPECT_EQ(lastText(), QStringLiteral("只有考试管理机构的用户才能审核履职情况！"));
    EXPECT_TRUE(!unit || !unit->isVisible());
}

TEST_P(PerformanceWindowTest, SitesAndRowsOfEachWindowWithTheirCounts)
{
    auto *rec = openAt<w_ksry_pj>();
    EXPECT_EQ(entries(rec->ddlb_2), (QStringList{QStringLiteral("430102001 一中"), QStringLiteral("430102002 二中")}));
    // Not passed ('0' or '2'); a row without an audit state is not listed.
    EXPECT_EQ(numbers(*rec->grid()), (QList<qint64>{p1, p2, p4}));
    EXPECT_EQ(count(rec, u"compute_1"), 3);
    // p2 is the one evaluated row. p1 (null) and p4 (blank) make up the two in wpj, and 1 + 2
    // gives the total of 3.
    EXPECT_EQ(count(rec, u"ypj"), 1);
    EXPECT_EQ(count(rec, u"wpj"), 2);
    // Rows are numbered from 1. Recording may edit the evaluation but not gzzt; in the audit below
    // both are locked and only the mark is open.
    EXPECT_TRUE(rec->grid()->isEditable(1, rec->grid()->columnIndex(u"pjdm")));
    EXPECT_FALSE(rec->grid()->isEditable(1, rec->grid()->columnIndex(u"gzzt")));
    chooseText(rec->ddlb_3, QStringLiteral("02"));
    EXPECT_EQ(numbers(*rec->grid()), (QList<qint64>{p4}));
    EXPECT_FALSE(rec->dw_1->isColumnVisible(QStringLiteral("fz")));
    // The counts cover the rows in view, not the whole list: with post 02 only p4 is left.
    EXPECT_EQ(count(rec, u"compute_1"), 1);
    chooseText(rec->ddlb_3, QStringLiteral("--"));
    EXPECT_TRUE(rec->dw_1->isColumnVisible(QStringLiteral("fz")));

    // A site user gets the own unit only.
    login(Role::Unit);
    auto *site = openWindow<w_ksry_pj>();
    chooseText(site->ddlb_1, QStringLiteral("12 "));
    EXPECT_EQ(entries(site->ddlb_2), QStringList{QStringLiteral("430102001 一中")});
    // p1 and p2 were created with this unit's code, but their duties are at 430102002, so they do
    // not appear here.
    EXPECT_EQ(site->grid()->rowCount(), 0);

    auto *aud = openAt<w_ksry_pjsh>();
    // Every evaluated row whatever its audit state; a blank evaluation is none.
    EXPECT_EQ(numbers(*aud->grid()), (QList<qint64>{p2, p5, p3}));
    EXPECT_EQ(count(aud, u"h_j"), 3);
    // bty counts marks of '0', of which there are none yet; ty counts '1', which is p3.
    EXPECT_EQ(count(aud, u"bty"), 0);
    EXPECT_EQ(count(aud, u"ty"), 1);
    EXPECT_EQ(count(aud, u"compute_1"), 1);
    EXPECT_FALSE(aud->grid()->isEditable(1, aud->grid()->columnIndex(u"pjdm")));
    EXPECT_FALSE(aud->grid()->isEditable(1, aud->grid()->columnIndex(u"gzzt")));
    EXPECT_TRUE(aud->grid()->isEditable(1, aud->grid()->columnIndex(u"sh")));

    struct Filter {
        const char *post;
        const char *result;
        QList<qint64> rows;
    };
    // The two filters combine: post 01 holds p2 and p5, and result 03 leaves p5. Post 02 with
    // result 03 is empty because p3, the only evaluated row in that post, has result 02.
    const Filter filters[] = {
        {"00", "--", {p2, p5, p3}}, {"01", "--", {p2, p5}}, {"00", "02", {p3}}, {"01", "03", {p5}}, {"02", "03", {}}};
    // Both boxes are set on each pass, so nothing carries over from the case before, and the rows
    // are compared only once both are in place.
    for (const Filter &f : filters) {
        chooseText(aud->ddlb_3, QString::fromLatin1(f.post));
        chooseText(aud->ddlb_4, QString::fromLatin1(f.result));
        EXPECT_EQ(numbers(*aud->grid()), f.rows) << f.post << "/" << f.result;
    }
}

TEST_P(PerformanceWindowTest, UniformEvaluationTouchesTheRowsInViewAndSavesOnlyItsColumns)
{
    auto *w = openAt<w_ksry_pj>();
    // Leaves only p4 in view, so the uniform evaluation has one row to write and p1 and p2 must
    // come through untouched.
    chooseText(w->ddlb_3, QStringLiteral("02"));
    press(w->uo_1); // the first result, selected at opening
    EXPECT_EQ(w->grid()->itemText(1, u"pjdm"), QStringLiteral("01"));
    expectChanged(w, true);
    chooseText(w->ddlb_3, QStringLiteral("--"));
    // The row is looked up again after each filter change: p4 was row 1 in the filtered list but
    // is row 3 in the full one.
    EXPECT_TRUE(w->grid()->item(rowOf(*w->grid(), p1), u"pjdm").isNull());
    // A second edited row, free of any conflict, shows below whether a save can be stored in part.
    ASSERT_TRUE(type(w, rowOf(*w->grid(), p1), "lzqk", QStringLiteral("迟到十分钟")));
    // The authority fails p4 meanwhile: the site's save, which would change
    // the evaluation under that mark, stores nothing; read again, it goes.
    otherClient(QStringLiteral("UPDATE t_ksry SET sh = '2' WHERE ks_id = 12 AND xh = ?"), {p4});
    press(w->cb_2);
    EXPECT_TRUE(lastToldChangedMeanwhile()) << lastText().toStdString();
    expectChanged(w, true);
    EXPECT_NE(dutyValue(12, p4, QStringLiteral("pjdm")).toString(), QStringLiteral("01"));
    // The save is all or nothing: the conflict on p4 also keeps back the remark on p1.
    EXPECT_TRUE(dutyValue(12, p1, QStringLiteral("lzqk")).isNull());
    // The answer is set before cb_4 is pressed, because edits are still pending then. Once the
    // list is read again the window knows p4 with mark '2', so the same edits can be made anew and
    // saved.
    messages.answerYes();
    press(w->cb_4);
    chooseText(w->ddlb_3, QStringLiteral("02"));
    press(w->uo_1);
    chooseText(w->ddlb_3, QStringLiteral("--"));
    ASSERT_TRUE(type(w, rowOf(*w->grid(), p1), "lzqk", QStringLiteral("迟到十分钟")));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    expectChanged(w, false);
    EXPECT_EQ(dutyValue(12, p4, QStringLiteral("pjdm")).toString(), QStringLiteral("01"));
    // The mark set by the other client survives, since recording does not write sh. Likewise p1
    // gains its remark but no evaluation.
    EXPECT_EQ(dutyValue(12, p4, QStringLiteral("sh")).toString(), QStringLiteral("2"));
    EXPECT_EQ(dutyValue(12, p1, QStringLiteral("lzqk")).toString(), QStringLiteral("迟到十分钟"));
    EXPECT_TRUE(dutyValue(12, p1, QStringLiteral("pjdm")).isNull());
    EXPECT_EQ(dutyValue(12, p2, QStringLiteral("pjdm")).toString(), QStringLiteral("01"));
}

TEST_P(PerformanceWindowTest, AuditCommandsFollowTheResultFilterAndSaveOnlyTheMark)
{
    auto *w = openAt<w_ksry_pjsh>();
    // Only p2 has result 01, so the next command reaches that row alone.
    chooseText(w->ddlb_4, QStringLiteral("01"));
    press(w->uo_1);
    EXPECT_EQ(w->grid()->itemText(1, u"sh"), QStringLiteral("1")); // failed becomes passed
    expectChanged(w, true);
    chooseText(w->ddlb_4, QStringLiteral("--"));
    // p2 has joined p3, while p5, hidden during the command, is still unmarked. With the filter
    // lifted, the next command sets all three to '0'.
    EXPECT_EQ(count(w, u"ty"), 2);
    press(w->uo_2);
    EXPECT_EQ(count(w, u"bty"), 3);
    // The site rewrites its remarks meanwhile: the audit keeps them.
    otherClient(QStringLiteral("UPDATE t_ksry SET lzqk = '补记' WHERE ks_id = 12 AND xh = ?"), {p2});
    // This save succeeds although p2 changed after it was read: a changed remark does not stop the
    // audit, whereas a changed evaluation does, as the next test shows.
    press(w->cb_2);
    expectChanged(w, false);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_ksry WHERE ks_id = 12 AND sh = '0' AND xh IN (?, ?, ?)"),
                     {p2, p3, p5}).toInt(),
              3);
    EXPECT_EQ(dutyValue(12, p2, QStringLiteral("lzqk")).toString(), QStringLiteral("补记"));
    EXPECT_EQ(dutyValue(12, p2, QStringLiteral("pjdm")).toString(), QStringLiteral("01"));
}

// Each side's save finds its rows as the other side left them when the
// list was read: the site does not change the evaluation of a row the
// authority audited meanwhile, and the authority does not mark an
// evaluation the site changed after the auditor read it.
TEST_P(PerformanceWindowTest, NeitherSideWritesOverWhatTheOtherChangedMeanwhile)
{
    {
        auto *w = openAt<w_ksry_pj>();
        const int row = rowOf(*w->grid(), p1);
        ASSERT_GT(row, 0);
        // This must come after the list was read. Done earlier, p1 would have mark '1' at reading
        // and would not be listed at all.
        otherClient(QStringLiteral("UPDATE t_ksry SET sh = '1' WHERE ks_id = 12 AND xh = ?"), {p1});
        ASSERT_TRUE(type(w, row, "pjdm", QStringLiteral("03")));
        const testsupport::EngineAtEachBox engine(messages, db()); // asked while the box is up
        press(w->cb_2);
        // A user may leave a message box open for a long time, and database work still in progress
        // behind it could hold up other clients.
        EXPECT_TRUE(engine.idleAtEveryBox());
        EXPECT_TRUE(lastToldChangedMeanwhile()) << lastText().toStdString();
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_TRUE(dutyValue(12, p1, QStringLiteral("pjdm")).isNull());
        EXPECT_EQ(dutyValue(12, p1, QStringLiteral("sh")).toString(), QStringLiteral("1"));
        // The refused save leaves the edit pending, so the flag is cleared by hand before the next
        // block logs in and opens another window.
        w->set_x_g(0);
    }
    {
        auto *w = openAt<w_ksry_pjsh>();
        const int row = rowOf(*w->grid(), p2);
        ASSERT_GT(row, 0);
        // Establishes what the auditor saw: the mark typed below is meant for '01', not for the
        // '03' the other client is about to store.
        EXPECT_EQ(w->grid()->itemText(row, u"pjdm"), QStringLiteral("01"));
        otherClient(QStringLiteral("UPDATE t_ksry SET pjdm = '03' WHERE ks_id = 12 AND xh = ?"), {p2});
        ASSERT_TRUE(type(w, row, "sh", QStringLiteral("1")));
        press(w->cb_2);
        EXPECT_TRUE(lastToldChangedMeanwhile()) << lastText().toStdString();
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_EQ(dutyValue(12, p2, QStringLiteral("sh")).toString(), QStringLiteral("2"));
        EXPECT_EQ(dutyValue(12, p2, QStringLiteral("pjdm")).toString(), QStringLiteral("03"));
    }
}

// Another client holds a staff row in an open transaction and nothing
// more: the recording's save waits no longer than the bound, says the data
// is busy and stores nothing.
TEST_P(PerformanceWindowTest, ASaveWaitsForAHeldRowNoLongerThanTheBound)
{
    auto *w = openAt<w_ksry_pj>();
    ASSERT_TRUE(type(w, rowOf(*w->grid(), p1), "lzqk", QStringLiteral("迟到十分钟")));
    {
        const testsupport::StandingWait bound(300);
        // Setting lzqk to itself holds the row without altering it, so the save can fail only from
        // waiting, not because the data changed.
        testsupport::OtherClientTransaction other(
            db().settings(), {QStringLiteral("UPDATE t_ksry SET lzqk = lzqk WHERE ks_id = 12 AND xh = %1").arg(p1)},
            30000, false);
        ASSERT_TRUE(other.ok()) << other.error().toStdString();
        // Drops earlier messages so that the text checked below comes from this save.
        messages.clear();
        press(w->cb_2);
        // The other transaction is still open when the save returns, which proves that the save
        // gave up by itself rather than getting the row after a release.
        EXPECT_FALSE(other.ended());
        // SQLite's writer waits at the start of the save, PostgreSQL's at the row.
        EXPECT_TRUE(isPostgres() ? lastText().startsWith(db::Sqlca::BusyText + u'\n') : lastText() == examBusyText())
            << texts().join(u'|').toStdString();
        // The edit stays pending for another try, while the save's own transaction must be over so
        // that it holds no locks.
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_TRUE(dutyValue(12, p1, QStringLiteral("lzqk")).isNull());
}

TEST_P(PerformanceWindowTest, CommandsOnAnEmptyListChangeNothing)
{
    login(Role::Administrator);
    auto *rec = openWindow<w_ksry_pj>();
    chooseText(rec->ddlb_1, QStringLiteral("12 "));
    // With no site chosen the list is empty and this button is disabled when recording, so a click
    // would do nothing. Emitting the signal runs the command anyway. In the audit the button is
    // enabled from opening and can be pressed.
    emit rec->uo_1->clicked();
    auto *aud = openWindow<w_ksry_pjsh>();
    chooseText(aud->ddlb_1, QStringLiteral("12 "));
    press(aud->uo_1);
    press(aud->uo_2);
    for (PerformanceWindow *w : {static_cast<PerformanceWindow *>(rec), static_cast<PerformanceWindow *>(aud)})
        expectChanged(w, false);
}

TEST_P(PerformanceWindowTest, ColumnsStandInTheirOrderWithThePostOverGroupAndPosition)
{
    // Walks the header in visual order and maps each position to its logical column, because moved
    // columns keep their logical index. Hidden columns are skipped, so the result is what a user
    // reads from left to right.
    const auto shown = [](PerformanceWindow *w) {
        const QHeaderView *h = w->dw_1->table()->horizontalHeader();
        QStringList names;
        for (int v = 0; v < h->count(); ++v)
            if (!h->isSectionHidden(h->logicalIndex(v)))
                names << w->grid()->fieldName(h->logicalIndex(v));
        return names.join(u',');
    };
    auto *rec = openAt<w_ksry_pj>();
    EXPECT_EQ(shown(rec), QStringLiteral("gzzt,gzgwdm,fz,y_e_s,xh,xm,pjdm,lzqk,gzdwmc"));
    auto *aud = openAt<w_ksry_pjsh>();
    EXPECT_EQ(shown(aud), QStringLiteral("sh,xh,xm,gzgwdm,fz,y_e_s,pjdm,lzqk,gzzt,gzdwmc"));
    for (PerformanceWindow *w : {static_cast<PerformanceWindow *>(rec), static_cast<PerformanceWindow *>(aud)}) {
        EXPECT_EQ(w->dw_1->headingText(QStringLiteral("y_e_s")), QStringLiteral("工作岗位"));
        // Equal rectangles mean that the post, fz and y_e_s share a single heading spanning all
        // three columns.
        EXPECT_EQ(w->dw_1->headingRect(QStringLiteral("fz")), w->dw_1->headingRect(QStringLiteral("gzgwdm")));
        EXPECT_EQ(w->dw_1->headingRect(QStringLiteral("y_e_s")), w->dw_1->headingRect(QStringLiteral("gzgwdm")));
    }
    // A post other than invigilation: the post alone under its heading, the
    // number and name after it.
    choose(rec->ddlb_3, 2);
    // Entry 2 of the recording list is post 02, after the entry for all and post 01. Both fz and
    // y_e_s drop out, and xh and xm move from before the post to after it.
    EXPECT_EQ(shown(rec), QStringLiteral("gzzt,gzgwdm,xh,xm,pjdm,lzqk,gzdwmc"));
    EXPECT_EQ(rec->dw_1->headingText(QStringLiteral("xh")), QStringLiteral("编号"));
    // The heading must shrink to its own column's width; a wider one would still be spanning the
    // hidden columns.
    EXPECT_EQ(rec->dw_1->headingRect(QStringLiteral("gzgwdm")).width(),
              rec->dw_1->table()->horizontalHeader()->sectionSize(rec->grid()->columnIndex(u"gzgwdm")));
}

// Parameterized tests have no cases to run until the suite is instantiated, so this line is what
// makes the tests above run on the databases.
RUVO_DB_TEST_SUITE(PerformanceWindowTest);

} // namespace
