// The audit window w_ksry_sh: exam lists and the right to open it, the free
// rows of an exam and its unit list, the tally recount (full, and for an edit
// by the column edited), save and refresh, bulk marks under the unit filter,
// the unit and post filters, and the export with the duty count.
#include "StaffingFixture.h"
#include "tests/support/StoppedWrites.h"

#include "staffing/audit/Audit.h"
#include "staffing/audit/w_ksry_sh.h"

#include "platform/db/ExamLock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace stafftest;
using regtest::Role;
using staffing::w_ksry_sh;

namespace {

class AuditWindowTest : public StaffingTest {
protected:
    void SetUp() override
    {
        StaffingTest::SetUp();
        exam(12, QStringLiteral(" 春季高考 "));
        exam(13, QStringLiteral("成人高考"), QStringLiteral("01"));
        exam(14, QStringLiteral("已归档"), QStringLiteral("00"), QStringLiteral("1"));
        exam(15, QStringLiteral("已计税"), QStringLiteral("00"), QStringLiteral("0"), QStringLiteral("1"));
        m1 = person(QStringLiteral("男一"), QStringLiteral("430102001"), QStringLiteral("1"));
        w1 = person(QStringLiteral("女一"), QStringLiteral("430102001"), QStringLiteral("2"));
        n1 = person(QStringLiteral("无性别"), QStringLiteral("430102002"), QVariant());
        e8 = person(QStringLiteral("八位"), QStringLiteral("430102002"), QStringLiteral("1"));
        s9 = person(QStringLiteral("已调配"), QStringLiteral("430102003"), QStringLiteral("1"));
        s9b = person(QStringLiteral("已调配二"), QStringLiteral("430102001"), QStringLiteral("2"));
        orphan = person(QStringLiteral("无单位"), QStringLiteral("430199999"), QStringLiteral("1"));
        recommended(12, m1, QStringLiteral("01"), QStringLiteral("1"));
        recommended(12, w1, QStringLiteral("01"), QStringLiteral("0"), QStringLiteral(""));
        recommended(12, n1, QStringLiteral("02"), QStringLiteral("1"), QStringLiteral("   "));
        recommended(12, e8, QStringLiteral("01"), QStringLiteral("2"), QStringLiteral("43010200"));
        recommended(12, s9, QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("430102002"));
        recommended(12, s9b, QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("430102002  "));
        recommended(12, orphan, QStringLiteral("01"), QStringLiteral("1"));
    }
    w_ksry_sh *openExam12()
    {
        login(Role::Administrator);
        auto *w = openWindow<w_ksry_sh>();
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        return w;
    }
    // Tally rows "post:men/women/total" in the grid's order.
    static QStringList tally(w_ksry_sh *w)
    {
        QStringList out;
        dw::Grid &t = w->audit().tally();
        for (int r = 1; r <= t.rowCount(); ++r)
            out << QStringLiteral("%1:%2/%3/%4")
                       .arg(t.itemText(r, u"gzgwdm"))
                       .arg(t.itemInteger(r, u"rs_l"))
                       .arg(t.itemInteger(r, u"rs_n"))
                       .arg(t.itemInteger(r, u"zrs"));
        return out;
    }
    static int rowOf(w_ksry_sh *w, qint64 xh)
    {
        return w->grid()->find(QStringLiteral("xh=%1").arg(xh), 1, w->grid()->rowCount());
    }
    qint64 m1 = 0, w1 = 0, n1 = 0, e8 = 0, s9 = 0, s9b = 0, orphan = 0;
};

TEST_P(AuditWindowTest, OpensForAuthorityUsersOnly)
{
    struct Case {
        Role role;
        QStringList exams;
    };
    for (const Case &c : {Case{Role::Administrator, {QStringLiteral("12 春季高考"), QStringLiteral("13 成人高考")}},
                          Case{Role::Authority, {QStringLiteral("13 成人高考")}}}) {
        login(c.role);
        auto *w = openWindow<w_ksry_sh>();
        EXPECT_EQ(entries(w->ddlb_1), c.exams);
        EXPECT_EQ(entries(w->ddlb_3), (QStringList{QStringLiteral("00 任意岗位"), QStringLiteral("01 监考员"),
                                                   QStringLiteral("02 保卫")}));
        EXPECT_EQ(w->ddlb_3->currentIndex(), 0);
        EXPECT_EQ(w->ddlb_2->count(), 0);
        EXPECT_EQ(w->grid()->rowCount() + w->audit().tally().rowCount(), 0);
        for (QWidget *b : {static_cast<QWidget *>(w->cb_all), static_cast<QWidget *>(w->uo_2),
                           static_cast<QWidget *>(w->cb_4), static_cast<QWidget *>(w->uo_1),
                           static_cast<QWidget *>(w->cb_2)})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        for (QWidget *b : {static_cast<QWidget *>(w->cb_1), static_cast<QWidget *>(w->cb_3),
                           static_cast<QWidget *>(w->cb_5), static_cast<QWidget *>(w->dw_3)})
            EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
        EXPECT_TRUE(w->dw_1->isColumnVisible(QStringLiteral("sh")));
    }
    login(Role::Unit);
    QPointer<w_ksry_sh> unit = openWindow<w_ksry_sh>();
    QCoreApplication::processEvents();
    EXPECT_EQ(lastText(), QStringLiteral("只有考试管理机构的用户才能审核选聘人员名单！"));
    EXPECT_TRUE(!unit || !unit->isVisible());
}

TEST_P(AuditWindowTest, ListsTheFreeRowsAndCountsThePassed)
{
    auto *w = openExam12();
    EXPECT_EQ(numbers(*w->grid()), (QList<qint64>{m1, w1, n1, e8}));
    EXPECT_EQ(entries(w->ddlb_2), (QStringList{staffing::AllUnits, QStringLiteral("430102001 一中"),
                                               QStringLiteral("430102002 二中"), QStringLiteral("430102003 实验小学")}));
    EXPECT_EQ(w->ddlb_2->currentIndex(), 0);
    // Passed rows only; a passed person without a sex counts as a woman.
    EXPECT_EQ(tally(w), (QStringList{QStringLiteral("01:1/0/1"), QStringLiteral("02:0/1/1")}));
    for (QWidget *b : {static_cast<QWidget *>(w->cb_all), static_cast<QWidget *>(w->uo_2),
                       static_cast<QWidget *>(w->cb_4), static_cast<QWidget *>(w->uo_1)})
        EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(w->cb_2->isEnabled());
    EXPECT_FALSE(w->grid()->isEditable(1, w->grid()->columnIndex(u"xbdm")));
    EXPECT_FALSE(w->audit().tally().isEditable(1, 1));
    // Choosing the unit whose staff are all allocated shows no row.
    chooseText(w->ddlb_2, QStringLiteral("430102003"));
    EXPECT_EQ(w->grid()->rowCount(), 0);
    EXPECT_EQ(tally(w), (QStringList{QStringLiteral("01:0/0/0"), QStringLiteral("02:0/0/0")}));
}

TEST_P(AuditWindowTest, EditsRecountByTheColumnEdited)
{
    auto *w = openExam12();
    struct Step {
        const char *what;
        qint64 xh;
        const char *column;
        QString value;
        QStringList tally;
    };
    const std::vector<Step> steps{
        {"a woman passes", w1, "sh", QStringLiteral("1"), {"01:1/1/2", "02:0/1/1"}},
        {"and goes back to not audited", w1, "sh", QStringLiteral("0"), {"01:1/0/1", "02:0/1/1"}},
        {"a passed man fails", m1, "sh", QStringLiteral("2"), {"01:0/0/0", "02:0/1/1"}},
        {"a passed woman moves to 01", n1, "gzgwdm", QStringLiteral("01"), {"01:0/1/1", "02:0/0/0"}},
        {"a failed man moves: no count", e8, "gzgwdm", QStringLiteral("02"), {"01:0/1/1", "02:0/0/0"}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(type(w, rowOf(w, s.xh), s.column, s.value));
        EXPECT_EQ(tally(w), s.tally);
    }
    EXPECT_FALSE(w->ddlb_1->isEnabled());
    EXPECT_TRUE(w->cb_2->isEnabled());
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_TRUE(w->ddlb_1->isEnabled());
    EXPECT_FALSE(w->cb_2->isEnabled());
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND sh = '1'")), 4); // n1 and the allocated and orphan rows
    EXPECT_EQ(scalar(QStringLiteral("SELECT gzgwdm FROM t_ksry_tj WHERE xh = ?"), {n1}).toString(), QStringLiteral("01"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT sh FROM t_ksry_tj WHERE xh = ?"), {m1}).toString(), QStringLiteral("2"));
    EXPECT_EQ(tally(w), (QStringList{QStringLiteral("01:0/1/1"), QStringLiteral("02:0/0/0")}));

    // A person allocated by another client since the list was read keeps
    // his mark: the save refuses, names him and writes nothing.
    ASSERT_TRUE(type(w, rowOf(w, w1), "sh", QStringLiteral("1")));
    ASSERT_TRUE(type(w, rowOf(w, e8), "sh", QStringLiteral("1")));
    otherClient(QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = '430102002', fz = 1, y_e_s = 1 WHERE xh = ?"), {e8});
    press(w->cb_2);
    EXPECT_TRUE(lastText().contains(QStringLiteral("%1 八位").arg(e8))) << lastText().toStdString();
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->ddlb_1->isEnabled());
    EXPECT_EQ(scalar(QStringLiteral("SELECT sh FROM t_ksry_tj WHERE xh = ?"), {w1}).toString(), QStringLiteral("0"));
    EXPECT_FALSE(sqlca().inTransaction());
}

// Two clients: while another client's allocation run holds the exam, the
// save of the marks waits briefly, says the exam is busy and writes nothing.
TEST_P(AuditWindowTest, SaveWaitsForTheExamLockAndSaysTheExamIsBusy)
{
    // (On SQLite the wait for another client's write lock is the action's bound: a short one.)
    const testsupport::StandingWait bound(500);
    auto *w = openExam12();
    ASSERT_TRUE(type(w, rowOf(w, m1), "sh", QStringLiteral("0")));
    {
        const auto run = otherClientHoldingLock(12);
        press(w->cb_2);
        EXPECT_EQ(lastText(), examBusyText());
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT sh FROM t_ksry_tj WHERE xh = ?"), {m1}).toString(), QStringLiteral("1"));
    // Once the run has ended the same save goes through.
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT sh FROM t_ksry_tj WHERE xh = ?"), {m1}).toString(), QStringLiteral("0"));
}

// Another client holds the exam (on SQLite the database) a little longer
// than the bound, then lets go: the save ends busy, stores no mark, leaves
// the connection idle, and the client's next save is stored.
TEST_P(AuditWindowTest, SaveHeldJustPastTheBoundEndsBusyAndTheNextSaveIsStored)
{
    auto *w = openExam12();
    ASSERT_TRUE(type(w, rowOf(w, m1), "sh", QStringLiteral("0")));
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {{"audit marks", testsupport::holdingExam(12), [&] { return testsupport::told(w->audit().save(), sqlca()); }}});
    w->set_x_g(0);
}

// Two clients: the exam is archived or taxed by another client after the
// window listed it; the save reads the exam under its lock and stores no mark.
TEST_P(AuditWindowTest, SaveRefusesAnExamClosedMeanwhile)
{
    for (const char *closing : {"gd = '1'", "kgs = '1'"}) {
        SCOPED_TRACE(closing);
        auto *w = openExam12();
        ASSERT_TRUE(type(w, rowOf(w, m1), "sh", QStringLiteral("0")));
        otherClient(QStringLiteral("UPDATE t_ksjh SET %1 WHERE ks_id = 12").arg(QLatin1String(closing)));
        press(w->cb_2);
        EXPECT_EQ(lastText(),
                  QStringLiteral("所选考试已经归档、计税或已被删除，审核情况的修改没有保存！请关闭窗口后重新打开。"));
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(scalar(QStringLiteral("SELECT sh FROM t_ksry_tj WHERE xh = ?"), {m1}).toString(), QStringLiteral("1"));
        otherClient(QStringLiteral("UPDATE t_ksjh SET gd = '0', kgs = '0' WHERE ks_id = 12"));
        w->set_x_g(0);
    }
}

// Another client holds one of the rows the save changes: a save of 1, 2, 30
// or 1,200 rows ends within the action's bound (plus a second) with the
// busy sentence, and stores nothing.
TEST_P(AuditWindowTest, ASaveAgainstAHeldRowEndsWithinTheBound)
{
    db().exec(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, sfzh, xbdm, cjks, ms, kpgw1) "
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                             "SELECT 'P' || CAST(i AS VARCHAR(8)), '430102001', '430102196501011234', '1', '1', '0', "
                             "'00' FROM n"));
    db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm, sh) "
                             "SELECT 12, xh, '01', '1' FROM t_gzry WHERE xm LIKE 'P%'"));
    db().commit();
    auto *w = openExam12();
    dw::Grid &g = *w->grid();
    ASSERT_GE(g.rowCount(), 1200);
    const int failedBefore = countRows(QStringLiteral("sh = '2'"));
    constexpr int Bound = 1000;
    const testsupport::StandingWait bound(Bound);
    for (int rows : {1, 2, 30, 1200}) {
        SCOPED_TRACE(rows);
        const qint64 held = g.itemInteger((rows + 1) / 2, u"xh");
        testsupport::OtherClientTransaction other(
            db().settings(), {QStringLiteral("UPDATE t_ksry_tj SET sh = sh WHERE ks_id = 12 AND xh = %1").arg(held)},
            30000, false);
        ASSERT_TRUE(other.ok()) << other.error().toStdString();
        for (int r = 1; r <= rows; ++r)
            g.setItem(r, u"sh", dw::Value::string(QStringLiteral("2")));
        w->set_x_g(1);
        messages.clear();
        QElapsedTimer clock;
        clock.start();
        press(w->cb_2);
        EXPECT_LT(clock.elapsed(), Bound + 1000);
        // On SQLite the other client holds the database's write lock: the
        // save cannot begin; on PostgreSQL it waits for the row.
        if (isPostgres())
            EXPECT_TRUE(lastText().startsWith(db::Sqlca::BusyText + u'\n')) << lastText().toStdString();
        else
            EXPECT_EQ(lastText(), db::WritingBusyText);
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_FALSE(other.ended());
        other.release();
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(countRows(QStringLiteral("sh = '2'")), failedBefore);
    }
    w->set_x_g(0);
}

