// The grid engine against the bare minimum, on 100,000 staff rows (t_gzry, 14
// columns) in an embedded database, in one run:
//   retrieve            Grid::retrieve()   vs. QSqlQuery iteration into plain structs
//   re-retrieve         retrieve() of the filled grid vs. reading into the filled structs
//   teardown            freeing the grid   vs. freeing the plain structs
//   filter              "xm like '%张%' and xbdm='1'"  vs. a hand-written predicate
//   sort on two keys    "gzdwdm A,xm D"    vs. std::stable_sort with a hand-written comparator
//   update 10% of rows  Grid::update()     vs. one raw prepared sqlite3 UPDATE per row by key, or by key
//                       and every updatable column as read (the engine's fastest way of the grid's
//                       statement), and one prepared QSqlQuery UPDATE per row, one transaction each
//   memory              the grid's rows    vs. the same rows as plain structs
// and prints the ratios with their targets.
//
//   bench_grid [--benchmark_filter=…]
#include "tests/support/Writes.h"
#include "platform/db/Schema.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"
#include "bench/common/Floors.h"
#include "platform/grid/Grid.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <memory>
#include <numeric>
#include <string>

namespace {

constexpr int Rows = 100000;

const QStringList Columns{"xh",  "xm",    "xbdm",  "sfzh", "gzdwdm", "jtdh", "cjks",
                          "kpgw1", "kpgw2", "ms", "bz",     "khh_xh", "khh",  "yhzh"};
const QString Select = QStringLiteral("SELECT xh, xm, xbdm, sfzh, gzdwdm, jtdh, cjks, kpgw1, kpgw2, ms, bz, khh_xh, "
                                      "khh, yhzh FROM t_gzry ORDER BY xh");
const QString Filter = QStringLiteral("xm like '%张%' and xbdm='1'");
const QString Sort = QStringLiteral("gzdwdm A,xm D");

// The grid's statement when its WHERE compares every updatable column as read.
constexpr const char *GuardedUpdate =
    "UPDATE t_gzry SET bz=? WHERE xh=? AND xm IS ? AND xbdm IS ? AND sfzh IS ? AND gzdwdm IS ? AND jtdh IS ? "
    "AND cjks IS ? AND kpgw1 IS ? AND kpgw2 IS ? AND ms IS ? AND bz IS ? AND khh_xh IS ? AND khh IS ? AND yhzh IS ?";

std::map<std::string, double> g_seconds;
double g_gridBytes = 0, g_rawBytes = 0, g_payloadBytes = 0;

// The hand-written side's row.
struct Staff {
    qint64 xh = 0;
    QString xm, xbdm, sfzh, gzdwdm, jtdh, cjks, kpgw1, kpgw2, ms, bz, khh_xh, khh, yhzh;
};

dw::GridDef staffDef(dw::WhereMode where)
{
    dw::GridDef d;
    d.name = QStringLiteral("d_gzry_bench");
    d.select = Select;
    const int sizes[] = {0, 16, 1, 18, 9, 20, 1, 2, 2, 1, 50, 2, 40, 19};
    for (int i = 0; i < Columns.size(); ++i) {
        if (i == 0)
            d.columns.push_back(dw::number(Columns[0]).key().identity());
        else
            d.columns.push_back(dw::text(Columns[i], sizes[i]).updatable());
    }
    d.update = {QStringLiteral("t_gzry"), where};
    return d;
}

size_t heapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd; // small blocks and mapped (large) ones
}

