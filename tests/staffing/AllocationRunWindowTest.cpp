// The allocation run from the window's start button: the refusals, the
// stored placements of both modes (only the exam's audited invigilators),
// the report of the count, the stop at a site without ticked units and the
// all-or-nothing store.
#include "StaffingFixture.h"
#include "tests/support/StoppedWrites.h"

#include "core/base/SaveGuards.h"

#include <QElapsedTimer>

#include "platform/Progress.h"
#include "platform/Random.h"
#include "staffing/allocation/AllocationPlan.h"
#include "staffing/allocation/AllocationRun.h"
#include "platform/db/ExamLock.h"
#include "staffing/allocation/w_rydp_jk.h"
#include "platform/db/Transaction.h"

#include <QCheckBox>
#include <QDialog>
#include <QProgressBar>
#include <QTabWidget>

using namespace stafftest;
using regtest::Role;
using staffing::w_rydp_jk;

namespace {

const QString U1 = QStringLiteral("430102001"), U2 = QStringLiteral("430102002"), U3 = QStringLiteral("430102003");

class AllocationRunWindowTest : public StaffingTest {
protected:
    void SetUp() override
    {
        StaffingTest::SetUp();
        exam(12, QStringLiteral("春季高考"));
        exam(13, QStringLiteral("成人高考"));
        // Sites U2 (2 rooms, groups of 2) and U3 (1 room + 1 reserve, groups of 3).
        site(12, U2, 2, 0, 2);
        site(12, U3, 1, 1, 3);
        for (const QString &unit : {U1, U2, U3})
            for (int i = 0; i < 4; ++i) {
                recommended(12, person(unit + QStringLiteral("男%1").arg(i), unit, QStringLiteral("1")),
                            QStringLiteral("01"), QStringLiteral("1"));
                recommended(12, person(unit + QStringLiteral("女%1").arg(i), unit, QStringLiteral("2")),
                            QStringLiteral("01"), QStringLiteral("1"));
            }
        // Not candidates: not audited, another post, another exam.
        recommended(12, person(QStringLiteral("未审"), U1, QStringLiteral("1")), QStringLiteral("01"), QStringLiteral("0"));
        recommended(12, person(QStringLiteral("保卫"), U1, QStringLiteral("1")), QStringLiteral("02"), QStringLiteral("1"));
        recommended(13, person(QStringLiteral("成人"), U1, QStringLiteral("1")), QStringLiteral("01"), QStringLiteral("1"));
    }

    void site(int ksId, const QString &code, int rooms, int byjk, int jky)
    {
        db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky, byjk, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, "
                                 "kc9, kc10) VALUES (?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0)"),
                  {ksId, code, jky, byjk, rooms});
        db().commit();
    }
    w_rydp_jk *openWindow12(bool quotaPage)
    {
        login(Role::Administrator);
        auto *w = openWindow<w_rydp_jk>();
        w->setRandomSource(draws.get());
        if (quotaPage)
            w->fa->setCurrentIndex(1);
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        messages.clear();
        return w;
    }
    // Stored placements "site/group/position", per row of exam 12, by staff number.
    QStringList placements()
    {
        QStringList out;
        db::Rows rows = sqlca().exec(QStringLiteral("SELECT gzdwdm, fz, y_e_s FROM t_ksry_tj ORDER BY ks_id, xh"));
        while (rows.next())
            out << QStringLiteral("%1/%2/%3").arg(rows.text(0).trimmed(), rows.text(1), rows.text(2));
        db().commit();
        return out;
    }
    int placedRows()
    {
        return scalar(QStringLiteral("SELECT count(*) FROM t_ksry_tj WHERE ks_id = 12 AND fz > 0")).toInt();
    }
    // Groups above their size or with a position twice.
    int faultyGroups()
    {
        return scalar(QStringLiteral(
                          "SELECT count(*) FROM (SELECT t.gzdwdm, t.fz FROM t_ksry_tj t, t_kdsz k WHERE t.ks_id = 12 "
                          "AND k.ks_id = 12 AND k.gzdwdm = t.gzdwdm AND t.fz > 0 GROUP BY t.gzdwdm, t.fz, k.jky "
                          "HAVING count(*) > k.jky OR count(DISTINCT t.y_e_s) < count(*) OR max(t.y_e_s) > k.jky "
                          "OR min(t.y_e_s) < 1) x"))
            .toInt();
    }
    QString placedText(int n) { return QStringLiteral("成功调配%1名监考员！").arg(n); }

    std::unique_ptr<platform::RandomSource> draws = platform::seededRandom(7);
};

