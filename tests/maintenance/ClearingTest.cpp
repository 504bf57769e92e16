// The three clears: what they empty, what they keep, the numbering, the
// resets, the administrator-only rule and all-or-nothing on a failure.
#include "Fixture.h"

#include "maintenance/clear/Clearing.h"

#include "core/login/Passwords.h"
#include "platform/Settings.h"

using namespace maintenance;

namespace mttest {

// The tests lean on the exact rows MaintenanceTest::SetUp commits: exams 1 and 2 with one
// dependent row each in four tables, three t_gzry rows and three t_xskq_gly rows. Expected ids and
// counts below change with that data.
class ClearingTest : public MaintenanceTest {
protected:
    // The password text and phone number are repeated as literals in expectResetsDone() and in the
    // settings test at the end, so they have to be changed together.
    ResetValues reset{core::passwords::hash(QStringLiteral("90615273"), 1000), QStringLiteral("0731-88")};

    // The exam as a list shows it, read now.
    ShownExam shown(qint64 id)
    {
        // The clear is given what a list showed, not just an id, so a test can pass a current or a
        // stale picture of the exam. The column order here must match the indexes read below.
        db::Rows rows = sqlca().exec(QStringLiteral("SELECT ksmc, kksj, sq, cc, dm FROM t_ksjh WHERE ks_id = ?"), {id});
        ShownExam e;
        e.id = id;
        // Without a row, the result carries the id and otherwise stays as ShownExam is
        // default-constructed.
        if (rows.next()) {
            e.name = rows.text(0);
            e.start = sqlca().values().readDateTime(rows.value(1));
            e.sq = rows.text(2);
            e.cc = rows.value(3).toLongLong();
            e.dm = rows.text(4);
        }
        return e;
    }
    void expectResetsDone()
    {
        // These scalars have no WHERE and rely on t_xskq_gly being down to a single row, which
        // WholeDatabase and KindsUpToEachBox check before calling here.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT dm FROM t_xskq_gly")).toString(), QStringLiteral("00"));
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT mc FROM t_xskq_gly")).toString(), QStringLiteral("系统管理员"));
        // The stored value is checked by verifying the plain text against it, so the test does not
        // depend on the hash's form.
        EXPECT_EQ(core::passwords::verify(QStringLiteral("90615273"),
                                          db().scalar(QStringLiteral("SELECT ry_password FROM t_xskq_gly"))),
                  core::passwords::Verdict::Match);
        EXPECT_EQ(count(QStringLiteral("t_xskq"), QStringLiteral("xskqdm = '000000' AND kqmc = '未填写' AND kq_lxdh = '0731-88'")), 1);
    }
};

TEST_P(ClearingTest, OneExamGoesAndTheOtherStays)
{
    loginAdministrator();
    const auto before = counts();
    // Kept for the second call below, where it is deliberately out of date.
    const ShownExam first = shown(1);
    ASSERT_EQ(clearExam(sqlca(), core::app(), first).result, core::WriteResult::Done);
    EXPECT_FALSE(sqlca().inTransaction());
    // These five tables carry ks_id. Checking exam 2 as well catches a delete that lost its WHERE
    // clause.
    for (const QString t : {"t_jky_dp", "t_ksry", "t_ksry_tj", "t_kdsz", "t_ksjh"}) {
        SCOPED_TRACE(t.toStdString());
        EXPECT_EQ(count(t, QStringLiteral("ks_id = 1")), 0);
        EXPECT_EQ(count(t, QStringLiteral("ks_id = 2")), 1);
    }
    // Tables not tied to one exam must keep their counts. The t_kgs row does not block this clear,
    // because the fixture leaves exam 1 unmarked for any month.
    for (const QString t : {"t_kgs", "t_hmd", "t_gzry", "t_gzdw", "t_xskq_gly", "t_xskq", "t_khh"})
        EXPECT_EQ(count(t), before[t]) << t.toStdString();
    EXPECT_EQ(nextId(QStringLiteral("t_ksjh")), 3) << "one exam's clear keeps the numbering";
    // An exam that no longer exists is not reported cleared; nothing chosen.
    const core::WriteOutcome again = clearExam(sqlca(), core::app(), first);
    EXPECT_EQ(again.result, core::WriteResult::Refused);
    // The row is gone by now, so the name in this text has to come from the ShownExam passed in.
    EXPECT_EQ(again.refusal, QStringLiteral("编号为1的考试“高考”已被其他用户修改或删除，没有清除任何数据，请刷新后再试！"));
    // 0 stands for no exam chosen, for empty text as well as for text that is not a number.
    EXPECT_EQ(examIdOfText(QString()), 0);
    EXPECT_EQ(examIdOfText(QStringLiteral("abc")), 0);
    // Cut to 16 bits, 70000 would become 70000 - 65536 = 4464 and name another exam.
    EXPECT_EQ(examIdOfText(QStringLiteral("70000")), 70000) << "numbers above 16 bits name their own exam";
}

// An exam whose fees a computed month still pays is not cleared alone: the
// month's records would go on paying for fee rows that are gone, and the
// month could not be computed again. Once the month's computation is cleared
// the exam goes. The fixture's record of 2026/06 belongs to exam 1.
TEST_P(ClearingTest, AnExamOfAComputedMonthIsClearedOnlyAfterTheMonth)
{
    loginAdministrator();
    // The year and month match the fixture's t_kgs row, 2026 and 06, which ties exam 1 to an
    // existing computation.
    db().exec(QStringLiteral("UPDATE t_ksjh SET kgs = '1', ksnd = '2026', ksyf = '06' WHERE ks_id = 1"));
    // Committed before the clear runs, so a rollback inside the refused clear cannot undo the
    // test's own preparation.
    ASSERT_TRUE(db().commit());
    const QString refusal =
        QStringLiteral("考试“高考”的劳务费已计入2026年06月的税费核算，请先清除该月的税费记录（已发放的须先暂停发放），再清除此考试！");
    // Both values of zt must refuse with the same code and text, so the state of the month's
    // records makes no difference.
    for (const char *zt : {"0", "1"}) {
        SCOPED_TRACE(zt);
        db().exec(QStringLiteral("UPDATE t_kgs SET zt = ?"), {QString::fromLatin1(zt)});
        ASSERT_TRUE(db().commit());
        const auto before = counts();
        // The exam is read afresh, so the refusal comes from the computed month and not from an
        // outdated picture of the exam.
        const db::WriteOutcome refused = clearExam(sqlca(), core::app(), shown(1));
        EXPECT_TRUE(refused.refused(TaxedExam));
        EXPECT_EQ(refused.refusal, refusal);
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(counts(), before);
    }
    // The month cleared (records gone, the exam's marks back): the exam goes,
    // and an exam marked with a month that has no records any more too.
    db().exec(QStringLiteral("DELETE FROM t_kgs"));
    // Exam 2 is marked for month 07, for which t_kgs has no rows. The mark alone must not block a
    // clear.
    db().exec(QStringLiteral("UPDATE t_ksjh SET kgs = '1', ksnd = '2026', ksyf = '07' WHERE ks_id = 2"));
    db().exec(QStringLiteral("UPDATE t_ksjh SET kgs = '0', ksnd = '0000', ksyf = '00' WHERE ks_id = 1"));
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(clearExam(sqlca(), core::app(), shown(1)).result, db::WriteResult::Done);
    EXPECT_EQ(clearExam(sqlca(), core::app(), shown(2)).result, db::WriteResult::Done);
    EXPECT_EQ(count(QStringLiteral("t_ksry")), 0);
}

TEST_P(ClearingTest, WholeDatabase)
{
    loginAdministrator();
    ASSERT_EQ(clearDatabase(sqlca(), core::app(), reset).result, db::WriteResult::Done);
    const auto after = counts();
    for (const QString &t : kTables) {
        // Two tables end with one row instead of none, because the clear leaves a reset
        // administrator and a reset authority record there.
        const int expected = t == QLatin1String("t_xskq_gly") || t == QLatin1String("t_xskq") ? 1 : 0;
        EXPECT_EQ(after[t], expected) << t.toStdString();
    }
    expectResetsDone();
    // The fixture had used exam ids 1 and 2 and staff ids 1 to 3, so getting 1 proves the
    // numbering restarted. Each nextId() call also commits a new row, which the second clear then
    // finds.
    EXPECT_EQ(nextId(QStringLiteral("t_ksjh")), 1);
    EXPECT_EQ(nextId(QStringLiteral("t_gzry")), 1);
    // Again on the empty database: nothing to delete, still done.
    EXPECT_EQ(clearDatabase(sqlca(), core::app(), reset).result, db::WriteResult::Done);
}

TEST_P(ClearingTest, KindsUpToEachBox)
{
    loginAdministrator();
    // The tables each box empties (the authority's users keep "00").
    const QStringList kind[10] = {{"t_ksry", "t_kgs"}, {"t_jky_dp"}, {"t_ksry_tj"}, {"t_kdsz"}, {"t_ksjh"},
                                  {"t_hmd"},           {"t_gzry"},   {"t_gzdw"},    {"t_xskq_gly"}, {"t_khh"}};
    // Eleven rounds tick the first 0 to 10 boxes. Prefixes are enough, since the box chain enables
    // a box only after those before it are ticked.
    for (int ticked = 0; ticked <= 10; ++ticked) {
        SCOPED_TRACE(ticked);
        // Each round needs the full data again, so the fixture is rebuilt by hand. The calls pair
        // up with the SetUp and TearDown that the test framework makes around the whole test.
        TearDown();
        SetUp();
        // SetUp resets the application state, so the login has to be repeated after it.
        loginAdministrator();
        const auto before = counts();
        Kinds kinds{};
        QStringList emptied;
        // With ticked = 3, boxes 0 to 2 are set and emptied holds t_ksry, t_kgs, t_jky_dp and
        // t_ksry_tj.
        for (int k = 0; k < ticked; ++k) {
            kinds[size_t(k)] = true;
            emptied << kind[k];
        }
        ASSERT_EQ(clearKinds(sqlca(), core::app(), kinds, reset).result, db::WriteResult::Done);
        for (const QString &t : kTables) {
            int expected = emptied.contains(t) ? 0 : before[t];
            if (t == QLatin1String("t_gzry") && !emptied.contains(t) && emptied.contains(QStringLiteral("t_hmd")))
                expected = before[t];
            if (t == QLatin1String("t_hmd") && emptied.contains(QStringLiteral("t_gzry")))
                expected = 0;
            // The ninth box removes users 01 and 02 but leaves the administrator, so one row is
            // expected rather than none.
            if (t == QLatin1String("t_xskq_gly") && emptied.contains(t))
                expected = 1;
            // No box lists t_xskq, and its count is 1 whether or not it was reset. Which row it
            // holds is checked after the loop.
            if (t == QLatin1String("t_xskq"))
                expected = 1;
            EXPECT_EQ(count(t), expected) << t.toStdString();
        }
        // The resets belong to the ninth box. With fewer ticked, the authority's own record 430100
        // must still be there.
        if (ticked >= 9)
            expectResetsDone();
        else
            EXPECT_EQ(count(QStringLiteral("t_xskq"), QStringLiteral("xskqdm = '430100'")), 1);
        // The exam numbering restarts once the fifth box empties t_ksjh, and the staff numbering
        // once the seventh empties t_gzry. Otherwise they go on after two exams and three staff.
        // These calls add rows, so they follow the count checks.
        EXPECT_EQ(nextId(QStringLiteral("t_ksjh")), ticked >= 5 ? 1 : 3);
        EXPECT_EQ(nextId(QStringLiteral("t_gzry")), ticked >= 7 ? 1 : 4);
    }
}

TEST_P(ClearingTest, FailureChangesNothing)
{
    // A delete the database refuses, or one it skips without an error
    // (another program's trigger), which would leave rows behind the clear.
    enum How { Fails, Skipped };
    struct Case {
        const char *failingTable;
        How how;
        // The clear is held as a callable so that shown(1) is read when the case runs, after the
        // fixture has been rebuilt.
        std::function<db::WriteOutcome(db::Sqlca &, const ResetValues &)> clear;
    };
    const Kinds all{true, true, true, true, true, true, true, true, true, true};
    const Case cases[] = {
        {"t_gzry", Fails, [](db::Sqlca &s, const ResetValues &r) { return clearDatabase(s, core::app(), r); }},
        {"t_khh", Fails, [](db::Sqlca &s, const ResetValues &r) { return clearDatabase(s, core::app(), r); }},
        {"t_kdsz", Fails, [this](db::Sqlca &s, const ResetValues &) { return clearExam(s, core::app(), shown(1)); }},
        {"t_khh", Fails, [&all](db::Sqlca &s, const ResetValues &r) { return clearKinds(s, core::app(), all, r); }},
        {"t_ksry", Skipped, [this](db::Sqlca &s, const ResetValues &) { return clearExam(s, core::app(), shown(1)); }},
        {"t_ksjh", Skipped, [this](db::Sqlca &s, const ResetValues &) { return clearExam(s, core::app(), shown(1)); }},
        {"t_gzry", Skipped, [](db::Sqlca &s, const ResetValues &r) { return clearDatabase(s, core::app(), r); }},
        {"t_xskq_gly", Skipped, [&all](db::Sqlca &s, const ResetValues &r) { return clearKinds(s, core::app(), all, r); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.failingTable) + (c.how == Skipped ? " skipped" : " fails"));
        // A fresh database per case also matters for the triggers: their names are fixed, so
        // creating them twice in the same place would fail.
        TearDown();
        SetUp();
        loginAdministrator();
        if (c.how == Fails)
            failDeletesOf(QString::fromLatin1(c.failingTable));
        else
            skipDeletesOf(QString::fromLatin1(c.failingTable));
        const auto before = counts();
        // Row counts would not reveal a changed password, so the administrator's stored value is
        // compared separately.
        const QVariant password = db().scalar(QStringLiteral("SELECT ry_password FROM t_xskq_gly WHERE dm = '00'"));
        const db::WriteOutcome outcome = c.clear(sqlca(), reset);
        if (c.how == Fails) {
            EXPECT_EQ(outcome.result, db::WriteResult::Failed);
            EXPECT_TRUE(sqlca().sqlerrtext.contains(QStringLiteral("injected failure"))) << sqlca().sqlerrtext.toStdString();
        } else {
            // A skipped delete raises no SQL error, so the clear has to notice the rows left
            // behind and refuse with RowsDiffer.
            EXPECT_TRUE(outcome.refused(db::RowsDiffer)) << int(outcome.result) << sqlca().sqlerrtext.toStdString();
            EXPECT_TRUE(outcome.refusal.contains(QStringLiteral("没有保存任何修改"))) << outcome.refusal.toStdString();
        }
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(counts(), before);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT ry_password FROM t_xskq_gly WHERE dm = '00'")), password);
        // t_xskq holds one row both before and after a reset, so the old code is checked to show
        // that the row itself was kept.
        EXPECT_EQ(count(QStringLiteral("t_xskq"), QStringLiteral("xskqdm = '430100'")), 1);
        // The restart must be part of the transaction. In PostgreSQL, for example, a setval would
        // survive the rollback and break this expectation.
        EXPECT_EQ(nextId(QStringLiteral("t_ksjh")), 3) << "the identity restart went back with the rest";
        EXPECT_EQ(nextId(QStringLiteral("t_gzry")), 4);
    }
}

TEST_P(ClearingTest, OnlyTheAdministratorClears)
{
    const Kinds all{true, true, true, true, true, true, true, true, true, true};
    // Role 0 has the administrator's user type with another code, and role 1 has the code with
    // another type. Together they show that both fields are needed.
    for (int role = 0; role < 2; ++role) {
        core::app().reset();
        if (role == 0)
            loginAuthority();
        else {
            core::app().yh_lx = 2;
            core::app().cz_bh = QStringLiteral("00"); // a unit whose code reads "00" is no administrator
        }
        const auto before = counts();
        // The exam is current and every kind is ticked, so the operator's role is what remains to
        // be refused.
        EXPECT_EQ(clearDatabase(sqlca(), core::app(), reset).result, db::WriteResult::Refused);
        EXPECT_EQ(clearExam(sqlca(), core::app(), shown(1)).result, db::WriteResult::Refused);
        EXPECT_EQ(clearKinds(sqlca(), core::app(), all, reset).result, db::WriteResult::Refused);
        EXPECT_EQ(counts(), before);
    }
}

TEST_P(ClearingTest, ResetKeepsOneAuthorityRecordAndUsesTheSettings)
{
    loginAdministrator();
    db().exec(QStringLiteral("INSERT INTO t_xskq (xskqdm, kqmc) VALUES ('430200', '第二')"));
    ASSERT_TRUE(db().commit());
    // The same values as in reset, so expectResetsDone() can also judge what defaultResetValues()
    // reads from the settings.
    platform::Settings::setValue(QString::fromLatin1(DefaultPhoneSetting), QStringLiteral("0731-88"));
    platform::Settings::setValue(QStringLiteral("default_password"), QStringLiteral("90615273"));
    Kinds kinds{};
    // Nine boxes include the one that triggers the resets and leave out the tenth, so the t_khh
    // row must survive.
    for (int k = 0; k < 9; ++k)
        kinds[size_t(k)] = true;
    ASSERT_EQ(clearKinds(sqlca(), core::app(), kinds, defaultResetValues()).result, db::WriteResult::Done);
    expectResetsDone();
    EXPECT_EQ(count(QStringLiteral("t_khh")), 1);
    // The settings are not rows of the test database, so they are removed explicitly to keep them
    // from reaching later tests.
    platform::Settings::remove(QString::fromLatin1(DefaultPhoneSetting));
    platform::Settings::remove(QStringLiteral("default_password"));
}

RUVO_DB_TEST_SUITE(ClearingTest);

} // namespace mttest