TEST_P(AuditWindowTest, RefreshKeepsOrDropsTheMarks)
{
    auto *w = openExam12();
    press(w->cb_all);
    EXPECT_EQ(tally(w), (QStringList{QStringLiteral("01:2/1/3"), QStringLiteral("02:0/1/1")}));
    EXPECT_FALSE(w->ddlb_1->isEnabled());
    messages.answerNo();
    press(w->cb_4);
    EXPECT_EQ(tally(w), (QStringList{QStringLiteral("01:2/1/3"), QStringLiteral("02:0/1/1")}));
    EXPECT_TRUE(w->cb_2->isEnabled());
    EXPECT_FALSE(w->ddlb_1->isEnabled());
    messages.answerYes();
    press(w->cb_4);
    EXPECT_EQ(tally(w), (QStringList{QStringLiteral("01:1/0/1"), QStringLiteral("02:0/1/1")}));
    EXPECT_FALSE(w->cb_2->isEnabled());
    EXPECT_TRUE(w->ddlb_1->isEnabled());
    EXPECT_EQ(countRows(QStringLiteral("sh = '1'")), 5);
    // A mark saved by another client shows after a refresh without changes.
    otherClient(QStringLiteral("UPDATE t_ksry_tj SET sh = '1' WHERE xh = ?"), {w1});
    press(w->cb_4);
    EXPECT_EQ(tally(w), (QStringList{QStringLiteral("01:1/1/2"), QStringLiteral("02:0/1/1")}));
}

