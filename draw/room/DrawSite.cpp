/*
 * Carries out the room draw for one site of an exam, from reading its groups to storing or
 * clearing the drawn rooms as session marks. load() sets the exam and site, chooseSession() then
 * builds the list of groups and fixes the session and room count, and draw() or clear() work on
 * what those two left in the shared members. A draw takes the site's lock, reads settings and
 * marks again into m_read, lets decide() compare them with the list shown, and then stores. The
 * same decision serves a statement-by-statement path and a batched one. Grid rows and sessions
 * count from 1, while m_read and the arrays count from 0, hence the many offsets of one.
 */
#include "draw/room/DrawSite.h"

#include "platform/db/ReadAhead.h"

#include "draw/marks/SessionMarks.h"
#include "draw/participation/Participation.h"
#include "draw/room/Rights.h"
#include "draw/sheet/Sheet.h"

#include "core/AppState.h"
#include "core/base/ActionUnit.h"
#include "platform/db/ExamLock.h"
#include "platform/db/IntegerRows.h"
#include "platform/db/UnitBatch.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace draw::room {

namespace {

// Room column of the list. The select delivers a constant 0 for it, and the real rooms are filled
// in by chooseSession() and drawn().
const QString Kc = QStringLiteral("kc");
// What the operator's refusal says was not done.
const QString DrawNotStored = QStringLiteral("没有抽签");

// The order of these columns is relied on elsewhere: settingsOf() finds session s at column 1 + s
// behind two leading columns, and so do compareRead() and decide() in the marks read.
QString sessionColumns()
{
    QStringList cols;
    for (int s = 1; s <= marks::Sessions; ++s)
        cols << marks::column(s);
    return cols.join(QStringLiteral(", "));
}

// The on-duty members at positions 1 … 3 of each group of the view, as
// a1/g1 … a3/g3 (staff row and register row).
QString memberJoins()
{
    // Left joins keep a group in the list when one of its positions is vacant; its staff number
    // and name are then null. The single arg() replaces each %1 of the piece, so p serves as alias
    // suffix and as position value alike.
    QString joins;
    for (int p = 1; p <= 3; ++p)
        joins += QStringLiteral(" LEFT JOIN t_ksry a%1 ON a%1.ks_id = v.ks_id AND a%1.gzdwdm = v.gzdwdm AND a%1.fz = v.fz"
                                " AND a%1.y_e_s = %1 AND a%1.gzzt = '0'"
                                " LEFT JOIN t_gzry g%1 ON g%1.xh = a%1.xh")
                     .arg(p);
    return joins;
}

// The two placeholders are bound as exam, then site, by load().
const QString SiteWhere = QStringLiteral(" WHERE v.ks_id = ? AND v.gzdwdm = ? ORDER BY v.ks_id, v.gzdwdm, v.fz");

QString positionText(int position)
{
    // Takes 1 to 3 and does not check it; another position would read outside the array.
    static const QString names[] = {QStringLiteral("监考员甲"), QStringLiteral("监考员乙"), QStringLiteral("监考员丙")};
    return names[position - 1];
}

QString suffix(int position)
{
    // Has to agree with the aliases of the select in d_jky_kx: position 1 gives y_xh, position 2
    // gives y_xh2.
    return position == 1 ? QString() : QString::number(position);
}

DrawSite::DrawOutcome refusedDraw(int code, const QString &sentence)
{
    return {db::refusedOutcome(code, sentence)};
}

// A database error; an empty one has been shown already.
DrawSite::DrawOutcome failedDraw(const QString &error)
{
    return {db::writeOutcome(db::WriteResult::Failed, error, error.isEmpty())};
}

// The database refused the rooms' marks: nothing stored, the draw may be
// made again.
DrawSite::DrawOutcome marksRefusedDraw(const QString &error)
{
    DrawSite::DrawOutcome o{db::writeOutcome(db::WriteResult::Failed, error)};
    // Lets the caller tell refused marks from other database errors, which share the same Failed
    // result.
    o.marksRefused = true;
    return o;
}

} // namespace

// ---------------------------------------------------------------- grids

dw::GridDef d_jky_kx(const QString &sessionText)
{
    // The session's name is the header of the room column, so the definition differs from session
    // to session and each session gets a grid of its own.
    dw::GridDef d;
    d.name = QStringLiteral("d_jky_kx");
    d.title = QStringLiteral("监考员抽签登记表");
    d.select = QStringLiteral("SELECT v.ks_id, v.gzdwdm, v.fz, a1.xh AS y_xh, g1.xm AS y_xm, a2.xh AS y_xh2, g2.xm AS y_xm2,"
                              " a3.xh AS y_xh3, g3.xm AS y_xm3, 0 AS kc FROM v_jky_kc v") +
               memberJoins() + SiteWhere;
    const QString headerTip = QStringLiteral("单击标题栏可以对列表进行排序");
    d.columns = {
        dw::number(QStringLiteral("ks_id")).hidden(),
        dw::text(QStringLiteral("gzdwdm"), 9).hidden(),
        dw::number(QStringLiteral("fz")).header(QStringLiteral("组别")).headerTip(headerTip).readOnly()
            .align(Qt::AlignCenter),
    };
    // Each position adds a number column and a name column; the name column has an empty header
    // and stands beside the number it belongs to.
    for (int p = 1; p <= 3; ++p) {
        d.columns.push_back(dw::number(QStringLiteral("y_xh") + suffix(p)).header(positionText(p)).headerTip(headerTip)
                                .readOnly());
        d.columns.push_back(dw::text(QStringLiteral("y_xm") + suffix(p), 16).header(QString()).readOnly().fitRowsWithinView());
    }
    d.columns.push_back(dw::number(Kc).header(sessionText).headerTip(headerTip).readOnly().align(Qt::AlignCenter)
                            .colors(QStringLiteral("255")));
    d.summary.push_back(dw::summary(QStringLiteral("hj_cj"), QStringLiteral("count(fz for all)"))
                            .under(QStringLiteral("fz"))
                            .label(QStringLiteral("总组数："))
                            .displayFormat(QStringLiteral("[General]")));
    // Odd and even rows take different text and background colours.
    d.textColor = QStringLiteral("if(mod(getrow(),2)=1, get_dhqj() , get_shqj())");
    d.background = QStringLiteral("if(mod(getrow(),2)=1, get_dhbj() , get_shbj())");
    return d;
}