class Fixture {
public:
    static Fixture &get()
    {
        static Fixture f;
        return f;
    }
    db::Sqlca &sqlca() { return m_sqlca; }
    bool ok() const { return m_ok; }

private:
    Fixture()
    {
        db::ConnectionSettings s;
        s.engine = db::Engine::Sqlite;
        s.database = m_dir.filePath(QStringLiteral("bench.db"));
        m_ok = m_sqlca.connect(s) && db::setupSchema(m_sqlca).done();
        if (!m_ok) {
            std::fprintf(stderr, "set-up failed: %s\n", qPrintable(m_sqlca.errorMessage()));
            return;
        }
        static const QStringList surnames{"张", "王", "李", "赵", "刘", "陈", "杨", "黄"};
        static const QStringList given{"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋"};
        testsupport::Writes writes(m_sqlca);
        m_ok = writes.begin() && writes.begun().allOrNone([&] {
            for (int i = 0; i < Rows; ++i) {
                const QString xm = surnames[i % surnames.size()] + given[(i / 7) % given.size()] +
                                   (i % 3 ? given[(i / 3) % given.size()] : QString());
                if (!m_sqlca.run(QStringLiteral("INSERT INTO t_gzry (xm, xbdm, sfzh, gzdwdm, jtdh, cjks, kpgw1, kpgw2, "
                                                "ms, bz, khh_xh, khh, yhzh) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                                 {xm, i % 2 ? QStringLiteral("1") : QStringLiteral("2"),
                                  QStringLiteral("51010119800101%1").arg(i % 10000, 4, 10, QLatin1Char('0')),
                                  QStringLiteral("5101%1").arg(i % 500, 5, 10, QLatin1Char('0')),
                                  QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("1"),
                                  QStringLiteral("01"), QStringLiteral("00"), QStringLiteral("0"),
                                  QStringLiteral("备注%1").arg(i % 13), QStringLiteral("01"),
                                  QStringLiteral("成都分行营业部"), QStringLiteral("6222%1").arg(i, 15, 10, QLatin1Char('0'))}))
                    return false;
            }
            return true;
        }) && writes.commit();
    }
    QTemporaryDir m_dir;
    db::Sqlca m_sqlca{QStringLiteral("bench_grid")};
    bool m_ok = false;
};

std::vector<Staff> readBare(db::Sqlca &sqlca)
{
    QSqlQuery q(sqlca.database());
    q.setForwardOnly(true);
    q.exec(Select);
    std::vector<Staff> rows;
    while (q.next()) {
        Staff s;
        s.xh = q.value(0).toLongLong();
        QString *fields[] = {&s.xm,  &s.xbdm, &s.sfzh,   &s.gzdwdm, &s.jtdh, &s.cjks, &s.kpgw1,
                             &s.kpgw2, &s.ms, &s.bz, &s.khh_xh, &s.khh, &s.yhzh};
        for (int c = 1; c < 14; ++c)
            *fields[c - 1] = q.value(c).toString();
        rows.push_back(std::move(s));
    }
    return rows;
}

