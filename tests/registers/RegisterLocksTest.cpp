// Two clients and the registers: a register row is deleted only after the
// rows that name it have been read under the registers' lock, which every
// write of exam rows holds too, so that a recommendation or a site stored by
// another client meanwhile stops the delete; and a save waits for a row
// another client holds no longer than the standing bound.
#include "WindowFixture.h"

#include "registers/codes/w_jcsj.h"
#include "registers/staff/w_gzry.h"
#include "registers/units/w_gzdw.h"

#include "core/controls/uo_ddlb.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Transaction.h"

#include <QElapsedTimer>

using namespace regtest;

namespace {

class RegisterLocksTest : public WindowTest {
protected:
    // Another client storing exam rows under the exam's lock: it commits
    // after a while, before this client's wait for the lock ends.
    std::unique_ptr<testsupport::OtherClientTransaction> examWorkInFlight(const QString &sql, const db::Params &params)
    {
        auto other = std::make_unique<testsupport::OtherClientTransaction>(
            db().settings(),
            [sql, params](db::Transaction &s) { return db::lockExam(s, 12).has_value() && s.sqlca().run(sql, params); },
            1500, true);
        EXPECT_TRUE(other->ok()) << other->error().toStdString();
        return other;
    }
};

TEST_P(RegisterLocksTest, APersonRecommendedMeanwhileIsNotDeleted)
{
    const qint64 p = addPerson(QStringLiteral("甲"));
    addPerson(QStringLiteral("乙"));
    login(Role::Authority);
    auto *w = openWindow<registers::w_gzry>();
    press(w->cb_3); // 甲, the first row
    ASSERT_EQ(w->grid()->deletedCount(), 1);
    const auto other =
        examWorkInFlight(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (12, ?, '01')"), {p});
    press(w->cb_2);
    EXPECT_TRUE(other->ended());
    EXPECT_TRUE(lastText().contains(QStringLiteral("考试人员推荐或安排记录"))) << texts().join(u'|').toStdString();
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE xh = ?"), {p}).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_ksry_tj WHERE xh = ?"), {p}).toInt(), 1);
}

TEST_P(RegisterLocksTest, AUnitMadeASiteMeanwhileIsNotDeleted)
{
    login(Role::Authority);
    auto *w = openWindow<registers::w_gzdw>();
    w->grid()->setRow(3);
    ASSERT_EQ(w->grid()->itemText(3, u"gzdwdm"), QStringLiteral("430102003"));
    press(w->cb_3);
    ASSERT_EQ(w->grid()->deletedCount(), 1);
    const auto other = examWorkInFlight(
        QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky) VALUES (12, '430102003', 2)"), {});
    press(w->cb_2);
    EXPECT_TRUE(other->ended());
    EXPECT_TRUE(lastText().contains(QStringLiteral("考点设置"))) << texts().join(u'|').toStdString();
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzdw WHERE gzdwdm = '430102003'")).toInt(), 1);
}

TEST_P(RegisterLocksTest, APostGivenMeanwhileIsNotDeleted)
{
    const qint64 p = addPerson(QStringLiteral("甲"));
    db().exec(QStringLiteral("INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('02', '主考')"));
    db().commit();
    login(Role::Administrator);
    auto *w = openWindow<registers::w_jcsj>();
    w->ddlb_1->setCurrentIndex(1);
    emit w->ddlb_1->activated(1);
    const int row = w->grid()->find(QStringLiteral("gzgwdm='02'"), 1, w->grid()->rowCount());
    ASSERT_GT(row, 0);
    w->grid()->setRow(row);
    press(w->cb_3);
    ASSERT_EQ(w->grid()->deletedCount(), 1);
    const auto other =
        examWorkInFlight(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (12, ?, '02')"), {p});
    press(w->cb_2);
    EXPECT_TRUE(other->ended());
    EXPECT_EQ(lastText(), QStringLiteral("代码“02 主考”还在考试人员推荐或安排记录中使用，不能删除！"))
        << texts().join(u'|').toStdString();
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzgw WHERE gzgwdm = '02'")).toInt(), 1);
}

// Another client holds a person's row in an open transaction and nothing
// more: the save waits no longer than the bound, says the data is busy and
// stores nothing; once the row is free the same save goes through.
TEST_P(RegisterLocksTest, ASaveWaitsForAHeldRowNoLongerThanTheBound)
{
    addPerson(QStringLiteral("甲"));
    login(Role::Authority);
    auto *w = openWindow<registers::w_gzry>();
    ASSERT_TRUE(type(w, 1, "bz", QStringLiteral("改")));
    {
        const testsupport::StandingWait bound(300);
        db::setExamLockWait(300);
        testsupport::OtherClientTransaction other(
            db().settings(), {QStringLiteral("UPDATE t_gzry SET xm = xm WHERE xm = '甲'")}, 30000, false);
        ASSERT_TRUE(other.ok()) << other.error().toStdString();
        press(w->cb_2);
        db::setExamLockWait(5000);
        EXPECT_FALSE(other.ended());
        // On SQLite the registers' lock is the write transaction the other
        // client holds (the sentence alone); on PostgreSQL the row is what
        // waits (the sentence above the database's own words).
        EXPECT_TRUE(isPostgres() ? lastText().startsWith(db::Sqlca::BusyText + u'\n')
                                 : lastText() == db::WritingBusyText)
            << texts().join(u'|').toStdString();
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE bz = '改'")).toInt(), 0);
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!")) << texts().join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE bz = '改'")).toInt(), 1);
}

// The same against a save of many rows: one bound for the whole save,
// whatever the number of rows, the held one in the middle of them.
TEST_P(RegisterLocksTest, ASaveOfManyRowsEndsWithinOneBoundAgainstAHeldRow)
{
    for (int i = 0; i < 1200; ++i)
        db().exec(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, cjks, ms) VALUES (?, '430102001', '1', '0')"),
                  {QStringLiteral("人%1").arg(i)});
    ASSERT_TRUE(db().commit());
    login(Role::Authority);
    auto *w = openWindow<registers::w_gzry>();
    ASSERT_EQ(w->grid()->rowCount(), 1200);
    constexpr int Bound = 1000;
    const testsupport::StandingWait bound(Bound);
    for (int rows : {1, 2, 30, 1200}) {
        SCOPED_TRACE(rows);
        messages.clear();
        for (int r = 1; r <= rows; ++r)
            w->grid()->setItem(r, u"bz", dw::Value::string(QStringLiteral("改")));
        w->set_x_g(1);
        const qint64 held = w->grid()->item((rows + 1) / 2, u"xh").toInteger();
        testsupport::OtherClientTransaction other(
            db().settings(), {QStringLiteral("UPDATE t_gzry SET xm = xm WHERE xh = %1").arg(held)}, 30000, false);
        ASSERT_TRUE(other.ok()) << other.error().toStdString();
        QElapsedTimer clock;
        clock.start();
        press(w->cb_2);
        EXPECT_LT(clock.elapsed(), Bound + 1000);
        EXPECT_FALSE(other.ended());
        EXPECT_TRUE(lastText().startsWith(isPostgres() ? db::Sqlca::BusyText : db::WritingBusyText))
            << texts().join(u'|').toStdString();
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_FALSE(sqlca().inTransaction());
        other.release();
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE bz = '改'")).toInt(), 0);
    }
}

} // namespace

RUVO_DB_TEST_SUITE(RegisterLocksTest);