TEST_P(AuditWindowTest, BulkMarksAndFilters)
{
    // A second unit called 一中 and a unit with a quote in its name.
    db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm, kd, zt) VALUES "
                             "('430102004', '一中', '1', '0', '1'), ('430102005', 'O''Neil学校', '1', '0', '1')"));
    db().commit();
    const qint64 twin = person(QStringLiteral("同名单位"), QStringLiteral("430102004"), QStringLiteral("1"));
    const qint64 quoted = person(QStringLiteral("引号"), QStringLiteral("430102005"), QStringLiteral("2"));
    recommended(12, twin, QStringLiteral("02"));
    recommended(12, quoted, QStringLiteral("01"));
    auto *w = openExam12();

    struct Case {
        const char *unit; // entry prefix
        int post;         // index in ddlb_3
        QList<qint64> rows;
    };
    const std::vector<Case> cases{
        {"---------", 0, {m1, w1, n1, e8, twin, quoted}},
        {"---------", 1, {m1, w1, e8, quoted}},
        {"430102001", 0, {m1, w1, twin}},
        {"430102004", 2, {twin}},
        {"430102005", 0, {quoted}},
        {"430102003", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.unit);
        w->ddlb_3->setCurrentIndex(c.post);
        chooseText(w->ddlb_2, QString::fromLatin1(c.unit));
        EXPECT_EQ(numbers(*w->grid()), c.rows);
    }

    // Marks reach the shown rows only; the others keep theirs.
    w->ddlb_3->setCurrentIndex(0);
    chooseText(w->ddlb_2, QStringLiteral("430102001"));
    press(w->cb_all);
    EXPECT_EQ(tally(w), (QStringList{QStringLiteral("01:1/1/2"), QStringLiteral("02:1/0/1")}));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_FALSE(w->ddlb_1->isEnabled());
    choose(w->ddlb_2, 0);
    EXPECT_EQ(w->grid()->itemText(rowOf(w, e8), u"sh"), QStringLiteral("2"));
    EXPECT_EQ(w->grid()->itemText(rowOf(w, quoted), u"sh"), QStringLiteral("0"));
    EXPECT_EQ(tally(w), (QStringList{QStringLiteral("01:1/1/2"), QStringLiteral("02:1/1/2")}));
    press(w->uo_2);
    EXPECT_EQ(tally(w), (QStringList{QStringLiteral("01:0/0/0"), QStringLiteral("02:0/0/0")}));
    // A filter that shows nothing still leaves the window unsaved.
    chooseText(w->ddlb_2, QStringLiteral("430102003"));
    press(w->cb_all);
    EXPECT_EQ(w->x_g(), 1);
    press(w->cb_2);
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND sh = '0'")), 6);

    // The tally sorts by its headers and keeps the order across recounts.
    emit w->dw_2->clicked(0, QStringLiteral("gzgwdm_t"));
    emit w->dw_2->clicked(0, QStringLiteral("gzgwdm_t"));
    choose(w->ddlb_2, 0);
    EXPECT_EQ(w->audit().tally().itemText(1, u"gzgwdm"), QStringLiteral("02"));
}

