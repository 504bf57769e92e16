// The allocation run on a province-scale exam (100,000 staff, 500 sites of
// 10 sessions, 30,000 audited invigilators; --scale N multiplies it) in both
// modes: loading the pool, placing and storing in one transaction, against
// loading the same pool and writing the same number of placements the
// engine's own fastest way (PostgreSQL: COPY into a temporary table + one
// UPDATE … FROM; SQLite: one raw prepared UPDATE a row; one transaction), and
// against bare QtSql a row at a time. Runs and floors take turns three rounds;
// the best of each counts. Prints the ratios and the peak memory. SQLite
// always (a file kept with --keep DIR, holding the last run's placements);
// PostgreSQL too when RUVO_TEST_PG names a server.
//
//   bench_allocation [--scale N] [--keep DIR]
#include "staffing/allocation/AllocationRun.h"

#include "bench/common/Floors.h"
#include "bench/common/PeakMemory.h"

#include "platform/Random.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Schema.h"
#include "platform/db/Sqlca.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

using namespace staffing;

namespace {

constexpr int Exam = 1;

struct Scale {
    int staff, sites, units, invigilators;
};

QString unitCode(int u)
{
    return QStringLiteral("4301%1").arg(u, 5, 10, QLatin1Char('0'));
}

bool generate(db::Sqlca &sqlca, const Scale &s)
{
    std::mt19937 g(1);
    bool ok = sqlca.run(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd, kgs) VALUES (?, '省考', 10, '00', '0', '0')"),
                        {Exam});
    for (int u = 0; u < s.units && ok; ++u)
        ok = sqlca.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm, lxdh, kd, zt) VALUES (?, ?, '1', '1', ?, '1')"),
                       {unitCode(u), QStringLiteral("单位%1").arg(u), u < s.sites ? QStringLiteral("1") : QStringLiteral("0")});
    // Rooms so that the sites need about nine in ten of the invigilators.
    for (int i = 0; i < s.sites && ok; ++i) {
        const int jky = 2 + i % 2, byjk = 1;
        const int rooms = std::max(1, int(0.9 * s.invigilators / s.sites / jky) - byjk);
        db::Params p{Exam, unitCode(i), jky, byjk};
        for (int k = 0; k < 10; ++k)
            p << rooms - int(g() % 3);
        ok = sqlca.run(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky, byjk, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, "
                                      "kc9, kc10) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       p);
    }
    for (int i = 0; i < s.staff && ok; ++i)
        ok = sqlca.run(QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, sfzh, xbdm, cjks, ms, kpgw1, jtdh) "
                                      "VALUES (?, ?, '430102196501011234', ?, '1', '0', '01', '1')"),
                       {QStringLiteral("人员%1").arg(i), unitCode(i % s.units), i % 2 ? QStringLiteral("2") : QStringLiteral("1")});
    const int step = s.staff / s.invigilators;
    ok = ok && sqlca.run(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm, sh, fz, y_e_s) SELECT ?, xh, '01', '1', 0, 0 "
                                        "FROM t_gzry WHERE xh % ? = 0"),
                         {Exam, step});
    return ok && sqlca.commit();
}

// The plan as the window would hold it: every site with its demand, the
// tally, each site taking from its own and the next 49 units (range), and
// quotas of the units that are ticked.
PlanSnapshot plan(db::Sqlca &sqlca, const Scale &s)
{
    PlanSnapshot p;
    p.examId = Exam;
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT gzdwdm, jky, byjk, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 "
                                              "FROM t_kdsz WHERE ks_id = ? ORDER BY gzdwdm"),
                               {Exam});
    while (rows.next()) {
        qint64 rooms = 0;
        for (int k = 3; k <= 12; ++k)
            rooms = std::max<qint64>(rooms, rows.value(k).toLongLong());
        const qint64 jky = rows.value(1).toLongLong(), byjk = rows.value(2).toLongLong();
        p.sites.push_back({rows.text(0), qint64(p.sites.size() + 1), jky, byjk, rooms, (rooms + byjk) * jky, 0, 0});
    }
    db::Rows tally = sqlca.exec(QStringLiteral("SELECT gzdwdm, rs_l, rs_n FROM v_tjry_tjb WHERE ks_id = ? AND gzgwdm = '01' "
                                               "ORDER BY gzdwdm"),
                                {Exam});
    while (tally.next())
        p.units.push_back({tally.text(0), tally.value(1).toLongLong(), tally.value(2).toLongLong(), 0, 0});
    sqlca.commit();
    const int n = int(p.units.size());
    std::vector<qint64> menLeft(n), womenLeft(n);
    for (int u = 0; u < n; ++u)
        menLeft[u] = p.units[u].men, womenLeft[u] = p.units[u].women;
    for (int i = 0; i < int(p.sites.size()); ++i) {
        qint64 need = *p.sites[i].demand;
        for (int k = 0; k < 50 && k < n; ++k) {
            const int u = (i * (n / int(p.sites.size())) + k) % n;
            p.range.push_back({p.sites[i].site, p.units[u].unit, true});
            const qint64 men = std::min<qint64>({menLeft[u], need / 2, 1});
            need -= men;
            const qint64 women = std::min<qint64>({womenLeft[u], need, 1});
            need -= women;
            menLeft[u] -= men, womenLeft[u] -= women;
            p.quotas.push_back({p.sites[i].site, p.units[u].unit, men, women});
        }
    }
    for (int u = 0; u < n; ++u)
        p.units[u].placedMen = p.units[u].men - menLeft[u], p.units[u].placedWomen = p.units[u].women - womenLeft[u];
    (void)s;
    return p;
}

