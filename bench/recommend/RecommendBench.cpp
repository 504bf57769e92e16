// Recommending staff against its floors: 25,000 staff in 125 units, of whom
// some are barred and some already on duty in the exam; 20,000 candidates are
// recommended for one exam and post at once. The work is the system's save
// (exam lock, the exam and post guards, every row with its candidacy checks,
// all or nothing). The floor is the engine's fastest form of the same writes
// with the same lock, guards and checks, in one transaction on the
// benchmark's own handle: on PostgreSQL the statements prepared once and
// pipelined in two round trips (BEGIN, lock and guards; the one INSERT …
// SELECT over the bound array and COMMIT); on SQLite the same set-based
// statement over the list bound SQLITE_STATIC, or one prepared INSERT …
// SELECT stepped per person, whichever is faster. The statement-per-person
// save through the connection that the system used before is timed once, for
// comparison (not above the standard size: it grows with the square; nor
// across a delayed link, where it takes a round trip a person).
// A failed save is timed too: a trigger refuses the row of one person near
// the end of the list, and the save must name that person, with nothing
// stored, within a second. SQLite (a temporary file) always, PostgreSQL when
// RUVO_TEST_PG names a server. The sides take turns; the median of the
// rounds' ratios counts (bench::Turns; the failed save: the slowest round).
//
//   bench_recommend [--scale N] [--benchmark_filter=…]   (--scale multiplies staff and recommended)
#include "tests/support/Writes.h"
#include "bench/common/BenchRuns.h"
#include "bench/common/Floors.h"
#include "bench/common/PeakMemory.h"
#include "bench/common/Scale.h"
#include "platform/db/ExamLock.h"
#include "staffing/recommend/Recommendation.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>

namespace {

int Units = 125; // times --scale
bool g_standard = true;   // not above the standard size
bool g_timeBefore = true; // the statement-per-person save too (at most the standard size)
constexpr int StaffPerUnit = 200;
constexpr int ExamId = 1;
constexpr int PerPersonBoundMs = 10 * 60 * 1000; // the lock waits of the statement-per-person save
const QString Post = QStringLiteral("01");

QString unitCode(int u) { return QStringLiteral("5101%1").arg(u, 5, 10, QLatin1Char('0')); }

using bench::BenchDb;
using bench::Clock;
using bench::seconds;

// Every tenth person is barred, every tenth (another) on duty in the exam;
// the people recommended are the others, four in five of the staff.
bool barred(int i) { return i % 10 == 3; }
bool onDuty(int i) { return i % 10 == 7; }

// The people recommended, per engine.
std::map<db::Engine, QList<staffing::Recommendation::Person>> g_people;

// PostgreSQL: no autovacuum on the benchmark's tables. The benchmark clears
// and analyses them itself between sides; a worker the server sends to the
// just-filled or just-emptied tables would only meet the timed sides: its
// lock conflicts with the failed save's CREATE and DROP TRIGGER and with the
// VACUUM between sides (each waits for it until it is cancelled), the
// truncation at the end of its vacuum locks the table out entirely, and its
// reading and writing share the machine with the side being timed.
bool noAutovacuum(db::Sqlca &s)
{
    std::vector<QString> tables;
    {
        db::Rows rows = s.exec(QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = current_schema()"));
        while (rows.next())
            tables.push_back(rows.text(0));
    }
    for (const QString &t : tables)
        if (!testsupport::Writes::once(
                s, QStringLiteral("ALTER TABLE %1 SET (autovacuum_enabled = off, toast.autovacuum_enabled = off)").arg(t)))
            return false;
    return !tables.empty();
}

bool fill(db::Sqlca &s)
{
    testsupport::Writes writes(s);
    writes.begin();
    auto &people = g_people[s.engine()];
    const bool ok = writes.begun().allOrNone([&] {
        if (!s.run(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd, kgs) VALUES (?, '春季高考', 2, '00', '0', '0')"),
                   {ExamId}))
            return false;
        int i = 0;
        for (int u = 0; u < Units; ++u) {
            if (!s.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES (?, ?, '1')"),
                       {unitCode(u), QStringLiteral("学校%1").arg(u)}))
                return false;
            for (int k = 0; k < StaffPerUnit; ++k, ++i) {
                const QString name = QStringLiteral("人员%1").arg(i);
                if (!s.run(QStringLiteral("INSERT INTO t_gzry (xm, xbdm, gzdwdm, cjks, kpgw1) VALUES (?, ?, ?, '1', '01')"),
                           {name, k % 2 ? QStringLiteral("1") : QStringLiteral("2"), unitCode(u)}))
                    return false;
                const qint64 xh = s.scalar(QStringLiteral("SELECT max(xh) FROM t_gzry"))->toLongLong();
                if (barred(i) && !s.run(QStringLiteral("INSERT INTO t_hmd (xh, yy) VALUES (?, '替考')"), {xh}))
                    return false;
                if (onDuty(i) && !s.run(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm) VALUES (?, ?, ?, '01')"),
                                        {ExamId, xh, unitCode(u)}))
                    return false;
                if (!barred(i) && !onDuty(i))
                    people.append({xh, name});
            }
        }
        return true;
    }) && writes.commit();
    if (ok && s.engine() == db::Engine::Postgres)
        testsupport::Writes::once(s, QStringLiteral("ANALYZE"));
    return ok && (s.engine() != db::Engine::Postgres || noAutovacuum(s));
}

