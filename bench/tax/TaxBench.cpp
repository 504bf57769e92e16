// One tax month's computation for 30,000 people with 100,000 fee rows in the
// audited exams (--scale N multiplies the people and rows): the guards, the
// fees summed per person, the tax items and the records written with the
// exams marked, in one transaction; against reading the same fees and writing
// the same records with bare QtSql in the same run. Each round clears the
// month again. Prints the ratio run / bare and the peak memory. SQLite
// always; PostgreSQL too when RUVO_TEST_PG names a server.
//
//   bench_tax [--scale N] [--rounds R]
#include "bench/common/BenchDb.h"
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
    return ok && sqlca.commit();
}

bool clearMonth(db::Sqlca &sqlca)
{
    return sqlca.run(QStringLiteral("DELETE FROM t_kgs")) &&
           sqlca.run(QStringLiteral("UPDATE t_ksjh SET kgs = '0', ksnd = '0000', ksyf = '00'")) && sqlca.commit();
}

// The same fees read and the same number of records written with bare QtSql.
qint64 bare(db::Sqlca &sqlca, const QList<qint64> &exams)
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
    if (!bdb.open(&error) || !generate(bdb.sqlca(), people, rows)) {
        std::printf("%s: setting up failed: %s %s\n", qPrintable(label), qPrintable(error),
                    qPrintable(bdb.sqlca().errorMessage()));
        return false;
    }
    db::Sqlca &sqlca = bdb.sqlca();
    QList<qint64> exams;
    for (int e = 1; e <= std::min(Exams, (rows + people - 1) / people); ++e)
        exams << e;
    qint64 bestRun = -1, bestBare = -1;
    int records = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        if (fees::computeMonth(sqlca, Month, exams) != fees::TaxOutcome::Done) {
            std::printf("%s: the computation failed: %s\n", qPrintable(label), qPrintable(sqlca.errorMessage()));
            return false;
        }
        const qint64 runMs = t.elapsed();
        records = int(sqlca.scalar(QStringLiteral("SELECT count(*) FROM t_kgs"))->toLongLong());
        if (!clearMonth(sqlca))
            return false;
        const qint64 bareMs = bare(sqlca, exams);
        if (!clearMonth(sqlca))
            return false;
        bestRun = bestRun < 0 ? runMs : std::min(bestRun, runMs);
        bestBare = bestBare < 0 ? bareMs : std::min(bestBare, bareMs);
    }
    bestBare = std::max<qint64>(1, bestBare);
    std::printf("%s: %d people, %d fee rows, %d records: run %lld ms, bare %lld ms, ratio %.2f, peak memory %ld KiB\n",
                qPrintable(label), people, rows, records, bestRun, bestBare, double(bestRun) / double(bestBare),
                peakKb());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int scale = 1, rounds = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--scale"))
            scale = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
    }
    const int people = 30000 * scale, rows = 100000 * scale;
    bool ok = measure(db::Engine::Sqlite, people, rows, rounds);
    if (bench::BenchDb::pgServer())
        ok = measure(db::Engine::Postgres, people, rows, rounds) && ok;
    return ok ? 0 : 1;
}