TEST_P(AllocationRunWindowTest, RangeModeStoresEveryGroupAndReportsTheCount)
{
    auto *w = openWindow12(false);
    w->cbx_1->setChecked(true);
    press(w->cb_ks);
    // 2 groups of 2 and 2 of 3, from 24 invigilators.
    EXPECT_EQ(lastText(), placedText(10));
    EXPECT_EQ(placedRows(), 10);
    EXPECT_EQ(faultyGroups(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_ksry_tj WHERE (ks_id <> 12 OR sh <> '1' OR gzgwdm <> '01') "
                                    "AND (fz <> 0 OR gzdwdm IS NOT NULL)"))
                  .toInt(),
              0);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->j_d->isVisible());
    EXPECT_FALSE(sqlca().inTransaction());
    dw::Grid &sites = *w->grid();
    for (int r = 1; r <= sites.rowCount(); ++r)
        EXPECT_EQ(sites.item(r, u"rs_q").toInteger(), 0);
    // Each site row shows the men and the women placed at that site.
    qint64 shown = 0;
    for (int r = 1; r <= sites.rowCount(); ++r) {
        const QString site = sites.itemText(r, u"gzdwdm").trimmed();
        const QString placedAt = QStringLiteral("SELECT count(*) FROM t_ksry_tj t JOIN t_gzry g ON g.xh = t.xh "
                                                "WHERE t.ks_id = 12 AND t.fz > 0 AND t.gzdwdm = ? AND g.xbdm ");
        EXPECT_EQ(sites.item(r, u"rs_l").toInteger(), scalar(placedAt + QStringLiteral("= '1'"), {site}).toLongLong())
            << site.toStdString();
        EXPECT_EQ(sites.item(r, u"rs_n").toInteger(), scalar(placedAt + QStringLiteral("<> '1'"), {site}).toLongLong())
            << site.toStdString();
        shown += sites.item(r, u"rs_l").toInteger() + sites.item(r, u"rs_n").toInteger();
    }
    EXPECT_EQ(shown, 10);
    // The tally counts the stored placements.
    qint64 placed = 0;
    for (int r = 1; r <= w->plan().tally().rowCount(); ++r)
        placed += w->plan().tally().itemInteger(r, u"rs_y_l") + w->plan().tally().itemInteger(r, u"rs_y_n");
    EXPECT_EQ(placed, 10);

    // A second run keeping the allocation finds nothing to do.
    w->cbx_1->setChecked(false);
    const QStringList before = placements();
    press(w->cb_ks);
    EXPECT_EQ(lastText(), placedText(0));
    EXPECT_EQ(placements(), before);
}

TEST_P(AllocationRunWindowTest, QuotaModePlacesThePlan)
{
    auto *w = openWindow12(true);
    dw::Grid &q = w->plan().quota();
    q.setFilter({});
    q.filter();
    // U2: 2 men of U1, 2 women of U3; U3: 1 man of U1, 3 women of U2, 2 men of U3.
    struct Plan {
        QString site, unit;
        int men, women;
    };
    const Plan plan[] = {{U2, U1, 2, 0}, {U2, U3, 0, 2}, {U3, U1, 1, 0}, {U3, U2, 0, 3}, {U3, U3, 2, 0}};
    for (const Plan &p : plan) {
        const int row = q.find(QStringLiteral("gzdwdm='%1' and gzdwdm2='%2'").arg(p.site, p.unit), 1, q.rowCount());
        ASSERT_GT(row, 0);
        q.setItem(row, u"rs_l", dw::Value::integer(p.men));
        q.setItem(row, u"rs_n", dw::Value::integer(p.women));
    }
    w->plan().preview(false, true);
    press(w->cb_ks);
    EXPECT_EQ(lastText(), placedText(10));
    EXPECT_EQ(faultyGroups(), 0);
    for (const Plan &p : plan)
        for (const auto &[sex, want] : {std::pair{QStringLiteral("1"), p.men}, std::pair{QStringLiteral("2"), p.women}})
            EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_ksry_tj t, t_gzry g WHERE t.xh = g.xh AND "
                                            "t.ks_id = 12 AND t.fz > 0 AND t.gzdwdm = ? AND g.gzdwdm = ? AND g.xbdm = ?"),
                             {p.site, p.unit, sex})
                          .toInt(),
                      want)
                << p.site.toStdString() << " " << p.unit.toStdString();
}