// Empties the table again for the next side; on PostgreSQL the dead rows
// are cleared and the statistics read again, so that every side meets the
// same table.
void clearRecommended(BenchDb &bdb)
{
    testsupport::Writes::once(bdb.sqlca(), QStringLiteral("DELETE FROM t_ksry_tj"));
    if (PGconn *c = bench::pgHandle(bdb.sqlca()))
        bench::pgCommand(c, "VACUUM ANALYZE t_ksry_tj");
}

std::optional<double> runSave(BenchDb &bdb)
{
    const auto start = Clock::now();
    const auto outcome = staffing::recommendStaff(bdb.sqlca(), {false, {}}, ExamId, Post, g_people[bdb.engine()]);
    if (!outcome.done()) {
        std::fprintf(stderr, "save: %s\n", qPrintable(outcome.refusal));
        return std::nullopt;
    }
    return seconds(start);
}

// The save as it was: one INSERT … SELECT per person through the connection
// (on PostgreSQL each under a savepoint of its own).
std::optional<double> runPerPerson(BenchDb &bdb)
{
    db::Sqlca &s = bdb.sqlca();
    const auto start = Clock::now();
    db::Transaction tx(s);
    if (!db::lockExam(tx, ExamId) ||
        !s.scalar(QStringLiteral("SELECT count(*) FROM t_ksjh WHERE ks_id = ? AND gd = '0'"), {ExamId}) ||
        !s.scalar(QStringLiteral("SELECT count(*) FROM t_gzgw WHERE gzgwdm = ? AND gzgwdm <> '00'"), {Post})) {
        std::fprintf(stderr, "per person: %s\n", qPrintable(s.errorMessage()));
        return std::nullopt;
    }
    const QString insert = QStringLiteral(
        "INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) SELECT CAST(? AS INTEGER), g.xh, CAST(? AS VARCHAR(2)) "
        "FROM t_gzry g WHERE g.xh = ? AND g.cjks = '1' AND NOT EXISTS (SELECT 1 FROM v_hmd h WHERE h.xh = g.xh) "
        "AND NOT EXISTS (SELECT 1 FROM t_ksry_tj t WHERE t.ks_id = ? AND t.xh = g.xh) "
        "AND NOT EXISTS (SELECT 1 FROM t_ksry k WHERE k.ks_id = ? AND k.xh = g.xh)");
    for (const auto &person : g_people[bdb.engine()]) {
        if (!s.run(insert, {ExamId, Post, person.xh, ExamId, ExamId}) || s.sqlnrows != 1) {
            std::fprintf(stderr, "per person: %lld rows for %lld: %s\n", s.sqlnrows, person.xh,
                         qPrintable(s.errorMessage()));
            return std::nullopt;
        }
    }
    if (!tx.commit())
        return std::nullopt;
    return seconds(start);
}