template <typename F>
double seconds(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each benchmark does the grid's work and the hand-written work in turns, so
// that both see the same load of the machine; the wall time of each side is
// summed and reported as counters and as the ratio at the end.
struct Pair {
    double grid = 0, bare = 0;
    void report(benchmark::State &state, const std::string &name)
    {
        const double n = double(state.iterations());
        state.counters[name + " grid_ms"] = grid / n * 1000;
        state.counters[name + " bare_ms"] = bare / n * 1000;
        g_seconds[name + " grid"] = grid / n;
        g_seconds[name + " bare"] = bare / n;
    }
};

// ---------------------------------------------------------------- retrieve

void BM_Retrieve(benchmark::State &state)
{
    auto &f = Fixture::get();
    Pair first, again, teardown;
    int round = 0;
    auto gridSide = [&] {
        auto g = std::make_unique<dw::Grid>(staffDef(dw::WhereMode::Key));
        g->setTransObject(&f.sqlca());
        const size_t before = heapInUse();
        first.grid += seconds([&] { benchmark::DoNotOptimize(g->retrieve()); });
        g_gridBytes = double(heapInUse() - before);
        again.grid += seconds([&] { benchmark::DoNotOptimize(g->retrieve()); });
        teardown.grid += seconds([&] { g.reset(); });
    };
    auto bareSide = [&] {
        std::vector<Staff> rows;
        const size_t before = heapInUse();
        first.bare += seconds([&] { rows = readBare(f.sqlca()); });
        g_rawBytes = double(heapInUse() - before);
        double payload = 0;
        for (const Staff &s : rows) {
            payload += sizeof(qint64);
            for (const QString *x : {&s.xm, &s.xbdm, &s.sfzh, &s.gzdwdm, &s.jtdh, &s.cjks, &s.kpgw1, &s.kpgw2, &s.ms,
                                     &s.bz, &s.khh_xh, &s.khh, &s.yhzh})
                payload += double(x->size()) * sizeof(QChar);
        }
        g_payloadBytes = payload;
        // Reading again replaces the rows held (the old ones are freed).
        again.bare += seconds([&] { rows = readBare(f.sqlca()); });
        teardown.bare += seconds([&] { std::vector<Staff>().swap(rows); });
    };
    for (auto _ : state) {
        if (round++ % 2 == 0) {
            gridSide();
            bareSide();
        } else {
            bareSide();
            gridSide();
        }
    }
    first.report(state, "retrieve");
    again.report(state, "re-retrieve");
    teardown.report(state, "teardown");
}

// ---------------------------------------------------------------- filter

void BM_Filter(benchmark::State &state)
{
    auto &f = Fixture::get();
    dw::Grid g(staffDef(dw::WhereMode::Key));
    g.setTransObject(&f.sqlca());
    g.retrieve();
    const std::vector<Staff> rows = readBare(f.sqlca());
    Pair t;
    for (auto _ : state) {
        t.grid += seconds([&] {
            g.setFilter(Filter);
            g.filter();
        });
        benchmark::DoNotOptimize(g.rowCount());
        g.setFilter({});
        g.filter();

        std::vector<int> shown, hidden;
        t.bare += seconds([&] {
            shown.reserve(rows.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                if (rows[i].xm.contains(u"张") && rows[i].xbdm == u"1")
                    shown.push_back(int(i));
                else
                    hidden.push_back(int(i));
            }
        });
        benchmark::DoNotOptimize(shown.size());
    }
    t.report(state, "filter");
}

// ---------------------------------------------------------------- sort

void BM_Sort(benchmark::State &state)
{
    auto &f = Fixture::get();
    dw::Grid g(staffDef(dw::WhereMode::Key));
    g.setTransObject(&f.sqlca());
    g.retrieve();
    const std::vector<Staff> rows = readBare(f.sqlca());
    std::vector<int> order(rows.size());
    Pair t;
    for (auto _ : state) {
        t.grid += seconds([&] {
            g.setSort(Sort);
            g.sort();
        });
        g.setSort(QStringLiteral("xh A"));
        g.sort();

        std::iota(order.begin(), order.end(), 0);
        t.bare += seconds([&] {
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                const int c = rows[size_t(a)].gzdwdm.compare(rows[size_t(b)].gzdwdm);
                if (c != 0)
                    return c < 0;
                return rows[size_t(a)].xm.compare(rows[size_t(b)].xm) > 0;
            });
        });
        benchmark::DoNotOptimize(order.data());
    }
    t.report(state, "sort");
}

// ---------------------------------------------------------------- update