TEST_P(AllocationRunWindowTest, RefusalsAndTheStopStoreNothing)
{
    auto *w = openWindow12(false);
    const QStringList before = placements();
    // No tick anywhere.
    w->plan().range().setFilter({});
    w->plan().range().filter();
    w->plan().tickShown(false);
    press(w->cb_ks);
    EXPECT_EQ(lastText(), QStringLiteral("请先勾选参与调配的学校(单位)或给指定的学校(单位)分配调配名额！"));
    // Ticks for U2 only: the run stops at U3 (实验小学), after U2 was served.
    dw::Grid &range = w->plan().range();
    for (int r = 1; r <= range.rowCount(); ++r)
        if (range.itemText(r, u"kddm").trimmed() == U2)
            range.setItem(r, u"xp", dw::Value::integer(1));
    press(w->cb_ks);
    EXPECT_EQ(lastText(), QStringLiteral("请先为 实验小学 考点勾选参与调配的学校(单位)！"));
    EXPECT_EQ(placements(), before);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->j_d->isVisible());
    EXPECT_EQ(w->grid()->item(1, u"rs_l").toInteger() + w->grid()->item(1, u"rs_n").toInteger(), 0);
    EXPECT_FALSE(sqlca().inTransaction());
}

TEST_P(AllocationRunWindowTest, ACancelledRunStoresNothing)
{
    auto *w = openWindow12(false);
    const QStringList before = placements();
    platform::ScriptedProgress progress;
    progress.cancelAt(50);
    press(w->cb_ks);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(placements(), before);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->j_d->isVisible());
    EXPECT_FALSE(sqlca().inTransaction());
}

TEST_P(AllocationRunWindowTest, QuotaModeRefusesAShortUnit)
{
    auto *w = openWindow12(true);
    dw::Grid &q = w->plan().quota();
    q.setFilter({});
    q.filter();
    const int row = q.find(QStringLiteral("gzdwdm='%1' and gzdwdm2='%2'").arg(U2, U1), 1, q.rowCount());
    ASSERT_GT(row, 0);
    q.setItem(row, u"rs_l", dw::Value::integer(5));
    w->plan().preview(false, true);
    press(w->cb_ks);
    EXPECT_EQ(lastText(), QStringLiteral("一中只有4名男性监考员，无法调配5名男性监考员!\n请重新设定监考员调配方案！"));
    EXPECT_EQ(placedRows(), 0);
}

