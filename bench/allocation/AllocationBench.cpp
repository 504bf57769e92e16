// The allocation run on a province-scale exam (100,000 staff of 1,000 units,
// 500 sites of 10 sessions, 30,000 audited invigilators of both genders from
// every unit; --scale N multiplies it, 0.1 for a tenth): loading the pool, placing and storing
// in one transaction, against the engine's own fastest way to do the same
// reads and writes — the pool read (every column the run keeps) and the run's placements written through
// the raw SQLite handle (one prepared statement in one transaction), or
// through libpq (COPY into a temporary table and one UPDATE … FROM). Work and
// floor take turns over several rounds; the median of the rounds' ratios
// counts (bench::Turns).
// Peak memory is measured after the data are generated.
// SQLite always (a file kept with --keep DIR, holding the run's own
// placements); PostgreSQL too when RUVO_TEST_PG names a server.
//
//   bench_allocation [--scale N] [--mode range|quota|both] [--seed S] [--rounds R] [--keep DIR]
#include "bench/common/Floors.h"
#include "bench/common/Link.h"
#include "tests/support/Writes.h"
#include "staffing/allocation/AllocationRun.h"

#include "bench/common/Memory.h"
#include "bench/common/RawDb.h"
#include "bench/common/Scale.h"

#include "platform/Random.h"
#include "platform/db/Bulk.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Schema.h"
#include "platform/db/Sqlca.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <random>

using namespace staffing;

namespace {

constexpr int Exam = 1;

struct Scale {
    int staff, sites, units, invigilators;
};

struct Options {
    double scale = 1;
    bool range = true, quota = true;
    quint64 seed = 3;
    // A run takes a fraction of a second: seven turns each, so that one slow
    // spell of a shared machine does not decide either side's best.
    int rounds = 7;
    QString keep;
};

QString unitCode(int u)
{
    return QStringLiteral("43%1").arg(u, 7, 10, QLatin1Char('0'));
}

// Staff i works at unit i % units; the staff of one pass over the units
// share a gender, passes alternating, so every unit has men and women. Three
// passes in ten are audited invigilators: every unit gives some.
bool generate(db::Sqlca &sqlca, const Scale &s)
{
    testsupport::Writes writes(sqlca);
    writes.begin();
    std::mt19937 g(1);
    bool ok = sqlca.run(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd, kgs) VALUES (?, '省考', 10, '00', '0', '0')"),
                        {Exam});
    db::Bulk bulk(sqlca);
    ok = ok && bulk.insert(QStringLiteral("t_gzdw"),
                           {QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc"), QStringLiteral("dwlxdm"),
                            QStringLiteral("lxdh"), QStringLiteral("kd"), QStringLiteral("zt")},
                           s.units, [&](int u, db::Params &v) {
                               v << unitCode(u) << QStringLiteral("单位%1").arg(u) << QStringLiteral("1")
                                 << QStringLiteral("1") << (u < s.sites ? QStringLiteral("1") : QStringLiteral("0"))
                                 << QStringLiteral("1");
                           });
    // Rooms so that the sites need about nine in ten of the invigilators.
    ok = ok && bulk.insert(QStringLiteral("t_kdsz"),
                           {QStringLiteral("ks_id"), QStringLiteral("gzdwdm"), QStringLiteral("jky"), QStringLiteral("byjk"),
                            QStringLiteral("kc1"), QStringLiteral("kc2"), QStringLiteral("kc3"), QStringLiteral("kc4"),
                            QStringLiteral("kc5"), QStringLiteral("kc6"), QStringLiteral("kc7"), QStringLiteral("kc8"),
                            QStringLiteral("kc9"), QStringLiteral("kc10")},
                           s.sites, [&](int i, db::Params &v) {
                               const int jky = 2 + i % 2, byjk = 1;
                               const int rooms = std::max(1, int(0.9 * s.invigilators / s.sites / jky) - byjk);
                               v << Exam << unitCode(i) << jky << byjk;
                               for (int k = 0; k < 10; ++k)
                                   v << rooms - int(g() % 3);
                           });
    ok = ok && bulk.insert(QStringLiteral("t_gzry"),
                           {QStringLiteral("xm"), QStringLiteral("gzdwdm"), QStringLiteral("sfzh"), QStringLiteral("xbdm"),
                            QStringLiteral("cjks"), QStringLiteral("ms"), QStringLiteral("kpgw1"), QStringLiteral("jtdh")},
                           s.staff, [&](int i, db::Params &v) {
                               v << QStringLiteral("人员%1").arg(i) << unitCode(i % s.units)
                                 << QStringLiteral("430102196501011234")
                                 << ((i / s.units) % 2 ? QStringLiteral("2") : QStringLiteral("1")) << QStringLiteral("1")
                                 << QStringLiteral("0") << QStringLiteral("01") << QStringLiteral("1");
                           });
    ok = ok && sqlca.run(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm, sh, fz, y_e_s) SELECT ?, xh, '01', '1', 0, 0 "
                                        "FROM t_gzry WHERE ((xh - 1) / ?) % 10 < 3"),
                         {Exam, s.units});
    return ok && writes.commit();
}

