// The exam plan register w_ksjh and the cancel-archive window w_ksjh_qxgd:
// which plans each role sees, the delete guards in their order and again in
// the database at the save, the checks of a plan on typing and on saving, the
// reseed of an emptied plan table, and cancelling an archive.
#include "ExamFixture.h"

#include "platform/db/ExamLock.h"

#include "registers/plans/PlanRegister.h"
#include "registers/plans/PlanRights.h"
#include "registers/plans/w_ksjh.h"
#include "registers/plans/w_ksjh_qxgd.h"

using namespace regtest;
using registers::w_ksjh;
using registers::w_ksjh_qxgd;

namespace {

// Test base for both windows: the helpers read plans back from a window's grid or straight from
// the database, so a test can compare what the screen shows with what is stored. Grid rows count
// from 1.
class PlanWindowTest : public ExamTest {
protected:
    static QList<qint64> ids(core::w_base *w)
    {
        QList<qint64> out;
        for (int r = 1; r <= w->grid()->rowCount(); ++r)
            out << w->grid()->itemInteger(r, u"ks_id");
        return out;
    }
    // Returns 0 when the plan is not in the grid, which no real row has, so callers can test for
    // "greater than 0". Looking rows up by id keeps the tests independent of the list's sort
    // order.
    static int rowOf(core::w_base *w, qint64 id)
    {
        for (int r = 1; r <= w->grid()->rowCount(); ++r)
            if (w->grid()->itemInteger(r, u"ks_id") == id)
                return r;
        return 0;
    }
    // Counts archived plans too, and sees the table rather than the grid, so a deletion still
    // waiting for its save does not lower it.
    qint64 plans() { return scalar(QStringLiteral("SELECT count(*) FROM t_ksjh")).toLongLong(); }
};

TEST_P(PlanWindowTest, EachRoleSeesItsCurrentPlans)
{
    const qint64 a = addPlan(QStringLiteral("高考"), QStringLiteral("00"));
    const qint64 b = addPlan(QStringLiteral("中考"), QStringLiteral("01"));
    const qint64 c = addPlan(QStringLiteral("自考"), QStringLiteral("02"));
    // Archived by the last argument, so it must turn up in none of the lists below. It belongs to
    // department 01, which shows that the archive mark hides it even from its own department.
    addPlan(QStringLiteral("旧考试"), QStringLiteral("01"), 3, QStringLiteral("1"));
    struct Case {
        Role role;
        QList<qint64> expected;
        bool editable;
    };
    // The administrator sees and edits the plans of all three departments, the authority just the
    // one of department 01, and the unit sees all three but can neither add, delete nor type.
    for (const Case &k : {Case{Role::Administrator, {a, b, c}, true}, Case{Role::Authority, {b}, true},
                          Case{Role::Unit, {a, b, c}, false}}) {
        SCOPED_TRACE(int(k.role));
        login(k.role);
        auto *w = openWindow<w_ksjh>();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("管理考试任务"));
        EXPECT_EQ(ids(w), k.expected);
        EXPECT_FALSE(w->cb_1->isVisible());
        EXPECT_FALSE(w->cb_3->isVisible());
        EXPECT_EQ(w->uo_3->isEnabled(), k.editable);
        EXPECT_EQ(w->uo_4->isEnabled(), k.editable);
        EXPECT_EQ(type(w, 1, "ksmc", QStringLiteral("改名")), k.editable);
        EXPECT_EQ(w->grid()->displayText(1, w->grid()->columnIndex(u"gd")), QStringLiteral("未归档"));
        // The accepted typing above leaves the window with unsaved changes; the mark is cleared
        // before the window is deleted.
        w->set_x_g(0);
        delete w;
    }
}

