// One tax month's computation for 30,000 people with 100,000 fee rows in the
// audited exams (--scale N multiplies the people and rows; 0.1 for a tenth): the guards, the
// fees summed per person, the tax items and the records written with the
// exams marked, in one transaction; against reading the same fees and writing
// the same records the engine's own fastest way (PostgreSQL: COPY; SQLite:
// one raw prepared INSERT a row; one transaction), and with bare QtSql a row
// at a time (not across a delayed link), in the same run, the sides taking
// turns; the median of the rounds' ratios counts (bench::Turns). Each round
// clears the month again. Prints the ratios and the peak
// memory. SQLite always; PostgreSQL too when RUVO_TEST_PG names a server.
//
//   bench_tax [--scale N] [--rounds R]
#include "bench/common/BenchDb.h"
#include "bench/common/Scale.h"
#include "bench/common/Floors.h"
#include "fees/tax/TaxMonth.h"

#include "platform/db/Bulk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int Exams = 10;
constexpr int Units = 40;
const fees::TaxMonth Month{QStringLiteral("2026"), QStringLiteral("03")};

QString unitCode(int u)
{
    return QStringLiteral("4301%1").arg(u, 5, 10, QLatin1Char('0'));
}

bool generate(db::Sqlca &sqlca, int people, int rows)
{
    testsupport::Writes writes(sqlca);
    writes.begin();
    bool ok = true;
    for (int e = 1; e <= Exams && ok; ++e)
        ok = sqlca.run(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd, kgs) VALUES (?, ?, 2, '00', '0', '0')"),
                       {e, QStringLiteral("考试%1").arg(e)});
    // Every fourth unit does not withhold.
    for (int u = 0; u < Units && ok; ++u)
        ok = sqlca.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm, ms) VALUES (?, ?, '1', ?)"),
                       {unitCode(u), QStringLiteral("单位%1").arg(u), u % 4 == 0 ? QStringLiteral("0") : QStringLiteral("1")});
    db::Bulk bulk(sqlca);
    ok = ok && bulk.insert(QStringLiteral("t_gzry"), {"xh", "xm", "gzdwdm", "xbdm"}, people, [](int i, db::Params &out) {
        out << i + 1 << QStringLiteral("人员%1").arg(i) << unitCode(i % Units) << QStringLiteral("1");
    });
    // Fee rows spread over the people and exams, each person once an exam.
    ok = ok && bulk.insert(QStringLiteral("t_ksry"), {"ks_id", "xh", "gzdwdm", "gzgwdm", "lwf", "kk", "lwfsh"}, rows,
                           [&](int i, db::Params &out) {
                               out << 1 + i / people << 1 + i % people << unitCode(i % Units) << QStringLiteral("01")
                                   << 150 + (i * 37) % 4000
                                   << QVariant::fromValue(db::Decimal::fromRaw((i % 7) * 25000))
                                   << QStringLiteral("2");
                           });
    return ok && writes.commit();
}

bool clearMonth(db::Sqlca &sqlca)
{
    testsupport::Writes writes(sqlca);
    return writes.run(QStringLiteral("DELETE FROM t_kgs")) &&
           writes.run(QStringLiteral("UPDATE t_ksjh SET kgs = '0', ksnd = '0000', ksyf = '00'")) && writes.commit();
}

// The same fees read and the same number of records written: with bare
// QtSql a row (`fair` false), or the engine's own fastest way.
qint64 floorRun(db::Sqlca &sqlca, const QList<qint64> &exams, bool fair)
{
    QElapsedTimer t;
    t.start();
    QSqlDatabase d = sqlca.database();
    d.transaction();
    QStringList marks;
    for (qsizetype i = 0; i < exams.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery q(d);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT f.xh, f.lwf, f.kk, t_gzry.gzdwdm FROM (SELECT xh, sum(lwf) AS lwf, sum(kk) AS kk "
                             "FROM t_ksry WHERE ks_id IN (%1) GROUP BY xh) f LEFT JOIN t_gzry ON t_gzry.xh = f.xh "
                             "ORDER BY f.xh")
                  .arg(marks.join(u',')));
    for (qint64 e : exams)
        q.addBindValue(e);
    q.exec();
    std::vector<std::tuple<qint64, qint64, QVariant>> fees;
    while (q.next())
        fees.emplace_back(q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2));
    PGconn *pg = fair ? bench::pgHandle(sqlca) : nullptr;
    sqlite3 *lite = fair ? bench::sqliteHandle(sqlca) : nullptr;
    if (pg) {
        bench::CopyIn copy(pg, "COPY t_kgs (ksnd, ksyf, xh, yflwf, kk, ks1, ks2, ks3, sflwf, zt) FROM STDIN");
        for (const auto &[xh, lwf, kk] : fees) {
            copy.raw("2026");
            copy.raw("04");
            copy.number(xh);
            copy.number(lwf);
            copy.text(kk.toString());
            copy.number(0);
            copy.number(lwf / 10);
            copy.number(0);
            copy.number(lwf - lwf / 10);
            copy.raw("0");
            copy.endRow();
        }
        copy.finish();
    } else if (lite) {
        bench::RawStatement ins(lite, "INSERT INTO t_kgs (ksnd, ksyf, xh, yflwf, kk, ks1, ks2, ks3, sflwf, zt) "
                                      "VALUES ('2026', '04', ?, ?, ?, ?, ?, ?, ?, '0')");
        for (const auto &[xh, lwf, kk] : fees) {
            ins.number(1, xh);
            ins.number(2, lwf);
            ins.number(3, kk.toLongLong());
            ins.number(4, 0);
            ins.number(5, lwf / 10);
            ins.number(6, 0);
            ins.number(7, lwf - lwf / 10);
            ins.step();
        }
    } else {
        QSqlQuery ins(d);
        ins.prepare(QStringLiteral("INSERT INTO t_kgs (ksnd, ksyf, xh, yflwf, kk, ks1, ks2, ks3, sflwf, zt) "
                                   "VALUES ('2026', '04', ?, ?, ?, ?, ?, ?, ?, '0')"));
        for (const auto &[xh, lwf, kk] : fees) {
            ins.addBindValue(xh);
            ins.addBindValue(lwf);
            ins.addBindValue(kk);
            ins.addBindValue(0);
            ins.addBindValue(lwf / 10);
            ins.addBindValue(0);
            ins.addBindValue(lwf - lwf / 10);
            ins.exec();
        }
    }
    QSqlQuery mark(d);
    mark.exec(QStringLiteral("UPDATE t_ksjh SET kgs = '1'"));
    d.commit();
    return t.elapsed();
}

