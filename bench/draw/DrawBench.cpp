// The room draw of a province-scale exam: 500 sites of 10 sessions, about
// 30,000 invigilators in groups of two or three, every session of every site
// drawn as the draw window does it (the site chosen, each session chosen and
// drawn and stored in its transaction), against the engine's own fastest way
// of reading the same marks and writing the same rows in the same run (the
// floor: per site-session, in one transaction, the site's lock, its settings
// and the members' marks read under it and their rooms written (the first
// groups a room each, the others 0, over undrawn marks, as the draw writes
// them) with the site's method at its first session, each row by key and its
// mark as read: on PostgreSQL through libpq, statements prepared once and
// pipelined, BEGIN with the lock and the reads, then one set-based UPDATE
// with COMMIT, two round trips; on SQLite statements prepared once on the
// handle, BEGIN IMMEDIATE, the reads and one UPDATE a row), and against bare
// QtSql row by row. Each side works on its own copy of the exam. Site by site
// the sides take turns. Before each round the marks are set back to undrawn
// and the tables' statistics brought up to date (VACUUM ANALYZE; ANALYZE on
// SQLite), so that every round and side starts from the same tables; the
// median of the rounds' ratios counts (bench::Turns; the bare side runs in
// the first round only, and on PostgreSQL not across a delayed link). On
// PostgreSQL the presses before 抽签 are counted apart, each against a floor
// of its own through libpq: choosing the site (its members, groups and
// settings read in one round trip) and choosing a session (its settings,
// one round trip). Prints the ratios and the peak memory. SQLite always; PostgreSQL too when RUVO_TEST_PG names a server.
//
//   bench_draw [--sites N] [--rounds R]
#include "bench/common/BenchDb.h"
#include "bench/common/Floors.h"
#include "bench/common/PeakMemory.h"

#include "draw/participation/Participation.h"
#include "draw/room/DrawSite.h"

#include "core/AppState.h"
#include "core/frame/RowColours.h"
#include "platform/Random.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <array>
#include <cstdio>
#include <memory>

using draw::room::DrawSite;

namespace {

// The draw works on exam 1; the floor on a copy of it (exam 2) and the bare
// side on another (exam 3), so that each side finds undrawn marks and writes
// rooms over them: a write of the value a row already holds would cost
// SQLite nothing (it leaves the page as it is), which is not the draw's work.
constexpr int Exam = 1;
constexpr int FloorExam = 2;
constexpr int BareExam = 3;
constexpr int Sessions = 10;

QString siteCode(int i)
{
    return QStringLiteral("4301%1").arg(i, 5, 10, QLatin1Char('0'));
}

// Site i: 2 or 3 per room, 18 … 24 rooms per session, three groups more
// than its most rooms, every group ticked for every session.
int jkyOf(int i) { return 2 + i % 2; }
int roomsOf(int i, int session) { return 18 + (i + session) % 7; }
int groupsOf(int) { return 24 + 3; }

// The exam, its sites and their staff, as one unit of work.
bool insertSites(db::Sqlca &sqlca, int sites)
{
    bool ok = sqlca.run(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd, kgs) VALUES (?, '省考', 10, '00', '0', '0')"),
                        {Exam});
    qint64 xh = 0;
    for (int i = 0; i < sites && ok; ++i) {
        ok = sqlca.run(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm, lxdh, kd, zt) VALUES (?, ?, '1', '1', '1', '1')"),
                       {siteCode(i), QStringLiteral("考点%1").arg(i)});
        db::Params p{Exam, siteCode(i), jkyOf(i)};
        for (int s = 1; s <= Sessions; ++s)
            p << roomsOf(i, s);
        ok = ok && sqlca.run(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky, byjk, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, "
                                            "kc9, kc10, cqfs) VALUES (?, ?, ?, 3, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                             p);
        for (int fz = 1; fz <= groupsOf(i) && ok; ++fz)
            for (int pos = 1; pos <= jkyOf(i) && ok; ++pos) {
                ++xh;
                ok = sqlca.run(QStringLiteral("INSERT INTO t_gzry (xh, xm, gzdwdm, sfzh, xbdm, cjks, ms, kpgw1, jtdh) "
                                              "VALUES (?, ?, ?, '430102196501011234', '1', '1', '0', '01', '1')"),
                               {xh, QStringLiteral("人员%1").arg(xh), siteCode(i)}) &&
                     sqlca.run(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s, gzzt, kc1, kc2, kc3, kc4, "
                                              "kc5, kc6, kc7, kc8, kc9, kc10) VALUES (?, ?, ?, '01', ?, ?, '0', 999, 999, 999, "
                                              "999, 999, 999, 999, 999, 999, 999)"),
                               {Exam, xh, siteCode(i), fz, pos});
            }
    }
    return ok;
}