// The plan as the window would hold it: every site with its demand, the
// tally, each site taking from 50 units (range), and quotas of a man and a
// woman from each of them.
PlanSnapshot plan(db::Sqlca &sqlca)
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
    const int n = int(p.units.size());
    std::vector<qint64> menLeft(n), womenLeft(n);
    for (int u = 0; u < n; ++u)
        menLeft[u] = p.units[u].men, womenLeft[u] = p.units[u].women;
    for (int i = 0; i < int(p.sites.size()); ++i) {
        qint64 need = *p.sites[i].demand;
        for (int k = 0; k < 50 && k < n; ++k) {
            const int u = (i * std::max(1, n / int(p.sites.size())) + k) % n;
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
    return p;
}

// Takes every placement back, so that each round starts from the same rows.
bool reset(db::Sqlca &sqlca)
{
    testsupport::Writes writes(sqlca);
    return writes.run(QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = NULL, fz = 0, y_e_s = 0 WHERE ks_id = ? AND gzgwdm = '01'"),
                     {Exam}) &&
           writes.commit();
}

// The run as the window does it: its milliseconds, and the placements it wrote.
qint64 run(db::Sqlca &sqlca, const PlanSnapshot &p, bool quota, quint64 seed, std::vector<PoolMember> *written)
{
    QElapsedTimer t;
    t.start();
    const auto random = platform::seededRandom(seed);
    RunOptions o;
    o.quotaMode = quota;
    o.clearEarlier = true;
    AllocationRun engine(p, o, *random);
    RunOutcome placed;
    if (runAllocation(sqlca, Exam, engine, &placed).result != core::WriteResult::Done)
        return -1;
    const qint64 ms = t.elapsed();
    written->clear();
    for (const PoolMember &m : engine.pool())
        if (m.changed)
            written->push_back(m);
    return ms;
}

const char PoolRead[] =
    "SELECT t_ksry_tj.xh, t_gzry.xbdm, t_gzry.gzdwdm, t_ksry_tj.gzdwdm, t_ksry_tj.fz, t_ksry_tj.y_e_s FROM t_ksry_tj "
    "INNER JOIN t_ksjh ON (t_ksry_tj.ks_id = t_ksjh.ks_id AND t_ksry_tj.gzgwdm = '01') "
    "INNER JOIN t_gzry ON (t_ksry_tj.xh = t_gzry.xh) WHERE t_ksry_tj.ks_id = 1 AND t_ksry_tj.sh = '1' "
    "ORDER BY t_ksry_tj.ks_id, t_ksry_tj.xh";

// A row of the pool as the floors keep it: every column the run reads.
struct PoolRow {
    qint64 xh;
    QByteArray sex, unit, site;
    int group, position;
};

// The run's guards, read in the floors as the run reads them under the
// exam's lock: whether the exam is published, and who of the pool is still
// an audited invigilator.
const char PublishedRead[] = "SELECT count(*) FROM t_ksry WHERE ks_id = 1";
const char AuditedRead[] = "SELECT xh FROM t_ksry_tj WHERE ks_id = 1 AND gzgwdm = '01' AND sh = '1'";

// The floor on SQLite: the guards and the pool read and the same placements
// written by one prepared statement in one transaction, on the raw handle.
qint64 floorSqlite(db::Sqlca &sqlca, const std::vector<PoolMember> &placements)
{
    sqlite3 *h = bench::sqliteHandle(sqlca);
    if (!h || sqlca.inTransaction())
        return -1;
    QElapsedTimer t;
    t.start();
    if (!bench::sqliteCommand(h, "BEGIN IMMEDIATE"))
        return -1;
    std::vector<qint64> audited;
    for (const char *guard : {PublishedRead, AuditedRead}) {
        sqlite3_stmt *g = nullptr;
        sqlite3_prepare_v2(h, guard, -1, &g, nullptr);
        while (g && sqlite3_step(g) == SQLITE_ROW)
            audited.push_back(sqlite3_column_int64(g, 0));
        sqlite3_finalize(g);
    }
    sqlite3_stmt *read = nullptr;
    sqlite3_prepare_v2(h, PoolRead, -1, &read, nullptr);
    std::vector<PoolRow> pool;
    auto text = [read](int c) {
        return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(read, c)), sqlite3_column_bytes(read, c));
    };
    while (read && sqlite3_step(read) == SQLITE_ROW)
        pool.push_back({sqlite3_column_int64(read, 0), text(1), text(2), text(3), sqlite3_column_int(read, 4),
                        sqlite3_column_int(read, 5)});
    sqlite3_finalize(read);
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(h, "UPDATE t_ksry_tj SET gzdwdm = ?, fz = ?, y_e_s = ? WHERE ks_id = 1 AND xh = ? AND gzgwdm = '01'",
                       -1, &update, nullptr);
    bool ok = update && !pool.empty() && audited.size() > 1;
    for (const PoolMember &m : placements) {
        if (!ok)
            break;
        const QByteArray site = m.site.toUtf8();
        sqlite3_bind_text(update, 1, site.constData(), int(site.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update, 2, m.group);
        sqlite3_bind_int64(update, 3, m.position);
        sqlite3_bind_int64(update, 4, m.xh);
        ok = sqlite3_step(update) == SQLITE_DONE && sqlite3_changes(h) == 1;
        sqlite3_reset(update);
    }
    sqlite3_finalize(update);
    ok = bench::sqliteCommand(h, ok ? "COMMIT" : "ROLLBACK") && ok;
    return ok ? t.elapsed() : -1;
}

