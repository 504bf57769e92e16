// Archiving an exam, w_ksry_gd: which exams may be archived, the filters of
// the staff list, the two refusals, the archive itself and the UPDATE that
// checks the exam again in the database.
#include "ExamFixture.h"

#include "platform/db/ExamLock.h"
#include "registers/plans/Archive.h"
#include "registers/plans/PlanRights.h"
#include "registers/plans/w_ksry_gd.h"

#include "core/base/Sheet.h"
#include "core/controls/uo_ddlb.h"
#include "tests/support/ScreenFit.h"

#include <QHeaderView>
#include <QLabel>

using namespace regtest;
using registers::w_ksry_gd;

namespace {

// Drives the archive window as an operator would and checks what it then shows, says and stores. A
// test first stores exams and their staff rows and logs in, and only then opens the window, so the
// lists are read from rows already there. Choosing an exam fills the staff grid, and pressing uo_1
// tries to archive it. The outcome is read from the last message, from the controls and from the
// stored gd of the exam.
class ArchiveWindowTest : public ExamTest {
protected:
    static QList<qint64> examIds(w_ksry_gd *w)
    {
        QList<qint64> out;
        for (int i = 0; i < w->ddlb_1->count(); ++i)
            out << w->ddlb_1->itemData(i).toLongLong();
        return out;
    }
    // A Qt combo box emits activated for a user's choice but not for setCurrentIndex, so the
    // signal is emitted by hand; without it the list would show the entry and a handler of that
    // signal would not run.
    static void choose(core::uo_ddlb *list, int index)
    {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    // The exam must be on offer: findData gives -1 for an id that is absent, and choosing -1
    // selects nothing.
    static void chooseExam(w_ksry_gd *w, qint64 id) { choose(w->ddlb_1, w->ddlb_1->findData(id)); }
    static qint64 count(w_ksry_gd *w, const char *name)
    {
        return w->grid()->summaryValue(QString::fromLatin1(name)).toInteger();
    }
};

// Two of the seven exams are offered to the administrator, the first and the one without staff,
// and just the first to the authority. The expected lists are gathered in the order of creation,
// so the window has to list the exams in that order too.
TEST_P(ArchiveWindowTest, OffersCurrentExamsWhoseFeesAreAllAudited)
{
    const qint64 xh = addPerson(QStringLiteral("张三"));
    struct Case {
        const char *name;
        QStringList fees; // lwfsh of its staff rows; "null" for none
        QString dm;
        QString gd;
        bool offeredToAdministrator;
    };
    const Case cases[] = {
        {"审核及发放", {QStringLiteral("2"), QStringLiteral("3")}, QStringLiteral("01"), QStringLiteral("0"), true},
        {"有已提交", {QStringLiteral("2"), QStringLiteral("1")}, QStringLiteral("01"), QStringLiteral("0"), false},
        {"有未提交", {QStringLiteral("0")}, QStringLiteral("00"), QStringLiteral("0"), false},
        {"无人员", {}, QStringLiteral("00"), QStringLiteral("0"), true},
        // A fee without a state (NULL or empty) is not audited.
        {"劳务费为空", {QStringLiteral("null")}, QStringLiteral("02"), QStringLiteral("0"), false},
        {"审核状态为空白", {QStringLiteral("2"), QStringLiteral("")}, QStringLiteral("01"), QStringLiteral("0"), false},
        {"已归档", {QStringLiteral("3")}, QStringLiteral("01"), QStringLiteral("1"), false},
    };
    QList<qint64> administrator, authority;
    for (const Case &c : cases) {
        const qint64 id = addPlan(QString::fromUtf8(c.name), c.dm, 3, c.gd);
        qint64 person = xh;
        // The first staff row takes xh; person has then moved past it, so each later row adds a
        // new person and nobody is on duty twice in an exam. The word null becomes a null QString,
        // as opposed to the empty string of the case after it.
        for (const QString &fee : c.fees)
            addOnDuty(id, person++ == xh ? xh : addPerson(QStringLiteral("某人")), QStringLiteral("430102001"),
                      fee == QLatin1String("null") ? QString() : fee);
        if (c.offeredToAdministrator) {
            administrator << id;
            // The authority operator works under dm 01, so an exam of 00 is offered to the
            // administrator alone.
            if (c.dm == QLatin1String("01"))
                authority << id;
        }
    }
    login(Role::Administrator);
    auto *w = openWindow<w_ksry_gd>();
    EXPECT_EQ(examIds(w), administrator);
    // Nothing is chosen for the operator. Without an exam the button is off and the site list is
    // empty, since its entries come from the exam's staff, while the post and result lists already
    // stand on their entries for everything.
    EXPECT_EQ(w->ddlb_1->currentIndex(), -1);
    EXPECT_FALSE(w->uo_1->isEnabled());
    EXPECT_EQ(w->ddlb_2->count(), 0);
    EXPECT_EQ(w->ddlb_3->currentText(), QStringLiteral("00 任意岗位"));
    EXPECT_EQ(w->ddlb_4->currentText(), QStringLiteral("-- 全部"));
    login(Role::Authority);
    auto *own = openWindow<w_ksry_gd>();
    EXPECT_EQ(examIds(own), authority);

    login(Role::Unit);
    auto *unit = openWindow<w_ksry_gd>();
    QCoreApplication::processEvents();
    EXPECT_EQ(lastText(), registers::NoArchiveRight);
    EXPECT_FALSE(unit->isVisible());
}

// Counts mask from 0 to 7, one bit for each choice: 4 is the site, 2 the post, 1 the result. A
// choice of everything adds no condition, so mask 0 gives an empty filter and mask 5 gives
// gzdwdm='430102001' and pjdm='02'.
TEST(ArchiveFilter, EveryCombinationOfSitePostAndResult)
{
    using registers::archiveFilter;
    const QString all[] = {registers::AllSites, registers::AllPosts, registers::AllResults};
    const QString one[] = {QStringLiteral("430102001"), QStringLiteral("01"), QStringLiteral("02")};
    const QString part[] = {QStringLiteral("gzdwdm='430102001'"), QStringLiteral("gzgwdm='01'"),
                            QStringLiteral("pjdm='02'")};
    for (int mask = 0; mask < 8; ++mask) {
        QString pick[3];
        QStringList expected;
        for (int i = 0; i < 3; ++i) {
            const bool chosen = mask & (4 >> i);
            pick[i] = chosen ? one[i] : all[i];
            if (chosen)
                expected << part[i];
        }
        EXPECT_EQ(archiveFilter(pick[0], pick[1], pick[2]), expected.join(QStringLiteral(" and "))) << mask;
    }
    // A quote in a code stays inside its literal.
    EXPECT_EQ(archiveFilter(QStringLiteral("a'b"), registers::AllPosts, registers::AllResults),
              QStringLiteral("gzdwdm='a~'b'"));
}

TEST_P(ArchiveWindowTest, FiltersNarrowTheListAndItsCounts)
{
    const qint64 id = addPlan(QStringLiteral("高考"));
    // The third person is added with unit 430102002 but put on duty at 430102001, so the site
    // filter has to go by the place of duty.
    const qint64 a = addPerson(QStringLiteral("甲")), b = addPerson(QStringLiteral("乙")),
                 c = addPerson(QStringLiteral("丙"), QStringLiteral("430102002"));
    addOnDuty(id, a, QStringLiteral("430102002"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("01"));
    addOnDuty(id, b, QStringLiteral("430102001"), QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("01"), QStringLiteral("02"));
    addOnDuty(id, c, QStringLiteral("430102001"), QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("00"), QStringLiteral("02"));
    login(Role::Administrator);
    auto *w = openWindow<w_ksry_gd>();
    chooseExam(w, id);
    EXPECT_TRUE(w->uo_1->isEnabled());
    EXPECT_EQ(w->grid()->rowCount(), 3);
    // The three rows hold 1, 2 and 0 in sh, one of each, so the counts beside the total of 3 are
    // 1, 1 and 1.
    EXPECT_EQ((QList<qint64>{count(w, "h_j"), count(w, "wsh"), count(w, "ysh"), count(w, "compute_1")}),
              (QList<qint64>{3, 1, 1, 1}));
    ASSERT_EQ(w->ddlb_2->count(), 3);
    EXPECT_EQ(w->ddlb_2->itemText(1), QStringLiteral("430102001 一中"));
    // The first site: its two rows by post and number.
    choose(w->ddlb_2, 1);
    ASSERT_EQ(w->grid()->rowCount(), 2);
    // Post 00 comes before post 01, so the third person stands above the second although added
    // later. Grid rows count from 1.
    EXPECT_EQ(w->grid()->itemInteger(1, u"xh"), c);
    EXPECT_EQ(w->grid()->itemInteger(2, u"xh"), b);
    EXPECT_EQ(count(w, "h_j"), 2);
    // A result no row has: nothing, counted 0.
    choose(w->ddlb_4, w->ddlb_4->findData(QStringLiteral("04")));
    EXPECT_EQ(w->grid()->rowCount(), 0);
    EXPECT_EQ(count(w, "h_j"), 0);
}

TEST_P(ArchiveWindowTest, ArchiveButtonShowsItsPictureAndTheCountsStandApart)
{
    const qint64 id = addPlan(QStringLiteral("高考"));
    for (int i = 0; i < 12; ++i)
        addOnDuty(id, addPerson(QStringLiteral("人%1").arg(i), QStringLiteral("430102001"),
                                QStringLiteral("43010219650101%1").arg(1000 + i)),
                  QStringLiteral("430102002"), QStringLiteral("2"),
                  QStringLiteral("0"), QStringLiteral("01"), QStringLiteral("01"));
    login(Role::Administrator);
    auto *w = new w_ksry_gd;
    testsupport::SheetArea area;
    QMdiSubWindow *sheet = area.open(w);
    // The list of a whole exam's staff takes the sheet area.
    EXPECT_TRUE(area.fills(sheet)) << sheet->width() << "x" << sheet->height();
    chooseExam(w, id);
    QApplication::processEvents();
    EXPECT_FALSE(w->uo_1->p_1()->pixmap().isNull());
    EXPECT_FALSE(w->uo_1->p_1()->isHidden());
    // Each count stands under its own column, apart from the next one.
    const QHeaderView *header = w->dw_1->table()->horizontalHeader();
    const QStringList counts{QStringLiteral("h_j"), QStringLiteral("wsh"), QStringLiteral("ysh"), QStringLiteral("compute_1")};
    const QStringList under{QStringLiteral("xh"), QStringLiteral("xm"), QStringLiteral("gzdwdm"), QStringLiteral("gzgwdm")};
    // A count must fit the width of the column it stands under and start at least one column width
    // to the right of the count before it. For wsh, the distance from the left edge of h_j must be
    // no less than the width of column xh.
    for (int i = 0; i < counts.size(); ++i) {
        const QRect text = w->dw_1->summaryArea(counts[i]);
        const int column = w->grid()->columnIndex(under[i]);
        EXPECT_LE(text.width(), header->sectionSize(column)) << counts[i].toStdString();
        if (i > 0)
            EXPECT_GE(text.left() - w->dw_1->summaryArea(counts[i - 1]).left(),
                      header->sectionSize(w->grid()->columnIndex(under[i - 1])))
                << counts[i].toStdString();
    }
    EXPECT_EQ(w->dw_1->summaryLine(QStringLiteral("xh")), QStringLiteral("合计：12"));
    area.save(QStringLiteral("w_ksry_gd"));
    core::closeWindow(w);
}

// Both refusals come from the press and not from the exam list. An exam without staff is offered
// because it has no unaudited fee, and the second exam because both its fees are at 2; what stops
// it is the row with 0 in sh.
TEST_P(ArchiveWindowTest, RefusesWithoutStaffOrWithAnUnauditedEvaluation)
{
    const qint64 empty = addPlan(QStringLiteral("无人员"));
    const qint64 id = addPlan(QStringLiteral("高考"));
    addOnDuty(id, addPerson(QStringLiteral("甲")), QStringLiteral("430102001"), QStringLiteral("2"), QStringLiteral("1"));
    addOnDuty(id, addPerson(QStringLiteral("乙")), QStringLiteral("430102002"), QStringLiteral("2"), QStringLiteral("0"));
    login(Role::Administrator);
    auto *w = openWindow<w_ksry_gd>();
    chooseExam(w, empty);
    press(w->uo_1);
    EXPECT_EQ(lastText(), registers::ArchiveNoStaffMessage);
    EXPECT_EQ(gd(empty), QStringLiteral("0"));

    // The unaudited row is hidden by the site filter, and still counts.
    chooseExam(w, id);
    choose(w->ddlb_2, w->ddlb_2->findData(QStringLiteral("430102001")));
    // The check has to look past the filter to find the hidden row, yet must leave the operator's
    // view alone, so the filter text is kept for a comparison after the refusal.
    const QString siteFilter = w->grid()->filterText();
    ASSERT_EQ(w->grid()->rowCount(), 1);
    press(w->uo_1);
    EXPECT_EQ(lastText(), registers::ArchiveUnauditedMessage);
    EXPECT_EQ(w->grid()->filterText(), siteFilter);
    EXPECT_EQ(w->grid()->rowCount(), 1);
    EXPECT_TRUE(w->uo_1->isEnabled());
    EXPECT_EQ(gd(id), QStringLiteral("0"));
}

TEST_P(ArchiveWindowTest, ArchivesAndLeavesTheStaffRowsAlone)
{
    const qint64 first = addPlan(QStringLiteral("第一"));
    // The eight fillers take the numbers 2 to 9 and are archived already, so they are not offered.
    // The next exam is then 10, whose number begins with the digit of exam 1; archiving 1 must
    // take just that entry off the list.
    for (int i = 2; i <= 9; ++i)
        addPlan(QStringLiteral("占位"), QStringLiteral("00"), 3, QStringLiteral("1"));
    const qint64 tenth = addPlan(QStringLiteral("第十"));
    ASSERT_EQ(tenth, 10);
    addOnDuty(first, addPerson(QStringLiteral("甲")), QStringLiteral("430102001"), QStringLiteral("3"), QStringLiteral("1"));
    addOnDuty(first, addPerson(QStringLiteral("乙")), QStringLiteral("430102001"), QStringLiteral("2"), QStringLiteral("2"));
    login(Role::Administrator);
    auto *w = openWindow<w_ksry_gd>();
    chooseExam(w, first);
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("1 第一") + registers::ArchiveDoneMessage);
    EXPECT_EQ(gd(first), QStringLiteral("1"));
    EXPECT_EQ(w->grid()->rowCount(), 0);
    EXPECT_EQ(count(w, "h_j"), 0);
    EXPECT_EQ(examIds(w), QList<qint64>{tenth});
    // With no exam chosen the filters have nothing to act on, so they go off together with the
    // button; the exam list stays usable for the next choice.
    EXPECT_FALSE(w->uo_1->isEnabled());
    EXPECT_FALSE(w->ddlb_2->isEnabled());
    EXPECT_FALSE(w->ddlb_3->isEnabled());
    EXPECT_FALSE(w->ddlb_4->isEnabled());
    EXPECT_TRUE(w->ddlb_1->isEnabled());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_ksry WHERE ks_id = ? AND lwfsh IN ('2', '3')"), {first}).toInt(), 2);
    EXPECT_FALSE(sqlca().inTransaction());
    chooseExam(w, tenth);
    EXPECT_TRUE(w->uo_1->isEnabled());
    EXPECT_TRUE(w->ddlb_4->isEnabled());
}

// Two clients: while another client works on the exam, archiving it waits
// briefly, says the exam is busy and archives nothing.
TEST_P(ArchiveWindowTest, ArchivingWaitsForTheExamLock)
{
    const qint64 id = addPlan(QStringLiteral("高考"));
    addOnDuty(id, addPerson(QStringLiteral("甲")), QStringLiteral("430102001"), QStringLiteral("2"), QStringLiteral("1"));
    login(Role::Administrator);
    auto *w = openWindow<w_ksry_gd>();
    chooseExam(w, id);
    ASSERT_EQ(w->grid()->rowCount(), 1);
    {
        // The lock lasts as long as this object, so the press has to happen inside the block. The
        // stored gd is read after it, when the other client has let go.
        const auto other = otherClientHoldingLock(id);
        press(w->uo_1);
        EXPECT_EQ(lastText(), examBusyText());
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_EQ(gd(id), QStringLiteral("0"));
}

// One window serves all the cases, so each round ends in the state it began with: the exam is
// chosen, another client changes something, the press is refused and the undo puts the rows back.
// The statements need no WHERE because the database holds one exam and one staff row here.
TEST_P(ArchiveWindowTest, TheUpdateChecksTheExamAgain)
{
    const qint64 id = addPlan(QStringLiteral("高考"));
    addOnDuty(id, addPerson(QStringLiteral("甲")), QStringLiteral("430102001"), QStringLiteral("2"), QStringLiteral("1"));
    struct Case {
        const char *why;
        QString change; // another client's statement after the list was read
        QString undo;
        QString message = registers::ArchiveChangedMessage;
    };
    const QString stale = registers::stalePlanText({id, QStringLiteral("高考")});
    const Case cases[] = {
        {"renamed", QStringLiteral("UPDATE t_ksjh SET ksmc = '高考𠀀（补）'"), QStringLiteral("UPDATE t_ksjh SET ksmc = '高考'"),
         stale},
        // Emptied and entered again: the number names another exam, with the
        // same staff rows.
        {"another exam under the number", QStringLiteral("UPDATE t_ksjh SET ksmc = '秋季高考', kksj = NULL"),
         QStringLiteral("UPDATE t_ksjh SET ksmc = '高考'"), stale},
        {"deleted", QStringLiteral("DELETE FROM t_ksjh"),
         QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd, sq) VALUES (%1, '高考', 3, '00', '0', '0')").arg(id),
         stale},
        {"a fee sent back", QStringLiteral("UPDATE t_ksry SET lwfsh = '1'"), QStringLiteral("UPDATE t_ksry SET lwfsh = '2'")},
        {"a fee's state taken away", QStringLiteral("UPDATE t_ksry SET lwfsh = NULL"),
         QStringLiteral("UPDATE t_ksry SET lwfsh = '2'")},
        {"a fee's state emptied", QStringLiteral("UPDATE t_ksry SET lwfsh = ''"),
         QStringLiteral("UPDATE t_ksry SET lwfsh = '2'")},
        {"an audit withdrawn", QStringLiteral("UPDATE t_ksry SET sh = '0'"), QStringLiteral("UPDATE t_ksry SET sh = '1'")},
        {"archived meanwhile", QStringLiteral("UPDATE t_ksjh SET gd = '1'"), QStringLiteral("UPDATE t_ksjh SET gd = '0'")},
    };
    login(Role::Administrator);
    auto *w = openWindow<w_ksry_gd>();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        chooseExam(w, id);
        ASSERT_EQ(w->grid()->rowCount(), 1);
        otherClient(c.change);
        press(w->uo_1);
        EXPECT_EQ(lastText(), c.message);
        EXPECT_TRUE(w->uo_1->isEnabled());
        if (!c.undo.isEmpty())
            otherClient(c.undo);
        // Read after the undo, because the case archived meanwhile stores 1 itself and a deleted
        // exam has no row until it is put back.
        EXPECT_EQ(gd(id), QStringLiteral("0"));
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_EQ(gd(id), QStringLiteral("0"));
    // Another department's operator cannot archive the administrator's exam.
    login(Role::Authority);
    // Called directly, since the window would not offer this operator the exam. It carries dm 00
    // and not 01, and the refusal must come from the function itself.
    EXPECT_EQ(registers::archiveExam(sqlca(), {id, QStringLiteral("高考")}, core::app()).result,
              core::WriteResult::Refused);
    // An exam whose staff were taken away meanwhile.
    login(Role::Administrator);
    otherClient(QStringLiteral("DELETE FROM t_ksry"));
    EXPECT_EQ(registers::archiveExam(sqlca(), {id, QStringLiteral("高考")}, core::app()).result,
              core::WriteResult::Refused);
    EXPECT_EQ(gd(id), QStringLiteral("0"));
}

} // namespace

RUVO_DB_TEST_SUITE(ArchiveWindowTest);