TEST_P(AuditWindowTest, ExportsTheWholeListWithDuties)
{
    onDuty(20, m1);
    onDuty(21, m1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("名册.csv"));
    auto *w = openExam12();
    chooseText(w->ddlb_2, QStringLiteral("430102002"));
    files.answer(path);
    press(w->uo_1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (lines.size() == 1)
        lines = lines.first().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.first(), QStringLiteral("编号,姓名,性别,身份证号,工作单位代码,手机号码,参与次数,工作岗位"));
    // Unit code, then number; allocated and unaudited rows too; no row without a unit.
    QList<qint64> order;
    for (int i = 1; i < lines.size(); ++i)
        order << lines.at(i).section(u',', 0, 0).toLongLong();
    EXPECT_EQ(order, (QList<qint64>{m1, w1, s9b, n1, e8, s9}));
    EXPECT_EQ(lines.at(1).section(u',', 6, 7), QStringLiteral("2,监考员"));
    EXPECT_EQ(lines.at(2).section(u',', 4, 4), QStringLiteral("一中"));
    EXPECT_EQ(lines.at(4).section(u',', 6, 7), QStringLiteral("0,保卫"));
    // A cancelled dialog writes nothing.
    file.close();
    QFile::remove(path);
    files.cancel();
    press(w->uo_1);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(AuditFilterText, UnitByNamePostByCode)
{
    using staffing::Audit;
    EXPECT_EQ(Audit::filterText(staffing::AllUnits, QStringLiteral("00 任意岗位")), QString());
    EXPECT_EQ(Audit::filterText(staffing::AllUnits, QStringLiteral("01 监考员")), QStringLiteral("gzgwdm='01'"));
    EXPECT_EQ(Audit::filterText(QStringLiteral("430102001 一中"), QStringLiteral("00 任意岗位")),
              QStringLiteral("gzdwmc='一中'"));
    EXPECT_EQ(Audit::filterText(QString(), QStringLiteral("01 监考员")), QStringLiteral("gzdwmc='' and gzgwdm='01'"));
}

RUVO_DB_TEST_SUITE(AuditWindowTest);

} // namespace