// The floor on PostgreSQL: the exam's lock as the run takes it, the guards,
// the pool read, the same placements copied into a temporary table and
// written by one UPDATE … FROM, in one transaction.
qint64 floorPostgres(db::Sqlca &sqlca, const std::vector<PoolMember> &placements)
{
    PGconn *conn = bench::pgHandle(sqlca);
    if (!conn || sqlca.inTransaction())
        return -1;
    QElapsedTimer t;
    t.start();
    bool ok = bench::pgCommand(conn, "BEGIN");
    std::vector<qint64> audited;
    {
        const char *exam[] = {"1"};
        for (const QString &lock : sqlca.sql().examLock(db::examLockWait())) {
            PGresult *l = PQexecParams(conn, bench::numbered(lock).constData(), 1, nullptr, exam, nullptr, nullptr, 0);
            ok = ok && PQresultStatus(l) == PGRES_TUPLES_OK;
            PQclear(l);
        }
        for (const char *guard : {PublishedRead, AuditedRead}) {
            PGresult *g = PQexec(conn, guard);
            ok = ok && PQresultStatus(g) == PGRES_TUPLES_OK;
            for (int i = 0; ok && i < PQntuples(g); ++i)
                audited.push_back(std::strtoll(PQgetvalue(g, i, 0), nullptr, 10));
            PQclear(g);
        }
        ok = ok && audited.size() > 1;
    }
    PGresult *r = PQexec(conn, PoolRead);
    ok = ok && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
    std::vector<PoolRow> pool;
    for (int i = 0; ok && i < PQntuples(r); ++i)
        pool.push_back({std::strtoll(PQgetvalue(r, i, 0), nullptr, 10), QByteArray(PQgetvalue(r, i, 1)),
                        QByteArray(PQgetvalue(r, i, 2)), QByteArray(PQgetvalue(r, i, 3)),
                        int(std::strtol(PQgetvalue(r, i, 4), nullptr, 10)),
                        int(std::strtol(PQgetvalue(r, i, 5), nullptr, 10))});
    PQclear(r);
    ok = ok &&
         bench::pgCommand(conn, "CREATE TEMPORARY TABLE bench_placed (xh integer, gzdwdm varchar(12), fz integer, "
                                "y_e_s integer) ON COMMIT DROP") &&
         bench::pgCommand(conn, "COPY bench_placed FROM STDIN", PGRES_COPY_IN);
    QByteArray lines;
    for (const PoolMember &m : placements) {
        lines += QByteArray::number(m.xh) + '\t';
        bench::appendCopyText(lines, m.site.toUtf8());
        lines += '\t' + QByteArray::number(m.group) + '\t' + QByteArray::number(m.position) + '\n';
        if (lines.size() > (1 << 16)) {
            ok = ok && PQputCopyData(conn, lines.constData(), int(lines.size())) == 1;
            lines.clear();
        }
    }
    ok = ok && PQputCopyData(conn, lines.constData(), int(lines.size())) == 1;
    ok = bench::pgEndCopy(conn, ok);
    ok = ok && bench::pgCommand(conn, "UPDATE t_ksry_tj SET gzdwdm = p.gzdwdm, fz = p.fz, y_e_s = p.y_e_s "
                                      "FROM bench_placed p WHERE t_ksry_tj.ks_id = 1 AND t_ksry_tj.xh = p.xh "
                                      "AND t_ksry_tj.gzgwdm = '01'");
    ok = bench::pgCommand(conn, ok ? "COMMIT" : "ROLLBACK") && ok;
    return ok ? t.elapsed() : -1;
}

