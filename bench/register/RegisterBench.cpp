// The staff register at two sizes, 100,000 people and ten times as many
// (--rows N for another first size): the register opened as the staff
// window opens it (the unit list, the rows of every unit, their drop-downs)
// and its rows saved in every format of the save dialog. In each round each
// measure is taken at both sizes, one right after the other, and the
// median of the rounds' ratios of the large size's time to the small one's
// (bench::Turns) is printed with the target of 12 for 10 times the rows,
// and beside each the peak memory above what the process held before it
// (for the open, the register itself; for an export, what the export held
// on top). Beside it on PostgreSQL, the open against its floor: the same
// reads (as the open sends them, each once) in one batch through libpq alone,
// BEGIN READ ONLY to COMMIT, at each size, its round trips and the median
// of the rounds' time ratios. SQLite always; PostgreSQL too when
// RUVO_TEST_PG names a server.
//
//   bench_register [--rows N] [--rounds R] [--only sqlite|postgres]
#include "bench/common/BenchDb.h"
#include "bench/common/Floors.h"
#include "bench/common/Memory.h"
#include "platform/db/Bulk.h"
#include "platform/grid/GridExport.h"
#include "registers/staff/StaffRegister.h"
#include "platform/db/Transaction.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>

namespace {

constexpr int Units = 1000;

QString unitCode(int u)
{
    return QStringLiteral("43%1").arg(u, 7, 10, QLatin1Char('0'));
}

// People `from` to `to` - 1 added to the register, in one transaction.
bool addPeople(db::Sqlca &sqlca, int from, int to)
{
    db::Transaction tx(sqlca);
    db::Bulk bulk(sqlca);
    const bool ok = tx.ok() && bulk.insert(
        QStringLiteral("t_gzry"),
        {"xm", "xbdm", "sfzh", "khh_xh", "khh", "yhzh", "gzdwdm", "jtdh", "cjks", "kpgw1", "kpgw2", "ms", "bz"},
        to - from, [from](int r, db::Params &v) {
            const int i = from + r;
            v << QStringLiteral("人员%1").arg(i) << QString(i % 2 ? QStringLiteral("1") : QStringLiteral("2"))
              << QStringLiteral("43010219%1").arg(i, 10, 10, QLatin1Char('0')) << QStringLiteral("01")
              << QStringLiteral("长沙市芙蓉区支行") << QStringLiteral("6222%1").arg(i, 15, 10, QLatin1Char('0'))
              << unitCode(i % Units) << QStringLiteral("138%1").arg(i % 100000000, 8, 10, QLatin1Char('0'))
              << QStringLiteral("1") << QStringLiteral("01") << QStringLiteral("00") << QStringLiteral("0")
              << QStringLiteral("备注%1").arg(i % 37);
        });
    return ok && tx.commit();
}

bool addUnits(db::Sqlca &sqlca)
{
    db::Transaction tx(sqlca);
    db::Bulk bulk(sqlca);
    return tx.ok() && bulk.insert(QStringLiteral("t_gzdw"), {"gzdwdm", "gzdwmc", "dwlxdm"}, Units,
                       [](int u, db::Params &v) {
                           v << unitCode(u) << QStringLiteral("单位%1").arg(u) << QStringLiteral("1");
                       }) &&
           bulk.insert(QStringLiteral("t_khh"), {"khh_xh", "khh_mc"}, 1,
                       [](int, db::Params &v) { v << QStringLiteral("01") << QStringLiteral("长沙分行"); }) &&
           tx.commit();
}

// The planner's statistics of the tables just filled, in a unit of its own.
bool analyze(db::Sqlca &sqlca)
{
    db::Transaction tx(sqlca);
    return tx.ok() && sqlca.run(QStringLiteral("ANALYZE")) && tx.commit();
}

// The reads the open sent last, each once, in order (the floor's reads).
QStringList g_openReads;

// The floor of the open: its reads in one pipeline through libpq, in one
// transaction that only reads, every row fetched; false unless each read
// succeeded and the staff read gave `people` rows.
bool floorOpen(db::Sqlca &sqlca, int people)
{
    PGconn *c = bench::pgHandle(sqlca);
    if (!c || g_openReads.isEmpty() || PQenterPipelineMode(c) != 1)
        return false;
    PQsendQueryParams(c, "BEGIN READ ONLY", 0, nullptr, nullptr, nullptr, nullptr, 0);
    for (const QString &sql : g_openReads)
        PQsendQueryParams(c, sql.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsendQueryParams(c, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQpipelineSync(c);
    std::vector<PGresult *> results;
    bool ok = bench::pgPipelineResults(c, results) && results.size() == size_t(g_openReads.size()) + 2;
    bool staff = false;
    for (PGresult *r : results) {
        const int fields = PQnfields(r);
        std::size_t bytes = 0;
        for (int row = 0; row < PQntuples(r); ++row)
            for (int f = 0; f < fields; ++f)
                bytes += std::size_t(PQgetlength(r, row, f));
        if (PQntuples(r) == people && fields > 10)
            staff = bytes > 0;
        PQclear(r);
    }
    PQexitPipelineMode(c);
    return ok && staff;
}

struct Measure {
    double ms = 1e300;
    double peakMb = 0;
    std::uint64_t trips = 0; // of one round, across the delayed link (bench/common/Link.h)
    void add(double t, double mb)
    {
        ms = std::min(ms, t);
        peakMb = std::max(peakMb, mb);
    }
};

struct Format {
    const char *name;
    dw::SaveFormat format;
    const char *file;
};
const Format Formats[] = {
    {"export .xlsx", dw::SaveFormat::Excel, "staff.xlsx"},     {"export .csv", dw::SaveFormat::Csv, "staff.csv"},
    {"export .txt", dw::SaveFormat::Text, "staff.txt"},        {"export .dbf", dw::SaveFormat::Dbf, "staff.dbf"},
    {"export .html", dw::SaveFormat::Html, "staff.html"},
};
constexpr int Measures = 1 + int(std::size(Formats));
constexpr int FloorMeasure = Measures; // the open's floor, on PostgreSQL

// The peak since `start` above the resident set then, in MiB.
struct Peak {
    long start;
    Peak()
    {
        malloc_trim(0);
        bench::resetPeak();
        start = bench::statusKb("VmRSS:");
    }
    double mb() const { return double(bench::statusKb("VmHWM:") - start) / 1024.0; }
};

// One round of every measure, the two sizes of each one right after the
// other: `small` holds `rows` people, `large` ten times as many.
bool measure(db::Sqlca &small, db::Sqlca &large, int rows, Measure (&out)[2][Measures + 1], int round)
{
    QTemporaryDir dir;
    QElapsedTimer t;
    std::unique_ptr<registers::StaffRegister> reg[2];
    for (int size = 0; size < 2; ++size) {
        db::Sqlca &sqlca = size == 0 ? small : large;
        const int people = size == 0 ? rows : rows * 10;
        const bool pg = sqlca.engine() == db::Engine::Postgres;
        // The open and its floor take turns from round to round.
        for (int side = 0; side < (pg ? 2 : 1); ++side) {
            if ((side + round) % 2 == 1 || !pg) {
                const Peak peak;
                QStringList reads;
                db::setStatementWatch([&reads](const QString &sql) {
                    if (!reads.contains(sql))
                        reads << sql;
                });
                t.start();
                const std::uint64_t trips = bench::tripsNow();
                reg[size] = std::make_unique<registers::StaffRegister>(sqlca, registers::StaffScope{false, {}});
                const bool opened = reg[size]->open();
                const double ms = double(t.nsecsElapsed()) / 1e6;
                out[size][0].trips = bench::tripsNow() - trips;
                db::setStatementWatch({});
                if (!opened || reg[size]->grid().rowCount() != people) {
                    std::fprintf(stderr, "open: %d rows of %d\n", reg[size]->grid().rowCount(), people);
                    return false;
                }
                out[size][0].add(ms, peak.mb());
                g_openReads = reads;
            } else if (!g_openReads.isEmpty()) {
                t.start();
                const std::uint64_t trips = bench::tripsNow();
                if (!floorOpen(sqlca, people)) {
                    std::fprintf(stderr, "open's floor failed\n");
                    return false;
                }
                out[size][FloorMeasure].add(double(t.nsecsElapsed()) / 1e6, 0);
                out[size][FloorMeasure].trips = bench::tripsNow() - trips;
            }
        }
    }
    for (int f = 0; f < int(std::size(Formats)); ++f) {
        for (int size = 0; size < 2; ++size) {
            const QString path = dir.filePath(QString::fromLatin1(Formats[f].file));
            const Peak peak;
            t.start();
            QString error;
            if (!dw::saveGrid(reg[size]->grid(), path, Formats[f].format, &error)) {
                std::fprintf(stderr, "%s: %s\n", Formats[f].name, error.toUtf8().constData());
                return false;
            }
            out[size][f + 1].add(double(t.nsecsElapsed()) / 1e6, peak.mb());
            QFile::remove(path);
        }
    }
    return true;
}

bool runEngine(db::Engine engine, int rows, int rounds)
{
    const QByteArray name = db::engineName(engine).toUtf8();
    bench::BenchDb smallDb(engine, QStringLiteral("1x")), largeDb(engine, QStringLiteral("10x"));
    for (bench::BenchDb *bdb : {&smallDb, &largeDb}) {
        QString error;
        const int people = bdb == &smallDb ? rows : rows * 10;
        if (!bdb->open(&error) || !addUnits(bdb->setup()) || !addPeople(bdb->setup(), 0, people) || !analyze(bdb->setup())) {
            std::fprintf(stderr, "%s: %s%s\n", name.constData(), error.toUtf8().constData(),
                         bdb->setup().errorMessage().toUtf8().constData());
            return false;
        }
    }
    // [0]: the first size, [1]: ten times as many; each round's pair of
    // times goes to the measure's turns, the large size as the work.
    Measure sizes[2][Measures + 1];
    bench::Turns turns[Measures];
    bench::Turns floors[2]; // the open against its floor, at each size
    for (int round = 0; round < rounds; ++round) {
        Measure one[2][Measures + 1];
        if (!measure(smallDb.sqlca(), largeDb.sqlca(), rows, one, round)) {
            std::fprintf(stderr, "%s: %s%s\n", name.constData(), smallDb.sqlca().errorMessage().toUtf8().constData(),
                         largeDb.sqlca().errorMessage().toUtf8().constData());
            return false;
        }
        for (int m = 0; m <= Measures; ++m) {
            if (m < Measures)
                turns[m].add(one[1][m].ms, one[0][m].ms);
            for (int size = 0; size < 2; ++size) {
                sizes[size][m].add(one[size][m].ms, one[size][m].peakMb);
                sizes[size][m].trips = one[size][m].trips;
            }
        }
        // (The first round reads the open's statements before its floor runs them.)
        if (engine == db::Engine::Postgres && one[0][FloorMeasure].ms < 1e300)
            for (int size = 0; size < 2; ++size)
                floors[size].add(one[size][0].ms, one[size][FloorMeasure].ms);
    }
    std::printf("%s: %d and %d people, %d rounds; peak memory above the process before it\n", name.constData(),
                rows, rows * 10, rounds);
    for (int m = 0; m < Measures; ++m) {
        const char *what = m == 0 ? "open" : Formats[m - 1].name;
        bench::printTurns(name.constData(), (std::string(what) + " 10x / 1x").c_str(), turns[m], 12.0);
        // The open's round trips do not grow with the rows.
        if (m == 0 && engine == db::Engine::Postgres) {
            bench::printTrips(name.constData(), "open 10x / 1x", sizes[1][m].ms, double(sizes[1][m].trips),
                              double(sizes[0][m].trips));
            for (int size = 0; size < 2; ++size) {
                const char *label = size == 0 ? "open 1x / floor" : "open 10x / floor";
                bench::printTrips(name.constData(), label, sizes[size][m].ms, double(sizes[size][m].trips),
                                  double(sizes[size][FloorMeasure].trips));
                bench::printTurns(name.constData(), label, floors[size], bench::acrossALink(2.0));
            }
        }
        std::printf("%-10s %-34s peak %7.1f MiB at 1x, %7.1f MiB at 10x\n", "", what, sizes[0][m].peakMb,
                    sizes[1][m].peakMb);
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int rows = 100000, rounds = 7;
    const char *only = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rows") == 0)
            rows = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--only") == 0)
            only = argv[i + 1];
    }
    // The register's grid is a widget's model: a GUI application, as in the client.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    bool ok = true;
    if (!only || std::strcmp(only, "sqlite") == 0)
        ok = runEngine(db::Engine::Sqlite, rows, rounds) && ok;
    if ((!only || std::strcmp(only, "postgres") == 0) && bench::BenchDb::pgServer())
        ok = runEngine(db::Engine::Postgres, rows, rounds) && ok;
    return ok ? 0 : 1;
}
