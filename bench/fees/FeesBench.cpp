// The site fee accounting of a province-scale exam (500 sites, 30,000 staff
// on duty, two in three of them invigilators with session marks; --scale N
// multiplies it, 0.1 for a tenth): for every site, as the fee window does it, the site's fee
// list read, the automatic calculation (the two modes in turn) and the
// save under the site's lock in one transaction; against the engine's own
// fastest way of reading and writing the same rows in the same run (the
// floor: per site, in one transaction, on PostgreSQL the site's lock, the
// same reads and one set-based UPDATE of the site's rows guarded by the
// values read, prepared once and pipelined in two round trips; on SQLite the
// same reads and one raw prepared UPDATE a row), and against bare QtSql row
// by row (not across a delayed link). The data are loaded in bulk and the
// tables analysed, as a database in use has its statistics. Work and floors
// take turns. On PostgreSQL each press is counted apart, against a floor
// of its own: choosing the site (its fee list read, one round trip through
// libpq), 自动核算 (the site's rooms and everyone's marks read, one round
// trip) and the save (the floor above). Prints the ratios and the peak
// memory. SQLite always; PostgreSQL too when RUVO_TEST_PG names a server.
//
//   bench_fees [--scale N] [--only sqlite|postgres]
//
// --only: one engine (a run at ten times the data takes minutes an engine).
// Each line is printed as soon as it is known.
#include "fees/lwf/FeeList.h"
#include "fees/lwf/FeeSave.h"

#include "core/frame/RowColours.h"

#include "bench/common/BenchDb.h"
#include "bench/common/Floors.h"
#include "bench/common/PeakMemory.h"
#include "bench/common/Scale.h"
#include "platform/db/Bulk.h"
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
    testsupport::Writes writes(sqlca);
    writes.begin();
    bool ok = sqlca.run(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd, kgs) VALUES (?, '省考', 10, '00', '0', '0')"),
                        {Exam});
    db::Bulk bulk(sqlca);
    ok = ok && bulk.insert(QStringLiteral("t_gzdw"), {"gzdwdm", "gzdwmc", "dwlxdm", "lxdh", "kd", "zt"}, sites,
                           [](int s, db::Params &v) {
                               v << siteCode(s) << QStringLiteral("考点%1").arg(s) << QStringLiteral("1")
                                 << QStringLiteral("1") << QStringLiteral("1") << QStringLiteral("1");
                           });
    ok = ok && bulk.insert(QStringLiteral("t_kdsz"),
                           {"ks_id", "gzdwdm", "jky", "byjk", "kc1", "kc2", "kc3", "kc4", "kc5", "kc6", "kc7", "kc8",
                            "kc9", "kc10"},
                           sites, [](int s, db::Params &v) {
                               v << Exam << siteCode(s) << 2 << 1;
                               for (int k = 0; k < 10; ++k)
                                   v << (k < 3 + s % 5 ? 20 : 0);
                           });
    const int staff = sites * perSite;
    ok = ok && bulk.insert(QStringLiteral("t_gzry"), {"xh", "xm", "gzdwdm", "sfzh", "xbdm", "cjks", "ms", "kpgw1", "jtdh"},
                           staff, [sites](int i, db::Params &v) {
                               v << i + 1 << QStringLiteral("人员%1").arg(i) << siteCode(i % sites)
                                 << QStringLiteral("430102196501011234") << QStringLiteral("1") << QStringLiteral("1")
                                 << QStringLiteral("0") << QStringLiteral("01") << QStringLiteral("1");
                           });
    // Two in three on duty are invigilators, with marks: rooms, 0, 999 and -1.
    ok = ok && bulk.insert(QStringLiteral("t_ksry"),
                           {"ks_id", "xh", "gzdwdm", "gzgwdm", "kk", "kc1", "kc2", "kc3", "kc4", "kc5", "kc6", "kc7",
                            "kc8", "kc9", "kc10"},
                           staff, [sites](int i, db::Params &v) {
                               const bool invigilator = i % 3 != 0;
                               v << Exam << i + 1 << siteCode(i % sites)
                                 << (invigilator ? QStringLiteral("01") : QStringLiteral("02"))
                                 << QVariant::fromValue(db::Decimal(20));
                               for (int k = 0; k < 10; ++k)
                                   v << (invigilator ? QVariant(k < 4 ? (i + k) % 30 : (k % 2 ? 999 : -1))
                                                     : QVariant(QMetaType::fromType<int>()));
                           });
    // Statistics as a database in use has them, so that neither side is
    // planned on the empty tables.
    return ok && writes.commit() && testsupport::Writes::once(sqlca, QStringLiteral("ANALYZE"));
}

