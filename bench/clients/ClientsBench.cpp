// Many desktop clients on one PostgreSQL server: N simulated clients, each a
// thread with a connection of its own, log in as their unit (the login
// window's own reads and the password check) and then save recommendations
// of their unit's staff for their exam (staffing::recommendStaff in the
// unit's scope), one person a save, with a think time between saves. One more
// client deletes staff of its own unit from the staff register
// (registers::StaffRegister, the register's save) every second while the
// others save: the delete waits for the registers' lock, which every exam's
// save holds shared.
//
// Printed: saves a second (stored and offered), p50/p95/p99 of a save and of
// a log-in, waits beyond the lock's bound, saves refused as busy, errors,
// the register deletes' waits and refusals, and at the end the check that
// every save told stored is stored once and nothing else is.
//
// The password's key derivation (PBKDF2, core::passwords::Iterations rounds)
// runs on each client's own machine in a real deployment, not on the server
// and not shared with the other clients: the units' stored passwords here
// are hashed with 1,000 rounds, so that the log-in's timing is the server's
// and the network's part; the full derivation is timed once on its own and
// printed beside the log-in, to be added to it.
//
//   bench_clients --clients N [--exams E] [--seconds S] [--think MIN-MAX (ms)]
//                 [--via HOST:PORT] [--deletes 0|1]
//
// The server is the one RUVO_TEST_PG names (the tables are set up and
// checked on it directly); the clients reach it through --via (a PgBouncer
// in front of it) or, with RUVO_BENCH_DELAY_MS, through the program's
// delayed link.
#include "bench/common/BenchDb.h"
#include "bench/common/PeakMemory.h"
#include "core/AppState.h"
#include "core/login/Credentials.h"
#include "core/login/Passwords.h"
#include "core/login/StartupConnection.h"
#include "core/login/UserList.h"
#include "platform/db/ExamLock.h"
#include "registers/staff/StaffRegister.h"
#include "staffing/recommend/Recommendation.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Options {
    int clients = 10;
    int exams = 1;
    int seconds = 20;
    int thinkMin = 0, thinkMax = 0;
    QString via;
    bool deletes = true;
};

const QString Post = QStringLiteral("01");
const QString Password = QStringLiteral("Bench#2024");
constexpr int DeleterStaff = 400;

QString unitCode(int u) { return QStringLiteral("51%1").arg(u, 7, 10, QLatin1Char('0')); }
QString deleterUnit() { return QStringLiteral("520000000"); }

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[at];
}

// What the clients saw, gathered under one mutex at each client's end.
struct Tally {
    std::mutex mutex;
    std::vector<double> saves, logins, deletes;
    std::vector<std::pair<int, qint64>> stored; // (exam, person) of every save told stored
    long attempts = 0, busy = 0, errors = 0, beyondBound = 0, loginFailures = 0;
    long deleteAttempts = 0, deleteRefused = 0, deleteErrors = 0;
    QStringList samples; // the first few errors' texts
};

bool fill(db::Sqlca &s, const Options &o, int staffPerUnit)
{
    testsupport::Writes w(s);
    // One hash for every unit (the salt is the hash's own): the set-up is
    // no one's log-in.
    const QString stored = core::passwords::hash(Password, 1000);
    bool ok = w.run(QStringLiteral("INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('01', '监考') ON CONFLICT DO NOTHING"));
    for (int e = 1; ok && e <= o.exams; ++e)
        ok = w.run(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd, kgs) VALUES (?, ?, 2, '00', '0', '0')"),
                   {e, QStringLiteral("考试%1").arg(e)});
    ok = ok && w.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm, zt, gzdw_password) "
                                    "SELECT '51' || lpad(CAST(g AS text), 7, '0'), '学校' || g, '1', '1', ? "
                                    "FROM generate_series(0, ? - 1) g"),
                     {stored, o.clients});
    ok = ok && w.run(QStringLiteral("INSERT INTO t_gzry (xm, xbdm, gzdwdm, cjks, kpgw1) "
                                    "SELECT '人员' || g || '_' || k, CASE WHEN k % 2 = 0 THEN '1' ELSE '2' END, "
                                    "'51' || lpad(CAST(g AS text), 7, '0'), '1', '01' "
                                    "FROM generate_series(0, ? - 1) g, generate_series(1, ?) k ORDER BY g, k"),
                     {o.clients, staffPerUnit});
    ok = ok && w.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm, zt, gzdw_password) "
                                    "VALUES (?, '删除人员的学校', '1', '1', ?)"),
                     {deleterUnit(), stored});
    ok = ok && w.run(QStringLiteral("INSERT INTO t_gzry (xm, xbdm, gzdwdm, cjks, kpgw1) "
                                    "SELECT '待删' || k, '1', ?, '1', '01' FROM generate_series(1, ?) k"),
                     {deleterUnit(), DeleterStaff});
    ok = ok && w.commit();
    return ok && testsupport::Writes::once(s, QStringLiteral("ANALYZE"));
}

