// Two clients and the fee states of a site: while another client holds the
// site (a fee save, an audit, a draw in progress), the site's submission of
// its fees and the authority's audit wait briefly, say the exam is busy and
// move no fee state.
#include "FeesFixture.h"
#include "tests/support/StoppedWrites.h"

#include "fees/audit/w_lwf_kq.h"
#include "fees/common/FeeWrites.h"
#include "fees/lwf/FeeSave.h"
#include "fees/lwf/w_lwf_kd.h"
#include "platform/db/Bulk.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Transaction.h"

#include <QElapsedTimer>
#include <QThread>

#include <thread>

using namespace feestest;
using regtest::Role;

namespace {

const QString Site = QStringLiteral("430102001");

class FeeLocksTest : public FeesTest {
protected:
    void SetUp() override
    {
        FeesTest::SetUp();
        exam(12, QStringLiteral("春季高考"));
        StaffingTest::site(12, Site, {3, 3, 3}, 1, 2);
        a = person(QStringLiteral("监一"), Site, QStringLiteral("1"));
        b = person(QStringLiteral("监二"), Site, QStringLiteral("2"));
        duty(12, a, Site, QStringLiteral("01"), 1, 1);
        duty(12, b, Site, QStringLiteral("01"), 1, 2);
    }
    // The fee state of both rows, each with a computed fee.
    void setStates(const QString &lwfsh)
    {
        db().exec(QStringLiteral("UPDATE t_ksry SET lwfsh = ?, lwf = 152, sflwf = ? WHERE ks_id = 12"),
                  {lwfsh, QVariant::fromValue(db::Decimal(152))});
        db().commit();
    }
    int inState(const char *lwfsh)
    {
        return dutyCount(QStringLiteral("ks_id = 12 AND lwfsh = ?"), {QString::fromLatin1(lwfsh)});
    }
    qint64 a = 0, b = 0;
};

TEST_P(FeeLocksTest, SubmissionWaitsForTheSite)
{
    setStates(QStringLiteral("0"));
    login(Role::Administrator);
    auto *w = openWindow<fees::w_lwf_kd>();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    chooseText(w->ddlb_2, Site);
    choose(w->ddlb_3, 1);
    {
        const auto other = otherClientHoldingLock(12, Site);
        press(w->uo_3);
        EXPECT_TRUE(texts().contains(examBusyText())) << texts().join(u'|').toStdString();
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_EQ(inState("0"), 2);
}

TEST_P(FeeLocksTest, SaveWaitsForTheSite)
{
    setStates(QStringLiteral("0"));
    login(Role::Administrator);
    auto *w = openWindow<fees::w_lwf_kd>();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    chooseText(w->ddlb_2, Site);
    choose(w->ddlb_3, 0);
    const int row = w->grid()->find(QStringLiteral("xh=%1").arg(a), 1, w->grid()->rowCount());
    ASSERT_TRUE(type(w, row, "gzcc", QStringLiteral("3")));
    {
        const auto other = otherClientHoldingLock(12, Site);
        press(w->cb_2);
        EXPECT_TRUE(texts().contains(examBusyText())) << texts().join(u'|').toStdString();
        EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!")));
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(w->x_g(), 1);
    }
    EXPECT_TRUE(dutyValue(12, a, QStringLiteral("gzcc")).isNull());
    // Once the site is free the same list is saved.
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    const auto gzcc = sqlca().values().readDecimal(dutyValue(12, a, QStringLiteral("gzcc")));
    ASSERT_TRUE(gzcc.has_value());
    EXPECT_EQ(gzcc->toString(-1), QStringLiteral("3"));
}

TEST_P(FeeLocksTest, AuditWaitsForTheSite)
{
    setStates(QStringLiteral("1"));
    login(Role::Administrator);
    auto *w = openWindow<fees::w_lwf_kq>();
    choose(w->ddlb_1, 0);
    chooseText(w->ddlb_2, Site);
    {
        const auto other = otherClientHoldingLock(12, Site);
        press(w->uo_3);
        EXPECT_TRUE(texts().contains(examBusyText())) << texts().join(u'|').toStdString();
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_EQ(inState("1"), 2);
}

// Another client holds the site or the rows (on SQLite the database) a
// little longer than the bound, then lets go: the fee save, the moves of the
// fee state and the saves of the remarks and the standards end busy, store
// nothing, leave the connection idle, and the client's next save is stored.
TEST_P(FeeLocksTest, EachHeldJustPastTheBoundEndsBusyAndTheNextSaveIsStored)
{
    using testsupport::told;
    setStates(QStringLiteral("0"));
    login(Role::Administrator);
    auto *entry = openWindow<fees::w_lwf_kd>();
    chooseText(entry->ddlb_1, QStringLiteral("12 "));
    chooseText(entry->ddlb_2, Site);
    choose(entry->ddlb_3, 0);
    const int row = entry->grid()->find(QStringLiteral("xh=%1").arg(a), 1, entry->grid()->rowCount());
    ASSERT_TRUE(type(entry, row, "gzcc", QStringLiteral("3")));
    dw::Grid &standards = entry->standards();
    ASSERT_TRUE(standards.setText(1, standards.columnIndex(u"kc3"), QStringLiteral("180")));
    auto *submitting = openWindow<fees::w_lwf_kd>();
    chooseText(submitting->ddlb_1, QStringLiteral("12 "));
    chooseText(submitting->ddlb_2, Site);
    choose(submitting->ddlb_3, 1);
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {
            {"fee list save", testsupport::holdingExam(12),
             [&] { return told(fees::lwf::saveSiteFees(*entry->grid(), {12, Site, std::nullopt}), sqlca()); }},
            {"submission", testsupport::holdingExam(12),
             [&] { return told(fees::moveSiteFees(*submitting->grid(), 12, Site, fees::FeeMove::Submit), sqlca()); }},
            {"fee standards", testsupport::holdingRows(QStringLiteral("UPDATE t_lwfbz SET kc3 = kc3")),
             [&] { return told(fees::saveFeeStandards(standards), sqlca()); }},
        });
    entry->set_x_g(0);
    setStates(QStringLiteral("1"));
    auto *audit = openWindow<fees::w_lwf_kq>();
    choose(audit->ddlb_1, 0);
    chooseText(audit->ddlb_2, Site);
    dw::Grid &list = audit->feeList();
    ASSERT_TRUE(list.setText(rowOf(list, a), list.columnIndex(u"bz"), QStringLiteral("银行卡待补")));
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {
            {"audit", testsupport::holdingExam(12),
             [&] { return told(fees::moveSiteFees(list, 12, Site, fees::FeeMove::Audit), sqlca()); }},
            {"remarks", testsupport::holdingExam(12),
             [&] { return told(fees::saveSiteList(list, 12, Site), sqlca()); }},
        });
    audit->set_x_g(0);
}

// The authority's remarks are written under the site's lock too: while
// another client holds the site the save says so, stores nothing and keeps
// the remark to be saved again.
TEST_P(FeeLocksTest, RemarksWaitForTheSite)
{
    setStates(QStringLiteral("1"));
    login(Role::Administrator);
    auto *w = openWindow<fees::w_lwf_kq>();
    choose(w->ddlb_1, 0);
    chooseText(w->ddlb_2, Site);
    dw::Grid &list = w->feeList();
    ASSERT_TRUE(list.setText(rowOf(list, a), list.columnIndex(u"bz"), QStringLiteral("银行卡待补")));
    {
        const testsupport::StandingWait wait(300);
        db::setExamLockWait(300);
        const auto other = otherClientHoldingLock(12, Site);
        messages.clear();
        press(w->uo_save);
        db::setExamLockWait(5000);
        EXPECT_EQ(texts(), (QStringList{examBusyText(), QStringLiteral("保存失败！")}));
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(w->x_g(), 1);
    }
    EXPECT_TRUE(dutyValue(12, a, QStringLiteral("bz")).isNull());
    messages.clear();
    press(w->uo_save);
    EXPECT_EQ(lastText(), QStringLiteral("保存完成！"));
    EXPECT_EQ(dutyValue(12, a, QStringLiteral("bz")).toString(), QStringLiteral("银行卡待补"));
}

// Another client holds a staff row of the site in an open transaction and
// nothing more: the fee save waits no longer than the bound, says the data
// is busy and stores nothing.
TEST_P(FeeLocksTest, ASaveWaitsForAHeldRowNoLongerThanTheBound)
{
    setStates(QStringLiteral("0"));
    login(Role::Administrator);
    auto *w = openWindow<fees::w_lwf_kd>();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    chooseText(w->ddlb_2, Site);
    choose(w->ddlb_3, 1);
    ASSERT_TRUE(type(w, rowOf(*w->grid(), a), "gzcc", QStringLiteral("3")));
    const QVariant before = dutyValue(12, a, QStringLiteral("gzcc"));
    {
        const testsupport::StandingWait bound(300);
        db::setExamLockWait(300);
        testsupport::OtherClientTransaction other(
            db().settings(), {QStringLiteral("UPDATE t_ksry SET gzcc = gzcc WHERE ks_id = 12 AND xh = %1").arg(a)}, 30000,
            false);
        ASSERT_TRUE(other.ok()) << other.error().toStdString();
        messages.clear();
        press(w->cb_2);
        db::setExamLockWait(5000);
        EXPECT_FALSE(other.ended());
        EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!")));
        // A row is busy, not the exam (SQLite: the database's one write lock).
        EXPECT_TRUE(isPostgres() ? lastText().startsWith(db::Sqlca::BusyText) : lastText().startsWith(examBusyText()))
            << texts().join(u'|').toStdString();
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_EQ(dutyValue(12, a, QStringLiteral("gzcc")), before);
}

// A save of 1, 2, 30 and 1,200 rows, one of them held by another client:
// the save ends within the bound and a second, with the busy sentence, and
// stores nothing.
TEST_P(FeeLocksTest, ASaveOfManyRowsEndsWithinTheBoundAgainstAHeldRow)
{
    login(Role::Administrator);
    const int bound = 300;
    int ksId = 20;
    for (const int n : {1, 2, 30, 1200}) {
        SCOPED_TRACE(n);
        ++ksId;
        exam(ksId, QStringLiteral("秋季考试%1").arg(n));
        StaffingTest::site(ksId, Site, {3, 3, 3}, 1, 2);
        db().exec(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, sfzh, xbdm, cjks, ms, kpgw1, jtdh) "
                                 "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                                 "SELECT 'k%2-' || i, ?, '430102196501011234', '1', '1', '0', '00', '13800000000' FROM s")
                      .arg(n)
                      .arg(ksId),
                  {Site});
        db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, gzzt, sh, lwfsh, gzcc, lwf, sflwf) "
                                 "SELECT ?, xh, gzdwdm, '02', '0', '0', '0', 1, 152, 152 FROM t_gzry WHERE xm LIKE ?"),
                  {ksId, QStringLiteral("k%1-%").arg(ksId)});
        ASSERT_TRUE(db().commit());
        const qint64 held = scalar(QStringLiteral("SELECT min(xh) FROM t_ksry WHERE ks_id = ?"), {ksId}).toLongLong();

        auto *w = openWindow<fees::w_lwf_kd>();
        chooseText(w->ddlb_1, QStringLiteral("%1 ").arg(ksId));
        chooseText(w->ddlb_2, Site);
        choose(w->ddlb_3, 0);
        ASSERT_EQ(w->grid()->rowCount(), n);
        w->pb_3->click(); // the meal deduction into every row
        ASSERT_EQ(w->grid()->modifiedCount(), n);
        {
            const testsupport::StandingWait wait(bound);
            db::setExamLockWait(bound);
            testsupport::OtherClientTransaction other(
                db().settings(),
                {QStringLiteral("UPDATE t_ksry SET gzcc = gzcc WHERE ks_id = %1 AND xh = %2").arg(ksId).arg(held)}, 30000,
                false);
            ASSERT_TRUE(other.ok()) << other.error().toStdString();
            messages.clear();
            QElapsedTimer clock;
            clock.start();
            press(w->cb_2);
            const qint64 took = clock.elapsed();
            db::setExamLockWait(5000);
            EXPECT_LT(took, bound + 1000);
            EXPECT_FALSE(other.ended());
            EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!")));
            EXPECT_TRUE(isPostgres() ? lastText().startsWith(db::Sqlca::BusyText) : lastText() == examBusyText())
                << texts().join(u'|').toStdString();
            EXPECT_EQ(w->x_g(), 1);
            EXPECT_FALSE(sqlca().inTransaction());
        }
        EXPECT_EQ(dutyCount(QStringLiteral("ks_id = ? AND kk IS NOT NULL"), {ksId}), 0);
        w->set_x_g(0);
        w->close();
    }
}

