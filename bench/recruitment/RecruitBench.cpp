// The random recruitment against its floors: 100,000 staff in 500 units,
// 20,000 invigilators recruited by quotas (20 men and 20 women per unit). The
// run reads the pool, checks it, draws and stores. The floor reads the same
// pool with the same statement the engine's own fastest way (libpq's result;
// a raw sqlite3 statement) and writes as many rows the same way (PostgreSQL:
// COPY; SQLite: one raw prepared INSERT a row), in one transaction; the old
// floor read the pool and wrote each row with a prepared QSqlQuery (not
// across a delayed link). SQLite (a temporary file) always, PostgreSQL when
// RUVO_TEST_PG names a server. The sides take turns; the median of the
// rounds' ratios counts (bench::Turns). Prints the ratios of each engine and
// the peak memory at the end.
//
//   bench_recruitment [--scale N] [--benchmark_filter=…]   (--scale multiplies the units)
#include "tests/support/Writes.h"
#include "bench/common/Scale.h"
#include "bench/common/BenchRuns.h"
#include "bench/common/Floors.h"
#include "platform/Random.h"
#include "staffing/recruit/Recruitment.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

namespace {

int Units = 500; // times --scale
constexpr int StaffPerUnit = 200; // half men, half women
constexpr int QuotaPerSex = 20;   // per unit
constexpr int ExamId = 1;

QString unitCode(int u) { return QStringLiteral("5101%1").arg(u, 5, 10, QLatin1Char('0')); }

QStringList unitCodes()
{
    QStringList out;
    for (int u = 0; u < Units; ++u)
        out << unitCode(u);
    return out;
}

staffing::RecruitRequest request()
{
    staffing::RecruitRequest r;
    r.quotaMode = true;
    for (const QString &code : unitCodes())
        r.quotas.append({code, QuotaPerSex, QuotaPerSex});
    return r;
}

using bench::BenchDb;
using bench::Clock;
using bench::seconds;

bool fill(db::Sqlca &s)
{
    testsupport::Writes writes(s);
    writes.begin();
    return writes.begun().allOrNone([&s] {
        if (!s.run(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd, kgs) VALUES (?, '春季高考', 2, '00', '0', '0')"),
                   {ExamId}))
            return false;
        for (int u = 0; u < Units; ++u) {
            if (!s.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES (?, ?, '1')"),
                       {unitCode(u), QStringLiteral("学校%1").arg(u)}))
                return false;
            for (int i = 0; i < StaffPerUnit; ++i)
                if (!s.run(QStringLiteral("INSERT INTO t_gzry (xm, xbdm, gzdwdm, cjks, kpgw1, kpgw2) VALUES (?, ?, ?, '1', ?, NULL)"),
                           {QStringLiteral("人员%1").arg(i), i % 2 ? QStringLiteral("1") : QStringLiteral("2"), unitCode(u),
                            i % 3 ? QStringLiteral("01") : QStringLiteral("00")}))
                    return false;
        }
        return true;
    }) && writes.commit();
}

void clearRecruits(BenchDb &bdb)
{
    testsupport::Writes::once(bdb.sqlca(), QStringLiteral("DELETE FROM t_ksry_tj"));
}

// The whole run as the window makes it, without widgets.
std::optional<double> runRecruitment(BenchDb &bdb, std::uint64_t seed)
{
    db::Sqlca &s = bdb.sqlca();
    const staffing::RecruitRequest r = request();
    const auto start = Clock::now();
    const auto pool = staffing::loadPool(s, ExamId, r.poolUnits());
    if (!pool)
        return std::nullopt;
    const auto check = staffing::checkPool(r, *pool, [](const QString &code) { return std::optional<QString>(code); });
    if (check.refusal || check.databaseError)
        return std::nullopt;
    const QList<qint64> people = staffing::draw(r, *pool, *platform::seededRandom(seed));
    if (people.size() != Units * QuotaPerSex * 2 || !staffing::storeRecruits(s, ExamId, people).done())
        return std::nullopt;
    return seconds(start);
}