// ---------------------------------------------------------------- texts

QString sessionEntry(int session)
{
    // Pads to two digits, so session 3 becomes 第03场. sessionOf() depends on this fixed width.
    return QStringLiteral("第%1场").arg(session, 2, 10, QLatin1Char('0'));
}

// Turns an entry back into its session, or 0 when it is none. 第03场 gives the digits 03 and so 3.
// The comparison with sessionEntry() turns away text whose digits parse but whose form differs,
// such as 第+3场 or an entry with something after it.
int sessionOf(const QString &entry)
{
    bool ok = false;
    const int s = entry.mid(1, 2).toInt(&ok);
    return ok && s >= 1 && s <= marks::Sessions && entry == sessionEntry(s) ? s : 0;
}

// Both numbers are filled in by separate arg() calls, rooms first, in the order of %1 and %2.
QString tooFewGroupsText(int rooms, int groups)
{
    return QStringLiteral("至少需要%1组监考员，参加抽签的监考员仅有%2组，无法完成抽签！").arg(rooms).arg(groups);
}

QString earlierNotDrawnText(int session)
{
    return sessionEntry(session) + QStringLiteral("考试还没有抽签，不能进行后续考试的抽签工作！");
}

QString alreadyDrawnText(int session)
{
    return sessionEntry(session) + QStringLiteral("考试已经抽签确定了各组监考员监考的考场！");
}