// The copies of exam 1 for the floor and the bare side.
bool copyExam(db::Sqlca &sqlca, int exam)
{
    const QString marks = QStringLiteral("kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10");
    return sqlca.run(QStringLiteral("INSERT INTO t_ksjh (ks_id, ksmc, cc, dm, gd, kgs) VALUES (?, '省考', 10, '00', '0', '0')"),
                     {exam}) &&
           sqlca.run(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky, byjk, %1, cqfs) "
                                    "SELECT ?, gzdwdm, jky, byjk, %1, cqfs FROM t_kdsz WHERE ks_id = ?")
                         .arg(marks),
                     {exam, Exam}) &&
           sqlca.run(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s, gzzt, %1) "
                                    "SELECT ?, xh, gzdwdm, gzgwdm, fz, y_e_s, gzzt, %1 FROM t_ksry WHERE ks_id = ?")
                         .arg(marks),
                     {exam, Exam});
}

bool generate(db::Sqlca &sqlca, int sites)
{
    testsupport::Writes writes(sqlca);
    writes.begin();
    return writes.begun().allOrNone([&] {
        return insertSites(sqlca, sites) && copyExam(sqlca, FloorExam) && copyExam(sqlca, BareExam);
    }) && writes.commit();
}

// A member row of a site-session as the floors read it.
struct Member {
    qint64 xh = 0, fz = 0, mark = 0, room = 0;
};

// The marks the draw writes, in the floors' simple form: the members of the
// first `rooms` groups (in the order read) get rooms 1 … rooms, the others 0.
void assignRooms(std::vector<Member> &rows, qint64 rooms)
{
    qint64 rank = 0, group = -1;
    for (Member &m : rows) {
        if (m.fz != group) {
            group = m.fz;
            ++rank;
        }
        m.room = rank <= rooms ? rank : 0;
    }
}

// The round trips of the presses of 抽签 alone (the draw's own unit), beside
// those of choosing the site and its sessions, which read what the window
// shows before the press.
std::uint64_t g_pressTrips = 0;
// The same of choosing the site and of choosing each session, with their
// nanoseconds.
std::uint64_t g_siteTrips = 0, g_sessionTrips = 0;
qint64 g_siteNs = 0, g_sessionNs = 0;

// Every session of site i drawn as the window does it: the site chosen, then
// each session chosen and drawn. The rows written, or -1 on a failure.
qint64 drawSite(DrawSite &site, int i)
{
    core::AppState &app = core::app();
    app.yh_lx = 2;
    app.cz_bh = siteCode(i);
    QElapsedTimer press;
    press.start();
    std::uint64_t trips = bench::tripsNow();
    if (site.load(Exam, siteCode(i)) != DrawSite::Status::Done)
        return -1;
    g_siteTrips += bench::tripsNow() - trips;
    g_siteNs += press.nsecsElapsed();
    const auto method = i % 2 ? draw::room::Method::AllRoomsDrawn : draw::room::Method::FirstRoomDrawn;
    qint64 written = 0;
    auto random = platform::runRandom(); // as the draw window takes it
    for (int s = 1; s <= Sessions; ++s) {
        press.start();
        trips = bench::tripsNow();
        if (site.chooseSession(s) != DrawSite::Status::Done)
            return -1;
        g_sessionTrips += bench::tripsNow() - trips;
        g_sessionNs += press.nsecsElapsed();
        DrawSite::DrawOutcome done;
        // A draw that finds no group for a room is made again, as the user would.
        for (int attempt = 0; attempt < 5; ++attempt) {
            trips = bench::tripsNow();
            done = site.draw(app, method, 1, *random);
            g_pressTrips += bench::tripsNow() - trips;
            if (!done.outcome.refused(DrawSite::DrawNoRoom))
                break;
        }
        if (!done.outcome.done()) {
            std::printf("site %d session %d: %s\n", i, s, qPrintable(done.outcome.refusal));
            return -1;
        }
        written += site.members().rowCount();
    }
    return written;
}