// The candidacy checks of the floors, as the system's statement has them
// (an earlier row of the person is passed over by the key).
#define CHECKS                                                                                                     \
    "g.cjks = '1' AND NOT EXISTS (SELECT 1 FROM v_hmd h WHERE h.xh = g.xh) "                                       \
    "AND NOT EXISTS (SELECT 1 FROM t_ksry k WHERE k.ks_id = %1 AND k.xh = g.xh) ON CONFLICT (ks_id, xh) DO NOTHING"

bool pgPrepare(PGconn *c, const char *name, const QByteArray &sql)
{
    PGresult *r = PQprepare(c, name, sql.constData(), 0, nullptr);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok)
        std::fprintf(stderr, "floor: %s", PQresultErrorMessage(r));
    PQclear(r);
    return ok;
}

// Reads the results of a pipeline up to its sync; false when one failed.
// `counts` gets the first column of each result that has rows; `inserted`
// the rows of the last command.
bool pgResults(PGconn *c, std::vector<long long> *counts, long long *inserted)
{
    std::vector<PGresult *> results;
    const bool ok = bench::pgPipelineResults(c, results);
    for (PGresult *r : results) {
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_TUPLES_OK && counts && PQntuples(r) > 0)
            counts->push_back(std::atoll(PQgetvalue(r, 0, 0)));
        else if (st == PGRES_COMMAND_OK && inserted && *PQcmdTuples(r))
            *inserted = std::atoll(PQcmdTuples(r));
        PQclear(r);
    }
    return ok;
}