// The client's log-in: connect, the authority's record, the unit list, the
// password check. False with the reason in `why`.
bool logIn(db::Sqlca &sqlca, const db::ConnectionSettings &settings, const QString &unit, core::AppState &state,
           QString *why)
{
    if (!core::login::connectDatabase(sqlca, settings)) {
        *why = core::login::notConnectedText(sqlca);
        return false;
    }
    core::login::loadAuthorityRecord(sqlca, state);
    const core::login::UserList users = core::login::loadUsers(sqlca, 2);
    if (!users.ok) {
        *why = sqlca.errorMessage();
        return false;
    }
    std::optional<core::login::UserEntry> me;
    for (const auto &entry : users.entries)
        if (entry.code.trimmed() == unit)
            me = entry;
    if (!me) {
        *why = QStringLiteral("unit not listed");
        return false;
    }
    const auto result = core::login::checkLogin(sqlca, 2, me, Password, state);
    if (result != core::login::LoginResult::Accepted) {
        *why = result == core::login::LoginResult::DbError ? sqlca.errorMessage() : QStringLiteral("refused");
        return false;
    }
    return true;
}

void client(int index, const Options &o, const db::ConnectionSettings &settings, Clock::time_point end, int staffPerUnit,
            qint64 firstXh, Tally &tally)
{
    const QString unit = unitCode(index);
    const int exam = 1 + index % o.exams;
    db::Sqlca sqlca(QStringLiteral("bench_client_%1").arg(index));
    core::AppState state;
    std::mt19937 random(unsigned(index) * 7919u + 17u);
    std::uniform_int_distribution<int> think(o.thinkMin, std::max(o.thinkMin, o.thinkMax));
    // Arrivals spread over the first think time; without one, a client
    // every 10 ms (as desktops are switched on, not all in one instant).
    std::this_thread::sleep_for(std::chrono::milliseconds(o.thinkMax > 0 ? think(random) : index * 10));
    std::vector<double> saves;
    std::vector<std::pair<int, qint64>> stored;
    long attempts = 0, busy = 0, errors = 0, beyond = 0;
    QStringList samples;
    const auto loginStart = Clock::now();
    QString why;
    const bool in = logIn(sqlca, settings, unit, state, &why);
    const double loginMs = msSince(loginStart);
    if (in) {
        // The unit's people, numbered in the order they were set up.
        const qint64 base = firstXh + qint64(index) * staffPerUnit;
        for (int k = 0; k < staffPerUnit && Clock::now() < end; ++k) {
            const auto start = Clock::now();
            const auto out = staffing::recommendStaff(sqlca, {true, unit}, exam, Post,
                                                      {{base + k, QStringLiteral("人员%1_%2").arg(index).arg(k + 1)}});
            const double ms = msSince(start);
            ++attempts;
            saves.push_back(ms);
            if (ms > db::examLockWait())
                ++beyond;
            if (out.done())
                stored.push_back({exam, base + k});
            else if (out.result == db::WriteResult::Busy)
                ++busy;
            else {
                ++errors;
                if (samples.size() < 3)
                    samples << out.refusal + u' ' + sqlca.errorMessage();
            }
            if (o.thinkMax > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(think(random)));
        }
    }
    sqlca.disconnect();
    std::lock_guard lock(tally.mutex);
    tally.logins.push_back(loginMs);
    if (!in) {
        ++tally.loginFailures;
        if (tally.samples.size() < 5)
            tally.samples << QStringLiteral("log-in: ") + why;
    }
    tally.saves.insert(tally.saves.end(), saves.begin(), saves.end());
    tally.stored.insert(tally.stored.end(), stored.begin(), stored.end());
    tally.attempts += attempts;
    tally.busy += busy;
    tally.errors += errors;
    tally.beyondBound += beyond;
    for (const QString &s : samples)
        if (tally.samples.size() < 5)
            tally.samples << s;
}

