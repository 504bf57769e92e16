// The database layer's bulk path against its floors, on 100,000 staff rows
// (t_gzry), in one run, on SQLite (a temporary file) and on PostgreSQL when
// RUVO_TEST_PG names a server ("host=… port=… user=… dbname=…"):
//   bulk insert (identities read back) and bulk update by key of every row,
//     read back through Sqlca,
//   against the engine's own fastest way of the same writes (PostgreSQL:
//     libpq COPY of the rows, and COPY into a temporary table + one
//     UPDATE … FROM; SQLite: one raw prepared statement per row), each in one
//     transaction,
//   and against bare QtSql (one prepared INSERT per row, read with QSqlQuery;
//     in the first round only, and not across a delayed link).
// The sides take turns round by round; the median of the rounds' ratios
// counts (bench::Turns). The ratios are printed last, with the peak memory.
//
//   bench_db [--scale N] [--benchmark_filter=…]   (--scale multiplies the rows)
#include "tests/support/Writes.h"
#include "bench/common/Scale.h"
#include "bench/common/BenchRuns.h"
#include "bench/common/Floors.h"
#include "bench/common/PeakMemory.h"
#include "platform/db/Bulk.h"
#include "platform/db/Schema.h"
#include "platform/db/Sqlca.h"

#include <QSqlDriver>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

int Rows = 100000; // times --scale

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

const QStringList Columns{"xm", "xbdm", "sfzh", "gzdwdm", "jtdh", "cjks", "kpgw1", "kpgw2", "ms", "bz", "khh_xh", "khh", "yhzh"};

struct Phases {
    double insert = 0, update = 0, read = 0;
    bool ok = false;
    // Across the delayed link (bench/common/Link.h).
    std::uint64_t insertTrips = 0, updateTrips = 0;
};

qint64 readAll(QSqlQuery &q)
{
    qint64 check = 0;
    while (q.next()) {
        check += q.value(0).toLongLong();
        for (int c = 1; c < 14; ++c)
            check += q.value(c).toString().size();
    }
    return check;
}

// ---- the layer: the bulk path, as the grid's save uses it

Phases runLayer(BenchDb &bdb)
{
    db::Sqlca &s = bdb.sqlca();
    const auto &rows = staffRows();
    Phases p;
    std::vector<QVariant> ids;
    const auto start = Clock::now();
    std::uint64_t trips = bench::tripsNow();
    db::Bulk bulk(s);
    testsupport::Writes writes(s);
    p.ok = writes.begin() && bulk.insert(QStringLiteral("t_gzry"), Columns, Rows,
                       [&](int r, db::Params &out) { out << rows[size_t(r)]; }, QStringLiteral("xh"), &ids) &&
           writes.commit();
    p.insert = seconds(start);
    p.insertTrips = bench::tripsNow() - trips;
    if (!p.ok || ids.size() != size_t(Rows))
        return p;
    // Three columns of every row changed, found by key and compared as read.
    const auto updateStart = Clock::now();
    trips = bench::tripsNow();
    p.ok = writes.begin() && bulk.update(QStringLiteral("t_gzry"), {"jtdh", "bz", "yhzh"}, {"xh"}, {"jtdh", "bz", "yhzh"}, Rows,
                       [&](int r, db::Params &out) {
                           const QVariantList &row = rows[size_t(r)];
                           out << QStringLiteral("139%1").arg(r) << QStringLiteral("改过") << row[12] << ids[size_t(r)]
                               << row[4] << row[9] << row[12];
                       }) &&
           writes.commit();
    p.update = seconds(updateStart);
    p.updateTrips = bench::tripsNow() - trips;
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

// ---- bare QtSql: one prepared INSERT per row on the same connection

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
        check = readAll(q);
    }
    p.read = seconds(readStart);
    p.ok = p.ok && check > 0;
    benchmark::DoNotOptimize(check);
    return p;
}

// ---- the engine's floor: the same writes its own fastest way

// The update of the layer's side: three columns of every row changed, found
// by key and compared as read.
QString newPhone(int r) { return QStringLiteral("139%1").arg(r); }

