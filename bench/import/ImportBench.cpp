// The staff import against its floors: 100,000 staff rows read from an .xlsx
// workbook and from a tab-separated text file and saved into t_gzry, against
// the engine's own fastest way of inserting the same rows in one transaction
// (PostgreSQL: COPY through libpq; SQLite: one raw prepared statement a row),
// and against a prepared QSqlQuery a row in one transaction, on SQLite (a
// temporary file) and on PostgreSQL when RUVO_TEST_PG names a server.
// On both engines the text import's floor reads the same text file in the
// barest way inside its timing (its bytes split on tabs and line ends, each
// field decoded from UTF-8, nothing checked) and inserts the rows so read: a
// file import has to read its file. The .xlsx import's floor is the insert
// alone (of the rows of that bare read, outside its timing).
// Floors and imports take turns in an order that changes round by round
// (five rounds on each engine; the QtSql side in the first
// round only); the median of the rounds' ratios counts (bench::Turns). An
// import's time runs from reading the file until the save returns: the staff register and the rows
// read are freed after the clock is read, since the staff window keeps
// showing the saved rows (the floor's rows are likewise freed outside its
// timing). Prints the ratios import / floor last (import / QtSql as a second
// line), with the peak memory of each import (the process peak, after the
// save) above what the process held before.
//
//   bench_import [--rows N] [--benchmark_filter=…]
//
// --rows N: N staff rows instead of 100,000 (to see the cost grow with the
// rows).
#include "bench/common/Memory.h"
#include "bench/common/BenchDb.h"
#include "bench/common/Floors.h"
#include "platform/db/Schema.h"
#include "platform/db/Sqlca.h"
#include "registers/staff/import/StaffColumns.h"
#include "registers/staff/import/StaffImport.h"
#include "registers/staff/StaffRegister.h"
#include "platform/grid/Grid.h"

#include <algorithm>
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <malloc.h>
#include <fstream>
#include <map>
#include <string>

namespace {

int Rows = 100000;

const QString InsertSql = QStringLiteral(
    "INSERT INTO t_gzry (xm, xbdm, sfzh, khh_xh, khh, yhzh, gzdwdm, jtdh, cjks, kpgw1, kpgw2, ms, bz) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

QStringList row(int i)
{
    return {QString(),
            QStringLiteral("人员%1").arg(i),
            i % 2 ? QStringLiteral("1") : QStringLiteral("2"),
            QStringLiteral("51010119%1").arg(i, 10, 10, QLatin1Char('0')),
            QStringLiteral("01"),
            QStringLiteral("成都分行营业部"),
            QStringLiteral("6222%1").arg(i, 15, 10, QLatin1Char('0')),
            QStringLiteral("5101%1").arg(i % 500, 5, 10, QLatin1Char('0')),
            QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')),
            QStringLiteral("1"),
            QStringLiteral("01"),
            QStringLiteral("00"),
            QStringLiteral("0"),
            QStringLiteral("备注%1").arg(i % 37)};
}

struct Files {
    QTemporaryDir dir;
    QString xlsx, text;
    Files()
    {
        xlsx = dir.filePath(QStringLiteral("staff.xlsx"));
        text = dir.filePath(QStringLiteral("staff.txt"));
        lxw_workbook *wb = workbook_new(QFile::encodeName(xlsx).constData());
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        QFile t(text);
        t.open(QIODevice::WriteOnly);
        // The register's own headings over the sheet's columns, as a sheet
        // saved from the register has them.
        for (int c = 0; c < 14; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), registers::staffColumns()[size_t(c)].header, nullptr);
        for (int i = 0; i < Rows; ++i) {
            const QStringList r = row(i);
            for (int c = 1; c < 14; ++c)
                worksheet_write_string(ws, lxw_row_t(i + 1), lxw_col_t(c), r[c].toUtf8().constData(), nullptr);
            t.write(r.join(u'\t').toUtf8() + "\r\n");
        }
        workbook_close(wb);
    }
};

Files &files()
{
    static Files f;
    return f;
}

using bench::BenchDb;

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Result {
    double best = 1e300, last = 0, peakMb = 0;
    std::uint64_t trips = 0; // of one round, across the delayed link (bench/common/Link.h)
    // The best round's steps: reading the file, appending to the grid, saving.
    double read = 0, append = 0, save = 0;
    void add(double seconds, double mb)
    {
        last = seconds;
        best = std::min(best, seconds);
        peakMb = std::max(peakMb, mb);
    }
};
std::map<std::string, Result> g_results; // "<engine> <side>"
std::map<std::string, bench::Turns> g_turns; // "<engine> text|xlsx": the import's rounds against its floor's

// The same rows, bound with a bare prepared QSqlQuery, one INSERT a row.
bool bareInsert(BenchDb &bdb, const std::vector<QStringList> &rows, Result &result)
{
    QSqlDatabase db = bdb.sqlca().database();
    const auto start = Clock::now();
    bool ok = db.transaction();
    {
        QSqlQuery q(db);
        ok = ok && q.prepare(InsertSql);
        for (const QStringList &r : rows) {
            if (!ok)
                break;
            for (int c = 1; c < 14; ++c)
                q.addBindValue(r[c]);
            ok = q.exec();
        }
    }
    ok = ok && db.commit();
    result.add(since(start), 0);
    return ok;
}

// The text file read the barest way: its bytes split on tabs and line ends
// (a carriage return before a line feed dropped), each field decoded from
// UTF-8; empty lines carry no row. Nothing is checked.
std::vector<QStringList> bareRead(const QString &path)
{
    std::vector<QStringList> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QByteArray bytes = file.readAll();
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *lineEnd = nl ? nl : end;
        const char *e = lineEnd;
        if (e > p && e[-1] == '\r')
            --e;
        if (e > p) {
            QStringList cells;
            cells.reserve(14);
            for (const char *f = p;;) {
                const char *tab = static_cast<const char *>(std::memchr(f, '\t', size_t(e - f)));
                const char *fe = tab ? tab : e;
                cells.append(QString::fromUtf8(f, fe - f));
                if (!tab)
                    break;
                f = tab + 1;
            }
            rows.push_back(std::move(cells));
        }
        p = lineEnd + 1;
    }
    return rows;
}