std::optional<double> pgFloor(BenchDb &bdb)
{
    static std::map<PGconn *, bool> prepared;
    PGconn *c = bench::pgHandle(bdb.sqlca());
    if (!c)
        return std::nullopt;
    if (!prepared[c]) {
        const QByteArray insert =
            QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) SELECT CAST($1 AS integer), g.xh, "
                           "CAST($2 AS varchar(2)) FROM unnest(CAST($3 AS bigint[])) AS p(v) "
                           "JOIN t_gzry g ON g.xh = p.v WHERE " CHECKS)
                .arg(QStringLiteral("$1"))
                .toUtf8();
        if (!pgPrepare(c, "rf_lock", "SELECT pg_advisory_xact_lock(CAST($1 AS bigint))") ||
            !pgPrepare(c, "rf_exam", "SELECT count(*) FROM t_ksjh WHERE ks_id = CAST($1 AS integer) AND gd = '0'") ||
            !pgPrepare(c, "rf_post", "SELECT count(*) FROM t_gzgw WHERE gzgwdm = $1 AND gzgwdm <> '00'") ||
            !pgPrepare(c, "rf_insert", insert))
            return std::nullopt;
        prepared[c] = true;
    }
    const auto &people = g_people[bdb.engine()];
    const auto start = Clock::now();
    QByteArray list;
    list.reserve(people.size() * 8 + 2);
    list += '{';
    for (qsizetype i = 0; i < people.size(); ++i) {
        if (i)
            list += ',';
        list += QByteArray::number(people[i].xh);
    }
    list += '}';
    const QByteArray exam = QByteArray::number(ExamId), post = Post.toUtf8();
    if (PQenterPipelineMode(c) != 1)
        return std::nullopt;
    const char *one[] = {exam.constData()};
    const char *postValue[] = {post.constData()};
    PQsendQueryParams(c, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsendQueryPrepared(c, "rf_lock", 1, one, nullptr, nullptr, 0);
    PQsendQueryPrepared(c, "rf_exam", 1, one, nullptr, nullptr, 0);
    PQsendQueryPrepared(c, "rf_post", 1, postValue, nullptr, nullptr, 0);
    PQpipelineSync(c);
    std::vector<long long> counts;
    // The lock's row, then the exam's and the post's counts.
    bool ok = pgResults(c, &counts, nullptr) && counts.size() == 3 && counts[1] == 1 && counts[2] == 1;
    if (!ok)
        std::fprintf(stderr, "floor: the guards failed\n");
    long long inserted = -1;
    if (ok) {
        const char *values[] = {exam.constData(), post.constData(), list.constData()};
        PQsendQueryPrepared(c, "rf_insert", 3, values, nullptr, nullptr, 0);
        PQsendQueryParams(c, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
        PQpipelineSync(c);
        ok = pgResults(c, nullptr, &inserted) && inserted == people.size();
        if (!ok)
            std::fprintf(stderr, "floor: %lld rows inserted\n", inserted);
    }
    PQexitPipelineMode(c);
    if (!ok) {
        bench::pgRun(c, "ROLLBACK");
        return std::nullopt;
    }
    return seconds(start);
}

// SQLite: the guards, then the rows by the set-based statement (`perPerson`
// false) or one prepared statement stepped per person.
std::optional<double> sqliteFloor(BenchDb &bdb, bool perPerson)
{
    sqlite3 *db = bench::sqliteHandle(bdb.sqlca());
    const auto &people = g_people[bdb.engine()];
    const auto start = Clock::now();
    bool ok = db && bench::sqliteRun(db, "BEGIN IMMEDIATE");
    {
        bench::RawStatement exam(db, "SELECT count(*) FROM t_ksjh WHERE ks_id = ? AND gd = '0'");
        exam.number(1, ExamId);
        ok = ok && exam.step();
        bench::RawStatement post(db, "SELECT count(*) FROM t_gzgw WHERE gzgwdm = '01' AND gzgwdm <> '00'");
        ok = ok && post.step();
    }
    long long inserted = 0;
    if (ok && perPerson) {
        bench::RawStatement insert(
            db, QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) SELECT ?1, g.xh, '01' FROM t_gzry g "
                               "WHERE g.xh = ?2 AND " CHECKS)
                    .arg(QStringLiteral("?1"))
                    .toUtf8()
                    .constData());
        for (qsizetype i = 0; ok && i < people.size(); ++i) {
            insert.number(1, ExamId);
            insert.number(2, people[i].xh);
            ok = insert.step() && sqlite3_changes(db) == 1;
            inserted += ok;
        }
    } else if (ok) {
        QByteArray list;
        list.reserve(people.size() * 8 + 2);
        list += '[';
        for (qsizetype i = 0; i < people.size(); ++i) {
            if (i)
                list += ',';
            list += QByteArray::number(people[i].xh);
        }
        list += ']';
        sqlite3_stmt *insert = nullptr;
        const QByteArray sql = QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) SELECT ?1, g.xh, '01' "
                                              "FROM json_each(?2) p JOIN t_gzry g ON g.xh = p.value WHERE " CHECKS)
                                   .arg(QStringLiteral("?1"))
                                   .toUtf8();
        ok = sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_int64(insert, 1, ExamId);
            sqlite3_bind_text(insert, 2, list.constData(), int(list.size()), SQLITE_STATIC);
            ok = sqlite3_step(insert) == SQLITE_DONE;
            inserted = sqlite3_changes(db);
        }
        if (!ok)
            std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
        sqlite3_finalize(insert);
    }
    ok = ok && inserted == people.size();
    if (!(db && bench::sqliteRun(db, ok ? "COMMIT" : "ROLLBACK") && ok))
        return std::nullopt;
    return seconds(start);
}

struct Best {
    double save = 1e99, floor = 1e99, floorSet = 1e99, floorRow = 1e99, old = 1e99;
    double namedWorst = -1; // the failed save, slowest round
    bool namedRight = true;
    // Round trips of one save, of the floor and of the failed save naming
    // its person, across the delayed link (bench/common/Link.h).
    std::uint64_t saveTrips = 0, floorTrips = 0, namedTrips = 0;
    bench::Turns turns; // each round's save against its faster floor, in ms
};
std::map<db::Engine, Best> g_best;