TEST_P(AllocationRunWindowTest, AFailedStoreKeepsTheEarlierAllocation)
{
    auto *w = openWindow12(false);
    const qint64 last = scalar(QStringLiteral("SELECT max(t.xh) FROM t_ksry_tj t, t_gzry g WHERE t.xh = g.xh AND "
                                              "t.ks_id = 12 AND t.sh = '1' AND t.gzgwdm = '01'"))
                            .toLongLong();
    if (isPostgres()) {
        otherClient(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; "
                                   "END $$ LANGUAGE plpgsql"));
        otherClient(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON t_ksry_tj FOR EACH ROW WHEN (NEW.xh = %1) "
                                   "EXECUTE FUNCTION refuse()")
                        .arg(last));
    } else {
        otherClient(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON t_ksry_tj WHEN NEW.xh = %1 "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                        .arg(last));
    }
    // Everybody is placed or cleared, the last row too.
    w->cbx_1->setChecked(true);
    db().run(QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = ?, fz = 9, y_e_s = 1 WHERE xh = ?"), {U2, last});
    db().commit();
    const QStringList before = placements();
    press(w->cb_ks);
    ASSERT_TRUE(messages.last());
    EXPECT_EQ(messages.last()->title, QStringLiteral("数据库错误"));
    EXPECT_EQ(placements(), before);
    EXPECT_FALSE(sqlca().inTransaction());
}

// Two clients: the run reads the pool, another client withdraws the audit of
// a person the run places and commits; the store under the exam's lock reads
// the marks again and writes nothing.
TEST_P(AllocationRunWindowTest, StoreRefusesAPersonWhoseAuditWasWithdrawnMeanwhile)
{
    auto *w = openWindow12(false);
    staffing::RunOptions options;
    options.clearEarlier = true;
    staffing::AllocationRun engine(w->plan().snapshot(), options, *draws);
    ASSERT_EQ(engine.check().kind, staffing::RunOutcome::Ready);
    auto pool = staffing::loadPool(sqlca(), 12);
    ASSERT_TRUE(pool);
    engine.setPool(std::move(*pool));
    ASSERT_EQ(engine.place().kind, staffing::RunOutcome::Ready);
    qint64 placedPerson = 0;
    for (const staffing::PoolMember &m : engine.pool())
        if (m.changed && !m.site.isEmpty())
            placedPerson = m.xh;
    ASSERT_GT(placedPerson, 0);
    const QStringList before = placements();
    otherClient(QStringLiteral("UPDATE t_ksry_tj SET sh = '0' WHERE ks_id = 12 AND xh = ?"), {placedPerson});

    const std::optional<db::ExamHeld> held = db::lockExam(db().unit(), 12);
    ASSERT_TRUE(held);
    const staffing::PoolStore stored = staffing::storePool(db().unit(), *held, engine.pool());
    db().rollback();
    EXPECT_EQ(stored.kind, staffing::PoolStore::Withdrawn);
    EXPECT_EQ(stored.xh, placedPerson);
    EXPECT_FALSE(stored.name.isEmpty());
    EXPECT_TRUE(staffing::withdrawnText(stored).contains(QString::number(placedPerson)));
    EXPECT_EQ(placements(), before);
}

// Two clients: while another client holds the exam, the run and the save of
// the quota plan wait briefly, are refused as busy and store nothing.
TEST_P(AllocationRunWindowTest, RunAndQuotaSaveWaitForTheExam)
{
    // (On SQLite the wait for another client's write lock is the action's bound: a short one.)
    const testsupport::StandingWait bound(500);
    auto *w = openWindow12(true);
    dw::Grid &q = w->plan().quota();
    q.setFilter({});
    q.filter();
    ASSERT_GT(q.rowCount(), 0);
    const qint64 plannedBefore =
        scalar(QStringLiteral("SELECT coalesce(sum(rs_l), 0) FROM t_jky_dp WHERE ks_id = 12")).toLongLong();
    q.setItem(1, u"rs_l", dw::Value::integer(q.itemInteger(1, u"rs_l") + 1));
    w->fa->setCurrentIndex(0);
    const QStringList before = placements();
    {
        const auto other = otherClientHoldingLock(12);
        EXPECT_EQ(w->plan().saveQuota().result, core::WriteResult::Busy);
        EXPECT_FALSE(sqlca().inTransaction());
        press(w->cb_ks);
        EXPECT_EQ(lastText(), examBusyText());
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_TRUE(w->isEnabled());
    }
    EXPECT_EQ(placements(), before);
    EXPECT_EQ(scalar(QStringLiteral("SELECT coalesce(sum(rs_l), 0) FROM t_jky_dp WHERE ks_id = 12")).toLongLong(),
              plannedBefore);
}

// Another client holds the exam (on SQLite the database) a little longer
// than the bound, then lets go: the quota save and the run end busy, store
// nothing, leave the connection idle, and the client's next save is stored.
TEST_P(AllocationRunWindowTest, RunAndQuotaSaveHeldJustPastTheBoundEndBusyAndTheNextSaveIsStored)
{
    auto *w = openWindow12(false);
    dw::Grid &q = w->plan().quota();
    q.setFilter({});
    q.filter();
    ASSERT_GT(q.rowCount(), 0);
    q.setItem(1, u"rs_l", dw::Value::integer(q.itemInteger(1, u"rs_l") + 1));
    staffing::RunOptions options;
    options.clearEarlier = true;
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {
            {"quota plan", testsupport::holdingExam(12),
             [&] { return testsupport::told(w->plan().saveQuota(), sqlca()); }},
            {"allocation run", testsupport::holdingExam(12),
             [&] {
                 staffing::AllocationRun engine(w->plan().snapshot(), options, *draws);
                 staffing::RunOutcome outcome;
                 return testsupport::told(staffing::runAllocation(sqlca(), 12, engine, &outcome), sqlca());
             }},
        });
    w->set_x_g(0);
}

