// The site fee accounting of a province-scale exam (500 sites, 30,000 staff
// on duty, two in three of them invigilators with session marks; --scale N
// multiplies it): for every site, as the fee window does it, the site's fee
// list read, the automatic calculation (the two modes in turn) and the
// save under the site's lock in one transaction; against reading and writing
// the same rows with bare QtSql in the same run. Prints the ratios and the
// peak memory. SQLite always; PostgreSQL too when RUVO_TEST_PG names a server.
//
//   bench_fees [--scale N]
#include "fees/lwf/FeeList.h"

#include "core/frame/RowColours.h"

#include "bench/common/BenchDb.h"
#include "bench/common/PeakMemory.h"
#include "platform/db/ExamLock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <cstdio>

using namespace fees::lwf;

namespace {

constexpr int Exam = 1;

QString siteCode(int s)
{
    return QStringLiteral("4301%1").arg(s, 5, 10, QLatin1Char('0'));
}

bool generate(db::Sqlca &sqlca, int sites, int perSite)
{
    bool ok = sqlca.run(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd, kgs) VALUES (?, '省考', 10, '00', '0', '0')"),
                        {Exam});
    for (int s = 0; s < sites && ok; ++s) {
        ok = sqlca.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm, lxdh, kd, zt) VALUES (?, ?, '1', '1', '1', '1')"),
                       {siteCode(s), QStringLiteral("考点%1").arg(s)});
        db::Params p{Exam, siteCode(s)};
        for (int k = 0; k < 10; ++k)
            p << (k < 3 + s % 5 ? 20 : 0);
        ok = ok && sqlca.run(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky, byjk, kc1, kc2, kc3, kc4, kc5, kc6, kc7, "
                                            "kc8, kc9, kc10) VALUES (?, ?, 2, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                             p);
    }
    for (int i = 0; i < sites * perSite && ok; ++i)
        ok = sqlca.run(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, sfzh, xbdm, cjks, ms, kpgw1, jtdh) "
                                      "VALUES (?, ?, '430102196501011234', '1', '1', '0', '01', '1')"),
                       {QStringLiteral("人员%1").arg(i), siteCode(i % sites)});
    // Two in three on duty are invigilators, with marks: rooms, 0, 999 and -1.
    for (int i = 0; i < sites * perSite && ok; ++i) {
        const bool invigilator = i % 3 != 0;
        db::Params p{Exam, i + 1, siteCode(i % sites), invigilator ? QStringLiteral("01") : QStringLiteral("02"),
                     QVariant::fromValue(db::Decimal(20))};
        for (int k = 0; k < 10; ++k)
            p << (invigilator ? QVariant(k < 4 ? (i + k) % 30 : (k % 2 ? 999 : -1)) : QVariant(QMetaType::fromType<int>()));
        ok = sqlca.run(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, kk, kc1, kc2, kc3, kc4, kc5, kc6, kc7, "
                                      "kc8, kc9, kc10) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       p);
    }
    return ok && sqlca.commit();
}

// Every site as the window does it: the list read, calculated and saved.
// The milliseconds and the rows written, or -1.
std::pair<qint64, long> run(db::Sqlca &sqlca, int sites, Mode mode)
{
    QElapsedTimer t;
    t.start();
    dw::Grid standards(d_lwfbz());
    standards.setTransObject(&sqlca);
    standards.retrieve();
    FeeBasis basis;
    basis.mode = mode;
    basis.uniformFee = 152;
    basis.standards = standardsOf(standards);
    dw::Grid list(d_lwf_kd());
    list.setTransObject(&sqlca);
    long written = 0;
    for (int s = 0; s < sites; ++s) {
        const QString site = siteCode(s);
        list.setFilter(QString());
        list.setSelect(siteListSelect(), {Exam, site});
        if (list.retrieve() < 0 || !calculateAll(list, sqlca, Exam, site, basis))
            return {-1, 0};
        written += list.modifiedCount();
        if (!db::lockExamSite(sqlca, Exam, site))
            return {-1, 0};
        guardStates(list);
        if (list.update(true, false) != 1 || !sqlca.commit())
            return {-1, 0};
        list.resetUpdate();
    }
    return {t.elapsed(), written};
}