// The run as the window does it; the milliseconds and the rows written.
std::pair<qint64, int> run(db::Sqlca &sqlca, const PlanSnapshot &p, bool quota)
{
    QElapsedTimer t;
    t.start();
    const auto random = platform::seededRandom(3);
    RunOptions o;
    o.quotaMode = quota;
    o.clearEarlier = true;
    AllocationRun engine(p, o, *random);
    if (!db::lockExam(sqlca, Exam))
        return {-1, 0};
    auto pool = loadPool(sqlca, Exam);
    if (!pool)
        return {-1, 0};
    engine.setPool(std::move(*pool));
    engine.place();
    int written = 0;
    for (const PoolMember &m : engine.pool())
        written += m.changed;
    if (!storePool(sqlca, Exam, engine.pool()) || !sqlca.commit())
        return {-1, 0};
    return {t.elapsed(), written};
}

const QString BarePoolSelect = QStringLiteral(
    "SELECT t_ksry_tj.xh, t_gzry.xbdm, t_gzry.gzdwdm, t_ksry_tj.gzdwdm, t_ksry_tj.fz, t_ksry_tj.y_e_s FROM t_ksry_tj "
    "INNER JOIN t_ksjh ON (t_ksry_tj.ks_id = t_ksjh.ks_id AND t_ksry_tj.gzgwdm = '01') "
    "INNER JOIN t_gzry ON (t_ksry_tj.xh = t_gzry.xh) WHERE t_ksry_tj.ks_id = ? AND t_ksry_tj.sh = '1' "
    "ORDER BY t_ksry_tj.ks_id, t_ksry_tj.xh");

// The pool's numbers, read with QtSql as the floors read them.
std::vector<qint64> readPool(QSqlDatabase &d)
{
    QSqlQuery q(d);
    q.setForwardOnly(true);
    q.prepare(BarePoolSelect);
    q.addBindValue(Exam);
    q.exec();
    std::vector<qint64> xh;
    while (q.next())
        xh.push_back(q.value(0).toLongLong());
    return xh;
}