// Two clients: another client publishes the exam after this window listed
// it; the run reads the publication under the exam's lock and places nobody.
TEST_P(AllocationRunWindowTest, RunRefusesAnExamPublishedMeanwhile)
{
    auto *w = openWindow12(false);
    w->cbx_1->setChecked(true);
    const QStringList before = placements();
    otherClient(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm) VALUES (12, 1, ?, '01')"), {U1});
    press(w->cb_ks);
    EXPECT_EQ(lastText(), core::PublishedMeanwhile);
    EXPECT_EQ(placements(), before);
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_TRUE(w->isEnabled());
}

// Another client holds the exam's rows while the run stores them: the
// window says the data is busy, takes its controls back and stores nothing.
TEST_P(AllocationRunWindowTest, ARunAgainstHeldRowsSaysBusyAndStoresNothing)
{
    auto *w = openWindow12(false);
    w->cbx_1->setChecked(true);
    const QStringList before = placements();
    const testsupport::StandingWait bound(500);
    testsupport::OtherClientTransaction other(
        db().settings(), {QStringLiteral("UPDATE t_ksry_tj SET sh = sh WHERE ks_id = 12")}, 30000, false);
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    press(w->cb_ks);
    EXPECT_EQ(lastText(), isPostgres() ? db::ExamBusyText : db::WritingBusyText);
    EXPECT_FALSE(other.ended());
    other.release();
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->j_d->isVisible());
    EXPECT_EQ(placements(), before);
    EXPECT_FALSE(sqlca().inTransaction());
}

// The run's store of 1,200 rows against one row another client holds: it
// ends within the action's bound (plus a second) with the busy outcome, and
// nothing is stored.
TEST_P(AllocationRunWindowTest, TheStoreOfALargeRunAgainstAHeldRowEndsWithinTheBound)
{
    db().exec(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, sfzh, xbdm, cjks, ms, kpgw1) "
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                             "SELECT 'P' || CAST(i AS VARCHAR(8)), ?, '430102196501011234', '1', '1', '0', '00' FROM n"),
              {U1});
    db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm, sh) "
                             "SELECT 12, xh, '01', '1' FROM t_gzry WHERE xm LIKE 'P%'"));
    db().commit();
    std::vector<staffing::PoolMember> pool;
    db::Rows rows = sqlca().exec(QStringLiteral("SELECT xh FROM t_gzry WHERE xm LIKE 'P%' ORDER BY xh"));
    while (rows.next())
        pool.push_back({rows.value(0).toLongLong(), U1, QStringLiteral("1"), U2, qint64(pool.size() / 3 + 1),
                        qint64(pool.size() % 3 + 1), true});
    ASSERT_EQ(pool.size(), 1200u);
    constexpr int Bound = 1000;
    const testsupport::StandingWait bound(Bound);
    testsupport::OtherClientTransaction other(
        db().settings(),
        {QStringLiteral("UPDATE t_ksry_tj SET sh = sh WHERE ks_id = 12 AND xh = %1").arg(pool[600].xh)}, 30000, false);
    ASSERT_TRUE(other.ok()) << other.error().toStdString();
    QElapsedTimer clock;
    clock.start();
    core::WriteOutcome outcome;
    {
        // The run's unit: begun, the exam locked, the rows stored, committed.
        db::Transaction tx(sqlca());
        const core::ExamGuarded guarded = tx.ok() ? core::lockExamFor(tx, 12) : core::ExamGuarded{};
        if (guarded.guard != core::SaveGuard::Ok)
            outcome = core::failureOutcome(sqlca());
        else if (!staffing::storePool(tx, *guarded.held, pool) || !tx.commit())
            outcome = core::failureOutcome(sqlca());
        else
            outcome = core::writeOutcome(core::WriteResult::Done);
    }
    EXPECT_LT(clock.elapsed(), Bound + 1000);
    EXPECT_EQ(outcome.result, core::WriteResult::Busy);
    EXPECT_FALSE(other.ended());
    other.release();
    EXPECT_EQ(placedRows(), 0);
    EXPECT_FALSE(sqlca().inTransaction());
}

RUVO_DB_TEST_SUITE(AllocationRunWindowTest);

} // namespace
