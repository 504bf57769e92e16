// The database layer's bulk path against its floors, on 100,000 staff rows
// (t_gzry), in one run, on SQLite (a temporary file) and on PostgreSQL when
// RUVO_TEST_PG names a server ("host=… port=… user=… dbname=…"):
//   bulk insert (identities read back) and bulk update by key of every row,
//     read back through Sqlca,
//   against bare QtSql (one prepared INSERT per row, read with QSqlQuery),
//   and on PostgreSQL against libpq COPY of the same rows into the same table.
// The sides take turns round by round; the best round of each counts. The
// ratios are printed last.
//
//   bench_db [--benchmark_filter=…]
#include "bench/common/BenchRuns.h"
#include "bench/common/RawDb.h"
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

const QStringList Columns{"xm", "xbdm", "sfzh", "gzdwdm", "jtdh", "cjks", "kpgw1", "kpgw2", "ms", "bz", "khh_xh", "khh", "yhzh"};

struct Phases {
    double insert = 0, update = 0, read = 0;
    bool ok = false;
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
    db::Bulk bulk(s);
    p.ok = bulk.insert(QStringLiteral("t_gzry"), Columns, Rows,
                       [&](int r, db::Params &out) { out << rows[size_t(r)]; }, QStringLiteral("xh"), &ids) &&
           s.commit();
    p.insert = seconds(start);
    if (!p.ok || ids.size() != size_t(Rows))
        return p;
    // Three columns of every row changed, found by key and compared as read.
    const auto updateStart = Clock::now();
    p.ok = bulk.update(QStringLiteral("t_gzry"), {"jtdh", "bz", "yhzh"}, {"xh"}, {"jtdh", "bz", "yhzh"}, Rows,
                       [&](int r, db::Params &out) {
                           const QVariantList &row = rows[size_t(r)];
                           out << QStringLiteral("139%1").arg(r) << QStringLiteral("改过") << row[12] << ids[size_t(r)]
                               << row[4] << row[9] << row[12];
                       }) &&
           s.commit();
    p.update = seconds(updateStart);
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

// ---- libpq COPY of the same rows (PostgreSQL): the floor of the bulk path

Phases runCopy(BenchDb &bdb)
{
    Phases p;
    PGconn *conn = bench::pgHandle(bdb.sqlca());
    if (!conn) {
        std::fprintf(stderr, "COPY: no libpq connection behind the driver\n");
        return p;
    }
    const auto &rows = staffRows();
    const auto start = Clock::now();
    p.ok = bench::pgCommand(conn, "BEGIN") &&
           bench::pgCommand(conn,
                            "COPY t_gzry (xm, xbdm, sfzh, gzdwdm, jtdh, cjks, kpgw1, kpgw2, ms, bz, khh_xh, khh, yhzh) "
                            "FROM STDIN",
                            PGRES_COPY_IN);
    QByteArray line;
    for (size_t i = 0; p.ok && i < rows.size(); ++i) {
        line.clear();
        for (int c = 0; c < 13; ++c) {
            if (c)
                line += '\t';
            bench::appendCopyText(line, rows[i][c].toString().toUtf8());
        }
        line += '\n';
        p.ok = PQputCopyData(conn, line.constData(), int(line.size())) == 1;
    }
    p.ok = bench::pgEndCopy(conn, p.ok);
    p.ok = bench::pgCommand(conn, p.ok ? "COMMIT" : "ROLLBACK") && p.ok;
    p.insert = seconds(start);
    return p;
}

// Best (lowest) time of each phase per engine and side.
struct Best {
    double insert = 1e99, update = 1e99, read = 1e99;
    void add(const Phases &p)
    {
        insert = std::min(insert, p.insert);
        update = std::min(update, p.update);
        read = std::min(read, p.read);
    }
    bool has() const { return insert < 1e98; }
};
enum Side { Layer, Bare, Copy, SideCount };
std::map<db::Engine, std::array<Best, SideCount>> g_best;

// One round runs every side, in a turning order, so that a passing load on
// the machine falls on all alike; the best round of each side counts.
void BM_Sides(benchmark::State &state, db::Engine engine)
{
    BenchDb *bdb = dbFor(engine, state);
    if (!bdb)
        return;
    auto &best = g_best[engine];
    const int sides = engine == db::Engine::Postgres ? 3 : 2;
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < sides; ++k) {
            const auto side = Side((k + round) % sides);
            const Phases p = side == Layer ? runLayer(*bdb) : side == Bare ? runBare(*bdb) : runCopy(*bdb);
            if (!p.ok) {
                state.SkipWithError(bdb->sqlca().errorMessage().toStdString().c_str());
                return;
            }
            best[side].add(p);
            state.PauseTiming();
            bdb->clear();
            state.ResumeTiming();
        }
        ++round;
    }
    state.counters["bulk_insert_ms"] = best[Layer].insert * 1000;
    state.counters["bare_insert_ms"] = best[Bare].insert * 1000;
    if (best[Copy].has())
        state.counters["copy_ms"] = best[Copy].insert * 1000;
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
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    staffRows(); // made before anything is timed
    registerEngine(db::Engine::Sqlite, 6);
    if (BenchDb::pgServer())
        registerEngine(db::Engine::Postgres, 3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%d rows of t_gzry; best rounds (bulk: the layer's bulk path; QtSql: one prepared INSERT a row; "
                "COPY: libpq)\n",
                Rows);
    for (const auto &[engine, best] : g_best) {
        const Best &l = best[Layer], &b = best[Bare], &c = best[Copy];
        if (!l.has() || !b.has())
            continue;
        const char *name = engine == db::Engine::Sqlite ? "sqlite" : "postgres";
        if (c.has()) {
            std::printf("%-8s bulk insert / COPY  %8.1f / %8.1f ms = %5.2f  (target <= 3.00)%s\n", name,
                        l.insert * 1000, c.insert * 1000, l.insert / c.insert, l.insert / c.insert <= 3 ? "" : "  MISSED");
            std::printf("%-8s bulk update / COPY  %8.1f / %8.1f ms = %5.2f  (target <= 3.00)%s\n", name,
                        l.update * 1000, c.insert * 1000, l.update / c.insert, l.update / c.insert <= 3 ? "" : "  MISSED");
        }
        std::printf("%-8s bulk insert / QtSql %8.1f / %8.1f ms = %5.2f   read layer / QtSql %7.1f / %7.1f ms = %5.2f\n",
                    name, l.insert * 1000, b.insert * 1000, l.insert / b.insert, l.read * 1000, b.read * 1000,
                    l.read / b.read);
    }
    bench::databases().clear();
    return 0;
}