// The same marks of site i read and the same rows written, session by
// session, with bare QtSql.
void bareSite(QSqlDatabase &d, QSqlQuery &settings, QSqlQuery &read, int i)
{
    QSqlQuery write(d);
    for (int s = 1; s <= Sessions; ++s) {
        d.transaction();
        settings.addBindValue(BareExam);
        settings.addBindValue(siteCode(i));
        settings.exec();
        const qint64 rooms = settings.next() ? settings.value(s).toLongLong() : 0;
        settings.finish();
        read.addBindValue(BareExam);
        read.addBindValue(siteCode(i));
        read.exec();
        std::vector<Member> rows;
        while (read.next())
            rows.push_back({read.value(0).toLongLong(), read.value(1).toLongLong(), read.value(1 + s).toLongLong()});
        assignRooms(rows, rooms);
        write.prepare(QStringLiteral("UPDATE t_ksry SET kc%1 = ? WHERE ks_id = ? AND xh = ?").arg(s));
        for (const Member &m : rows) {
            write.addBindValue(m.room);
            write.addBindValue(BareExam);
            write.addBindValue(m.xh);
            write.exec();
        }
        d.commit();
    }
}

// The floor's statements on PostgreSQL, prepared once on the connection.
bool preparePgFloor(PGconn *pg)
{
    PGresult *had = PQexec(pg, "SELECT 1 FROM pg_prepared_statements WHERE name = 'floor_read'");
    const bool prepared = PQntuples(had) > 0;
    PQclear(had);
    if (prepared)
        return true;
    auto prepare = [pg](const QByteArray &name, const QByteArray &sql) {
        PGresult *r = PQprepare(pg, name.constData(), sql.constData(), 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            std::fprintf(stderr, "floor: %s", PQresultErrorMessage(r));
        PQclear(r);
        return ok;
    };
    bool ok = prepare("floor_lock", "SELECT pg_advisory_xact_lock($1::integer, hashtext(current_schema() || '/' || $2))") &&
              prepare("floor_settings", "SELECT jky, cqfs, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 FROM t_kdsz "
                                        "WHERE ks_id = $1::integer AND gzdwdm = $2") &&
              prepare("floor_read", "SELECT xh, fz, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 FROM t_ksry "
                                    "WHERE ks_id = $1::integer AND gzdwdm = $2 AND fz > 0 AND gzzt = '0' "
                                    "ORDER BY fz, y_e_s, xh") &&
              prepare("floor_method", "UPDATE t_kdsz SET cqfs = 1 WHERE ks_id = $1::integer AND gzdwdm = $2 AND cqfs = 0");
    for (int s = 1; s <= Sessions && ok; ++s)
        ok = prepare("floor_write_" + QByteArray::number(s),
                     QStringLiteral("UPDATE t_ksry SET kc%1 = v.m FROM unnest($1::integer[], $2::integer[]) AS v(xh, m) "
                                    "WHERE t_ksry.ks_id = $3::integer AND t_ksry.xh = v.xh")
                         .arg(s)
                         .toUtf8());
    return ok;
}

// The SQLite floor's statements, prepared once on the handle and reused
// from session to session and site to site.
class SqliteFloor {
public:
    explicit SqliteFloor(sqlite3 *db) : m_db(db)
    {
        m_ok = prepare(&m_begin, "BEGIN IMMEDIATE") && prepare(&m_commit, "COMMIT") &&
               prepare(&m_settings, "SELECT jky, cqfs, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 FROM t_kdsz "
                                    "WHERE ks_id = ?1 AND gzdwdm = ?2") &&
               prepare(&m_read, "SELECT xh, fz, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 FROM t_ksry "
                                "WHERE ks_id = ?1 AND gzdwdm = ?2 AND fz > 0 AND gzzt = '0' ORDER BY fz, y_e_s, xh") &&
               prepare(&m_method, "UPDATE t_kdsz SET cqfs = 1 WHERE ks_id = ?1 AND gzdwdm = ?2 AND cqfs = 0");
        for (int s = 1; s <= Sessions && m_ok; ++s)
            m_ok = prepare(&m_write[s - 1], QStringLiteral("UPDATE t_ksry SET kc%1 = ?1 WHERE ks_id = ?2 AND xh = ?3 "
                                                           "AND kc%1 IS ?4")
                                                .arg(s)
                                                .toUtf8()
                                                .constData());
    }
    ~SqliteFloor()
    {
        for (sqlite3_stmt *st : {m_begin, m_commit, m_settings, m_read, m_method})
            sqlite3_finalize(st);
        for (sqlite3_stmt *st : m_write)
            sqlite3_finalize(st);
    }
    SqliteFloor(const SqliteFloor &) = delete;
    SqliteFloor &operator=(const SqliteFloor &) = delete;
    bool ok() const { return m_ok; }

    // Session s of site i in one write transaction (the site's lock on
    // SQLite): the settings and the members' marks read under it, each
    // member's room written by key and the mark as read, and the site's
    // method when it has none yet.
    bool session(int i, int s, std::vector<Member> &rows)
    {
        const QByteArray site = siteCode(i).toUtf8();
        bool ok = step(m_begin);
        for (sqlite3_stmt *st : {m_settings, m_read, m_method}) {
            sqlite3_bind_int64(st, 1, FloorExam);
            sqlite3_bind_text(st, 2, site.constData(), int(site.size()), SQLITE_STATIC);
        }
        ok = ok && sqlite3_step(m_settings) == SQLITE_ROW && sqlite3_column_int64(m_settings, 1 + s) > 0;
        const qint64 rooms = sqlite3_column_int64(m_settings, 1 + s);
        const bool fixMethod = sqlite3_column_int64(m_settings, 1) == 0;
        sqlite3_reset(m_settings);
        rows.clear();
        while (ok && sqlite3_step(m_read) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int64(m_read, 0), sqlite3_column_int64(m_read, 1),
                            sqlite3_column_int64(m_read, 1 + s)});
        sqlite3_reset(m_read);
        assignRooms(rows, rooms);
        sqlite3_stmt *write = m_write[s - 1];
        for (const Member &m : rows) {
            sqlite3_bind_int64(write, 1, m.room);
            sqlite3_bind_int64(write, 2, FloorExam);
            sqlite3_bind_int64(write, 3, m.xh);
            sqlite3_bind_int64(write, 4, m.mark);
            ok = ok && step(write) && sqlite3_changes(m_db) == 1;
        }
        ok = ok && (!fixMethod || (step(m_method) && sqlite3_changes(m_db) == 1));
        if (!ok) {
            std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(m_db));
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
        return step(m_commit);
    }

private:
    bool prepare(sqlite3_stmt **st, const char *sql)
    {
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, st, nullptr) == SQLITE_OK)
            return true;
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(m_db));
        return false;
    }
    static bool step(sqlite3_stmt *st)
    {
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    sqlite3 *m_db;
    sqlite3_stmt *m_begin = nullptr, *m_commit = nullptr, *m_settings = nullptr, *m_read = nullptr, *m_method = nullptr;
    std::array<sqlite3_stmt *, Sessions> m_write{};
    bool m_ok = false;
};