Phases runPgFloor(BenchDb &bdb)
{
    Phases p;
    PGconn *conn = bench::pgHandle(bdb.sqlca());
    if (!conn)
        return p;
    const auto &rows = staffRows();
    const auto start = Clock::now();
    std::uint64_t trips = bench::tripsNow();
    p.ok = bench::pgRun(conn, "BEGIN");
    {
        bench::CopyIn copy(conn, "COPY t_gzry (xm, xbdm, sfzh, gzdwdm, jtdh, cjks, kpgw1, kpgw2, ms, bz, khh_xh, khh, yhzh) "
                                 "FROM STDIN");
        for (const QVariantList &row : rows) {
            for (const QVariant &v : row)
                copy.text(v.toString());
            copy.endRow();
        }
        p.ok = copy.finish() && p.ok;
    }
    p.ok = bench::pgRun(conn, p.ok ? "COMMIT" : "ROLLBACK") && p.ok;
    p.insert = seconds(start);
    p.insertTrips = bench::tripsNow() - trips;
    if (!p.ok)
        return p;
    // The keys as the layer has them (its identities); read outside the timing.
    std::vector<qint64> ids;
    {
        PGresult *r = PQexec(conn, "SELECT xh FROM t_gzry ORDER BY xh");
        for (int i = 0; i < PQntuples(r); ++i)
            ids.push_back(std::strtoll(PQgetvalue(r, i, 0), nullptr, 10));
        PQclear(r);
    }
    if (ids.size() != rows.size())
        return p.ok = false, p;
    const auto updateStart = Clock::now();
    trips = bench::tripsNow();
    p.ok = bench::pgRun(conn, "BEGIN; CREATE TEMPORARY TABLE floor_rows (jtdh varchar, bz varchar, yhzh varchar, xh integer, "
                              "o_jtdh varchar, o_bz varchar, o_yhzh varchar) ON COMMIT DROP");
    {
        bench::CopyIn copy(conn, "COPY floor_rows FROM STDIN");
        for (size_t r = 0; r < rows.size(); ++r) {
            const QVariantList &row = rows[r];
            copy.text(newPhone(int(r)));
            copy.text(QStringLiteral("改过"));
            copy.text(row[12].toString());
            copy.number(ids[r]);
            copy.text(row[4].toString());
            copy.text(row[9].toString());
            copy.text(row[12].toString());
            copy.endRow();
        }
        p.ok = copy.finish() && p.ok;
    }
    p.ok = p.ok && bench::pgRun(conn, "UPDATE t_gzry SET jtdh = v.jtdh, bz = v.bz, yhzh = v.yhzh FROM floor_rows v "
                                      "WHERE t_gzry.xh = v.xh AND t_gzry.jtdh IS NOT DISTINCT FROM v.o_jtdh "
                                      "AND t_gzry.bz IS NOT DISTINCT FROM v.o_bz AND t_gzry.yhzh IS NOT DISTINCT FROM v.o_yhzh");
    p.ok = bench::pgRun(conn, p.ok ? "COMMIT" : "ROLLBACK") && p.ok;
    p.update = seconds(updateStart);
    p.updateTrips = bench::tripsNow() - trips;
    return p;
}

Phases runSqliteFloor(BenchDb &bdb)
{
    Phases p;
    sqlite3 *db = bench::sqliteHandle(bdb.sqlca());
    if (!db)
        return p;
    const auto &rows = staffRows();
    const auto start = Clock::now();
    p.ok = bench::sqliteRun(db, "BEGIN IMMEDIATE");
    {
        bench::RawStatement insert(db, InsertSql.toUtf8().constData());
        p.ok = p.ok && insert.ok();
        for (size_t r = 0; p.ok && r < rows.size(); ++r) {
            for (int c = 0; c < 13; ++c)
                insert.text(c + 1, rows[r][c].toString());
            p.ok = insert.step();
        }
    }
    p.ok = bench::sqliteRun(db, p.ok ? "COMMIT" : "ROLLBACK") && p.ok;
    p.insert = seconds(start);
    if (!p.ok)
        return p;
    const auto updateStart = Clock::now();
    p.ok = bench::sqliteRun(db, "BEGIN IMMEDIATE");
    {
        // The rows were numbered from 1 in their order (the table was emptied and reseeded).
        bench::RawStatement update(db, "UPDATE t_gzry SET jtdh = ?, bz = ?, yhzh = ? WHERE xh = ? AND jtdh IS ? "
                                       "AND bz IS ? AND yhzh IS ?");
        p.ok = p.ok && update.ok();
        for (size_t r = 0; p.ok && r < rows.size(); ++r) {
            const QVariantList &row = rows[r];
            update.text(1, newPhone(int(r)));
            update.text(2, QStringLiteral("改过"));
            update.text(3, row[12].toString());
            update.number(4, qint64(r) + 1);
            update.text(5, row[4].toString());
            update.text(6, row[9].toString());
            update.text(7, row[12].toString());
            p.ok = update.step() && sqlite3_changes(db) == 1;
        }
    }
    p.ok = bench::sqliteRun(db, p.ok ? "COMMIT" : "ROLLBACK") && p.ok;
    p.update = seconds(updateStart);
    return p;
}

Phases runFloor(BenchDb &bdb)
{
    return bdb.engine() == db::Engine::Postgres ? runPgFloor(bdb) : runSqliteFloor(bdb);
}