void BM_RecommendVsFloor(benchmark::State &state, db::Engine engine)
{
    BenchDb *bdb = bench::dbFor(engine, state, fill);
    if (!bdb)
        return;
    const bool pg = engine == db::Engine::Postgres;
    Best &best = g_best[engine];
    const int sides = pg ? 2 : 3;
    int round = 0;
    for (auto _ : state) {
        // The statement-per-person save once, in the first round. It runs
        // longer than the standing bound of a unit's lock waits (an action's
        // waits together), past which every wait, however short, fails:
        // the bound is lifted for it, and set again before the next side
        // (outside the timing, with the clearing).
        if (round == 0 && g_timeBefore && !bench::perRowLeftOut(engine)) {
            const int bound = db::standingWait();
            db::setStandingWait(PerPersonBoundMs);
            const auto t = runPerPerson(*bdb);
            db::setStandingWait(bound);
            if (!t) {
                state.SkipWithError(bdb->sqlca().errorMessage().toStdString().c_str());
                return;
            }
            best.old = *t;
            state.PauseTiming();
            clearRecommended(*bdb);
            state.ResumeTiming();
        }
        double roundSave = 0, roundFloor = 1e99;
        for (int k = 0; k < sides; ++k) {
            const int side = (k + round) % sides;
            std::optional<double> t;
            const std::uint64_t trips = bench::tripsNow();
            if (side == 0)
                t = runSave(*bdb);
            else
                t = pg ? pgFloor(*bdb) : sqliteFloor(*bdb, side == 2);
            (side == 0 ? best.saveTrips : best.floorTrips) = bench::tripsNow() - trips;
            if (!t) {
                state.SkipWithError(bdb->sqlca().errorMessage().toStdString().c_str());
                return;
            }
            double &slot = side == 0 ? best.save : side == 1 ? best.floorSet : best.floorRow;
            slot = std::min(slot, *t);
            if (side == 0)
                roundSave = *t;
            else
                roundFloor = std::min(roundFloor, *t);
            state.PauseTiming();
            clearRecommended(*bdb);
            state.ResumeTiming();
        }
        best.turns.add(roundSave * 1000, roundFloor * 1000);
        ++round;
    }
    best.floor = std::min(best.floorSet, best.floorRow);
    state.counters["save_ms"] = best.save * 1000;
    state.counters["floor_ms"] = best.floor * 1000;
}

// The person whose row the trigger refuses: near the end of the list, so
// that a statement per person would try nearly all of them.
qsizetype refusedAt(const QList<staffing::Recommendation::Person> &people) { return people.size() - people.size() / 20; }

bool refuseRowOf(db::Sqlca &s, qint64 xh)
{
    testsupport::Writes writes(s);
    writes.begin();
    const bool ok =
        s.engine() == db::Engine::Postgres
            ? s.run(QStringLiteral("CREATE FUNCTION bench_refuse() RETURNS trigger AS $$ BEGIN IF NEW.xh = %1 THEN "
                                   "RAISE EXCEPTION 'row refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql")
                        .arg(xh)) &&
                  s.run(QStringLiteral("CREATE TRIGGER bench_refuse BEFORE INSERT ON t_ksry_tj FOR EACH ROW "
                                       "EXECUTE FUNCTION bench_refuse()"))
            : s.run(QStringLiteral("CREATE TRIGGER bench_refuse BEFORE INSERT ON t_ksry_tj WHEN NEW.xh = %1 "
                                   "BEGIN SELECT RAISE(ABORT, 'row refused'); END")
                        .arg(xh));
    return ok && writes.commit();
}

void dropRefusal(db::Sqlca &s)
{
    testsupport::Writes writes(s);
    writes.begin();
    if (s.engine() == db::Engine::Postgres) {
        s.run(QStringLiteral("DROP TRIGGER bench_refuse ON t_ksry_tj"));
        s.run(QStringLiteral("DROP FUNCTION bench_refuse()"));
    } else {
        s.run(QStringLiteral("DROP TRIGGER bench_refuse"));
    }
    writes.commit();
}