// The list's one-round-trip save on PostgreSQL against a row another client
// holds: the first wait that runs out ends the action with the busy outcome;
// nothing is written and the save is not tried again the ordinary way.
TEST_P(FeeLocksTest, TheOneRoundTripSaveEndsAtTheFirstLockTimeout)
{
    if (!isPostgres())
        GTEST_SKIP() << "the one-round-trip save is PostgreSQL's";
    setStates(QStringLiteral("0"));
    login(Role::Administrator);
    auto *w = openWindow<fees::w_lwf_kd>();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    chooseText(w->ddlb_2, Site);
    choose(w->ddlb_3, 0);
    ASSERT_TRUE(type(w, rowOf(*w->grid(), a), "gzcc", QStringLiteral("3")));
    const testsupport::StandingWait bound(300);
    db::setExamLockWait(300);
    testsupport::OtherClientTransaction other(
        db().settings(), {QStringLiteral("UPDATE t_ksry SET gzcc = gzcc WHERE ks_id = 12 AND xh = %1").arg(a)}, 30000,
        false);
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    const fees::FeeWriteOutcome saved = fees::lwf::saveSiteFees(*w->grid(), {12, Site, std::nullopt});
    db::setExamLockWait(5000);
    EXPECT_EQ(saved.result, fees::FeeWriteResult::Busy);
    EXPECT_FALSE(other.ended());
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(w->grid()->modifiedCount(), 1);
    other.release();
    EXPECT_TRUE(dutyValue(12, a, QStringLiteral("gzcc")).isNull());
}

