// Backup and restore of a database with 100,000 staff and 20,000 photos
// against the engine's own tools run bare in the same run: sqlite3's .backup
// and .restore on SQLite; pg_dump and pg_restore with the same options on
// PostgreSQL when RUVO_TEST_PG names a server ("host=… port=… user=…
// dbname=…"). Ours and the tools take turns round by round; the median of
// the rounds' ratios counts (bench::Turns). Prints the best times, the ratio
// of each engine (goal: at most 1.5) and the peak memory last. On SQLite it
// also backs up while another program writes a row every 20 ms, taking turns
// with the same backup alone, and prints that ratio (goal: at most 2).
//
//   bench_backup [--scale N] [rounds]   (--scale multiplies the staff and photos)
#include "bench/common/Link.h"
#include "bench/common/Ratio.h"
#include "tests/support/Writes.h"
#include "bench/common/Scale.h"
#include "maintenance/backup/Backup.h"

#include "platform/Settings.h"
#include "platform/db/Schema.h"
#include "platform/db/Sqlca.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>
#include <thread>

namespace {

// Not constant, because main scales both before the first fill; fill, the closing row counts and
// the printed summary all read the scaled values.
int Staff = 100000; // both times --scale
int Photos = 20000;
constexpr int PhotoBytes = 12 * 1024;

using Clock = std::chrono::steady_clock;
// Measured on the steady clock, so setting the system time during a run does not distort a result.
// Times stay in seconds and are multiplied by 1000 where they are printed or handed to
// bench::Turns.
double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Writes the staff through one prepared statement in one transaction, so the rows do not each pay
// for a commit. False when an insert or the commit fails; the callers then measure nothing.
bool fill(db::Sqlca &sqlca)
{
    QSqlDatabase d = sqlca.database();
    d.transaction();
    QSqlQuery q(d);
    q.prepare(QStringLiteral("INSERT INTO t_gzry (xm, xbdm, sfzh, gzdwdm, jtdh, zp_data) VALUES (?, ?, ?, ?, ?, ?)"));
    QByteArray photo(PhotoBytes, '\0');
    for (int i = 0; i < Staff; ++i) {
        for (int b = 0; b < 64; ++b)
            photo[b * 97 % PhotoBytes] = char(i + b); // no two photos alike
        q.addBindValue(QStringLiteral("人员%1").arg(i));
        q.addBindValue(i % 2 ? QStringLiteral("1") : QStringLiteral("2"));
        // Four digits of the row number end the 18 characters, so row 12345 ends in 2345 and the
        // values repeat after 10,000 rows.
        q.addBindValue(QStringLiteral("51010119800101%1").arg(i % 10000, 4, 10, QLatin1Char('0')));
        // Spreads the staff over 500 unit codes of nine characters: rows 7 and 507 share
        // 510100007.
        q.addBindValue(QStringLiteral("5101%1").arg(i % 500, 5, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0')));
        // Every (Staff / Photos)th row carries a photo: 100000 / 20000 = 5 gives rows 0, 5, 10 and
        // so on. The division is of integers, so a remainder makes for more photos than Photos: 10
        // staff and 4 photos give a step of 2 and five photos. The other rows bind a typed null.
        q.addBindValue(i % (Staff / Photos) == 0 ? QVariant(photo) : QVariant(QMetaType(QMetaType::QByteArray)));
        if (!q.exec()) {
            std::fprintf(stderr, "fill: %s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return d.commit();
}

// Runs one of the engine's tools to its end and passes on what it wrote to standard error if it
// fails. The password goes through the environment of the child process alone, so it does not show
// in the argument list. The callers' clocks run around this call, so starting the process counts
// in the tool's time.
bool runBare(const QString &program, const QStringList &args, const QString &password = {})
{
    QProcess p;
    if (!password.isEmpty()) {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), password);
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
    // -1 waits without a limit, as a large restore may outlast the default 30 seconds. A program
    // that could not be started also ends up here, since the wait then returns false.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

struct Times {
    // Starts far above any real time, so that the first round replaces it in keep().
    double backup = 1e99, restore = 1e99;
    std::uint64_t backupTrips = 0, restoreTrips = 0; // of one round, across the delayed link (bench/common/Link.h)
    // Adds the best backup and the best restore, which may come from different rounds: rounds of 2
    // + 5 and 3 + 4 seconds give 2 + 4 = 6, though each round took 7.
    double total() const { return backup + restore; }
    // This round's backup + restore, in seconds.
    double round = 0;
};

// A round's backup and restore of one side, each kept if it is the best.
void keep(Times &times, double backup, double restore)
{
    times.backup = std::min(times.backup, backup);
    times.restore = std::min(times.restore, restore);
    // Overwritten each round, unlike the two best times: the callers hand it to bench::Turns once
    // both sides of the round have run.
    times.round = backup + restore;
}

void report(const char *engine, const Times &ours, const Times &bare, const bench::Turns &turns)
{
    // The ratio on this line divides the best totals; the one judged against the goal of 1.5 comes
    // from the rounds, through printTurns.
    std::printf("%-8s best: backup %8.1f / %8.1f ms   restore %8.1f / %8.1f ms   total %8.1f / %8.1f ms = %.2f\n",
                engine, ours.backup * 1000, bare.backup * 1000, ours.restore * 1000, bare.restore * 1000,
                ours.total() * 1000, bare.total() * 1000, ours.total() / bare.total());
    bench::printTurns(engine, "backup + restore / bare tool", turns, 1.5);
}

// The backup of the file `file` while another program writes a row into it
// every 20 ms, against the same backup with nobody writing, round by round.
bool benchBusySqlite(db::Sqlca &sqlca, const QString &file, int rounds, bench::Turns &turns)
{
    for (int r = 0; r < rounds; ++r) {
        double alone = 0, busy = 0;
        for (int side = 0; side < 2; ++side) {
            // The order flips with each round: writer, alone, then alone, writer. A drift of the
            // machine's speed thus does not always fall on the same side.
            const bool writing = (side == 0) == (r % 2 == 0);
            std::atomic_bool stop = false;
            std::thread writer;
            if (writing)
                writer = std::thread([&] {
                    // The writer has a connection of its own, opened and closed inside the thread,
                    // so it competes with the backup as another program would. It waits up to 5
                    // seconds for a lock instead of giving up at once.
                    sqlite3 *h = nullptr;
                    sqlite3_open(QFile::encodeName(file).constData(), &h);
                    sqlite3_busy_timeout(h, 5000);
                    while (!stop) {
                        // There is no WHERE: the statement changes the rows that are there, so
                        // benchSqlite inserts one before calling this function. The random value
                        // gives each pass something new to write.
                        sqlite3_exec(h, "UPDATE t_xskq SET kq_lxdh = CAST(random() AS TEXT)", nullptr, nullptr, nullptr);
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                    sqlite3_close(h);
                });
            const auto t = Clock::now();
            const bool done = maintenance::backupDatabase(sqlca, QStringLiteral("busy"), {}).status ==
                              maintenance::MaintenanceResult::Done;
            (writing ? busy : alone) = seconds(t);
            // The time has been taken already, so the writer's last sleep does not count. The
            // thread must be joined before the return below: it uses stop and file by reference,
            // and destroying a joinable std::thread ends the program.
            stop = true;
            if (writer.joinable())
                writer.join();
            if (!done)
                return false;
        }
        turns.add(busy * 1000, alone * 1000);
    }
    return true;
}

bool benchSqlite(int rounds, Times &ours, Times &bare, bench::Turns &turns, bench::Turns &busyTurns)
{
    // Declared before the connection and therefore destroyed after it: the database file is closed
    // before its folder is removed.
    QTemporaryDir dir;
    // Set before the first backup, so that the backups of the run land in the temporary folder.
    platform::Settings::setValue(QString::fromLatin1(maintenance::BackupDirSetting), dir.filePath(QStringLiteral("backup")));
    db::Sqlca sqlca(QStringLiteral("bench_sqlite"));
    db::ConnectionSettings s;
    s.database = dir.filePath(QStringLiteral("bench.db"));
    if (!sqlca.connect(s) || !db::setupSchema(sqlca).done() || !fill(sqlca))
        return false;
    const QString sqlite3 = QStringLiteral("sqlite3");
    const QString bareFile = dir.filePath(QStringLiteral("bare.bak"));
    for (int r = 0; r < rounds; ++r) {
        for (int side = 0; side < 2; ++side) {
            // Ours goes first in even rounds and the bare tool in odd ones, so neither side always
            // finds the file cache warmed by the other.
            const bool oursSide = (side == 0) == (r % 2 == 0);
            if (oursSide) {
                auto t = Clock::now();
                if (maintenance::backupDatabase(sqlca, QStringLiteral("bench"), {}).status != maintenance::MaintenanceResult::Done)
                    return false;
                const double backup = seconds(t);
                t = Clock::now();
                // Restores the backup made just before, so the next side starts from the same
                // staff.
                const auto res = maintenance::restoreDatabase(sqlca, QStringLiteral("bench"), {});
                if (res.status != maintenance::MaintenanceResult::Done) {
                    std::fprintf(stderr, "restore: %s\n", qPrintable(res.text));
                    return false;
                }
                keep(ours, backup, seconds(t));
            } else {
                // The bare tool works on the file while the client stays away.
                sqlca.disconnect();
                // The clock starts after the disconnect and is read before the reconnect below, so
                // the tool is charged for neither.
                auto t = Clock::now();
                if (!runBare(sqlite3, {s.database, QStringLiteral(".backup '%1'").arg(bareFile)}))
                    return false;
                const double backup = seconds(t);
                t = Clock::now();
                if (!runBare(sqlite3, {s.database, QStringLiteral(".restore '%1'").arg(bareFile)}))
                    return false;
                keep(bare, backup, seconds(t));
                // The next turn of ours, the backups with a writer and the closing count all need
                // the connection again.
                if (!sqlca.connect(s))
                    return false;
            }
        }
        turns.add(ours.round * 1000, bare.round * 1000);
    }
    // Comes after the compared rounds; the row is what the writer thread keeps updating.
    if (!testsupport::Writes::once(sqlca, QStringLiteral("INSERT INTO t_xskq (xskqdm, kqmc) VALUES ('510100', '成都')"))
        || !benchBusySqlite(sqlca, s.database, rounds, busyTurns))
        return false;
    // A check on the restores: the staff must all be there after the last one. A count that cannot
    // be read becomes 0 and fails the run.
    return sqlca.scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).value_or(0).toInt() == Staff;
}

// Does the same comparison in a schema of its own, named after the process so that concurrent runs
// on one server do not meet. Once the schema exists, failures no longer return early but go
// through ok, so that the end of the function is reached and the schema dropped.
bool benchPostgres(int rounds, Times &ours, Times &bare, bench::Turns &turns)
{
    auto server = bench::pgServer();
    if (!server)
        return false;
    QTemporaryDir dir;
    platform::Settings::setValue(QString::fromLatin1(maintenance::BackupDirSetting), dir.filePath(QStringLiteral("backup")));
    const QString schema = QStringLiteral("bench_backup_%1").arg(QCoreApplication::applicationPid());
    // Kept apart from the measured connection, which is closed during the tool's turns and before
    // the schema is dropped.
    db::Sqlca admin(QStringLiteral("bench_admin"));
    if (!admin.connect(*server) || !testsupport::Writes::once(admin, QStringLiteral("CREATE SCHEMA %1").arg(schema)))
        return false;
    db::ConnectionSettings s = *server;
    s.schema = schema;
    db::Sqlca sqlca(QStringLiteral("bench_pg"));
    bool ok = sqlca.connect(s);
    {
        // Across a delayed link the tables are filled directly.
        db::Sqlca direct(QStringLiteral("bench_pg_direct"));
        db::ConnectionSettings directSettings = *bench::pgServerDirect();
        directSettings.schema = schema;
        // Without a delayed link this is the measured connection itself, and direct is never
        // opened. With one, direct closes at the end of the block, before the first round.
        db::Sqlca &setup = bench::link() ? direct : sqlca;
        ok = ok && (&setup == &sqlca || direct.connect(directSettings)) &&
             db::setupSchema(setup).done() && fill(setup);
    }
    const maintenance::ServerAccount account{s.user, s.password};
    // Taken from the connection while it is open, so the tools reach the same server as ours.
    const QString host = sqlca.database().hostName();
    const int port = sqlca.database().port();
    // Shared by pg_dump and pg_restore. With --no-password they fail instead of waiting at a
    // prompt; the password reaches them through runBare.
    const QStringList conn{QStringLiteral("--host=") + host, QStringLiteral("--port=") + QString::number(port),
                           QStringLiteral("--username=") + s.user, QStringLiteral("--dbname=") + s.database,
                           QStringLiteral("--no-password"), QStringLiteral("--schema=") + schema};
    const QString bareFile = dir.filePath(QStringLiteral("bare.dump"));
    for (int r = 0; ok && r < rounds; ++r) {
        for (int side = 0; ok && side < 2; ++side) {
            const bool oursSide = (side == 0) == (r % 2 == 0);
            if (oursSide) {
                auto t = Clock::now();
                std::uint64_t trips = bench::tripsNow();
                ok = maintenance::backupDatabase(sqlca, QStringLiteral("bench"), account).status ==
                     maintenance::MaintenanceResult::Done;
                const double backup = seconds(t);
                ours.backupTrips = bench::tripsNow() - trips;
                t = Clock::now();
                trips = bench::tripsNow();
                // Skipped when the backup failed. The times kept below then do not matter: ok is
                // false, so the round is not added and main prints no report for PostgreSQL.
                ok = ok && maintenance::restoreDatabase(sqlca, QStringLiteral("bench"), account).status ==
                               maintenance::MaintenanceResult::Done;
                keep(ours, backup, seconds(t));
                ours.restoreTrips = bench::tripsNow() - trips;
            } else {
                sqlca.disconnect();
                auto t = Clock::now();
                std::uint64_t trips = bench::tripsNow();
                // The custom format is an archive pg_restore can read; a plain dump would be a
                // script for psql.
                ok = runBare(maintenance::postgresTool(QStringLiteral("pg_dump")),
                             conn + QStringList{QStringLiteral("--format=custom"), QStringLiteral("--file=") + bareFile},
                             s.password);
                const double backup = seconds(t);
                bare.backupTrips = bench::tripsNow() - trips;
                t = Clock::now();
                trips = bench::tripsNow();
                // The tables still exist, so --clean drops them before they are created again, and
                // --single-transaction makes the whole restore take effect or none of it.
                ok = ok && runBare(maintenance::postgresTool(QStringLiteral("pg_restore")),
                                   conn + QStringList{QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                                                      QStringLiteral("--single-transaction"), QStringLiteral("--no-owner"),
                                                      QStringLiteral("--no-privileges"), bareFile},
                                   s.password);
                keep(bare, backup, seconds(t));
                bare.restoreTrips = bench::tripsNow() - trips;
                ok = ok && sqlca.connect(s);
            }
        }
        // A round cut short by a failure has no pair of times to compare.
        if (ok)
            turns.add(ours.round * 1000, bare.round * 1000);
    }
    ok = ok && sqlca.scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).value_or(0).toInt() == Staff;
    // Ends the session that worked in the schema before admin drops it. The drop runs after a
    // failed round too, and its own result does not change the outcome.
    sqlca.disconnect();
    testsupport::Writes::once(admin, QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    const double scale = bench::takeScale(argc, argv);
    Staff = bench::scaled(Staff, scale);
    // No more photos than staff: with 20 staff and 30 photos, Staff / Photos would be 0 and fill
    // would take a remainder by zero.
    Photos = std::min(Staff, bench::scaled(Photos, scale));
    QCoreApplication app(argc, argv);
    // Five rounds unless a number is given; 0, a negative number or text that atoi reads as 0
    // gives one round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // The settings of the whole run in a folder of its own, let go before
    // the folder is removed.
    QTemporaryDir settings;
    platform::Settings::useFile(settings.filePath(QStringLiteral("settings.ini")));
    Times sqliteOurs, sqliteBare, pgOurs, pgBare;
    bench::Turns sqliteTurns, pgTurns, busyTurns;
    const bool sqliteOk = benchSqlite(rounds, sqliteOurs, sqliteBare, sqliteTurns, busyTurns);
    const bool pg = !qEnvironmentVariableIsEmpty("RUVO_TEST_PG");
    // Without RUVO_TEST_PG the PostgreSQL part is not run, which is not a failure: pg stays false
    // and the exit status leaves it out.
    const bool pgOk = pg && benchPostgres(rounds, pgOurs, pgBare, pgTurns);

    std::printf("\n%d staff, %d photos of %d KiB; backup + restore, %d rounds, ours / bare tool (goal: at most 1.50)\n",
                Staff, Photos, PhotoBytes / 1024, rounds);
    if (sqliteOk) {
        report("sqlite", sqliteOurs, sqliteBare, sqliteTurns);
        bench::printTurns("sqlite", "backup with a writer every 20 ms / alone", busyTurns, 2.0);
    } else
        std::printf("sqlite   failed\n");
    if (pg)
        pgOk ? report("postgres", pgOurs, pgBare, pgTurns) : void(std::printf("postgres failed\n"));
    if (pgOk) {
        // The times are the best of all rounds, the trips those of the last round, since each
        // round overwrites them.
        bench::printTrips("postgres", "backup / pg_dump", pgOurs.backup * 1000, double(pgOurs.backupTrips),
                          double(pgBare.backupTrips));
        bench::printTrips("postgres", "restore / pg_restore", pgOurs.restore * 1000, double(pgOurs.restoreTrips),
                          double(pgBare.restoreTrips));
    }
    platform::Settings::useFile({});
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, hence the division. RUSAGE_SELF covers this process, filling
    // the tables included, but not the tools it started.
    std::printf("peak memory %.1f MiB\n", usage.ru_maxrss / 1024.0);
    // The status tells whether the runs worked; a ratio above its goal does not change it here.
    return sqliteOk && (!pg || pgOk) ? 0 : 1;
}