// The pool read the engine's fastest way: on PostgreSQL the statement's
// result taken from libpq, on SQLite one raw statement stepped on the handle;
// each row's number, name, sex and unit made into values as the run does.
bool readPoolBare(BenchDb &bdb, const QString &sql, const QStringList &units, std::vector<qint64> &pool)
{
    const QByteArray exam = QByteArray::number(ExamId);
    std::vector<QByteArray> codes;
    for (const QString &u : units)
        codes.push_back(u.toUtf8());
    if (PGconn *c = bench::pgHandle(bdb.sqlca())) {
        std::vector<const char *> values{exam.constData(), exam.constData()};
        for (const QByteArray &code : codes)
            values.push_back(code.constData());
        const QByteArray text = bench::numbered(sql);
        PGresult *r = PQexecParams(c, text.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        for (int row = 0, n = ok ? PQntuples(r) : 0; row < n; ++row) {
            pool.push_back(std::atoll(PQgetvalue(r, row, 0)));
            for (int col = 1; col <= 3; ++col)
                benchmark::DoNotOptimize(QString::fromUtf8(PQgetvalue(r, row, col), PQgetlength(r, row, col)));
        }
        if (!ok)
            std::fprintf(stderr, "floor: %s", PQresultErrorMessage(r));
        PQclear(r);
        return ok;
    }
    sqlite3 *db = bench::sqliteHandle(bdb.sqlca());
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (!db || sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_int64(st, 1, ExamId);
    sqlite3_bind_int64(st, 2, ExamId);
    for (size_t i = 0; i < codes.size(); ++i)
        sqlite3_bind_text(st, int(3 + i), codes[i].constData(), int(codes[i].size()), SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        pool.push_back(sqlite3_column_int64(st, 0));
        for (int col = 1; col <= 3; ++col)
            benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col)),
                                                       sqlite3_column_bytes(st, col)));
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
}

// The same pool read and as many rows inserted: with one prepared QSqlQuery
// a row (`fair` false), or the engine's own fastest way (the pool read
// bare, the rows written by COPY or a raw prepared INSERT).
std::optional<double> runFloor(BenchDb &bdb, bool fair)
{
    QSqlDatabase database = bdb.sqlca().database();
    const QStringList units = unitCodes();
    const QString sql = staffing::poolSelect(int(units.size()));
    const auto start = Clock::now();
    std::vector<qint64> pool;
    if (fair) {
        if (!readPoolBare(bdb, sql, units, pool))
            return std::nullopt;
    } else {
        QSqlQuery q(database);
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            return std::nullopt;
        q.addBindValue(ExamId);
        q.addBindValue(ExamId);
        for (const QString &u : units)
            q.addBindValue(u);
        if (!q.exec())
            return std::nullopt;
        while (q.next()) {
            pool.push_back(q.value(0).toLongLong());
            benchmark::DoNotOptimize(q.value(1).toString());
            benchmark::DoNotOptimize(q.value(2).toString());
            benchmark::DoNotOptimize(q.value(3).toString());
        }
    }
    const size_t wanted = size_t(Units) * QuotaPerSex * 2;
    if (pool.size() < wanted)
        return std::nullopt;
    auto person = [&](size_t i) { return pool[i * (pool.size() / wanted)]; };
    if (fair && bdb.engine() == db::Engine::Postgres) {
        PGconn *c = bench::pgHandle(bdb.sqlca());
        bool ok = c && bench::pgRun(c, "BEGIN");
        if (ok) {
            bench::CopyIn copy(c, "COPY t_ksry_tj (xh, ks_id, gzgwdm) FROM STDIN");
            for (size_t i = 0; i < wanted; ++i) {
                copy.number(person(i));
                copy.number(ExamId);
                copy.raw("01");
                copy.endRow();
            }
            ok = copy.finish();
        }
        if (!(c && bench::pgRun(c, ok ? "COMMIT" : "ROLLBACK") && ok))
            return std::nullopt;
        return seconds(start);
    }
    if (fair) {
        sqlite3 *db = bench::sqliteHandle(bdb.sqlca());
        bool ok = db && bench::sqliteRun(db, "BEGIN IMMEDIATE");
        {
            bench::RawStatement insert(db, "INSERT INTO t_ksry_tj (xh, ks_id, gzgwdm) VALUES (?, ?, '01')");
            for (size_t i = 0; ok && i < wanted; ++i) {
                insert.number(1, person(i));
                insert.number(2, ExamId);
                ok = insert.step();
            }
        }
        if (!(db && bench::sqliteRun(db, ok ? "COMMIT" : "ROLLBACK") && ok))
            return std::nullopt;
        return seconds(start);
    }
    if (!database.transaction())
        return std::nullopt;
    {
        QSqlQuery q(database);
        if (!q.prepare(QStringLiteral("INSERT INTO t_ksry_tj (xh, ks_id, gzgwdm) VALUES (?, ?, '01')")))
            return std::nullopt;
        for (size_t i = 0; i < wanted; ++i) {
            q.addBindValue(person(i));
            q.addBindValue(ExamId);
            if (!q.exec()) {
                database.rollback();
                return std::nullopt;
            }
        }
    }
    if (!database.commit())
        return std::nullopt;
    return seconds(start);
}