// `setup` sets up and fills the tables (across a delayed link a connection
// to the server directly), `sqlca` runs the sides.
bool measure(const QString &label, db::Sqlca &sqlca, db::Sqlca &setup, const Scale &s, const Options &o)
{
    QElapsedTimer t;
    t.start();
    if (!db::setupSchema(setup).done() || !generate(setup, s)) {
        std::printf("%s: setting up failed: %s\n", qPrintable(label), qPrintable(setup.errorMessage()));
        return false;
    }
    std::printf("%s: %d staff of %d units, %d sites, %d invigilators generated in %lld ms\n", qPrintable(label), s.staff,
                s.units, s.sites, s.invigilators, t.elapsed());
    const PlanSnapshot p = plan(sqlca);
    bench::resetPeak();
    const bool pg = sqlca.engine() == db::Engine::Postgres;
    for (bool quota : {false, true}) {
        if ((quota && !o.quota) || (!quota && !o.range))
            continue;
        std::vector<PoolMember> placements;
        bench::Turns turns;
        std::uint64_t runTrips = 0, floorTrips = 0; // of one round, across the delayed link
        // Turns: run, floor, floor, run, run, floor … The run comes first:
        // the floor writes the run's own placements, so whichever side
        // ends, the table holds what the run placed.
        for (int round = 0; round < o.rounds; ++round) {
            qint64 times[2] = {};
            for (int side = 0; side < 2; ++side) {
                const bool work = (round % 2 == 0) == (side == 0);
                if (!reset(sqlca))
                    return false;
                const std::uint64_t trips = bench::tripsNow();
                const qint64 ms = work ? run(sqlca, p, quota, o.seed, &placements)
                                       : (pg ? floorPostgres(sqlca, placements) : floorSqlite(sqlca, placements));
                (work ? runTrips : floorTrips) = bench::tripsNow() - trips;
                if (ms < 0) {
                    std::printf("%s: the %s failed: %s\n", qPrintable(label), work ? "run" : "floor",
                                qPrintable(sqlca.errorMessage()));
                    return false;
                }
                times[work ? 0 : 1] = std::max<qint64>(1, ms);
            }
            turns.add(double(times[0]), double(times[1]));
        }
        std::printf("%s %s mode: floor %s, %zu rows written, %d rounds\n", qPrintable(label), quota ? "quota" : "range",
                    pg ? "COPY + UPDATE … FROM" : "raw statement", placements.size(), o.rounds);
        bench::printTurns(pg ? "postgres" : "sqlite", quota ? "quota mode run / floor" : "range mode run / floor",
                          turns, 2.0);
        if (pg)
            bench::printTrips("postgres", quota ? "quota mode run / floor" : "range mode run / floor", turns.bestWork(),
                              double(runTrips), double(floorTrips));
    }
    std::printf("%s peak memory after generation %ld KiB\n", qPrintable(label), bench::statusKb("VmHWM:"));
    return true;
}