// The same rows read and written with bare QtSql, site by site, each row
// found by its key and its entered state.
qint64 bare(db::Sqlca &sqlca, int sites, bool sqlite)
{
    QElapsedTimer t;
    t.start();
    QSqlDatabase d = sqlca.database();
    QSqlQuery list(d), site(d), marks(d), write(d);
    list.setForwardOnly(true);
    site.setForwardOnly(true);
    marks.setForwardOnly(true);
    list.prepare(siteListSelect());
    site.prepare(QStringLiteral("SELECT kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 FROM t_kdsz "
                                "WHERE ks_id = ? AND gzdwdm = ?"));
    marks.prepare(QStringLiteral("SELECT xh, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 FROM t_ksry "
                                 "WHERE ks_id = ? AND gzdwdm = ?"));
    write.prepare(QStringLiteral("UPDATE t_ksry SET gzcc = ?, lwf = ?, kk = ?, sflwf = ? "
                                 "WHERE ks_id = ? AND xh = ? AND lwfsh = '0'"));
    const qint64 scale = sqlite ? db::Decimal::One : 1;
    for (int s = 0; s < sites; ++s) {
        d.transaction();
        std::vector<qint64> xh;
        for (QSqlQuery *q : {&list, &site, &marks}) {
            q->addBindValue(Exam);
            q->addBindValue(siteCode(s));
            q->exec();
            while (q->next())
                if (q == &list)
                    xh.push_back(q->value(1).toLongLong());
        }
        for (qint64 x : xh) {
            // Amounts no calculation gives, so that the next run changes every row.
            write.addBindValue(0);
            write.addBindValue(-1);
            write.addBindValue(-1 * scale);
            write.addBindValue(0);
            write.addBindValue(Exam);
            write.addBindValue(x);
            write.exec();
        }
        d.commit();
    }
    return t.elapsed();
}

bool measure(const QString &label, db::Sqlca &sqlca, int sites, int perSite)
{
    QElapsedTimer t;
    t.start();
    if (!generate(sqlca, sites, perSite)) {
        std::printf("%s: setting up failed: %s\n", qPrintable(label), qPrintable(sqlca.errorMessage()));
        return false;
    }
    std::printf("%s: %d sites, %d staff on duty generated in %lld ms\n", qPrintable(label), sites, sites * perSite,
                t.elapsed());
    // The machine may be shared: the modes take turns three times, each run
    // followed by its floor, and the fastest of each counts.
    struct Best {
        qint64 ms = -1, bare = -1;
        long written = 0;
    } best[2];
    for (int round = 0; round < 6; ++round) {
        const Mode mode = round % 2 == 0 ? Mode::Uniform : Mode::Table;
        const auto [ms, written] = run(sqlca, sites, mode);
        if (ms < 0) {
            std::printf("%s: the calculation failed: %s\n", qPrintable(label), qPrintable(sqlca.errorMessage()));
            return false;
        }
        const qint64 bareMs = std::max<qint64>(1, bare(sqlca, sites, sqlca.dialect().isSqlite()));
        Best &b = best[round % 2];
        b.ms = b.ms < 0 ? ms : std::min(b.ms, ms);
        b.bare = b.bare < 0 ? bareMs : std::min(b.bare, bareMs);
        b.written = written;
    }
    for (int m = 0; m < 2; ++m)
        std::printf("%s %s mode: calculation and save %lld ms, bare %lld ms, ratio %.2f, %ld rows written, "
                    "peak memory %ld KiB\n",
                    qPrintable(label), m == 0 ? "uniform" : "table", best[m].ms, best[m].bare,
                    double(best[m].ms) / double(best[m].bare), best[m].written, bench::peakKb());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    core::registerRowColourFunctions();
    int scale = 1;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--scale"))
            scale = std::max(1, args[i + 1].toInt());
    const int sites = 500 * scale, perSite = 60;
    bool ok = true;
    for (db::Engine engine : {db::Engine::Sqlite, db::Engine::Postgres}) {
        if (engine == db::Engine::Postgres && !bench::BenchDb::pgServer())
            continue;
        bench::BenchDb database(engine);
        QString error;
        const QString label = engine == db::Engine::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
        if (!database.open(&error)) {
            std::printf("%s: %s\n", qPrintable(label), qPrintable(error));
            ok = false;
            continue;
        }
        ok = measure(label, database.sqlca(), sites, perSite) && ok;
    }
    return ok ? 0 : 1;
}