// A unit's user deleting one of the unit's staff from the register, once a
// second: the register's own save.
void deleter(const db::ConnectionSettings &settings, Clock::time_point start, Clock::time_point end, Tally &tally)
{
    db::Sqlca sqlca(QStringLiteral("bench_deleter"));
    core::AppState state;
    QString why;
    if (!logIn(sqlca, settings, deleterUnit(), state, &why)) {
        std::lock_guard lock(tally.mutex);
        ++tally.deleteErrors;
        tally.samples << QStringLiteral("deleter log-in: ") + why;
        return;
    }
    std::this_thread::sleep_until(start);
    while (Clock::now() < end) {
        registers::StaffRegister reg(sqlca, {true, deleterUnit()});
        if (!reg.open() || reg.grid().rowCount() == 0)
            break;
        reg.grid().deleteRow(1);
        const auto t0 = Clock::now();
        const auto out = reg.save();
        const double ms = msSince(t0);
        std::lock_guard lock(tally.mutex);
        ++tally.deleteAttempts;
        tally.deletes.push_back(ms);
        if (out.result == core::WriteResult::Busy) {
            ++tally.deleteRefused;
            if (tally.samples.size() < 5)
                tally.samples << QStringLiteral("delete refused: ") + out.refusal + u' ' + sqlca.errorMessage();
        } else if (!out.done()) {
            ++tally.deleteErrors;
            if (tally.samples.size() < 5)
                tally.samples << QStringLiteral("delete: ") + out.refusal + u' ' + sqlca.errorMessage();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    sqlca.disconnect();
}

bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const QString v = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (a == QLatin1String("--clients"))
            o.clients = v.toInt(), ++i;
        else if (a == QLatin1String("--exams"))
            o.exams = std::max(1, v.toInt()), ++i;
        else if (a == QLatin1String("--seconds"))
            o.seconds = v.toInt(), ++i;
        else if (a == QLatin1String("--think"))
            o.thinkMin = v.section(u'-', 0, 0).toInt(), o.thinkMax = v.section(u'-', 1, 1).toInt(), ++i;
        else if (a == QLatin1String("--via"))
            o.via = v, ++i;
        else if (a == QLatin1String("--deletes"))
            o.deletes = v.toInt() != 0, ++i;
        else
            return false;
    }
    if (o.thinkMax < o.thinkMin)
        o.thinkMax = o.thinkMin;
    return o.clients > 0 && o.seconds > 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: bench_clients --clients N [--exams E] [--seconds S] [--think MIN-MAX] "
                             "[--via HOST:PORT] [--deletes 0|1]\n");
        return 2;
    }
    bench::BenchDb bdb(db::Engine::Postgres, QStringLiteral("clients"));
    QString error;
    if (!bdb.open(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Enough people for a save every two milliseconds of the run (or
    // every think time), two million people at most.
    const int staffPerUnit =
        std::clamp(o.seconds * 1000 / std::max(2, o.thinkMin + 1), 50, std::max(50, 2000000 / o.clients));
    if (!fill(bdb.setup(), o, staffPerUnit)) {
        std::fprintf(stderr, "set-up: %s\n", qPrintable(bdb.setup().errorMessage()));
        return 1;
    }
    const qint64 firstXh = bdb.setup().scalar(QStringLiteral("SELECT min(xh) FROM t_gzry"))->toLongLong();
    db::ConnectionSettings settings = *bench::pgServer();
    settings.schema = bdb.setup().scalar(QStringLiteral("SELECT current_schema()"))->toString();
    if (!o.via.isEmpty()) {
        settings.servername = o.via;
        settings.directServer = false; // through the pooler: nothing kept on the session
    }

    // The full key derivation, on one core, as each client's machine runs it.
    QElapsedTimer derivation;
    derivation.start();
    (void)core::passwords::verify(Password, core::passwords::hash(Password));
    const double derivationMs = double(derivation.nsecsElapsed()) / 1e6 / 2; // hash + verify: two derivations

    Tally tally;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(o.seconds);
    std::vector<std::thread> threads;
    threads.reserve(size_t(o.clients) + 1);
    for (int i = 0; i < o.clients; ++i)
        threads.emplace_back(client, i, std::cref(o), std::cref(settings), end, staffPerUnit, firstXh, std::ref(tally));
    if (o.deletes)
        threads.emplace_back(deleter, std::cref(settings), start + std::chrono::seconds(std::min(3, o.seconds / 3)),
                             end, std::ref(tally));
    for (auto &t : threads)
        t.join();
    const double runSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    // Every save told stored is stored once; nothing else is.
    db::Sqlca &check = bdb.setup();
    long storedOnce = 0;
    {
        QStringList e, x;
        for (const auto &[ex, xh] : tally.stored)
            e << QString::number(ex), x << QString::number(xh);
        const auto once = check.scalar(
            QStringLiteral("SELECT count(*) FROM unnest(CAST(? AS bigint[]), CAST(? AS bigint[])) AS s(e, x) "
                           "WHERE (SELECT count(*) FROM t_ksry_tj t WHERE t.ks_id = s.e AND t.xh = s.x) = 1"),
            {u'{' + e.join(u',') + u'}', u'{' + x.join(u',') + u'}'});
        storedOnce = once ? once->toLongLong() : -1;
    }
    const long rowsStored = check.scalar(QStringLiteral("SELECT count(*) FROM t_ksry_tj"))->toLongLong();
    const long told = long(tally.stored.size());
    const bool exact = storedOnce == told && rowsStored == told;

    std::printf("clients %d, exams %d, %s, think %d-%d ms, %.1f s\n", o.clients, o.exams,
                o.via.isEmpty() ? (bench::delayed() ? "through the delayed link" : "directly")
                                : qPrintable(QStringLiteral("through %1").arg(o.via)),
                o.thinkMin, o.thinkMax, runSeconds);
    std::printf("  saves/s stored %.1f, offered %.1f (attempts %ld)\n", double(told) / runSeconds,
                double(tally.attempts) / runSeconds, tally.attempts);
    std::printf("  save ms p50 %.1f p95 %.1f p99 %.1f; beyond the bound %ld; busy %ld; errors %ld\n",
                percentile(tally.saves, 0.5), percentile(tally.saves, 0.95), percentile(tally.saves, 0.99),
                tally.beyondBound, tally.busy, tally.errors);
    std::printf("  log-in ms p50 %.1f p95 %.1f p99 %.1f (failures %ld; add %.0f ms of key derivation on the "
                "client's own machine)\n",
                percentile(tally.logins, 0.5), percentile(tally.logins, 0.95), percentile(tally.logins, 0.99),
                tally.loginFailures, derivationMs);
    if (o.deletes)
        std::printf("  register deletes %ld: ms p50 %.1f max %.1f; refused %ld; errors %ld\n", tally.deleteAttempts,
                    percentile(tally.deletes, 0.5), percentile(tally.deletes, 1.0), tally.deleteRefused,
                    tally.deleteErrors);
    std::printf("  told stored %ld, stored once %ld, rows %ld: %s\n", told, storedOnce, rowsStored,
                exact ? "every told success stored once" : "MISMATCH");
    for (const QString &s : tally.samples)
        std::printf("  sample: %s\n", qPrintable(s));
    std::printf("  peak memory %ld MiB\n", bench::peakKb() / 1024);
    return exact && tally.errors == 0 && tally.loginFailures == 0 ? 0 : 1;
}
