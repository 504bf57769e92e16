// The staff import against bare QtSql: 100,000 staff rows read from an .xlsx
// workbook and from a tab-separated text file and saved into t_gzry, against
// inserting the same rows with a prepared QSqlQuery in one transaction, in the
// same run, on SQLite (a temporary file). Prints the ratios import / bare and
// the memory the import held beyond the rows themselves.
//
//   bench_import [--benchmark_filter=…]
#include "platform/db/Schema.h"
#include "platform/db/Sqlca.h"
#include "registers/import/StaffImport.h"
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

#include <cstdio>
#include <malloc.h>
#include <fstream>
#include <map>
#include <string>

namespace {

constexpr int Rows = 100000;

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
    QString xlsx, text, database;
    Files()
    {
        xlsx = dir.filePath(QStringLiteral("staff.xlsx"));
        text = dir.filePath(QStringLiteral("staff.txt"));
        database = dir.filePath(QStringLiteral("bench.db"));
        lxw_workbook *wb = workbook_new(QFile::encodeName(xlsx).constData());
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        QFile t(text);
        t.open(QIODevice::WriteOnly);
        for (int c = 0; c < 14; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), "列", nullptr);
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

db::Sqlca &connection()
{
    static db::Sqlca sqlca(QStringLiteral("bench"));
    if (!sqlca.isConnected()) {
        db::ConnectionSettings s;
        s.engine = db::Engine::Sqlite;
        s.database = files().database;
        if (!db::openDatabase(sqlca, s)) {
            std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(sqlca.sqlerrtext));
            std::exit(1);
        }
    }
    return sqlca;
}

void emptyTable()
{
    auto &sqlca = connection();
    sqlca.run(QStringLiteral("DELETE FROM t_gzry"));
    sqlca.commit();
}

// Peak resident memory, kB, since the last reset.
long peakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}
long currentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::map<std::string, double> g_seconds;
std::map<std::string, double> g_extraMb;

// The same rows, bound with a bare prepared QSqlQuery.
void BM_BareInsert(benchmark::State &state)
{
    std::vector<QStringList> rows;
    rows.reserve(Rows);
    for (int i = 0; i < Rows; ++i)
        rows.push_back(row(i));
    auto &sqlca = connection();
    QSqlDatabase db = sqlca.database();
    double best = 1e300; // the best round counts: the machine is shared and noisy
    for (auto _ : state) {
        state.PauseTiming();
        emptyTable();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        db.transaction();
        QSqlQuery q(db);
        q.prepare(InsertSql);
        for (const QStringList &r : rows) {
            for (int c = 1; c < 14; ++c)
                q.addBindValue(r[c]);
            q.exec();
        }
        db.commit();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    g_seconds["bare"] = best;
}

// The import: read the file into the rows of one import, append them to the
// staff register's grid and save it.
void importAndSave(benchmark::State &state, const QString &path, const char *key)
{
    auto &sqlca = connection();
    double best = 1e300; // the best round counts: the machine is shared and noisy
    for (auto _ : state) {
        state.PauseTiming();
        emptyTable();
        malloc_trim(0); // what earlier rounds freed leaves the resident set
        const long before = currentKb();
        resetPeak();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        auto result = registers::importStaffFile(path, {});
        if (result.status != registers::StaffImportResult::Imported || result.rows.size() != Rows) {
            state.SkipWithError("import failed");
            return;
        }
        // The rows' own size, as held by the import.
        qint64 bytes = 0;
        for (const auto &r : result.rows) {
            bytes += sizeof(r);
            for (const QString &c : r.cells)
                bytes += c.isEmpty() ? 0 : 24 + c.size() * 2;
        }
        const long afterRead = peakKb();
        // As the staff register does: the rows join its grid, the save writes them.
        registers::StaffRegister reg(sqlca, {false, {}});
        reg.grid().setTransObject(&sqlca);
        reg.append(result.rows);
        result.rows = {};
        QString message;
        const bool ok = reg.save(&message) == registers::StaffRegister::SaveOutcome::Saved;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ok) {
            state.SkipWithError("save failed");
            return;
        }
        g_extraMb[key] = std::max(0.0, double(afterRead - before) / 1024.0 - double(bytes) / (1024.0 * 1024.0));
        state.counters["rows_mb"] = double(bytes) / (1024.0 * 1024.0);
        state.counters["peak_growth_mb"] = double(afterRead - before) / 1024.0;
    }
    g_seconds[key] = best;
}

void BM_ImportText(benchmark::State &state)
{
    importAndSave(state, files().text, "text");
}

void BM_ImportXlsx(benchmark::State &state)
{
    importAndSave(state, files().xlsx, "xlsx");
}

// The reading alone, to tell the readers' share from the grid's save.
void readOnly(benchmark::State &state, const QString &path, const char *key)
{
    double best = 1e300; // the best round counts: the machine is shared and noisy
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = registers::importStaffFile(path, {});
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (result.rows.size() != Rows)
            state.SkipWithError("read failed");
    }
    g_seconds[key] = best;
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
BENCHMARK(BM_BareInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ImportXlsx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    files(); // made before any timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    connection().disconnect();
    if (g_seconds.count("bare")) {
        for (const char *key : {"text", "xlsx"}) {
            if (!g_seconds.count(key))
                continue;
            std::printf("ratio import(%s)/bare = %.2f (target <= 2.00); memory beyond the rows: %.1f MiB\n", key,
                        g_seconds[key] / g_seconds["bare"], g_extraMb[key]);
        }
        for (const char *key : {"read text", "read xlsx"})
            if (g_seconds.count(key))
                std::printf("ratio %s/bare = %.2f\n", key, g_seconds[key] / g_seconds["bare"]);
    }
    return 0;
}