void BM_FailedSaveNamed(benchmark::State &state, db::Engine engine)
{
    BenchDb *bdb = bench::dbFor(engine, state, fill);
    if (!bdb)
        return;
    db::Sqlca &s = bdb->sqlca();
    const auto &people = g_people[engine];
    const qint64 refused = people[refusedAt(people)].xh;
    if (!refuseRowOf(s, refused)) {
        state.SkipWithError(s.errorMessage().toStdString().c_str());
        return;
    }
    Best &best = g_best[engine];
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::uint64_t trips = bench::tripsNow();
        const auto outcome = staffing::recommendStaff(s, {false, {}}, ExamId, Post, people);
        // The slowest round counts, its round trips with it (the first
        // also prepares the failure's statements).
        const double took = seconds(start);
        if (took > best.namedWorst) {
            best.namedWorst = took;
            best.namedTrips = bench::tripsNow() - trips;
        }
        state.PauseTiming();
        const auto stored = s.scalar(QStringLiteral("SELECT count(*) FROM t_ksry_tj"));
        const bool named = outcome.refusal.contains(QStringLiteral("推荐编号为 %1 的").arg(refused));
        if (outcome.result != db::WriteResult::Failed || !named || !stored || stored->toLongLong() != 0) {
            best.namedRight = false;
            std::fprintf(stderr, "failed save: %lld not named (%s), %s rows stored\n", refused,
                         qPrintable(outcome.refusal), stored ? qPrintable(stored->toString()) : "?");
        }
        state.ResumeTiming();
    }
    dropRefusal(s);
    clearRecommended(*bdb);
}

void registerEngine(db::Engine engine, int rounds)
{
    benchmark::RegisterBenchmark(("failed_save_named/" + db::engineName(engine).toStdString()).c_str(),
                                 BM_FailedSaveNamed, engine)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("recommend_vs_floor/" + db::engineName(engine).toStdString()).c_str(),
                                 BM_RecommendVsFloor, engine)
        ->Iterations(rounds)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char **argv)
{
    const double scale = bench::takeScale(argc, argv);
    Units = bench::scaled(Units, scale);
    g_standard = scale <= 1;
    g_timeBefore = g_standard;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerEngine(db::Engine::Sqlite, 5);
    if (BenchDb::pgServer())
        registerEngine(db::Engine::Postgres, 5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%d staff in %d units; %d recommended at once; best times. Floor: the same lock, guards and "
                "checked rows the engine's fastest way\n",
                Units * StaffPerUnit, Units, int(g_people.empty() ? 0 : g_people.begin()->second.size()));
    for (const auto &[engine, best] : g_best) {
        if (best.save > 1e98 || best.floor > 1e98)
            continue;
        const std::string name = db::engineName(engine).toStdString();
        bench::printTurns(name.c_str(), "recommendation save / floor", best.turns, 2.0);
        if (engine == db::Engine::Postgres) {
            bench::printTrips(name.c_str(), "recommendation save / floor", best.save * 1000, double(best.saveTrips),
                              double(best.floorTrips));
            if (best.namedWorst >= 0)
                bench::printTrips(name.c_str(), "failed save named / floor", best.namedWorst * 1000,
                                  double(best.namedTrips), double(best.floorTrips));
        }
        if (engine == db::Engine::Sqlite)
            std::printf("%-10s floor: set-based %.1f ms, a statement per person %.1f ms\n", name.c_str(),
                        best.floorSet * 1000, best.floorRow * 1000);
        // The second's target holds for the standard 20,000 people; larger
        // lists show how the naming grows beside the save.
        if (best.namedWorst >= 0 && g_standard)
            std::printf("%-10s failed save, person named in      %9.1f ms (target <= 1000.0)%s%s\n", name.c_str(),
                        best.namedWorst * 1000, best.namedWorst <= 1.0 ? "" : "  MISSED",
                        best.namedRight ? "" : "  WRONG PERSON OR ROWS STORED");
        else if (best.namedWorst >= 0)
            std::printf("%-10s failed save, person named in      %9.1f ms = %5.2f × the save%s\n", name.c_str(),
                        best.namedWorst * 1000, best.namedWorst / best.save,
                        best.namedRight ? "" : "  WRONG PERSON OR ROWS STORED");
        if (g_timeBefore && best.old < 1e98)
            std::printf("%-10s statement per person (before)     %9.1f ms = %5.2f × the save\n", name.c_str(),
                        best.old * 1000, best.old / best.save);
    }
    std::printf("peak memory %.1f MiB\n", bench::peakKb() / 1024.0);
    bench::databases().clear();
    return 0;
}