// Best (lowest) time of each phase per engine and side.
struct Best {
    double insert = 1e99, update = 1e99, read = 1e99;
    std::uint64_t insertTrips = 0, updateTrips = 0; // of one round
    void add(const Phases &p)
    {
        insert = std::min(insert, p.insert);
        update = std::min(update, p.update);
        read = std::min(read, p.read);
        insertTrips = p.insertTrips;
        updateTrips = p.updateTrips;
    }
    bool has() const { return insert < 1e98; }
};
enum Side { Layer, Bare, Floor, SideCount };
std::map<db::Engine, std::array<Best, SideCount>> g_best;
// The layer's rounds against the floor's, of the insert and of the update.
struct Rounds {
    bench::Turns insert, update;
};
std::map<db::Engine, Rounds> g_rounds;

// One round runs every side, in a turning order, so that a passing load on
// the machine falls on all alike; the median of the rounds' ratios counts.
void BM_Sides(benchmark::State &state, db::Engine engine)
{
    BenchDb *bdb = dbFor(engine, state);
    if (!bdb)
        return;
    auto &best = g_best[engine];
    // The bare side (a statement a row) has no target and is shown for
    // comparison: it runs in the first round alone, and not across a delayed
    // link. On PostgreSQL one of its rounds takes some 14 s, so the rounds
    // that count stay many within the same time.
    const std::vector<Side> order{Layer, Bare, Floor};
    const int sides = int(order.size());
    int round = 0;
    for (auto _ : state) {
        Phases layer, floor;
        for (int k = 0; k < sides; ++k) {
            const auto side = order[size_t((k + round) % sides)];
            if (side == Bare && (round > 0 || bench::perRowLeftOut(engine)))
                continue;
            const Phases p = side == Layer ? runLayer(*bdb) : side == Bare ? runBare(*bdb) : runFloor(*bdb);
            if (!p.ok) {
                state.SkipWithError(bdb->sqlca().errorMessage().toStdString().c_str());
                return;
            }
            best[side].add(p);
            if (side == Layer)
                layer = p;
            else if (side == Floor)
                floor = p;
            state.PauseTiming();
            bdb->clear();
            state.ResumeTiming();
        }
        g_rounds[engine].insert.add(layer.insert * 1000, floor.insert * 1000);
        g_rounds[engine].update.add(layer.update * 1000, floor.update * 1000);
        ++round;
    }
    state.counters["bulk_insert_ms"] = best[Layer].insert * 1000;
    state.counters["bare_insert_ms"] = best[Bare].insert * 1000;
    state.counters["floor_insert_ms"] = best[Floor].insert * 1000;
    state.counters["floor_update_ms"] = best[Floor].update * 1000;
}

void registerEngine(db::Engine engine, int rounds)
{
    benchmark::RegisterBenchmark(("bulk_vs_floors/" + db::engineName(engine).toStdString()).c_str(), BM_Sides,
                                 engine)
        ->Iterations(rounds)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char **argv)
{
    Rows = bench::scaled(Rows, bench::takeScale(argc, argv));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    staffRows(); // made before anything is timed
    // A round takes two to four seconds: an odd number of them, eleven on
    // SQLite and nine on PostgreSQL, so that the median is one round's and
    // a few slow ones do not decide it.
    registerEngine(db::Engine::Sqlite, 11);
    if (BenchDb::pgServer())
        registerEngine(db::Engine::Postgres, 9);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%d rows of t_gzry. Floor: the engine's own fastest way (PostgreSQL: COPY; COPY into a "
                "temporary table + one UPDATE … FROM; SQLite: a raw prepared statement), one transaction each\n",
                Rows);
    for (const auto &[engine, best] : g_best) {
        const Best &l = best[Layer], &b = best[Bare], &f = best[Floor];
        if (!l.has() || !f.has())
            continue;
        const char *name = engine == db::Engine::Sqlite ? "sqlite" : "postgres";
        const Rounds &rounds = g_rounds[engine];
        bench::printTurns(name, "bulk insert / floor", rounds.insert, 1.5);
        bench::printTurns(name, "bulk update / floor", rounds.update, 1.2);
        if (engine == db::Engine::Postgres) {
            bench::printTrips(name, "bulk insert / floor", l.insert * 1000, double(l.insertTrips),
                              double(f.insertTrips));
            bench::printTrips(name, "bulk update / floor", l.update * 1000, double(l.updateTrips),
                              double(f.updateTrips));
        }
        if (b.has())
            std::printf("%-10s bulk insert / QtSql per row %8.1f / %8.1f ms = %5.2f   read layer / QtSql %7.1f / %7.1f ms = "
                    "%5.2f\n",
                    name, l.insert * 1000, b.insert * 1000, l.insert / b.insert, l.read * 1000, b.read * 1000,
                    l.read / b.read);
    }
    std::printf("peak memory %ld KiB\n", bench::peakKb());
    bench::databases().clear();
    return 0;
}