TEST_P(PlanWindowTest, NewPlanCarriesTheOperatorsDepartmentAndIsCheckedOnSave)
{
    login(Role::Authority);
    auto *w = openWindow<w_ksjh>();
    press(w->uo_3);
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_EQ(w->grid()->itemText(1, u"dm"), QStringLiteral("01"));
    EXPECT_EQ(w->grid()->displayText(1, w->grid()->columnIndex(u"dm")), QStringLiteral("考务科"));
    EXPECT_EQ(w->grid()->itemText(1, u"sq"), QStringLiteral("0"));
    EXPECT_EQ(w->grid()->itemText(1, u"gd"), QStringLiteral("0"));
    // The department is filled in from the login and cannot be typed over by this role, so a plan
    // cannot be moved out of the operator's own department.
    EXPECT_FALSE(type(w, 1, "dm", QStringLiteral("00")));

    // Each missing piece stops the save with the column's own message, the
    // row named.
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("第1行：") + registers::PlanNameMessage);
    ASSERT_TRUE(type(w, 1, "ksmc", QStringLiteral("2026年普通高考")));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("第1行：") + registers::PlanDateMessage);
    // The refusal also moves the cursor to the column at fault.
    EXPECT_EQ(w->grid()->currentColumn(), w->grid()->columnIndex(u"kksj"));
    ASSERT_TRUE(type(w, 1, "kksj", QStringLiteral("2026-06-07")));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("第1行：") + registers::PlanSessionsMessage);
    // After the three refused saves nothing is stored, the row still counts as unsaved and no
    // transaction is left open, so the operator can simply complete it and save again.
    EXPECT_EQ(plans(), 0);
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_FALSE(sqlca().inTransaction());

    ASSERT_TRUE(type(w, 1, "cc", QStringLiteral("4")));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(w->x_g(), 0);
    // The key comes from the table and is read back into the saved row; the first plan in an empty
    // table gets 1.
    EXPECT_EQ(w->grid()->itemInteger(1, u"ks_id"), 1);
    // Four columns checked in one string: department "01", gd "0", sq "0" and cc 4 give "01004".
    EXPECT_EQ(scalar(QStringLiteral("SELECT dm || gd || sq || cast(cc AS varchar(4)) FROM t_ksjh")).toString(),
              QStringLiteral("01004"));
}

TEST_P(PlanWindowTest, CellRulesOfNameDateAndSessions)
{
    addPlan(QStringLiteral("高考"));
    login(Role::Administrator);
    auto *w = openWindow<w_ksjh>();
    struct Case {
        const char *column;
        QString text;
        bool accepted;
        QString message;
    };
    // For cc the values 0 and 11 lie just outside the accepted range and 1 and 10 on its ends. A
    // name of spaces counts as empty, and 30 February is refused as a date that does not exist.
    const Case cases[] = {
        {"cc", QStringLiteral("0"), false, registers::PlanSessionsMessage},
        {"cc", QStringLiteral("11"), false, registers::PlanSessionsMessage},
        {"cc", QStringLiteral("x"), false, registers::PlanSessionsMessage},
        {"cc", QStringLiteral("1"), true, {}},
        {"cc", QStringLiteral("10"), true, {}},
        {"ksmc", QStringLiteral(""), false, registers::PlanNameMessage},
        {"ksmc", QStringLiteral("   "), false, registers::PlanNameMessage},
        {"kksj", QStringLiteral("2026-02-30"), false, registers::PlanDateMessage},
        {"kksj", QStringLiteral("2026-02-28"), true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.text.toStdString());
        // The count is taken before typing so that a refusal must add exactly one message;
        // comparing the text alone could pass on a message left by the case before.
        const int shown = int(texts().size());
        EXPECT_EQ(type(w, 1, c.column, c.text), c.accepted);
        if (!c.accepted) {
            ASSERT_EQ(int(texts().size()), shown + 1);
            EXPECT_EQ(lastText(), c.message);
        }
    }
}

TEST_P(PlanWindowTest, DeleteGuardsInOrder)
{
    login(Role::Administrator);
    auto *w = openWindow<w_ksjh>();
    // The table is still empty here, so there is no current row to delete.
    press(w->uo_4);
    EXPECT_EQ(lastText(), registers::PlanNoRowMessage);
    w->set_x_g(0);
    delete w;

    const qint64 xh = addPerson(QStringLiteral("张三"));
    const qint64 sitesAndStaff = addPlan(QStringLiteral("有考点有人员"));
    addSite(sitesAndStaff, QStringLiteral("430102001"));
    // This plan breaks both guards, a site and a person on duty. Expecting the sites message below
    // proves that sites are checked before staff.
    addOnDuty(sitesAndStaff, xh, QStringLiteral("430102001"));
    const qint64 waiting = addPlan(QStringLiteral("有待聘人员"));
    addRecommended(waiting, xh);
    const qint64 placed = addPlan(QStringLiteral("有已聘人员"));
    // A recommended person blocks the deletion with or without a site: this one has a site code
    // and is counted in yp, the one above has none and is counted in dp.
    addRecommended(placed, xh, QStringLiteral("430102002"));
    const qint64 free = addPlan(QStringLiteral("空考试"));
    w = openWindow<w_ksjh>();
    struct Case {
        qint64 id;
        QString message;
    };
    for (const Case &c : {Case{sitesAndStaff, registers::PlanHasSitesMessage},
                          Case{waiting, registers::PlanHasStaffMessage}, Case{placed, registers::PlanHasStaffMessage}}) {
        w->grid()->setRow(rowOf(w, c.id));
        press(w->uo_4);
        EXPECT_EQ(lastText(), c.message);
        EXPECT_EQ(rowOf(w, c.id) > 0, true);
    }
    EXPECT_EQ(w->grid()->itemInteger(rowOf(w, waiting), u"dp"), 1);
    EXPECT_EQ(w->grid()->itemInteger(rowOf(w, placed), u"yp"), 1);
    // Refused deletions must not mark the window as changed.
    EXPECT_EQ(w->x_g(), 0);

    // A plan added and deleted before saving leaves nothing behind.
    press(w->uo_3);
    press(w->uo_4);
    w->grid()->setRow(rowOf(w, free));
    press(w->uo_4);
    // Four stored plans, plus the new one, less the new one and the free one, leaves three.
    EXPECT_EQ(w->grid()->rowCount(), 3);
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(plans(), 3);
}