// The same rows inserted the engine's own fastest way, in one transaction.
bool floorInsert(BenchDb &bdb, const std::vector<QStringList> &rows, Result &result)
{
    const auto start = Clock::now();
    bool ok = false;
    if (PGconn *c = bench::pgHandle(bdb.sqlca())) {
        ok = bench::pgRun(c, "BEGIN");
        if (ok) {
            bench::CopyIn copy(c, "COPY t_gzry (xm, xbdm, sfzh, khh_xh, khh, yhzh, gzdwdm, jtdh, cjks, kpgw1, kpgw2, ms, bz) "
                                  "FROM STDIN");
            for (const QStringList &r : rows) {
                for (int col = 1; col < 14; ++col)
                    copy.text(r[col]);
                copy.endRow();
            }
            ok = copy.finish();
        }
        ok = bench::pgRun(c, ok ? "COMMIT" : "ROLLBACK") && ok;
    } else if (sqlite3 *db = bench::sqliteHandle(bdb.sqlca())) {
        ok = bench::sqliteRun(db, "BEGIN IMMEDIATE");
        {
            bench::RawStatement insert(db, InsertSql.toUtf8().constData());
            ok = ok && insert.ok();
            for (size_t i = 0; ok && i < rows.size(); ++i) {
                for (int col = 1; col < 14; ++col)
                    insert.text(col, rows[i][col]);
                ok = insert.step();
            }
        }
        ok = bench::sqliteRun(db, ok ? "COMMIT" : "ROLLBACK") && ok;
    }
    result.add(since(start), 0);
    return ok;
}