// The same pool read and `rows` placements written with bare QtSql.
qint64 bare(db::Sqlca &sqlca, int rows)
{
    QElapsedTimer t;
    t.start();
    QSqlDatabase d = sqlca.database();
    d.transaction();
    const std::vector<qint64> xh = readPool(d);
    QSqlQuery u(d);
    u.prepare(QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = ?, fz = ?, y_e_s = ? WHERE ks_id = ? AND xh = ? AND gzgwdm = '01'"));
    for (int i = 0; i < rows && i < int(xh.size()); ++i) {
        u.addBindValue(QStringLiteral("430100000"));
        u.addBindValue(i % 40 + 1);
        u.addBindValue(i % 3 + 1);
        u.addBindValue(Exam);
        u.addBindValue(xh[i]);
        u.exec();
    }
    d.commit();
    return t.elapsed();
}

// The same pool read and `rows` placements written the engine's fastest way.
qint64 floorRun(db::Sqlca &sqlca, int rows)
{
    QElapsedTimer t;
    t.start();
    QSqlDatabase d = sqlca.database();
    d.transaction();
    const std::vector<qint64> xh = readPool(d);
    const int n = std::min(rows, int(xh.size()));
    if (PGconn *c = bench::pgHandle(sqlca)) {
        bool ok = bench::pgRun(c, "CREATE TEMPORARY TABLE floor_rows (gzdwdm varchar, fz integer, y_e_s integer, "
                                  "ks_id integer, xh integer) ON COMMIT DROP");
        {
            bench::CopyIn copy(c, "COPY floor_rows FROM STDIN");
            for (int i = 0; i < n; ++i) {
                copy.raw("430100000");
                copy.number(i % 40 + 1);
                copy.number(i % 3 + 1);
                copy.number(Exam);
                copy.number(xh[size_t(i)]);
                copy.endRow();
            }
            ok = copy.finish() && ok;
        }
        ok = ok && bench::pgRun(c, "UPDATE t_ksry_tj SET gzdwdm = v.gzdwdm, fz = v.fz, y_e_s = v.y_e_s FROM floor_rows v "
                                   "WHERE t_ksry_tj.ks_id = v.ks_id AND t_ksry_tj.xh = v.xh AND t_ksry_tj.gzgwdm = '01'");
        if (!ok)
            std::fprintf(stderr, "floor failed\n");
    } else if (sqlite3 *db = bench::sqliteHandle(sqlca)) {
        bench::RawStatement u(db, "UPDATE t_ksry_tj SET gzdwdm = ?, fz = ?, y_e_s = ? WHERE ks_id = ? AND xh = ? "
                                  "AND gzgwdm = '01'");
        const QString site = QStringLiteral("430100000");
        for (int i = 0; i < n; ++i) {
            u.text(1, site);
            u.number(2, i % 40 + 1);
            u.number(3, i % 3 + 1);
            u.number(4, Exam);
            u.number(5, xh[size_t(i)]);
            u.step();
        }
    }
    d.commit();
    return t.elapsed();
}

bool measure(const QString &label, db::Sqlca &sqlca, const Scale &s)
{
    QElapsedTimer t;
    t.start();
    if (db::setupSchema(sqlca) != db::SetupResult::Done || !generate(sqlca, s)) {
        std::printf("%s: setting up failed: %s\n", qPrintable(label), qPrintable(sqlca.errorMessage()));
        return false;
    }
    std::printf("%s: %d staff, %d sites, %d invigilators generated in %lld ms\n", qPrintable(label), s.staff, s.sites,
                s.invigilators, t.elapsed());
    const PlanSnapshot p = plan(sqlca, s);
    // Three rounds; in each, per mode, the run and its floors in a turning
    // order (the last round ends with the runs, so that a kept database holds
    // a run's placements). The best of each counts.
    struct Best {
        qint64 ms = -1, floor = -1, bare = -1;
        int written = 0;
    } best[2];
    auto keep = [](qint64 &slot, qint64 v) { slot = slot < 0 ? v : std::min(slot, v); };
    for (int round = 0; round < 3; ++round) {
        for (const bool quota : {false, true}) {
            Best &b = best[quota ? 1 : 0];
            for (int k = 0; k < 3; ++k) {
                const int side = round == 2 ? (k + 1) % 3 : (k + round) % 3; // last round: floor, bare, run
                if (side == 0) {
                    const auto [ms, written] = run(sqlca, p, quota);
                    if (ms < 0) {
                        std::printf("%s: the run failed: %s\n", qPrintable(label), qPrintable(sqlca.errorMessage()));
                        return false;
                    }
                    keep(b.ms, ms);
                    b.written = written;
                } else if (side == 1) {
                    keep(b.floor, std::max<qint64>(1, floorRun(sqlca, std::max(1, b.written))));
                } else {
                    keep(b.bare, std::max<qint64>(1, bare(sqlca, std::max(1, b.written))));
                }
            }
        }
    }
    const QByteArray engine = label.toLower().toLatin1();
    for (int m = 0; m < 2; ++m) {
        const QByteArray what = QByteArray(m ? "quota" : "range") + " mode / floor";
        bench::printRatio(engine.constData(), what.constData(), double(best[m].ms), double(best[m].floor), 0);
        std::printf("%-10s %s mode / QtSql per row: %lld / %lld ms = %.2f, %d rows written\n", engine.constData(),
                    m ? "quota" : "range", best[m].ms, best[m].bare, double(best[m].ms) / double(best[m].bare),
                    best[m].written);
    }
    std::printf("%-10s peak memory %ld KiB\n", engine.constData(), bench::peakKb());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int scale = 1;
    QString keep;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--scale"))
            scale = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--keep"))
            keep = args[i + 1];
    }
    const Scale s{100000 * scale, 500 * scale, 1000 * scale, 30000 * scale};
    QTemporaryDir dir;
    const QString file = QDir(keep.isEmpty() ? dir.path() : keep).filePath(QStringLiteral("allocation-%1.db").arg(scale));
    QFile::remove(file);
    bool ok;
    {
        db::Sqlca sqlite(QStringLiteral("bench_sqlite"));
        db::ConnectionSettings settings;
        settings.database = file;
        ok = sqlite.connect(settings) && measure(QStringLiteral("SQLite"), sqlite, s);
    }
    if (!keep.isEmpty())
        std::printf("SQLite database kept: %s\n", qPrintable(file));
    if (auto server = db::ConnectionSettings::fromServerText(qEnvironmentVariable("RUVO_TEST_PG"))) {
        const QString schema = QStringLiteral("bench_allocation_%1").arg(QCoreApplication::applicationPid());
        db::Sqlca admin(QStringLiteral("bench_admin"));
        if (admin.connect(*server) && admin.run(QStringLiteral("CREATE SCHEMA %1").arg(schema)) && admin.commit()) {
            {
                db::Sqlca pg(QStringLiteral("bench_pg"));
                db::ConnectionSettings settings = *server;
                settings.schema = schema;
                ok = pg.connect(settings) && measure(QStringLiteral("PostgreSQL"), pg, s) && ok;
            }
            admin.run(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
            admin.commit();
        }
    }
    return ok ? 0 : 1;
}