// The closing 10 is plain text here while clear() runs up to marks::Sessions, so the two have to
// be kept in step.
QString clearQuestion(int session)
{
    return QStringLiteral("本操作仅在考点发生误操作的情况下使用！\r确认要清除这个考点第%1-10场的抽签记录吗？")
        .arg(session, 2, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------- site

DrawSite::DrawSite(dw::Grid &members) : m_members(members)
{
    // The column positions are looked up once, session s at index s - 1. They hold as long as the
    // columns of the member grid keep their order.
    for (int s = 1; s <= marks::Sessions; ++s)
        m_markColumns[size_t(s - 1)] = m_members.columnIndex(marks::column(s));
    // The roster holds all groups of the site and is the source from which chooseSession() copies
    // rows. m_groups only points at a grid owned by m_sessionGrids, here the one for no session.
    m_roster = newGroups(QString());
    m_groups = &sessionGrid(0);
    m_sheet = std::make_unique<dw::Grid>(sheet::d_jky_cqdjb());
    m_sheet->setTransObject(&m_members.sqlca());
}

DrawSite::~DrawSite() = default;

std::unique_ptr<dw::Grid> DrawSite::newGroups(const QString &sessionText)
{
    auto g = std::make_unique<dw::Grid>(d_jky_kx(sessionText));
    g->setTransObject(&m_members.sqlca());
    return g;
}

// Hands out one grid per session, made on first use and then kept, so a pointer to it stays valid
// while other sessions are chosen. Index 0 is the empty list shown before a session is chosen. A
// grid handed out a second time comes back emptied, so the caller has to fill it again.
dw::Grid &DrawSite::sessionGrid(int session)
{
    std::unique_ptr<dw::Grid> &kept = m_sessionGrids[size_t(session)];
    if (!kept) {
        kept = newGroups(session > 0 ? sessionEntry(session) : QStringLiteral("第XX场"));
    } else {
        // As new: no rows, no order or filter the user gave it.
        kept->setFilter(QString());
        kept->setSort(QString());
        kept->reset();
    }
    return *kept;
}

// Column 0 is jky, column 1 cqfs, and the sessions' room counts follow. settingsOf() reads by
// these positions, and both read paths ask for 2 + marks::Sessions columns.
const QString &DrawSite::settingsSelect()
{
    static const QString select =
        QStringLiteral("SELECT jky, cqfs, ") + sessionColumns() + QStringLiteral(" FROM t_kdsz WHERE ks_id = ? AND gzdwdm = ?");
    return select;
}

// Null is treated differently by column: a null jky becomes 0, while a null cqfs or room count
// stays unset. decide() needs that difference, because a stored method of 0 gets fixed by a draw
// and an unset one does not. Without a row, found stays false.
DrawSite::Settings DrawSite::settingsOf(const db::IntegerRows &rows)
{
    Settings s;
    if (rows.rowCount() > 0) {
        s.found = true;
        s.jky = int(rows.at(0, 0).value_or(0));
        if (rows.at(0, 1))
            s.cqfs = int(*rows.at(0, 1));
        for (int k = 0; k < marks::Sessions; ++k)
            if (const auto &rooms = rows.at(0, 2 + k))
                s.rooms[size_t(k)] = int(*rooms);
    }
    return s;
}

// An empty result means the read failed, with the text in m_error. A site without a settings row
// is no error and comes back with found false.
std::optional<DrawSite::Settings> DrawSite::readSettings()
{
    db::Sqlca &sqlca = m_members.sqlca();
    db::IntegerRows rows;
    if (!rows.read(sqlca, settingsSelect(), {m_ksId, m_site}, 2 + marks::Sessions)) {
        m_error = sqlca.errorMessage();
        return std::nullopt;
    }
    return settingsOf(rows);
}

// Row and session count from 1. A null field becomes an empty mark, which is distinct from 0.
marks::Mark DrawSite::mark(int row, int session) const
{
    const dw::Value v = m_members.item(row, m_markColumns[size_t(session - 1)]);
    return v.isNull() ? marks::Mark() : marks::Mark(v.toInteger());
}

QHash<qint64, int> DrawSite::firstRows() const
{
    QHash<qint64, int> first;
    const int fz = m_members.columnIndex(u"fz");
    // Runs from the last row to the first so that each insert overwrites a later row of the same
    // group. With group 5 in rows 3 and 4, row 4 goes in first and row 3 replaces it.
    for (int r = m_members.rowCount(); r >= 1; --r)
        first.insert(m_members.item(r, fz).toInteger(), r);
    return first;
}

// Session 0 makes draw() and clear() refuse until chooseSession() has succeeded, so nothing chosen
// for an earlier site carries over.
void DrawSite::clearGroups()
{
    m_session = 0;
    m_rooms = 0;
    m_groups = &sessionGrid(0);
}

DrawSite::Status DrawSite::load(int ksId, const QString &site)
{
    m_ksId = ksId;
    m_site = site;
    m_error.clear();
    clearGroups();
    m_settings = {};
    // The filter goes before the rows are read, since a row filtered out would be missing from the
    // marks by group and would make compareRead() see a difference.
    m_members.setFilter(QString());
    m_members.filter();
    m_members.setSelect(siteMembersSelect(), {ksId, site});
    m_roster->setSelect(m_roster->def().select, {ksId, site});
    // The members, the roster (and their drop-downs) and the site's
    // settings need no answer of one another: they go together (on
    // PostgreSQL one round trip).
    db::ReadAhead ahead(m_members.sqlca());
    m_members.readAhead(ahead);
    m_roster->readAhead(ahead);
    // Text and parameters are the same as those readSettings() uses below, as m_ksId and m_site
    // were set at the top.
    ahead.add(settingsSelect(), {ksId, site});
    ahead.send();
    m_members.retrieve(); // a failure is shown by the grid
    m_roster->retrieve();
    const auto settings = readSettings();
    if (!settings)
        return Status::DatabaseError;
    m_settings = *settings;
    m_sessions.clear();
    m_hasSettings = settings->found;
    if (settings->found) {
        m_storedMethod = settings->cqfs;
        // Sessions are offered when they have at least one room; a null count is treated as 0.
        for (int s = 1; s <= marks::Sessions; ++s)
            if (settings->rooms[size_t(s - 1)].value_or(0) > 0)
                m_sessions.push_back(s);
    }
    return Status::Done;
}

// Expects a session from 1 to marks::Sessions, as it indexes the room counts and the grids. When
// the settings cannot be read it returns before the previous session, room count and list are
// touched.
DrawSite::Status DrawSite::chooseSession(int session)
{
    m_error.clear();
    // The site's settings as they stand now; a draw reads them again under
    // the lock and refuses when the session's rooms are no longer those
    // shown here.
    const auto settings = readSettings();
    if (!settings)
        return Status::DatabaseError;
    m_settings = *settings;
    m_jky = m_settings.jky;
    m_session = session;
    m_rooms = m_settings.rooms[size_t(session - 1)].value_or(0);
    // The session's list: the site's groups but those that do not take part,
    // each with its room when the session is drawn.
    const QHash<qint64, int> first = firstRows();
    std::vector<int> rows;
    std::vector<qint64> roomOf;
    const int rosterFz = m_roster->columnIndex(u"fz");
    // The mark on a group's first member row stands for the whole group. A group without member
    // rows is still listed, with room 0. A group whose mark is not in the draw list is skipped,
    // and one already drawn shows its mark as the room.
    for (int r = 1; r <= m_roster->rowCount(); ++r) {
        const auto it = first.constFind(m_roster->item(r, rosterFz).toInteger());
        qint64 room = 0;
        if (it != first.cend()) {
            const marks::Mark m = mark(*it, session);
            if (!marks::inDrawList(m))
                continue;
            if (marks::drawnForDraw(m))
                room = *m;
        }
        rows.push_back(r);
        roomOf.push_back(room);
    }
    m_groups = &sessionGrid(session);
    const int fields = int(m_roster->def().columns.size());
    const int kc = m_roster->columnIndex(Kc);
    // Copies the roster row field by field and then puts the room over the constant 0 of the room
    // column. The two vectors run in parallel, entry i of each describing list row i + 1.
    m_groups->appendRows(int(rows.size()), [&](int i, std::vector<dw::Value> &values) {
        for (int c = 0; c < fields; ++c)
            values[size_t(c)] = m_roster->item(rows[size_t(i)], c);
        values[size_t(kc)] = dw::Value::integer(roomOf[size_t(i)]);
    });
    m_groups->resetUpdate();
    return Status::Done;
}

// Drops a filter first so that the whole site is read and shown again.
DrawSite::Status DrawSite::refreshMembers()
{
    m_members.setFilter(QString());
    m_members.filter();
    return m_members.retrieve() < 0 ? Status::DatabaseError : Status::Done;
}

// Returns nothing on success and the error text otherwise; an empty sql means there is just the
// grid to commit. The message is copied before the rollback and the re-read, because both use the
// same connection and could replace it.
std::optional<QString> DrawSite::commitWithMethod(db::Transaction &tx, const QString &sql, const db::Params &params)
{
    db::Sqlca &sqlca = m_members.sqlca();
    if (!sql.isEmpty() && !sqlca.run(sql, params)) {
        const QString error = sqlca.errorMessage();
        tx.rollback();
        restoreMembers();
        return error;
    }
    if (!dw::commitChanges(tx, {&m_members})) {
        const QString error = sqlca.errorMessage();
        restoreMembers();
        return error;
    }
    return std::nullopt;
}

const QString &DrawSite::marksSelect()
{
    // Keeps everything from the first FROM on, so rows, order and parameters are those of the
    // member grid, and row r read here is grid row r + 1. This needs the column list of
    // siteMembersSelect() to contain no FROM of its own. In the result, xh is column 0, fz column
    // 1 and session s column 1 + s.
    static const QString select = [] {
        QString sql = siteMembersSelect();
        const qsizetype from = sql.indexOf(QStringLiteral(" FROM "));
        return QStringLiteral("SELECT xh, fz, ") + sessionColumns() + sql.mid(from);
    }();
    return select;
}

DrawSite::Refresh DrawSite::refreshUnderLock()
{
    // The member rows' numbers and marks as whole numbers; the draw decides
    // on the marks read here.
    if (!m_read.read(m_members.sqlca(), marksSelect(), {m_ksId, m_site}, ReadMarks))
        return Refresh::Error;
    return compareRead();
}

DrawSite::Refresh DrawSite::compareRead()
{
    // The grid is read again only when the rows read differ from what it
    // holds (another client changed the site since).
    const int xh = m_members.columnIndex(u"xh"), fz = m_members.columnIndex(u"fz");
    // Filtered-out rows would shift the row numbers and unsaved edits would hide what is stored,
    // so either counts as a difference before any value is compared.
    auto matches = [&] {
        if (m_members.filteredCount() != 0 || m_members.modifiedCount() != 0 || m_read.rowCount() != m_members.rowCount())
            return false;
        // Null equals null and nothing else; a null mark against a 0 is a difference.
        auto same = [&](int row, int column, const std::optional<qint64> &read) {
            const dw::Value v = m_members.item(row, column);
            return v.isNull() ? !read : (read && *read == v.toInteger());
        };
        for (int r = 0; r < m_read.rowCount(); ++r) {
            if (!same(r + 1, xh, m_read.at(r, 0)) || !same(r + 1, fz, m_read.at(r, 1)))
                return false;
            for (int s = 1; s <= marks::Sessions; ++s)
                if (!same(r + 1, m_markColumns[size_t(s - 1)], m_read.at(r, 1 + s)))
                    return false;
        }
        return true;
    };
    // A change made by another client does not by itself stop the draw. When the grid read again
    // agrees with the marks read, the answer is Same, and decide() then checks whether the list on
    // screen still fits.
    if (matches())
        return Refresh::Same;
    if (m_members.retrieve() < 0)
        return Refresh::Error;
    // Read again in the same transaction under the lock, the grid holds what
    // was read, unless a writer that takes no lock of the site came between.
    return matches() ? Refresh::Same : Refresh::Changed;
}

void DrawSite::restoreMembers()
{
    // Replaces marks that were set in the grid for a store that did not go through.
    m_members.retrieve();
}

// ---------------------------------------------------------------- draw

DrawSite::DrawOutcome DrawSite::draw(const core::AppState &app, Method chosen, int startRoom,
                                 platform::RandomSource &random)
{
    m_error.clear();
    if (!mayDraw(app, m_site))
        return refusedDraw(DrawNotAllowed, DrawRefusedText);
    if (m_session < 1)
        return refusedDraw(DrawNoSession, {});
    const int groupCount = m_groups->rowCount();
    // Each room needs a group of its own: 12 rooms with 10 groups is refused, 10 with 10 goes on.
    // These first checks use the figures shown and spare a transaction; decide() checks them
    // against the database later.
    if (m_rooms > groupCount)
        return refusedDraw(DrawTooFewGroups, tooFewGroupsText(m_rooms, groupCount));
    if (startRoom < 1 || startRoomTooHigh(startRoom, m_rooms))
        return refusedDraw(DrawStartRoomTooHigh, StartRoomTooHighText);

    db::Sqlca &sqlca = m_members.sqlca();
    // After a store that failed the member rows are read again, once the
    // draw's transaction is over.
    bool restore = false;
    bool ordinary = false;
    DrawOutcome outcome;
    {
        // Where the unit's statements go in batches, the first of them reads
        // the operator's account again.
        core::ActionUnit tx(sqlca, DrawNotStored, core::OperatorRead::WithTheFirstBatch, app);
        db::UnitBatch batch(tx);
        if (tx.ok() && batch.batched()) {
            outcome = drawBatched(tx, batch, app, &ordinary, chosen, startRoom, random, &restore);
        } else {
            // The unit was opened with the operator's account left to the first batch. Without
            // batches nobody has read it yet, so it is read here, before drawInTransaction() asks
            // whether the unit is in order.
            tx.readOperator();
            outcome = drawInTransaction(tx, chosen, startRoom, random, &restore);
        }
    }
    // Set when the first batch failed, thus before decide() ran: no room was drawn and nothing
    // written, so the draw can be run from the start. The block above has ended the earlier unit
    // by now.
    if (ordinary) { // the ordinary unit says why the account stopped it
        core::ActionUnit tx(sqlca, DrawNotStored, app);
        outcome = drawInTransaction(tx, chosen, startRoom, random, &restore);
    }
    if (restore)
        restoreMembers();
    return outcome;
}

DrawSite::DrawOutcome DrawSite::drawInTransaction(core::ActionUnit &tx, Method chosen, int startRoom,
                                                  platform::RandomSource &random, bool *restore)
{
    db::Sqlca &sqlca = m_members.sqlca();
    if (!tx.ok())
        return tx.operatorStopped() ? DrawOutcome{tx.stop()} : lockRefused();
    DrawOutcome refused;
    auto refuse = [&](DrawOutcome o) {
        refused = std::move(o);
        return false;
    };
    Decision decision;
    const auto unit = [&] {
        // The lock has to come before the reads; otherwise another client could draw between the
        // reading of the marks and the store.
        if (!db::lockExamSite(tx, m_ksId, m_site))
            return refuse(lockRefused());
        const auto settings = readSettings();
        if (!settings)
            return refuse(failedDraw(m_error));
        m_settings = *settings;
        switch (refreshUnderLock()) {
        case Refresh::Same: break;
        case Refresh::Error: return refuse(failedDraw(sqlca.errorMessage()));
        case Refresh::Changed: return refuse(refusedDraw(DrawChanged, ChangedText));
        }
        // decide() fills in the refusal itself, so this branch does not go through refuse().
        if (!decide(*settings, chosen, startRoom, random, &decision, &refused))
            return false;
        // Store: every member of a placed group holds its room; the session's
        // other 999 marks become 0.
        if (!storeRooms(decision)) {
            *restore = true;
            // The store has already put new marks into the member grid, so from here on a failure
            // also asks for the rows to be read again.
            return refuse(marksRefusedDraw(sqlca.errorMessage()));
        }
        if (decision.fix && !sqlca.run(methodUpdate(), methodParams(decision))) {
            *restore = true;
            return refuse(failedDraw(sqlca.errorMessage()));
        }
        return true;
    };
    // The lock, the reads under it and the store are one group of the
    // unit, none of whose statements takes a savepoint of its own.
    if (!tx.tx().allOrNone(unit)) {
        // Each way of leaving the unit with false has set the refusal beforehand, so it can be
        // returned as it stands.
        tx.rollback();
        return refused;
    }
    if (!dw::commitChanges(tx, {&m_members})) {
        *restore = true;
        return failedDraw(sqlca.errorMessage());
    }
    return drawn(decision);
}

// Where the unit's statements go in batches (PostgreSQL), the whole draw in
// two round trips: the unit's BEGIN, the operator's account
// (core::addOperatorGuard), the site's lock and the reads under it sent
// together (the server runs the reads once the lock is had), then the
// store, the method and the unit's COMMIT. Any outcome but Drawn leaves the
// unit to be rolled back; a batch the operator's account stopped sets
// `ordinary`.
DrawSite::DrawOutcome DrawSite::drawBatched(core::ActionUnit &tx, db::UnitBatch &batch, const core::AppState &app,
                                            bool *ordinary, Method chosen, int startRoom,
                                            platform::RandomSource &random, bool *restore)
{
    db::Sqlca &sqlca = m_members.sqlca();
    std::vector<db::AheadStatement> account;
    const int guard = core::addOperatorGuard(account, app);
    batch.add(account);
    // The two sums mark off the batch by index: below guard are the account's statements, from
    // there to below locks the site's lock, and behind them the two reads. The order of the add
    // calls must stay in line with this.
    const int locks = guard + db::addExamSiteLock(batch, tx, m_ksId, m_site);
    const int settingsRead = batch.add(settingsSelect(), {m_ksId, m_site});
    const int marksRead = batch.add(marksSelect(), {m_ksId, m_site});
    if (!batch.run()) {
        const int failed = batch.failedAt();
        // A busy database is not the account's doing, so it is reported as a refused lock and not
        // tried again through the ordinary unit.
        if (failed < guard && !sqlca.isBusy())
            *ordinary = true;
        return failed < locks ? lockRefused() : failedDraw(sqlca.errorMessage());
    }
    db::IntegerRows settingsRows;
    // Both results are taken over before anything is decided; a value that is not a whole number
    // ends the draw here.
    if (!batch.integers(settingsRead, settingsRows, 2 + marks::Sessions) ||
        !batch.integers(marksRead, m_read, ReadMarks))
        return failedDraw(QStringLiteral("错误号：-1\n抽签读取的考点设置或监考员记录不是整数"));
    const Settings settings = settingsOf(settingsRows);
    m_settings = settings;
    switch (compareRead()) {
    case Refresh::Same: break;
    case Refresh::Error: return failedDraw(sqlca.errorMessage());
    case Refresh::Changed: return refusedDraw(DrawChanged, ChangedText);
    }
    DrawOutcome refused;
    Decision decision;
    if (!decide(settings, chosen, startRoom, random, &decision, &refused))
        return refused;
    // Besides building the statements this sets the new marks in the member grid, which is why a
    // failed commit below needs the restore.
    const auto statements = setBasedStore(decision);
    for (const auto &[sql, params] : statements)
        batch.add(sql, params);
    if (decision.fix)
        batch.add(methodUpdate(), methodParams(decision));
    if (!dw::commitQueued([&] { return batch.commit(); }, {&m_members})) {
        *restore = true;
        const int failed = batch.failedAt();
        // Indexes count from 0 within this second batch, with the store first. With two store
        // statements, a failure at 0 or 1 means refused marks, while a later one belongs to the
        // method update or the commit.
        if (failed >= 0 && failed < int(statements.size()))
            return marksRefusedDraw(sqlca.errorMessage());
        return failedDraw(sqlca.errorMessage());
    }
    return drawn(decision);
}

// Separates a site held by another client, which is reported as Busy, from a real database error.
DrawSite::DrawOutcome DrawSite::lockRefused() const
{
    const db::Sqlca &sqlca = m_members.sqlca();
    if (db::isExamBusy(sqlca))
        return {db::writeOutcome(db::WriteResult::Busy, db::busyText(sqlca))};
    return failedDraw(sqlca.errorMessage());
}

// Shared by both paths and free of database access: it works on m_read, the settings just read and
// the list shown. It returns false with *refused filled in, or true with *decision complete. Call
// it after compareRead() has answered Same, since the store pairs m_read with the grid row by row.
bool DrawSite::decide(const Settings &settings, Method chosen, int startRoom, platform::RandomSource &random,
                      Decision *decision, DrawOutcome *refused)
{
    auto refuse = [&](DrawOutcome o) {
        *refused = std::move(o);
        return false;
    };
    const int session = m_session;
    const int groupCount = m_groups->rowCount();
    const int groupFz = m_groups->columnIndex(u"fz");
    // The marks as they stand under the lock (row from 0).
    auto readMark = [&](int row, int s) { return marks::Mark(m_read.at(row, 1 + s)); };

    // The order of the sessions, on the marks as they stand under the lock.
    std::array<bool, marks::Sessions> drawn{};
    // One member row holding a drawn mark is enough for its session to count as drawn.
    for (int r = 0; r < m_read.rowCount(); ++r)
        for (int s = 1; s <= marks::Sessions; ++s)
            if (marks::drawnForDraw(readMark(r, s)))
                drawn[size_t(s - 1)] = true;
    // Sessions without rooms are passed over. For session 3 with room counts 4, 0 and 5, session 1
    // must have been drawn and session 2 is not asked about.
    for (int s = 1; s < session; ++s)
        if (settings.rooms[size_t(s - 1)].value_or(0) > 0 && !drawn[size_t(s - 1)])
            return refuse(refusedDraw(DrawEarlierNotDrawn, earlierNotDrawnText(s)));
    if (drawn[size_t(session - 1)])
        return refuse(refusedDraw(DrawAlreadyDrawn, alreadyDrawnText(session)));

    // The groups and rooms shown must still be those of the session.
    QHash<qint64, int> first; // the first member row of each group
    for (int r = m_read.rowCount() - 1; r >= 0; --r)
        first.insert(*m_read.at(r, 1), r);
    QSet<qint64> listed;
    for (int i = 1; i <= groupCount; ++i)
        listed.insert(m_groups->item(i, groupFz).toInteger());
    // Compares in both directions: a group that now takes part but is not listed, and a listed one
    // that no longer does, both count as a change. Groups without member rows are not in the map
    // and so are not compared.
    bool changed = settings.rooms[size_t(session - 1)].value_or(0) != m_rooms;
    for (auto it = first.cbegin(); it != first.cend() && !changed; ++it)
        changed = marks::inDrawList(readMark(it.value(), session)) != listed.contains(it.key());
    if (changed)
        return refuse(refusedDraw(DrawChanged, ChangedText));

    // A stored 1 or 2 overrides the operator's choice; 0, null or another value leaves it in
    // force. Stored 1 with 2 chosen draws by 1, while stored 0 with 2 chosen draws by 2 and,
    // through fix below, stores 2 for the site.
    decision->stored = settings.cqfs;
    decision->method =
        decision->stored && (*decision->stored == 1 || *decision->stored == 2) ? Method(*decision->stored) : chosen;
    Request request;
    request.session = session;
    request.rooms = m_rooms;
    request.startRoom = startRoom;
    request.method = decision->method;
    request.roomCounts = settings.rooms;
    // Entry i - 1 belongs to list row i, and the rooms in the result follow the same order;
    // drawn() and the stores rely on that.
    decision->groups.assign(static_cast<size_t>(groupCount), Group{});
    for (int i = 1; i <= groupCount; ++i) {
        Group &g = decision->groups[size_t(i - 1)];
        g.fz = m_groups->item(i, groupFz).toInteger();
        const auto it = first.constFind(g.fz);
        // A listed group may have no member rows. Its marks then stay at their defaults, and
        // setBasedStore() leaves it out.
        g.hasMembers = it != first.cend();
        if (g.hasMembers)
            for (int s = 1; s <= marks::Sessions; ++s)
                g.marks[size_t(s - 1)] = readMark(*it, s);
    }
    decision->result = drawRooms(decision->groups, request, random);
    if (decision->result.outcome == room::Outcome::StartRoomTooHigh)
        return refuse(refusedDraw(DrawStartRoomTooHigh, StartRoomTooHighText));
    if (decision->result.outcome != room::Outcome::Drawn)
        return refuse(refusedDraw(DrawNoRoom, FailedText));
    decision->fix = decision->stored && *decision->stored == 0;
    return true;
}

QString DrawSite::methodUpdate()
{
    // The condition on 0 keeps a method that is already fixed from being overwritten.
    return QStringLiteral("UPDATE t_kdsz SET cqfs = ? WHERE ks_id = ? AND gzdwdm = ? AND cqfs = 0");
}

db::Params DrawSite::methodParams(const Decision &decision) const
{
    // In the order of the placeholders of methodUpdate().
    return {int(decision.method), m_ksId, m_site};
}

// Called after the commit has succeeded, so the list and the stored method never show a draw that
// was rolled back. The count reported is the number of groups given a room.
DrawSite::DrawOutcome DrawSite::drawn(const Decision &decision)
{
    if (decision.fix)
        m_storedMethod = int(decision.method);
    const int kc = m_groups->columnIndex(Kc);
    for (int i = 1; i <= m_groups->rowCount(); ++i)
        m_groups->setItem(i, kc, dw::Value::integer(decision.result.rooms[size_t(i - 1)]));
    m_groups->resetUpdate();
    const auto placed = std::count_if(decision.result.rooms.begin(), decision.result.rooms.end(),
                                      [](int room) { return room > 0; });
    DrawOutcome done{db::doneOutcome(int(placed))};
    done.method = int(decision.method);
    done.methodFixed = decision.fix;
    return done;
}

bool DrawSite::storeRooms(const Decision &decision)
{
    // Hands over both forms of the same store, one statement a row or set-based. Either also sets
    // the new marks in the member grid.
    return db::storeRows(
        m_members.sqlca(), [&] { return eachRowStore(decision); }, [&] { return setBasedStore(decision); });
}

db::EachRow DrawSite::eachRowStore(const Decision &decision)
{
    // One statement a member row, kept on the connection: the row
    // by its key and its mark as read under the site's lock (which also read
    // it as a member: of the site, in a group, on duty); a row changed since
    // fails the whole draw.
    const int session = m_session;
    const QHash<qint64, int> roomOf = roomsByGroup(decision);
    const int column = m_markColumns[size_t(session - 1)];
    const QVariant none(QMetaType(QMetaType::LongLong));
    db::Params rowValues; // each changed member row's new mark, key and state as read
    for (int r = 1; r <= m_members.rowCount(); ++r) {
        // Grid row r and read row r - 1 are the same member, which holds because compareRead()
        // answered Same.
        const qint64 fz = *m_read.at(r - 1, 1);
        const auto room = roomOf.constFind(fz);
        const marks::Mark before = m_read.at(r - 1, 1 + session);
        const marks::Mark after = room != roomOf.cend() ? marks::Mark(*room) : marks::afterDrawWithoutRoom(before);
        // Unchanged rows get neither a grid edit nor a statement.
        if (after == before)
            continue;
        m_members.setItem(r, column, dw::Value::integer(*after));
        rowValues << *after << m_ksId << *m_read.at(r - 1, 0) << (before ? QVariant(*before) : none);
    }
    // IS instead of = lets a mark that was null when read match a null; = would match no row
    // there. The old mark is part of the key, so a row whose mark has changed is not overwritten.
    const QString sql = QStringLiteral("UPDATE t_ksry SET %1 = ? WHERE ks_id = ? AND xh = ? AND %1 IS ?")
                            .arg(marks::column(session));
    // The 4 is the number of values each row adds above: new mark, exam, xh and old mark, in the
    // order of the placeholders.
    return {sql, rowValues, 4};
}

QHash<qint64, int> DrawSite::roomsByGroup(const Decision &decision)
{
    QHash<qint64, int> roomOf;
    // Groups left without a room are not in the map, so a missing key means no room.
    for (size_t i = 0; i < decision.groups.size(); ++i)
        if (decision.result.rooms[i] > 0)
            roomOf.insert(decision.groups[i].fz, decision.result.rooms[i]);
    return roomOf;
}

// Returns two texts for the session, the ordinary one and the one for the last statement, built
// once for all sessions. The first keeps the mark of rows outside its CASE; the second also picks
// up rows still at 999, which match no WHEN and fall to ELSE 0. Placeholders run as StoreSlots
// pairs of group and room, then exam and site, then StoreSlots groups again.
const std::pair<QString, QString> &DrawSite::storeStatements(int session)
{
    static const auto texts = [] {
        std::array<std::pair<QString, QString>, marks::Sessions> out;
        const QString members = QStringLiteral(" WHERE ks_id = ? AND gzdwdm = ? AND fz > 0 AND gzzt = '0'");
        const QString cases = QStringLiteral(" WHEN ? THEN CAST(? AS INTEGER)").repeated(StoreSlots);
        const QString in = QStringLiteral("?") + QStringLiteral(", ?").repeated(StoreSlots - 1);
        for (int s = 1; s <= marks::Sessions; ++s) {
            const QString c = marks::column(s);
            out[size_t(s - 1)] = {QStringLiteral("UPDATE t_ksry SET %1 = CASE fz%2 ELSE %1 END").arg(c, cases) + members +
                                      QStringLiteral(" AND fz IN (%1)").arg(in),
                                  QStringLiteral("UPDATE t_ksry SET %1 = CASE fz%2 ELSE 0 END").arg(c, cases) + members +
                                      QStringLiteral(" AND (fz IN (%1) OR %2 = 999)").arg(in, c)};
        }
        return out;
    }();
    return texts[size_t(session - 1)];
}

std::vector<std::pair<QString, db::Params>> DrawSite::setBasedStore(const Decision &decision)
{
    const int session = m_session;
    const QHash<qint64, int> roomOf = roomsByGroup(decision);
    std::vector<std::pair<qint64, int>> placed; // groups with member rows
    for (size_t i = 0; i < decision.groups.size(); ++i)
        if (decision.result.rooms[i] > 0 && decision.groups[i].hasMembers)
            placed.emplace_back(decision.groups[i].fz, decision.result.rooms[i]);
    // The grid's member rows hold what the statements write.
    const int column = m_markColumns[size_t(session - 1)];
    // Gives the grid the same marks as eachRowStore() would, so the screen does not depend on
    // which form was stored.
    for (int r = 1; r <= m_members.rowCount(); ++r) {
        const auto room = roomOf.constFind(*m_read.at(r - 1, 1));
        const marks::Mark before = m_read.at(r - 1, 1 + session);
        const marks::Mark after = room != roomOf.cend() ? marks::Mark(*room) : marks::afterDrawWithoutRoom(before);
        if (after != before)
            m_members.setItem(r, column, dw::Value::integer(*after));
    }
    // Set-based: the member rows are those of the grid (fz above 0, on
    // duty), read under the site's lock. The rooms of up to StoreSlots groups a
    // statement (slots left over hold NULL, which matches no group, so the
    // text stays the same and is prepared once); the last statement also
    // turns the 999 of the groups without a room into 0 (no room is 999, so
    // a group placed by an earlier statement no longer holds it).
    const QVariant none(QMetaType(QMetaType::LongLong));
    const auto &[byGroup, lastByGroup] = storeStatements(session);
    std::vector<std::pair<QString, db::Params>> statements;
    size_t from = 0;
    // Runs at least once, even with no group to place, because the last statement also has to
    // clear the remaining 999 marks.
    do {
        // With 20 slots, 45 groups give starts at 0, 20 and 40, the third statement carrying 5
        // groups and 15 empty slots. Exactly 40 groups end with the second, since 20 + 20 >= 40,
        // and no empty statement follows.
        const bool last = from + StoreSlots >= placed.size();
        db::Params params;
        // Two values a slot for the CASE, one a slot for the IN list, plus exam and site.
        params.reserve(3 * StoreSlots + 2);
        for (size_t i = from; i < from + StoreSlots; ++i)
            params << (i < placed.size() ? QVariant(placed[i].first) : none)
                   << (i < placed.size() ? QVariant(placed[i].second) : none);
        params << m_ksId << m_site;
        for (size_t i = from; i < from + StoreSlots; ++i)
            params << (i < placed.size() ? QVariant(placed[i].first) : none);
        statements.emplace_back(last ? lastByGroup : byGroup, params);
        from += StoreSlots;
    } while (from < placed.size());
    return statements;
}

// ---------------------------------------------------------------- clearing

bool DrawSite::hasDrawToClear() const
{
    if (m_session < 1)
        return false;
    // Looks at the chosen session alone, although clear() goes on to the later ones.
    for (int r = 1; r <= m_members.rowCount(); ++r)
        if (marks::clearable(mark(r, m_session)))
            return true;
    return false;
}

// Removes the marks of the chosen session and of those after it, under the site's lock. The count
// returned is of member rows changed, not of single marks.
DrawSite::ClearOutcome DrawSite::clear(const core::AppState &app)
{
    auto answer = [](db::WriteOutcome outcome) { return ClearOutcome{std::move(outcome)}; };
    auto databaseError = [&](const QString &error) {
        return answer(db::writeOutcome(db::WriteResult::Failed, error));
    };
    auto gridFailed = [&] { return answer(db::writeOutcome(db::WriteResult::Failed, {}, true)); };
    m_error.clear();
    if (!mayClear(app))
        return answer(db::refusedOutcome(ClearNotAllowed, ClearRefusedText));
    if (m_session < 1)
        return answer(db::refusedOutcome(ClearNoSession, {}));
    db::Sqlca &sqlca = m_members.sqlca();
    // Declared before the unit so that it is destroyed after it; the order of these two lines is
    // what delays the message.
    const dw::KeptShown told({&m_members}); // the list's error, once the unit has ended
    core::ActionUnit tx(sqlca, QStringLiteral("没有清除抽签结果"), app);
    if (tx.operatorStopped())
        return answer(tx.stop());
    if (!tx.ok() || !db::lockExamSite(tx, m_ksId, m_site)) {
        if (db::isExamBusy(sqlca))
            return answer(db::writeOutcome(db::WriteResult::Busy, db::busyText(sqlca)));
        return databaseError(sqlca.errorMessage());
    }
    // Reads the whole site again under the lock, so that marks stored by others since the list was
    // shown are cleared as well.
    m_members.setFilter(QString());
    m_members.filter();
    if (m_members.retrieve() < 0)
        return gridFailed();
    int changed = 0;
    for (int r = 1; r <= m_members.rowCount(); ++r) {
        bool rowChanged = false;
        // Later sessions go too, because a draw requires the earlier ones to be drawn. Clearing
        // from session 3 leaves sessions 1 and 2 as they are.
        for (int s = m_session; s <= marks::Sessions; ++s) {
            const marks::Mark before = mark(r, s);
            const marks::Mark after = marks::afterClearing(before);
            if (after != before) {
                m_members.setItem(r, marks::column(s), dw::Value::integer(*after));
                rowChanged = true;
            }
        }
        changed += rowChanged ? 1 : 0;
    }
    if (m_members.update(tx, true, false) != 1) {
        // Undoes both sides, the transaction and the marks already changed in the grid.
        tx.rollback();
        restoreMembers();
        return gridFailed();
    }
    // Clearing from session 1 covers all sessions, so no draw by the old method is left and the
    // next draw may choose one again.
    const bool reset = m_session == 1;
    if (auto error = commitWithMethod(
            tx, reset ? QStringLiteral("UPDATE t_kdsz SET cqfs = 0 WHERE ks_id = ? AND gzdwdm = ?") : QString(),
            {m_ksId, m_site}))
        return databaseError(*error);
    if (reset)
        m_storedMethod = 0;
    // The list follows once the commit has gone through; before that it still shows the rooms
    // stored.
    for (int i = 1; i <= m_groups->rowCount(); ++i)
        m_groups->setItem(i, Kc, dw::Value::integer(0));
    m_groups->resetUpdate();
    ClearOutcome done{db::doneOutcome(changed)};
    done.methodReset = reset;
    return done;
}

// ---------------------------------------------------------------- export

long DrawSite::retrieveSheet()
{
    // Gives the number of rows loaded, where 0 is a valid empty sheet, and -1 when loading failed.
    // The sheet is filled from the current marks for the exam and site set by load().
    return sheet::load(*m_sheet, m_ksId, m_site, sheet::Marks::Current) ? long(m_sheet->rowCount()) : -1;
}

} // namespace draw::room