TEST_P(PlanWindowTest, DeleteGuardsAreReadAgainWhenSaving)
{
    const qint64 xh = addPerson(QStringLiteral("张三"));
    const qint64 one = addPlan(QStringLiteral("甲考试"));
    const qint64 two = addPlan(QStringLiteral("乙考试"));
    login(Role::Administrator);
    auto *w = openWindow<w_ksjh>();
    w->grid()->setRow(rowOf(w, one));
    // The guards pass at this point because the plan has no site yet; the row leaves the grid, but
    // the table keeps it until the save.
    press(w->uo_4);
    // Another client sets a site meanwhile: the save refuses, nothing leaves.
    otherClient(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm) VALUES (?, '430102001')"), {one});
    press(w->cb_2);
    EXPECT_EQ(lastText(), registers::PlanHasSitesMessage);
    EXPECT_EQ(plans(), 2);
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_FALSE(sqlca().inTransaction());

    // The answer is set before the refresh because unsaved changes are still pending. The refresh
    // drops the refused deletion, so the next save concerns the second plan alone.
    messages.answerYes();
    press(w->cb_4);
    w->grid()->setRow(rowOf(w, two));
    press(w->uo_4);
    otherClient(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (?, ?, '01')"), {two, xh});
    press(w->cb_2);
    EXPECT_EQ(lastText(), registers::PlanHasStaffMessage);
    EXPECT_EQ(plans(), 2);
}

// Two clients: while another client works on the exam, deleting it waits
// briefly, says the exam is busy and deletes nothing.
TEST_P(PlanWindowTest, DeleteWaitsForTheExamLock)
{
    const qint64 one = addPlan(QStringLiteral("甲考试"));
    login(Role::Administrator);
    auto *w = openWindow<w_ksjh>();
    w->grid()->setRow(rowOf(w, one));
    press(w->uo_4);
    {
        // The lock is held until the closing brace of this block, so the first save meets it and
        // the second one, after the block, does not.
        const auto other = otherClientHoldingLock(one);
        press(w->cb_2);
        EXPECT_EQ(lastText(), examBusyText());
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_EQ(plans(), 1);
    EXPECT_EQ(w->x_g(), 1);
    // The refused deletion is still pending, so pressing save again is enough; the row need not be
    // marked a second time.
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(plans(), 0);
}

TEST_P(PlanWindowTest, EmptiedPlanTableStartsAgainAtOne)
{
    addPlan(QStringLiteral("甲考试"));
    const qint64 last = addPlan(QStringLiteral("乙考试"));
    // The number must have moved past 1 for the test to mean anything: without a reseed the next
    // plan would get 3.
    ASSERT_EQ(last, 2);
    login(Role::Administrator);
    auto *w = openWindow<w_ksjh>();
    w->grid()->setRow(1);
    press(w->uo_4);
    // Row 1 again, since the second plan moved up when the first was removed.
    w->grid()->setRow(1);
    press(w->uo_4);
    press(w->cb_2);
    EXPECT_EQ(plans(), 0);
    EXPECT_EQ(addPlan(QStringLiteral("新考试")), 1);

    // A save with nothing to write reseeds a table another client emptied.
    otherClient(QStringLiteral("DELETE FROM t_ksjh"));
    ASSERT_EQ(w->x_g(), 0);
    // Emitting the signal runs the save whatever state the button is in. Without the reseed the
    // next plan would get 2, as the deleted one had taken 1.
    emit w->cb_2->clicked();
    EXPECT_EQ(addPlan(QStringLiteral("再一个")), 1);
}

TEST_P(PlanWindowTest, OnlyTheAdministratorCancelsAnArchive)
{
    // Department 01 is the authority's own, so the refusal below depends on the role and not on
    // whose plan it is.
    const qint64 archived = addPlan(QStringLiteral("已归档"), QStringLiteral("01"), 3, QStringLiteral("1"));
    addPlan(QStringLiteral("当前"), QStringLiteral("01"));
    for (Role role : {Role::Authority, Role::Unit}) {
        login(role);
        auto *w = openWindow<w_ksjh_qxgd>();
        // Pending events run first, so anything the window put off while opening is done before
        // the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(lastText(), registers::NoCancelArchiveRight);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->grid()->rowCount(), 0);
    }

    login(Role::Administrator);
    auto *w = openWindow<w_ksjh_qxgd>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("取消归档"));
    EXPECT_EQ(ids(w), QList<qint64>{archived});
    // Marked, then dropped by the refresh: the plan stays archived.
    w->grid()->setRow(1);
    press(w->uo_3);
    // The second press must leave the mark as it is and not switch it back to archived.
    press(w->uo_3);
    EXPECT_EQ(w->grid()->displayText(1, w->grid()->columnIndex(u"gd")), QStringLiteral("未归档"));
    EXPECT_EQ(w->x_g(), 1);
    messages.answerYes();
    press(w->cb_4);
    EXPECT_EQ(gd(archived), QStringLiteral("1"));
    // Marked with a new name and saved.
    w->grid()->setRow(1);
    press(w->uo_3);
    ASSERT_TRUE(type(w, 1, "ksmc", QStringLiteral("改名")));
    press(w->cb_2);
    // One save writes both the cancelled archive and the new name.
    EXPECT_EQ(gd(archived), QStringLiteral("0"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ksmc FROM t_ksjh WHERE ks_id = ?"), {archived}).toString(),
              QStringLiteral("改名"));
    press(w->cb_4);
    EXPECT_EQ(w->grid()->rowCount(), 0);
    login(Role::Authority);
    auto *reg = openWindow<w_ksjh>();
    // Both plans belong to department 01, so the restored one now appears in the register beside
    // the current one.
    EXPECT_EQ(reg->grid()->rowCount(), 2);
}

// Two clients: a plan changed in a list read before another client archived
// it (or cancelled its archive) is not written; the save names the plan and
// stores none of the list's changes.
TEST_P(PlanWindowTest, APlanArchivedOrRestoredMeanwhileIsNotWritten)
{
    const qint64 current = addPlan(QStringLiteral("甲考试"));
    const qint64 other = addPlan(QStringLiteral("乙考试"));
    const qint64 archived = addPlan(QStringLiteral("丙考试"), QStringLiteral("00"), 3, QStringLiteral("1"));
    login(Role::Administrator);
    auto *reg = openWindow<w_ksjh>();
    // This plan is untouched by the other client, so its change could be written on its own; it is
    // here to show that one refused plan holds back the whole save.
    ASSERT_TRUE(type(reg, rowOf(reg, other), "ksmc", QStringLiteral("乙改")));
    ASSERT_TRUE(type(reg, rowOf(reg, current), "ksmc", QStringLiteral("甲改")));
    otherClient(QStringLiteral("UPDATE t_ksjh SET gd = '1' WHERE ks_id = ?"), {current});
    press(reg->cb_2);
    // The message carries the plan's old name, not the 甲改 just typed.
    EXPECT_EQ(lastText(), registers::PlanArchivedMeanwhileMessage.arg(QStringLiteral("甲考试")));
    EXPECT_EQ(reg->x_g(), 1);
    EXPECT_FALSE(sqlca().inTransaction());
    // Both typed names end in 改, so a count of 0 shows that neither was stored.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_ksjh WHERE ksmc LIKE '%改'")).toInt(), 0);

    auto *cancel = openWindow<w_ksjh_qxgd>();
    // The first plan is archived by now as well, so this list holds two plans and the row has to
    // be found by id.
    const int row = rowOf(cancel, archived);
    ASSERT_GT(row, 0);
    // Just the name is changed, without pressing uo_3: even a plain edit here needs the plan to be
    // still archived when it is saved.
    ASSERT_TRUE(type(cancel, row, "ksmc", QStringLiteral("丙改")));
    otherClient(QStringLiteral("UPDATE t_ksjh SET gd = '0' WHERE ks_id = ?"), {archived});
    press(cancel->cb_2);
    EXPECT_EQ(lastText(), registers::PlanUnarchivedMeanwhileMessage.arg(QStringLiteral("丙考试")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ksmc FROM t_ksjh WHERE ks_id = ?"), {archived}).toString(),
              QStringLiteral("丙考试"));
}

} // namespace

RUVO_DB_TEST_SUITE(PlanWindowTest);