void BM_Update(benchmark::State &state)
{
    auto &f = Fixture::get();
    const auto where = dw::WhereMode(state.range(0));
    dw::Grid g(staffDef(where));
    g.setTransObject(&f.sqlca());
    g.retrieve();
    const std::vector<Staff> rows = readBare(f.sqlca());
    Pair t;
    double floorSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        const QString text = QStringLiteral("改%1").arg(++round);
        for (int r = 1; r <= g.rowCount(); r += 10)
            g.setItem(r, 10, dw::Value::string(text));
        t.grid += seconds([&] {
            db::Transaction tx(f.sqlca());
            if (g.update(tx) != 1 || !tx.commit())
                state.SkipWithError("update failed");
        });

        const QString other = QStringLiteral("手%1").arg(round);
        t.bare += seconds([&] {
            QSqlDatabase db = f.sqlca().database();
            QSqlQuery q(db);
            q.exec(QStringLiteral("BEGIN"));
            q.prepare(QStringLiteral("UPDATE t_gzry SET bz=? WHERE xh=?"));
            for (size_t i = 0; i < rows.size(); i += 10) {
                q.addBindValue(other);
                q.addBindValue(rows[i].xh);
                q.exec();
            }
            QSqlQuery(db).exec(QStringLiteral("COMMIT"));
        });
        // The floor writes what the grid writes: by key alone, or guarded by
        // every updatable column as read (the QtSql side left bz at `other`).
        const QString third = QStringLiteral("底%1").arg(round);
        const bool guarded = where == dw::WhereMode::KeyAndUpdatable;
        floorSeconds += seconds([&] {
            sqlite3 *db = bench::sqliteHandle(f.sqlca());
            bench::sqliteRun(db, "BEGIN IMMEDIATE");
            {
                bench::RawStatement u(db, guarded ? GuardedUpdate : "UPDATE t_gzry SET bz=? WHERE xh=?");
                for (size_t i = 0; i < rows.size(); i += 10) {
                    const Staff &s = rows[i];
                    u.text(1, third);
                    u.number(2, s.xh);
                    if (guarded) {
                        int p = 3;
                        for (const QString *v : {&s.xm, &s.xbdm, &s.sfzh, &s.gzdwdm, &s.jtdh, &s.cjks, &s.kpgw1,
                                                 &s.kpgw2, &s.ms, &other, &s.khh_xh, &s.khh, &s.yhzh})
                            u.text(p++, *v);
                    }
                    if (!u.step() || sqlite3_changes(db) != 1)
                        state.SkipWithError("floor update missed its row");
                }
            }
            bench::sqliteRun(db, "COMMIT");
        });
        // Back to the grid's values, so that its WHERE finds the rows again.
        g.retrieve();
    }
    const std::string name = where == dw::WhereMode::Key ? "update" : "update, key and updatable";
    t.report(state, name);
    g_seconds[name + " floor"] = floorSeconds / double(state.iterations());
}

BENCHMARK(BM_Retrieve)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK(BM_Update)->Arg(int(dw::WhereMode::Key))->Arg(int(dw::WhereMode::KeyAndUpdatable))
    ->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

void ratio(const char *what, const char *grid, const char *bare, double target)
{
    if (!g_seconds.count(grid) || !g_seconds.count(bare) || g_seconds[bare] <= 0)
        return;
    const double r = g_seconds[grid] / g_seconds[bare];
    if (target > 0)
        std::printf("%-34s %6.2f  (target <= %.2f)%s\n", what, r, target, r <= target ? "" : "  MISSED");
    else
        std::printf("%-34s %6.2f\n", what, r);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!Fixture::get().ok())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nratios over %d rows (grid / hand-written):\n", Rows);
    ratio("retrieve", "retrieve grid", "retrieve bare", 1.5);
    ratio("re-retrieve of a filled grid", "re-retrieve grid", "re-retrieve bare", 1.5);
    // Freeing the grid has no target: its cost over the plain structs is the
    // C library's consolidation of the freed texts (see the design notes).
    ratio("teardown", "teardown grid", "teardown bare", 0);
    ratio("filter", "filter grid", "filter bare", 3.0);
    ratio("sort on two keys", "sort grid", "sort bare", 3.0);
    // A save also does the grid's own bookkeeping (which rows and columns
    // changed, their values as read, the flags reset afterwards) besides
    // the statements the floor runs.
    ratio("update 10% (WHERE key) / floor", "update grid", "update floor", 2.0);
    ratio("  / QtSql per row", "update grid", "update bare", 0);
    ratio("update 10% (key, updatable) / floor", "update, key and updatable grid", "update, key and updatable floor",
          2.0);
    ratio("  / QtSql per row", "update, key and updatable grid", "update, key and updatable bare", 0);
    if (g_rawBytes > 0 && g_gridBytes > 0) {
        const double r = g_gridBytes / g_rawBytes;
        std::printf("%-34s %6.2f  (target <= 2.00)%s\n", "memory (grid / plain structs)", r, r <= 2.0 ? "" : "  MISSED");
        std::printf("  grid %.1f MiB, plain structs %.1f MiB, the values themselves %.1f MiB\n", g_gridBytes / 1048576,
                    g_rawBytes / 1048576, g_payloadBytes / 1048576);
    }
    benchmark::Shutdown();
    return 0;
}