// Every site as the window does it: the list read, calculated and saved.
// The round trips of the presses of 保存 alone (the save's own unit), beside
// those of choosing each site and calculating its fees, which read what the
// window shows before the press.
std::uint64_t g_saveTrips = 0;
// The same of choosing each site (its fee list read) and of 自动核算.
std::uint64_t g_chooseTrips = 0, g_calculateTrips = 0;
qint64 g_chooseNs = 0, g_calculateNs = 0;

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
        QElapsedTimer press;
        press.start();
        std::uint64_t trips = bench::tripsNow();
        list.setFilter(QString());
        list.setSelect(siteListSelect(), {Exam, site});
        if (list.retrieve() < 0)
            return {-1, 0};
        g_chooseTrips += bench::tripsNow() - trips;
        g_chooseNs += press.nsecsElapsed();
        press.start();
        trips = bench::tripsNow();
        if (!calculateAll(list, sqlca, Exam, site, basis))
            return {-1, 0};
        g_calculateTrips += bench::tripsNow() - trips;
        g_calculateNs += press.nsecsElapsed();
        written += list.modifiedCount();
        // As the window saves: in one round trip where the engine allows,
        // else under the lock through the grid.
        trips = bench::tripsNow();
        const fees::FeeWriteOutcome saved =
            saveSiteFees(list, {Exam, site, mode == Mode::Table ? usedStandards(standards) : std::nullopt});
        g_saveTrips += bench::tripsNow() - trips;
        if (saved.result != fees::FeeWriteResult::Done) {
            std::fprintf(stderr, "%s\n", saved.refusal.toUtf8().constData());
            return {-1, 0};
        }
    }
    return {t.elapsed(), written};
}

// The reads of a site the window makes: its fee list, its rooms and its
// session marks.
void prepareSiteReads(QSqlQuery &list, QSqlQuery &site, QSqlQuery &marks)
{
    for (QSqlQuery *q : {&list, &site, &marks})
        q->setForwardOnly(true);
    list.prepare(siteListSelect());
    site.prepare(QStringLiteral("SELECT kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 FROM t_kdsz "
                                "WHERE ks_id = ? AND gzdwdm = ?"));
    marks.prepare(QStringLiteral("SELECT xh, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 FROM t_ksry "
                                 "WHERE ks_id = ? AND gzdwdm = ?"));
}

// The same rows read and written with bare QtSql, site by site, each row
// found by its key and its entered state.
qint64 bare(db::Sqlca &sqlca, int sites, bool sqlite)
{
    QElapsedTimer t;
    t.start();
    QSqlDatabase d = sqlca.database();
    QSqlQuery list(d), site(d), marks(d), write(d);
    prepareSiteReads(list, site, marks);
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
            // Amounts no calculation gives, so that the next run changes every
            // row, and none a save would refuse.
            write.addBindValue(0);
            write.addBindValue(999999);
            write.addBindValue(0 * scale);
            write.addBindValue(0);
            write.addBindValue(Exam);
            write.addBindValue(x);
            write.exec();
        }
        d.commit();
    }
    return t.elapsed();
}