// The import: read the file into the rows of one import, append them to the
// staff register's grid and save it, as the staff register does.
bool importAndSave(BenchDb &bdb, const QString &path, Result &result)
{
    auto &sqlca = bdb.sqlca();
    malloc_trim(0); // what earlier rounds freed leaves the resident set
    const long before = bench::statusKb("VmRSS:");
    bench::resetPeak();
    // The register and the import result outlive the clock: after the save
    // the staff window still shows the imported rows, so freeing them is not
    // part of the import (as the floor's rows are made and freed outside its
    // timing).
    std::optional<registers::StaffImportResult> read;
    std::optional<registers::StaffRegister> reg;
    const auto start = Clock::now();
    bool ok = false;
    read.emplace(registers::importStaffFile(path, {}));
    double readAt = since(start), appendAt = readAt;
    if (read->status == registers::StaffImportResult::Imported && read->rows.size() == size_t(Rows)) {
        reg.emplace(sqlca, registers::StaffScope{false, {}});
        reg->grid().setTransObject(&sqlca);
        reg->append(std::move(read->rows));
        appendAt = since(start);
        const auto saved = reg->save();
        ok = saved.result == core::WriteResult::Done;
        if (!ok)
            std::fprintf(stderr, "%s: not saved: %s\n", qPrintable(path), qPrintable(saved.refusal + bdb.sqlca().sqlerrtext));
    } else {
        std::fprintf(stderr, "%s: %zu rows of %d read: %s\n", qPrintable(path), read->rows.size(), Rows,
                     qPrintable(read->message));
    }
    const double seconds = since(start);
    if (seconds < result.best)
        result.read = readAt, result.append = appendAt - readAt, result.save = seconds - appendAt;
    result.add(seconds, double(bench::statusKb("VmHWM:") - before) / 1024.0);
    reg.reset();
    read.reset();
    return ok;
}

void BM_Rounds(benchmark::State &state, db::Engine engine)
{
    BenchDb bdb(engine);
    QString error;
    if (!bdb.open(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    // The units and the bank the rows name (the save refuses a code that is
    // not registered).
    {
        testsupport::Writes writes(bdb.sqlca());
        writes.run(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc) VALUES ('01', '工商银行')"));
        for (int u = 0; u < 500; ++u)
            writes.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES (?, ?, '1')"),
                       {QStringLiteral("5101%1").arg(u, 5, 10, QLatin1Char('0')), QStringLiteral("单位%1").arg(u)});
        if (!writes.commit()) {
            state.SkipWithError(qPrintable(bdb.sqlca().errorMessage()));
            return;
        }
    }
    std::vector<QStringList> rows;
    rows.reserve(Rows);
    for (int i = 0; i < Rows; ++i)
        rows.push_back(row(i));
    const std::string name = db::engineName(engine).toStdString();
    auto &bare = g_results[name + " bare"], &text = g_results[name + " text"], &xlsx = g_results[name + " xlsx"];
    auto &floor = g_results[name + " floor"], &textFloor = g_results[name + " text floor"];
    int round = 0;
    for (auto _ : state) {
        // The floors and the two imports in an order that changes from
        // round to round so that each side follows each of the others (a
        // turn of one fixed order would always put the text import after
        // the floor and the .xlsx import after the text import).
        static constexpr int Orders[4][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 1, 3, 2}, {0, 2, 3, 1}};
        for (int k = 0; k < 4; ++k) {
            bdb.clear();
            bool ok = true;
            const std::uint64_t trips = bench::tripsNow();
            switch (Orders[round % 4][k]) {
            case 0:
                // QtSql a row at a time only gives the second line: one round
                // of it is enough (on PostgreSQL it takes 17 s a round), and
                // none across a delayed link.
                if (round == 0 && !bench::perRowLeftOut(engine))
                    ok = bareInsert(bdb, rows, bare);
                break;
            case 3: {
                // The bare read of the text file, then the insert of its rows:
                // the insert alone is the .xlsx import's floor, both together
                // the text import's. Its rows are freed after the clock.
                const auto start = Clock::now();
                std::vector<QStringList> read = bareRead(files().text);
                const double readSeconds = since(start);
                ok = read.size() == size_t(Rows);
                if (!ok)
                    std::fprintf(stderr, "%s: %zu rows of %d read barely\n", qPrintable(files().text), read.size(), Rows);
                Result insert; // this round's
                ok = ok && floorInsert(bdb, read, insert);
                floor.add(insert.best, 0);
                floor.trips = textFloor.trips = bench::tripsNow() - trips;
                if (readSeconds + insert.best < textFloor.best)
                    textFloor.read = readSeconds, textFloor.save = insert.best;
                textFloor.add(readSeconds + insert.best, 0);
                break;
            }
            case 1:
                ok = importAndSave(bdb, files().text, text);
                text.trips = bench::tripsNow() - trips;
                break;
            default:
                ok = importAndSave(bdb, files().xlsx, xlsx);
                xlsx.trips = bench::tripsNow() - trips;
                break;
            }
            if (!ok) {
                state.SkipWithError(qPrintable(bdb.sqlca().errorMessage()));
                return;
            }
        }
        g_turns[name + " text"].add(text.last * 1000, textFloor.last * 1000);
        g_turns[name + " xlsx"].add(xlsx.last * 1000, floor.last * 1000);
        ++round;
    }
    bdb.clear();
    state.counters["bare_ms"] = bare.best * 1000;
    state.counters["floor_ms"] = floor.best * 1000;
    state.counters["text_floor_ms"] = textFloor.best * 1000;
    state.counters["text_ms"] = text.best * 1000;
    state.counters["xlsx_ms"] = xlsx.best * 1000;
}