// One bound for the whole save: another client holds the site for most of
// the bound, and a third holds a row of the list. The rows wait only what the
// site's lock left: the save of 1, 2, 30 or 1,200 rows ends within the bound
// (and a second) with the busy outcome, and nothing is stored. (SQLite has
// one writer: the row's holder alone keeps the save waiting.)
TEST_P(FeeLocksTest, ASaveWaitsNoLongerThanOneBoundInAll)
{
    constexpr int Bound = 1500;
    constexpr qint64 First = 1001;
    db::Bulk bulk(sqlca());
    ASSERT_TRUE(db().begin());
    ASSERT_TRUE(bulk.insert(QStringLiteral("t_gzry"), {"xh", "xm", "gzdwdm", "sfzh", "xbdm", "cjks", "ms", "kpgw1", "jtdh"},
                            1200, [&](int i, db::Params &v) {
                                v << First + i << QStringLiteral("监%1").arg(i) << Site
                                  << QStringLiteral("430102196501011234") << QStringLiteral("1") << QStringLiteral("1")
                                  << QStringLiteral("0") << QStringLiteral("01") << QStringLiteral("1");
                            }));
    ASSERT_TRUE(bulk.insert(QStringLiteral("t_ksry"), {"ks_id", "xh", "gzdwdm", "gzgwdm", "lwfsh"}, 1200,
                            [&](int i, db::Params &v) {
                                v << 12 << First + i << Site << QStringLiteral("01") << QStringLiteral("0");
                            }));
    ASSERT_TRUE(db().commit());
    login(Role::Administrator);
    auto *w = openWindow<fees::w_lwf_kd>();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    chooseText(w->ddlb_2, Site);
    const testsupport::StandingWait bound(Bound);
    db::setExamLockWait(Bound);
    for (const int n : {1, 2, 30, 1200}) {
        SCOPED_TRACE(n);
        dw::Grid &list = *w->grid();
        ASSERT_EQ(list.retrieve(), 1202);
        for (int i = 0; i < n; ++i)
            list.setItem(rowOf(list, First + i), u"gzcc", dw::Value::decimal(db::Decimal(2)));
        std::unique_ptr<testsupport::OtherClientTransaction> site;
        if (isPostgres()) {
            site = std::make_unique<testsupport::OtherClientTransaction>(
                db().settings(), [](db::Transaction &other) { return db::lockExamSite(other, 12, Site).has_value(); },
                Bound - 200, false);
            ASSERT_TRUE(site->ok()) << site->error().toStdString();
        }
        testsupport::OtherClientTransaction row(
            db().settings(), {QStringLiteral("UPDATE t_ksry SET gzcc = gzcc WHERE ks_id = 12 AND xh = %1").arg(First + n - 1)},
            30000, false);
        ASSERT_TRUE(row.ok()) << row.error().toStdString();
        QElapsedTimer t;
        t.start();
        const fees::FeeWriteOutcome saved = fees::lwf::saveSiteFees(list, {12, Site, std::nullopt});
        const qint64 took = t.elapsed();
        EXPECT_EQ(saved.result, fees::FeeWriteResult::Busy);
        EXPECT_LT(took, Bound + 1000);
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(list.modifiedCount(), n);
        row.release();
        EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND gzcc IS NOT NULL")), 0);
    }
    db::setExamLockWait(5000);
}