long peakKb()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss;
}

bool measure(db::Engine engine, int people, int rows, int rounds)
{
    const QString label = engine == db::Engine::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
    bench::BenchDb bdb(engine);
    QString error;
    if (!bdb.open(&error) || !generate(bdb.setup(), people, rows)) {
        std::printf("%s: setting up failed: %s %s\n", qPrintable(label), qPrintable(error),
                    qPrintable(bdb.sqlca().errorMessage()));
        return false;
    }
    db::Sqlca &sqlca = bdb.sqlca();
    QList<qint64> exams;
    for (int e = 1; e <= std::min(Exams, (rows + people - 1) / people); ++e)
        exams << e;
    qint64 bestRun = -1, bestBare = -1;
    auto keep = [](qint64 &slot, qint64 v) { slot = slot < 0 ? v : std::min(slot, v); };
    int records = 0;
    std::uint64_t runTrips = 0, floorTrips = 0; // across the delayed link (bench/common/Link.h)
    // The bare side not across a delayed link (a statement a row).
    const int sides = bench::perRowLeftOut(engine) ? 2 : 3;
    bench::Turns turns;
    for (int r = 0; r < rounds; ++r) {
        qint64 times[2] = {};
        for (int k = 0; k < sides; ++k) {
            const int side = (k + r) % sides;
            const std::uint64_t trips = bench::tripsNow();
            std::uint64_t taken = 0; // the side's own round trips (not the records' count read after it)
            if (side == 0) {
                QElapsedTimer t;
                t.start();
                if (!fees::computeMonth(sqlca, Month, exams).done()) {
                    std::printf("%s: the computation failed: %s\n", qPrintable(label), qPrintable(sqlca.errorMessage()));
                    return false;
                }
                times[0] = std::max<qint64>(1, t.elapsed());
                taken = bench::tripsNow() - trips;
                keep(bestRun, times[0]);
                records = int(sqlca.scalar(QStringLiteral("SELECT count(*) FROM t_kgs"))->toLongLong());
            } else {
                const qint64 ms = std::max<qint64>(1, floorRun(sqlca, exams, side == 1));
                taken = bench::tripsNow() - trips;
                if (side == 1)
                    times[1] = ms;
                else
                    keep(bestBare, ms);
            }
            if (side < 2)
                (side == 0 ? runTrips : floorTrips) = taken;
            if (!clearMonth(sqlca))
                return false;
        }
        turns.add(double(times[0]), double(times[1]));
    }
    const QByteArray name = label.toLower().toLatin1();
    std::printf("%s: %d people, %d fee rows, %d records\n", qPrintable(label), people, rows, records);
    bench::printTurns(name.constData(), "tax month / floor", turns, 2.0);
    if (engine == db::Engine::Postgres)
        bench::printTrips(name.constData(), "tax month / floor", double(bestRun), double(runTrips),
                          double(floorTrips));
    if (bestBare > 0)
        std::printf("%-10s tax month / QtSql per row: %lld / %lld ms = %.2f\n", name.constData(), bestRun, bestBare,
                    double(bestRun) / double(bestBare));
    std::printf("%-10s peak memory %ld KiB\n", name.constData(), peakKb());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    double scale = 1;
    // A month takes about a second: seven turns each, so that one slow spell
    // of a shared machine does not decide either side's best.
    int rounds = 7;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--scale"))
            scale = args[i + 1].toDouble() > 0 ? args[i + 1].toDouble() : 1;
        if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
    }
    const int people = bench::scaled(30000, scale), rows = bench::scaled(100000, scale);
    bool ok = measure(db::Engine::Sqlite, people, rows, rounds);
    if (bench::BenchDb::pgServer())
        ok = measure(db::Engine::Postgres, people, rows, rounds) && ok;
    return ok ? 0 : 1;
}