Options parse(const QStringList &args)
{
    Options o;
    for (int i = 1; i + 1 < args.size(); ++i) {
        const QString &a = args[i], &v = args[i + 1];
        if (a == QLatin1String("--scale"))
            o.scale = v.toDouble() > 0 ? v.toDouble() : 1;
        else if (a == QLatin1String("--keep"))
            o.keep = v;
        else if (a == QLatin1String("--seed"))
            o.seed = v.toULongLong();
        else if (a == QLatin1String("--rounds"))
            o.rounds = std::max(1, v.toInt());
        else if (a == QLatin1String("--mode")) {
            o.range = v != QLatin1String("quota");
            o.quota = v != QLatin1String("range");
        }
    }
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options o = parse(app.arguments());
    const Scale s{bench::scaled(100000, o.scale), bench::scaled(500, o.scale), bench::scaled(1000, o.scale),
                  bench::scaled(30000, o.scale)};
    QTemporaryDir dir;
    const QString file = QDir(o.keep.isEmpty() ? dir.path() : o.keep).filePath(QStringLiteral("allocation-%1.db").arg(o.scale));
    QFile::remove(file);
    bool ok;
    {
        db::Sqlca sqlite(QStringLiteral("bench_sqlite"));
        db::ConnectionSettings settings;
        settings.database = file;
        ok = sqlite.connect(settings) && measure(QStringLiteral("SQLite"), sqlite, sqlite, s, o);
    }
    if (!o.keep.isEmpty())
        std::printf("SQLite database kept (the run's own placements): %s\n", qPrintable(file));
    if (auto server = bench::pgServer()) {
        const QString schema = QStringLiteral("bench_allocation_%1").arg(QCoreApplication::applicationPid());
        db::Sqlca admin(QStringLiteral("bench_admin"));
        if (admin.connect(*server) && testsupport::Writes::once(admin, QStringLiteral("CREATE SCHEMA %1").arg(schema))) {
            {
                db::Sqlca pg(QStringLiteral("bench_pg")), direct(QStringLiteral("bench_pg_direct"));
                db::ConnectionSettings settings = *server;
                settings.schema = schema;
                db::ConnectionSettings directSettings = *bench::pgServerDirect();
                directSettings.schema = schema;
                ok = pg.connect(settings) && (!bench::link() || direct.connect(directSettings)) &&
                     bench::pgSearchSchema(pg, schema) && (!bench::link() || bench::pgSearchSchema(direct, schema)) &&
                     measure(QStringLiteral("PostgreSQL"), pg, bench::link() ? direct : pg, s, o) && ok;
            }
            testsupport::Writes::once(admin, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
        }
    }
    return ok ? 0 : 1;
}