// One bound too when the one-round-trip save gives way to the ordinary save:
// another client holds a row of the list for most of the bound and changes
// it, so that the first try, once it got the row, finds it changed and is
// undone; a third client, waiting for the site meanwhile, takes the site as
// the first try lets it go. The ordinary save waits for the site only what is
// left of the bound, then ends busy with nothing stored.
TEST_P(FeeLocksTest, ASaveTriedAgainAfterAChangedRowWaitsOnlyWhatIsLeftOfTheBound)
{
    if (!isPostgres())
        GTEST_SKIP() << "the one-round-trip save is PostgreSQL's";
    constexpr int Bound = 2000;
    setStates(QStringLiteral("0"));
    login(Role::Administrator);
    auto *w = openWindow<fees::w_lwf_kd>();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    chooseText(w->ddlb_2, Site);
    dw::Grid &list = *w->grid();
    ASSERT_TRUE(list.setItem(rowOf(list, b), u"gzcc", dw::Value::decimal(db::Decimal(2))));
    ASSERT_TRUE(list.setItem(rowOf(list, a), u"gzcc", dw::Value::decimal(db::Decimal(2))));
    const testsupport::StandingWait bound(Bound);
    db::setExamLockWait(Bound);
    testsupport::OtherClientTransaction row(
        db().settings(), {QStringLiteral("UPDATE t_ksry SET gzcc = 7 WHERE ks_id = 12 AND xh = %1").arg(a)},
        Bound * 7 / 10, true);
    ASSERT_TRUE(row.ok()) << row.error().toStdString();
    std::unique_ptr<testsupport::OtherClientTransaction> site;
    std::thread third([&] {
        QThread::msleep(Bound / 4); // once the first try holds the site
        site = std::make_unique<testsupport::OtherClientTransaction>(
            db().settings(), [](db::Transaction &other) { return db::lockExamSite(other, 12, Site).has_value(); },
            Bound * 2, false);
    });
    QElapsedTimer t;
    t.start();
    const fees::FeeWriteOutcome saved = fees::lwf::saveSiteFees(list, {12, Site, std::nullopt});
    const qint64 took = t.elapsed();
    third.join();
    ASSERT_TRUE(site->ok()) << site->error().toStdString();
    EXPECT_EQ(saved.result, fees::FeeWriteResult::Busy);
    EXPECT_GE(took, Bound * 7 / 10);
    EXPECT_LT(took, Bound + 1000);
    EXPECT_FALSE(sqlca().inTransaction());
    site->release();
    EXPECT_EQ(dutyCount(QStringLiteral("ks_id = 12 AND gzcc = 2")), 0);
    db::setExamLockWait(5000);
}

RUVO_DB_TEST_SUITE(FeeLocksTest);

} // namespace
