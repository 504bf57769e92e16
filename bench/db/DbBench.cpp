// The database layer against bare QtSql: inserting and then reading back
// 100,000 staff rows (t_gzry), in one run, on SQLite (a temporary file) and on
// PostgreSQL when RUVO_TEST_PG names a server ("host=… port=… user=…
// dbname=…"). Prints the ratio layer / bare of each engine at the end.
//
//   bench_db [--benchmark_filter=…]
#include "bench/support/BenchDb.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int Rows = 100000;

const QString InsertSql = QStringLiteral(
    "INSERT INTO t_gzry (xm, xbdm, sfzh, gzdwdm, jtdh, cjks, kpgw1, kpgw2, ms, bz, khh_xh, khh, yhzh) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
const QString SelectSql = QStringLiteral("SELECT xh, xm, xbdm, sfzh, gzdwdm, jtdh, cjks, kpgw1, kpgw2, ms, bz, "
                                         "khh_xh, khh, yhzh FROM t_gzry ORDER BY xh");

// The rows to insert, made once so that both sides bind the same values.
const std::vector<QVariantList> &staffRows()
{
    static const std::vector<QVariantList> rows = [] {
        std::vector<QVariantList> out;
        out.reserve(Rows);
        for (int i = 0; i < Rows; ++i) {
            out.push_back({QStringLiteral("人员%1").arg(i), i % 2 ? QStringLiteral("1") : QStringLiteral("2"),
                           QStringLiteral("51010119800101%1").arg(i % 10000, 4, 10, QLatin1Char('0')),
                           QStringLiteral("5101%1").arg(i % 500, 5, 10, QLatin1Char('0')),
                           QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("1"),
                           QStringLiteral("01"), QStringLiteral("00"), QStringLiteral("0"), QStringLiteral("备注"),
                           QStringLiteral("01"), QStringLiteral("成都分行营业部"),
                           QStringLiteral("6222%1").arg(i, 15, 10, QLatin1Char('0'))});
        }
        return out;
    }();
    return rows;
}

using bench::BenchDb;
using bench::Clock;
using bench::dbFor;
using bench::seconds;

// Empties the staff table again for the next round.
void clearStaff(BenchDb &bdb)
{
    db::Sqlca &s = bdb.sqlca();
    s.run(bdb.engine() == db::Engine::Sqlite ? QStringLiteral("DELETE FROM t_gzry") : QStringLiteral("TRUNCATE t_hmd, t_gzry"));
    for (const QString &statement : s.dialect().reseedIdentity(QStringLiteral("t_gzry")))
        s.run(statement);
    s.commit();
}

struct Phases {
    double insert = 0, read = 0;
    bool ok = false;
};

// ---- the layer: one prepared statement through Sqlca inside atomic()

Phases runLayer(BenchDb &bdb)
{
    db::Sqlca &s = bdb.sqlca();
    const auto &rows = staffRows();
    Phases p;
    const auto start = Clock::now();
    p.ok = s.atomic([&] {
        for (const QVariantList &row : rows)
            if (!s.run(InsertSql, row))
                return false;
        return true;
    }) && s.commit();
    p.insert = seconds(start);
    if (!p.ok)
        return p;
    const auto readStart = Clock::now();
    qint64 check = 0;
    db::Rows r = s.exec(SelectSql);
    while (r.next()) {
        check += r.value(0).toLongLong();
        for (int c = 1; c < 14; ++c)
            check += r.value(c).toString().size();
    }
    p.read = seconds(readStart);
    p.ok = r.ok() && check > 0;
    benchmark::DoNotOptimize(check);
    return p;
}

// ---- bare QtSql: the same statements with QSqlQuery on the same connection

Phases runBare(BenchDb &bdb)
{
    QSqlDatabase database = bdb.sqlca().database();
    const auto &rows = staffRows();
    Phases p;
    const auto start = Clock::now();
    p.ok = database.transaction();
    {
        QSqlQuery q(database);
        p.ok = p.ok && q.prepare(InsertSql);
        for (const QVariantList &row : rows) {
            if (!p.ok)
                break;
            for (const QVariant &v : row)
                q.addBindValue(v);
            p.ok = q.exec();
        }
    }
    p.ok = p.ok && database.commit();
    p.insert = seconds(start);
    if (!p.ok)
        return p;
    const auto readStart = Clock::now();
    qint64 check = 0;
    {
        QSqlQuery q(database);
        q.setForwardOnly(true);
        p.ok = q.exec(SelectSql);
        while (q.next()) {
            check += q.value(0).toLongLong();
            for (int c = 1; c < 14; ++c)
                check += q.value(c).toString().size();
        }
    }
    p.read = seconds(readStart);
    p.ok = p.ok && check > 0;
    benchmark::DoNotOptimize(check);
    return p;
}

// Best (lowest) time of each phase per engine and side.
struct Best {
    double insert = 1e99, read = 1e99, total = 1e99;
    void add(const Phases &p)
    {
        insert = std::min(insert, p.insert);
        read = std::min(read, p.read);
        total = std::min(total, p.insert + p.read);
    }
};
std::map<db::Engine, std::pair<Best, Best>> g_best; // layer, bare

// One round runs both sides, in turns first, so that a passing load on the
// machine falls on both alike; the best round of each side counts.
void BM_LayerVsBare(benchmark::State &state, db::Engine engine)
{
    BenchDb *bdb = dbFor(engine, state);
    if (!bdb)
        return;
    auto &[layer, bare] = g_best[engine];
    int round = 0;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool layerSide = (side == 0) == (round % 2 == 0);
            const Phases p = layerSide ? runLayer(*bdb) : runBare(*bdb);
            if (!p.ok) {
                state.SkipWithError(bdb->sqlca().errorMessage().toStdString().c_str());
                return;
            }
            (layerSide ? layer : bare).add(p);
            state.PauseTiming();
            clearStaff(*bdb);
            state.ResumeTiming();
        }
        ++round;
    }
    state.counters["layer_ms"] = layer.total * 1000;
    state.counters["bare_ms"] = bare.total * 1000;
    state.counters["ratio"] = layer.total / bare.total;
}

void registerEngine(db::Engine engine, int rounds)
{
    benchmark::RegisterBenchmark(("layer_vs_bare/" + db::engineName(engine).toStdString()).c_str(), BM_LayerVsBare,
                                 engine)
        ->Iterations(rounds)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    staffRows(); // made before anything is timed
    registerEngine(db::Engine::Sqlite, 10);
    if (bench::BenchDb::pgServer())
        registerEngine(db::Engine::Postgres, 3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%d rows of t_gzry inserted and read back; best times, layer / bare (goal: at most 1.20)\n", Rows);
    for (const auto &[engine, sides] : g_best) {
        const Best &l = sides.first, &b = sides.second;
        if (l.total > 1e98 || b.total > 1e98)
            continue;
        std::printf("%-8s insert %8.1f / %8.1f ms = %.2f   read %7.1f / %7.1f ms = %.2f   total = %.2f\n",
                    db::engineName(engine).toStdString().c_str(), l.insert * 1000, b.insert * 1000,
                    l.insert / b.insert, l.read * 1000, b.read * 1000, l.read / b.read, l.total / b.total);
    }
    bench::databases().clear();
    return 0;
}