// The reading alone, to tell the readers' share from the grid's save.
void readOnly(benchmark::State &state, const QString &path, const char *key)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        auto result = registers::importStaffFile(path, {});
        g_results[key].add(since(start), 0);
        if (result.rows.size() != size_t(Rows))
            state.SkipWithError("read failed");
    }
}

void BM_ReadText(benchmark::State &state)
{
    readOnly(state, files().text, "read text");
}

void BM_ReadXlsx(benchmark::State &state)
{
    readOnly(state, files().xlsx, "read xlsx");
}

} // namespace

BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadXlsx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    // --rows N, taken out before the benchmark library reads its own flags.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
            Rows = std::max(1, std::atoi(argv[i + 1]));
            for (int k = i; k + 2 <= argc; ++k)
                argv[k] = argv[k + 2];
            argc -= 2;
            break;
        }
    }
    QCoreApplication app(argc, argv);
    files(); // made before any timing
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("rounds/sqlite", BM_Rounds, db::Engine::Sqlite)
        ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
    if (BenchDb::pgServer())
        benchmark::RegisterBenchmark("rounds/postgres", BM_Rounds, db::Engine::Postgres)
            ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%d staff rows; peak memory: the process peak during the import and save, above what "
                "it held before\n",
                Rows);
    for (const char *engine : {"sqlite", "postgres"}) {
        const std::string e = engine;
        if (!g_results.count(e + " floor"))
            continue;
        const double bare = g_results[e + " bare"].best;
        const bool pg = e == "postgres";
        const Result &textFloor = g_results[e + " text floor"];
        std::printf("%-10s text floor: bare read %.0f ms, insert %.0f ms\n", engine, textFloor.read * 1000,
                    textFloor.save * 1000);
        for (const auto &[key, target] : {std::pair<const char *, double>{"text", pg ? 1.5 : 2.0}, {"xlsx", pg ? 2.0 : 2.5}}) {
            const Result &r = g_results[e + " " + key];
            const Result &floor = std::strcmp(key, "text") == 0 ? textFloor : g_results[e + " floor"];
            const std::string what = std::string("import (") + key + ") / floor";
            bench::printTurns(engine, what.c_str(), g_turns[e + " " + key], target);
            if (pg)
                bench::printTrips(engine, what.c_str(), r.best * 1000, double(r.trips), double(floor.trips));
            if (bare < 1e299)
                std::printf("%-10s import (%s) / QtSql per row %.0f / %.0f ms = %.2f\n", engine, key, r.best * 1000,
                            bare * 1000, r.best / bare);
            std::printf("%-10s import (%s) peak +%.1f MiB\n", engine, key, r.peakMb);
            std::printf("%-10s import (%s) steps: read %.0f ms, append %.0f ms, save %.0f ms\n", engine, key,
                        r.read * 1000, r.append * 1000, r.save * 1000);
        }
    }
    if (g_results.count("sqlite bare"))
        for (const char *key : {"read text", "read xlsx"})
            if (g_results.count(key))
                std::printf("ratio %s/bare(sqlite) = %.2f\n", key, g_results[key].best / g_results["sqlite bare"].best);
    return 0;
}