struct Best {
    double run = 1e99, floor = 1e99, bare = 1e99;
    std::uint64_t runTrips = 0, floorTrips = 0; // across the delayed link (bench/common/Link.h)
    bench::Turns turns; // each round's run against its floor, in ms
};
std::map<db::Engine, Best> g_best;

// One round runs the three sides, in turning order, so that a passing load on
// the machine falls on all alike; the median of the rounds' ratios counts.
void BM_RecruitVsFloors(benchmark::State &state, db::Engine engine)
{
    BenchDb *bdb = bench::dbFor(engine, state, fill);
    if (!bdb)
        return;
    Best &best = g_best[engine];
    int round = 0;
    // The bare side not across a delayed link (a statement a row).
    const int sides = bench::perRowLeftOut(engine) ? 2 : 3;
    for (auto _ : state) {
        double times[2] = {};
        for (int k = 0; k < sides; ++k) {
            const int side = (k + round) % sides;
            const std::uint64_t trips = bench::tripsNow();
            const auto t = side == 0 ? runRecruitment(*bdb, std::uint64_t(round) + 1) : runFloor(*bdb, side == 1);
            if (side < 2)
                (side == 0 ? best.runTrips : best.floorTrips) = bench::tripsNow() - trips;
            if (!t) {
                state.SkipWithError(bdb->sqlca().errorMessage().toStdString().c_str());
                return;
            }
            double &slot = side == 0 ? best.run : side == 1 ? best.floor : best.bare;
            slot = std::min(slot, *t);
            if (side < 2)
                times[side] = *t * 1000;
            state.PauseTiming();
            clearRecruits(*bdb);
            state.ResumeTiming();
        }
        best.turns.add(times[0], times[1]);
        ++round;
    }
    state.counters["run_ms"] = best.run * 1000;
    state.counters["floor_ms"] = best.floor * 1000;
    state.counters["bare_ms"] = best.bare * 1000;
}

void registerEngine(db::Engine engine, int rounds)
{
    benchmark::RegisterBenchmark(("recruit_vs_floors/" + db::engineName(engine).toStdString()).c_str(),
                                 BM_RecruitVsFloors, engine)
        ->Iterations(rounds)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// Peak resident memory of the process (VmHWM), in MiB.
double peakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Units = bench::scaled(Units, bench::takeScale(argc, argv));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerEngine(db::Engine::Sqlite, 5);
    if (BenchDb::pgServer())
        registerEngine(db::Engine::Postgres, 5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%d staff in %d units, %d recruited by quotas. Floor: the same pool read, the rows "
                "written by COPY (PostgreSQL) or a raw prepared statement (SQLite) in one transaction\n",
                Units * StaffPerUnit, Units, Units * QuotaPerSex * 2);
    for (const auto &[engine, best] : g_best) {
        if (best.run > 1e98 || best.floor > 1e98)
            continue;
        const std::string name = db::engineName(engine).toStdString();
        bench::printTurns(name.c_str(), "recruitment / floor", best.turns, 2.0);
        if (engine == db::Engine::Postgres)
            bench::printTrips(name.c_str(), "recruitment / floor", best.run * 1000, double(best.runTrips),
                              double(best.floorTrips));
        if (best.bare < 1e98)
            std::printf("%-10s recruitment / QtSql per row %8.1f / %8.1f ms = %.2f\n", name.c_str(), best.run * 1000,
                        best.bare * 1000, best.run / best.bare);
    }
    std::printf("peak memory %.1f MiB\n", peakMiB());
    bench::databases().clear();
    return 0;
}