// The PostgreSQL floor: every statement prepared once on the connection and
// each site in two round trips: BEGIN, the site's lock (as the system takes
// it) and the three reads; then one UPDATE of the site's rows over the bound
// arrays, each row found by its key and guarded by the values it was read
// with, and COMMIT.
qint64 pgFloorRun(db::Sqlca &sqlca, int sites)
{
    PGconn *c = bench::pgHandle(sqlca);
    static PGconn *prepared = nullptr;
    if (prepared != c) {
        const QByteArray lock = bench::numbered(sqlca.sql().examSiteLock(db::examLockWait()).value(0));
        const QByteArray list = bench::numbered(siteListSelect());
        const struct {
            const char *name;
            QByteArray sql;
        } statements[] = {
            {"ff_lock", lock},
            {"ff_list", list},
            {"ff_site", "SELECT kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 FROM t_kdsz "
                        "WHERE ks_id = $1::integer AND gzdwdm = $2"},
            {"ff_marks", "SELECT xh, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 FROM t_ksry "
                         "WHERE ks_id = $1::integer AND gzdwdm = $2"},
            {"ff_write",
             "UPDATE t_ksry SET gzcc = v.gzcc, lwf = v.lwf, kk = v.kk, sflwf = v.sflwf "
             "FROM unnest($1::integer[], $2::numeric[], $3::integer[], $4::numeric[], $5::numeric[], "
             "$6::numeric[], $7::integer[], $8::numeric[], $9::numeric[], $10::text[]) "
             "AS v(xh, gzcc, lwf, kk, sflwf, o_gzcc, o_lwf, o_kk, o_sflwf, o_lwfsh) "
             "WHERE t_ksry.ks_id = $11::integer AND t_ksry.xh = v.xh AND t_ksry.gzcc IS NOT DISTINCT FROM v.o_gzcc "
             "AND t_ksry.lwf IS NOT DISTINCT FROM v.o_lwf AND t_ksry.kk IS NOT DISTINCT FROM v.o_kk "
             "AND t_ksry.sflwf IS NOT DISTINCT FROM v.o_sflwf AND t_ksry.lwfsh IS NOT DISTINCT FROM v.o_lwfsh"},
        };
        for (const auto &st : statements) {
            PGresult *r = PQprepare(c, st.name, st.sql.constData(), 0, nullptr);
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            if (!ok)
                std::fprintf(stderr, "floor: %s", PQresultErrorMessage(r));
            PQclear(r);
            if (!ok)
                return 1;
        }
        prepared = c;
    }
    QElapsedTimer t;
    t.start();
    const QByteArray exam = QByteArray::number(Exam);
    PQenterPipelineMode(c);
    std::vector<PGresult *> results;
    auto element = [](PGresult *r, int row, int column) -> QByteArray {
        return PQgetisnull(r, row, column) ? QByteArrayLiteral("NULL") : QByteArray(PQgetvalue(r, row, column));
    };
    for (int s = 0; s < sites; ++s) {
        const QByteArray site = siteCode(s).toUtf8();
        const char *both[] = {exam.constData(), site.constData()};
        PQsendQueryParams(c, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
        const char *lockValues[] = {exam.constData(), exam.constData(), site.constData()};
        PQsendQueryPrepared(c, "ff_lock", 3, lockValues, nullptr, nullptr, 0);
        PQsendQueryPrepared(c, "ff_list", 2, both, nullptr, nullptr, 0);
        PQsendQueryPrepared(c, "ff_site", 2, both, nullptr, nullptr, 0);
        PQsendQueryPrepared(c, "ff_marks", 2, both, nullptr, nullptr, 0);
        PQpipelineSync(c);
        bool ok = bench::pgPipelineResults(c, results) && results.size() == 5;
        if (ok) {
            // The rows as read, each written with new amounts and guarded by the old.
            PGresult *list = results[2];
            const int xhAt = PQfnumber(list, "xh"), gzccAt = PQfnumber(list, "gzcc"), lwfAt = PQfnumber(list, "lwf"),
                      kkAt = PQfnumber(list, "kk"), sflwfAt = PQfnumber(list, "sflwf"),
                      lwfshAt = PQfnumber(list, "lwfsh");
            QByteArray a[10];
            for (QByteArray &x : a)
                x = "{";
            for (int r = 0; r < PQntuples(list); ++r) {
                const char *sep = r ? "," : "";
                for (QByteArray &x : a)
                    x += sep;
                a[0] += PQgetvalue(list, r, xhAt);
                // Amounts no calculation gives, different from the last floor's, and
                // none a save would refuse (below zero, a deduction above the fee).
                const bool was = QByteArray(PQgetvalue(list, r, lwfAt)) == "999998";
                a[1] += "1.0";
                a[2] += was ? "999997" : "999998";
                a[3] += "0.00";
                a[4] += "1.00";
                a[5] += element(list, r, gzccAt);
                a[6] += element(list, r, lwfAt);
                a[7] += element(list, r, kkAt);
                a[8] += element(list, r, sflwfAt);
                a[9] += element(list, r, lwfshAt);
            }
            for (QByteArray &x : a)
                x += '}';
            const char *values[11];
            for (int i = 0; i < 10; ++i)
                values[i] = a[i].constData();
            values[10] = exam.constData();
            PQsendQueryPrepared(c, "ff_write", 11, values, nullptr, nullptr, 0);
        }
        PQsendQueryParams(c, ok ? "COMMIT" : "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0);
        PQpipelineSync(c);
        for (PGresult *r : results)
            PQclear(r);
        results.clear();
        ok = bench::pgPipelineResults(c, results) && ok;
        for (PGresult *r : results)
            PQclear(r);
        results.clear();
        if (!ok)
            std::fprintf(stderr, "floor: site %d failed\n", s);
    }
    PQexitPipelineMode(c);
    return t.elapsed();
}

// The floors of the presses before the save, site by site, through libpq:
// choosing the site, its fee list read (one round trip); 自动核算, the
// site's rooms and everyone's session marks read together (one round
// trip). Their milliseconds and round trips in all.
struct PressFloors {
    double chooseMs = 0, calculateMs = 0;
    std::uint64_t chooseTrips = 0, calculateTrips = 0;
};
bool pressFloors(db::Sqlca &sqlca, int sites, PressFloors &out)
{
    PGconn *c = bench::pgHandle(sqlca);
    if (!c)
        return false;
    const QByteArray exam = QByteArray::number(Exam);
    std::vector<PGresult *> results;
    bool ok = true;
    QElapsedTimer t;
    for (int s = 0; s < sites && ok; ++s) {
        const QByteArray site = siteCode(s).toUtf8();
        const char *both[] = {exam.constData(), site.constData()};
        for (int press = 0; press < 2; ++press) {
            t.start();
            const std::uint64_t trips = bench::tripsNow();
            PQenterPipelineMode(c);
            if (press == 0) {
                PQsendQueryPrepared(c, "ff_list", 2, both, nullptr, nullptr, 0);
            } else {
                PQsendQueryPrepared(c, "ff_site", 2, both, nullptr, nullptr, 0);
                PQsendQueryPrepared(c, "ff_marks", 2, both, nullptr, nullptr, 0);
            }
            PQpipelineSync(c);
            ok = bench::pgPipelineResults(c, results) && results.size() == size_t(press + 1) && ok;
            for (PGresult *r : results)
                PQclear(r);
            results.clear();
            PQexitPipelineMode(c);
            (press == 0 ? out.chooseMs : out.calculateMs) += double(t.nsecsElapsed()) / 1e6;
            (press == 0 ? out.chooseTrips : out.calculateTrips) += bench::tripsNow() - trips;
        }
    }
    return ok;
}

// The floor: the same reads, then the site's rows written the engine's
// fastest way, one transaction a site.
qint64 floorRun(db::Sqlca &sqlca, int sites, bool sqlite)
{
    if (!sqlite)
        return pgFloorRun(sqlca, sites);
    QElapsedTimer t;
    t.start();
    QSqlDatabase d = sqlca.database();
    QSqlQuery list(d), site(d), marks(d);
    prepareSiteReads(list, site, marks);
    PGconn *pg = sqlite ? nullptr : bench::pgHandle(sqlca);
    sqlite3 *lite = sqlite ? bench::sqliteHandle(sqlca) : nullptr;
    std::unique_ptr<bench::RawStatement> write;
    if (lite)
        write = std::make_unique<bench::RawStatement>(lite, "UPDATE t_ksry SET gzcc = ?, lwf = ?, kk = ?, sflwf = ? "
                                                            "WHERE ks_id = ? AND xh = ? AND lwfsh = '0'");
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
        if (lite) {
            for (qint64 x : xh) {
                write->number(1, 1);
                write->number(2, 999998);
                write->number(3, 0);
                write->number(4, 1);
                write->number(5, Exam);
                write->number(6, x);
                write->step();
            }
        } else if (pg) {
            // Each row's values as arrays, one statement for the site.
            QByteArray keys = "{", gzcc = "{", lwf = "{", kk = "{", sflwf = "{";
            for (size_t i = 0; i < xh.size(); ++i) {
                const char *sep = i ? "," : "";
                keys += sep + QByteArray::number(xh[i]);
                gzcc += sep + QByteArrayLiteral("1.0");
                lwf += sep + QByteArrayLiteral("999998");
                kk += sep + QByteArrayLiteral("0.00");
                sflwf += sep + QByteArrayLiteral("1.00");
            }
            for (QByteArray *a : {&keys, &gzcc, &lwf, &kk, &sflwf})
                *a += '}';
            const QByteArray exam = QByteArray::number(Exam);
            const char *values[] = {keys.constData(), gzcc.constData(), lwf.constData(), kk.constData(),
                                    sflwf.constData(), exam.constData()};
            PGresult *r = PQexecParams(
                pg,
                "UPDATE t_ksry SET gzcc = v.gzcc, lwf = v.lwf, kk = v.kk, sflwf = v.sflwf "
                "FROM unnest($1::integer[], $2::numeric[], $3::integer[], $4::numeric[], $5::numeric[]) "
                "AS v(xh, gzcc, lwf, kk, sflwf) WHERE t_ksry.ks_id = $6::integer AND t_ksry.xh = v.xh "
                "AND t_ksry.lwfsh = '0'",
                6, nullptr, values, nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                std::fprintf(stderr, "floor: %s", PQresultErrorMessage(r));
            PQclear(r);
        }
        d.commit();
    }
    return t.elapsed();
}

bool measure(const QString &label, bench::BenchDb &database, int sites, int perSite)
{
    db::Sqlca &sqlca = database.sqlca();
    QElapsedTimer t;
    t.start();
    if (!generate(database.setup(), sites, perSite)) {
        std::printf("%s: setting up failed: %s\n", qPrintable(label), qPrintable(sqlca.errorMessage()));
        return false;
    }
    std::printf("%s: %d sites, %d staff on duty generated in %lld ms\n", qPrintable(label), sites, sites * perSite,
                t.elapsed());
    // The machine may be shared: the modes take turns seven times, each run
    // beside its floors (in turning order), and the median of the rounds'
    // ratios counts (bench::Turns). (Each side finds the rows as another side left them: the bare
    // side too runs every turn.)
    struct Best {
        qint64 ms = -1, bare = -1;
        long written = 0;
        // Across the delayed link (bench/common/Link.h), of one run.
        std::uint64_t runTrips = 0, saveTrips = 0, floorTrips = 0;
        // The presses before the save, of one run, and their floors'.
        std::uint64_t chooseTrips = 0, calculateTrips = 0;
        PressFloors presses;
    } best[2];
    bench::Turns turns[2];
    bench::Turns chooseTurns, calculateTurns; // (both modes)
    auto keep = [](qint64 &slot, qint64 v) { slot = slot < 0 ? v : std::min(slot, v); };
    const bool sqlite = sqlca.engine() == db::Engine::Sqlite;
    for (int round = 0; round < 14; ++round) {
        const Mode mode = round % 2 == 0 ? Mode::Uniform : Mode::Table;
        Best &b = best[round % 2];
        // The bare side not across a delayed link (a statement a row).
        const int sides = bench::perRowLeftOut(sqlca.engine()) ? 2 : 3;
        qint64 runMs = 0, floorMs = 0;
        double chooseMs = 0, calculateMs = 0;
        for (int side = 0; side < sides; ++side) {
            switch ((side + round / 2) % sides) {
            case 0: {
                // Rows the floors left at other amounts: the run changes every row.
                const std::uint64_t trips = bench::tripsNow();
                g_saveTrips = g_chooseTrips = g_calculateTrips = 0;
                g_chooseNs = g_calculateNs = 0;
                const auto [ms, written] = run(sqlca, sites, mode);
                b.runTrips = bench::tripsNow() - trips;
                b.saveTrips = g_saveTrips;
                b.chooseTrips = g_chooseTrips;
                b.calculateTrips = g_calculateTrips;
                chooseMs = double(g_chooseNs) / 1e6;
                calculateMs = double(g_calculateNs) / 1e6;
                if (ms < 0) {
                    std::printf("%s: the calculation failed: %s\n", qPrintable(label), qPrintable(sqlca.errorMessage()));
                    return false;
                }
                keep(b.ms, ms);
                runMs = std::max<qint64>(1, ms);
                b.written = written;
                break;
            }
            case 1: {
                const std::uint64_t trips = bench::tripsNow();
                floorMs = std::max<qint64>(1, floorRun(sqlca, sites, sqlite));
                b.floorTrips = bench::tripsNow() - trips;
                // The presses before the save against theirs, right after.
                if (!sqlite) {
                    b.presses = {};
                    if (!pressFloors(sqlca, sites, b.presses)) {
                        std::printf("%s: the presses' floors failed\n", qPrintable(label));
                        return false;
                    }
                }
                break;
            }
            default:
                keep(b.bare, std::max<qint64>(1, bare(sqlca, sites, sqlite)));
                break;
            }
        }
        turns[round % 2].add(double(runMs), double(floorMs));
        if (!sqlite) {
            chooseTurns.add(chooseMs, b.presses.chooseMs);
            calculateTurns.add(calculateMs, b.presses.calculateMs);
        }
    }
    const char *engine = sqlite ? "sqlite" : "postgres";
    for (int m = 0; m < 2; ++m) {
        const QByteArray what = QByteArray(m == 0 ? "uniform" : "table") + " mode / floor";
        bench::printTurns(engine, what.constData(), turns[m], 2.0);
        if (!sqlite) {
            const QByteArray saves = QByteArray(m == 0 ? "uniform" : "table") + " saves / floor";
            bench::printTrips(engine, saves.constData(), double(best[m].ms), double(best[m].saveTrips),
                              double(best[m].floorTrips));
            const QByteArray choose = QByteArray(m == 0 ? "uniform" : "table") + " site chosen / floor";
            const QByteArray calculate = QByteArray(m == 0 ? "uniform" : "table") + " 自动核算 / floor";
            bench::printTrips(engine, choose.constData(), chooseTurns.bestWork(), double(best[m].chooseTrips),
                              double(best[m].presses.chooseTrips));
            bench::printTrips(engine, calculate.constData(), calculateTurns.bestWork(),
                              double(best[m].calculateTrips), double(best[m].presses.calculateTrips));
            if (bench::link())
                std::printf("%-10s the rest of the run                 %9llu trips beside the presses\n", engine,
                            static_cast<unsigned long long>(best[m].runTrips - best[m].saveTrips -
                                                            best[m].chooseTrips - best[m].calculateTrips));
        }
        if (best[m].bare > 0)
            std::printf("%-10s %s mode / QtSql per row: %lld / %lld ms = %.2f\n", engine, m == 0 ? "uniform" : "table",
                        best[m].ms, best[m].bare, double(best[m].ms) / double(best[m].bare));
        std::printf("%-10s %s mode: %ld rows written\n", engine, m == 0 ? "uniform" : "table", best[m].written);
    }
    if (!sqlite) {
        bench::printTurns(engine, "site chosen / floor", chooseTurns, bench::acrossALink(2.0));
        bench::printTurns(engine, "自动核算 / floor", calculateTurns, bench::acrossALink(2.0));
    }
    std::printf("%-10s peak memory %ld KiB\n", engine, bench::peakKb());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    core::registerRowColourFunctions();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    double scale = 1;
    QString only;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--scale"))
            scale = args[i + 1].toDouble() > 0 ? args[i + 1].toDouble() : 1;
        else if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
    }
    const int sites = bench::scaled(500, scale), perSite = 60;
    bool ok = true;
    for (db::Engine engine : {db::Engine::Sqlite, db::Engine::Postgres}) {
        if ((engine == db::Engine::Postgres && !bench::BenchDb::pgServer()) ||
            (!only.isEmpty() && only != db::engineName(engine)))
            continue;
        bench::BenchDb database(engine);
        QString error;
        const QString label = engine == db::Engine::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
        if (!database.open(&error)) {
            std::printf("%s: %s\n", qPrintable(label), qPrintable(error));
            ok = false;
            continue;
        }
        ok = measure(label, database, sites, perSite) && ok;
    }
    return ok ? 0 : 1;
}