// The floor of site i: per session, in one transaction, the site's lock,
// its settings and the members read under it, their rooms written and the
// site's method when it has none, the engine's fastest way: on SQLite
// statements prepared once on the handle, one UPDATE a row by key and the
// mark as read; on PostgreSQL through libpq's pipeline, one set-based UPDATE
// joined to the keys and rooms by unnest, in two round trips (BEGIN with the
// lock and the reads, the UPDATE with COMMIT).
bool floorSite(int i, PGconn *pg, SqliteFloor *lite)
{
    std::vector<Member> rows;
    if (pg) {
        const QByteArray exam = QByteArray::number(FloorExam), site = siteCode(i).toUtf8();
        qint64 rooms = 0;
        bool fixMethod = false;
        PQenterPipelineMode(pg);
        bool ok = true;
        // The results up to the next sync; for session `column` the
        // settings read from the result at `marks` - 1 and the members from
        // the result at `marks` (from 0; -1 for none).
        auto results = [&](int want, int marks, int column) {
            for (int k = 0; k < want; ++k) {
                PGresult *r = PQgetResult(pg);
                const ExecStatusType st = PQresultStatus(r);
                if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
                    std::fprintf(stderr, "floor: %s", PQresultErrorMessage(r));
                    ok = false;
                }
                if (st == PGRES_TUPLES_OK && k == marks - 1 && PQntuples(r) > 0) {
                    rooms = std::atoll(PQgetvalue(r, 0, 1 + column));
                    fixMethod = std::atoll(PQgetvalue(r, 0, 1)) == 0;
                }
                if (st == PGRES_TUPLES_OK && k == marks)
                    for (int row = 0, n = PQntuples(r); row < n; ++row)
                        rows.push_back({std::atoll(PQgetvalue(r, row, 0)), std::atoll(PQgetvalue(r, row, 1)),
                                        std::atoll(PQgetvalue(r, row, 1 + column))});
                PQclear(r);
                PQclear(PQgetResult(pg)); // the end of this query's results
            }
            PGresult *sync = PQgetResult(pg);
            ok = ok && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
            PQclear(sync);
        };
        for (int s = 1; s <= Sessions; ++s) {
            const char *keys[] = {exam.constData(), site.constData()};
            PQsendQueryParams(pg, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
            PQsendQueryPrepared(pg, "floor_lock", 2, keys, nullptr, nullptr, 0);
            PQsendQueryPrepared(pg, "floor_settings", 2, keys, nullptr, nullptr, 0);
            PQsendQueryPrepared(pg, "floor_read", 2, keys, nullptr, nullptr, 0);
            PQpipelineSync(pg);
            rows.clear();
            rooms = 0;
            results(4, 3, s);
            assignRooms(rows, rooms);
            QByteArray xhs = "{", marks = "{";
            for (size_t k = 0; k < rows.size(); ++k) {
                const char *sep = k ? "," : "";
                xhs += sep + QByteArray::number(rows[k].xh);
                marks += sep + QByteArray::number(rows[k].room);
            }
            xhs += '}';
            marks += '}';
            const char *values[] = {xhs.constData(), marks.constData(), exam.constData()};
            PQsendQueryPrepared(pg, ("floor_write_" + QByteArray::number(s)).constData(), 3, values, nullptr, nullptr, 0);
            if (fixMethod)
                PQsendQueryPrepared(pg, "floor_method", 2, keys, nullptr, nullptr, 0);
            PQsendQueryParams(pg, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
            PQpipelineSync(pg);
            results(fixMethod ? 3 : 2, -1, 0);
        }
        PQexitPipelineMode(pg);
        return ok;
    }
    for (int s = 1; s <= Sessions; ++s)
        if (!lite->session(i, s, rows))
            return false;
    return true;
}

// The floors of the presses before 抽签 at site i, through libpq: choosing
// the site, its members, its groups and its settings read together (one
// round trip); choosing a session, the site's settings read again (one
// round trip each).
struct PressFloors {
    qint64 siteNs = 0, sessionNs = 0;
    std::uint64_t siteTrips = 0, sessionTrips = 0;
};
bool pressFloors(int i, PGconn *pg, PressFloors &out)
{
    const QByteArray exam = QByteArray::number(FloorExam), site = siteCode(i).toUtf8();
    const char *keys[] = {exam.constData(), site.constData()};
    std::vector<PGresult *> results;
    bool ok = true;
    QElapsedTimer t;
    for (int press = 0; press <= Sessions && ok; ++press) {
        t.start();
        const std::uint64_t trips = bench::tripsNow();
        PQenterPipelineMode(pg);
        const size_t reads = press == 0 ? 3 : 1;
        if (press == 0) {
            PQsendQueryPrepared(pg, "floor_read", 2, keys, nullptr, nullptr, 0); // the members
            PQsendQueryPrepared(pg, "floor_read", 2, keys, nullptr, nullptr, 0); // the groups
        }
        PQsendQueryPrepared(pg, "floor_settings", 2, keys, nullptr, nullptr, 0);
        PQpipelineSync(pg);
        ok = bench::pgPipelineResults(pg, results) && results.size() == reads;
        for (PGresult *r : results)
            PQclear(r);
        results.clear();
        PQexitPipelineMode(pg);
        (press == 0 ? out.siteNs : out.sessionNs) += t.nsecsElapsed();
        (press == 0 ? out.siteTrips : out.sessionTrips) += bench::tripsNow() - trips;
    }
    return ok;
}

// Sets every mark back to undrawn and every site's draw method to none, and
// brings the tables and their statistics up to date, so that each round
// starts from the same tables.
bool reset(db::Sqlca &sqlca)
{
    testsupport::Writes writes(sqlca);
    QStringList set;
    for (int s = 1; s <= Sessions; ++s)
        set << QStringLiteral("kc%1 = 999").arg(s);
    if (!writes.run(QStringLiteral("UPDATE t_ksry SET ") + set.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ks_id IN (?, ?, ?)"),
                   {Exam, FloorExam, BareExam}) ||
        !writes.run(QStringLiteral("UPDATE t_kdsz SET cqfs = 0 WHERE ks_id IN (?, ?, ?)"), {Exam, FloorExam, BareExam}) ||
        !writes.commit())
        return false;
    if (PGconn *pg = bench::pgHandle(sqlca))
        return bench::pgCommand(pg, "VACUUM ANALYZE t_ksry, t_kdsz, t_gzry");
    return bench::sqliteRun(bench::sqliteHandle(sqlca), "ANALYZE");
}

struct Times {
    qint64 draw = 0, floor = 0, bare = 0;
    // Across the delayed link (bench/common/Link.h): the draw side's in all,
    // its presses of 抽签 alone, and the floor's.
    std::uint64_t drawTrips = 0, pressTrips = 0, floorTrips = 0;
    // The presses before 抽签 (choosing the site, choosing a session) and their floors'.
    std::uint64_t siteTrips = 0, sessionTrips = 0;
    qint64 siteNs = 0, sessionNs = 0;
    PressFloors presses;
};

// Site by site, the draw and its floors take turns, so that all see the
// same load of the machine; the bare side only when `bare`. The rows
// written, or -1 on a failure.
qint64 run(db::Sqlca &sqlca, int sites, bool bare, Times *times)
{
    dw::Grid members(draw::d_jky_cqjl());
    members.setTransObject(&sqlca);
    DrawSite site(members);
    QSqlDatabase d = sqlca.database();
    QSqlQuery read(d);
    read.setForwardOnly(true);
    read.prepare(QStringLiteral("SELECT xh, fz, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 FROM t_ksry "
                                "WHERE ks_id = ? AND gzdwdm = ? AND fz > 0 AND gzzt = '0' ORDER BY fz, y_e_s, xh"));
    QSqlQuery settings(d);
    settings.setForwardOnly(true);
    settings.prepare(QStringLiteral("SELECT jky, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 FROM t_kdsz "
                                    "WHERE ks_id = ? AND gzdwdm = ?"));
    PGconn *pg = bench::pgHandle(sqlca);
    std::unique_ptr<SqliteFloor> lite;
    if (sqlite3 *handle = bench::sqliteHandle(sqlca); handle && !pg)
        lite = std::make_unique<SqliteFloor>(handle);
    if (pg ? !preparePgFloor(pg) : !lite || !lite->ok())
        return -1;
    qint64 written = 0;
    QElapsedTimer t;
    g_pressTrips = g_siteTrips = g_sessionTrips = 0;
    g_siteNs = g_sessionNs = 0;
    const int sides = bare ? 3 : 2;
    for (int i = 0; i < sites; ++i) {
        for (int k = 0; k < sides; ++k) {
            const int side = (k + i) % sides;
            t.start();
            const std::uint64_t trips = bench::tripsNow();
            if (side == 0) {
                const qint64 n = drawSite(site, i);
                times->draw += t.nsecsElapsed();
                times->drawTrips += bench::tripsNow() - trips;
                times->pressTrips = g_pressTrips;
                times->siteTrips = g_siteTrips;
                times->sessionTrips = g_sessionTrips;
                times->siteNs = g_siteNs;
                times->sessionNs = g_sessionNs;
                if (n < 0)
                    return -1;
                written += n;
            } else if (side == 1) {
                if (!floorSite(i, pg, lite.get()))
                    return -1;
                times->floor += t.nsecsElapsed();
                times->floorTrips += bench::tripsNow() - trips;
                if (pg && !pressFloors(i, pg, times->presses))
                    return -1;
            } else {
                bareSite(d, settings, read, i);
                times->bare += t.nsecsElapsed();
            }
        }
    }
    return written;
}

bool measure(db::Engine engine, int sites, int rounds)
{
    const char *label = engine == db::Engine::Sqlite ? "SQLite" : "PostgreSQL";
    bench::BenchDb database(engine);
    QString error;
    if (!database.open(&error)) {
        std::printf("%s: %s\n", label, qPrintable(error));
        return false;
    }
    db::Sqlca &sqlca = database.sqlca();
    QElapsedTimer t;
    t.start();
    if (!generate(database.setup(), sites)) {
        std::printf("%s: setting up failed: %s\n", label, qPrintable(sqlca.errorMessage()));
        return false;
    }
    std::printf("%s: %d sites generated in %lld ms\n", label, sites, t.elapsed());
    qint64 written = 0;
    Times first;
    bench::Turns turns, siteTurns, sessionTurns;
    for (int r = 0; r < rounds; ++r) {
        if (!reset(sqlca)) {
            std::printf("%s: resetting the marks failed: %s\n", label, qPrintable(sqlca.errorMessage()));
            return false;
        }
        Times round;
        written = run(sqlca, sites, r == 0 && !bench::perRowLeftOut(engine), &round);
        if (written < 0) {
            std::printf("%s: the draw failed: %s\n", label, qPrintable(sqlca.errorMessage()));
            return false;
        }
        std::printf("%s: round %d: draw %.1f ms, floor %.1f ms\n", label, r + 1, double(round.draw) / 1e6,
                    double(round.floor) / 1e6);
        if (r == 0)
            first = round;
        turns.add(double(round.draw) / 1e6, double(round.floor) / 1e6);
        siteTurns.add(double(round.siteNs) / 1e6, double(round.presses.siteNs) / 1e6);
        sessionTurns.add(double(round.sessionNs) / 1e6, double(round.presses.sessionNs) / 1e6);
    }
    const char *name = engine == db::Engine::Sqlite ? "sqlite" : "postgres";
    bench::printTurns(name, "draw / floor", turns, 2.0);
    if (engine == db::Engine::Postgres) {
        bench::printTrips(name, "draw presses / floor", turns.bestWork(), double(first.pressTrips),
                          double(first.floorTrips));
        bench::printTrips(name, "site chosen / floor", siteTurns.bestWork(), double(first.siteTrips),
                          double(first.presses.siteTrips));
        bench::printTrips(name, "session chosen / floor", sessionTurns.bestWork(), double(first.sessionTrips),
                          double(first.presses.sessionTrips));
        if (bench::link())
            std::printf("%-10s the rest of the draw side           %9llu trips beside the presses\n", name,
                        static_cast<unsigned long long>(first.drawTrips - first.pressTrips - first.siteTrips -
                                                        first.sessionTrips));
        bench::printTurns(name, "site chosen / floor", siteTurns, bench::acrossALink(2.0));
        bench::printTurns(name, "session chosen / floor", sessionTurns, bench::acrossALink(2.0));
    }
    if (first.bare > 0)
        std::printf("%-10s draw / QtSql per row (first round): %.1f / %.1f ms = %.2f\n", name, double(first.draw) / 1e6,
                    double(first.bare) / 1e6, double(first.draw) / double(first.bare));
    std::printf("%-10s %d draws a round, %lld rows written, peak memory %ld KiB\n", name, sites * Sessions, written,
                bench::peakKb());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    core::registerRowColourFunctions();
    int sites = 500, rounds = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--sites"))
            sites = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
    }
    bool ok = measure(db::Engine::Sqlite, sites, rounds);
    if (bench::BenchDb::pgServer())
        ok = measure(db::Engine::Postgres, sites, rounds) && ok;
    return ok ? 0 : 1;
}
