#pragma once
// The work of the room-draw window without its widgets, for one site of one
// exam: the site's member rows with their session marks (the window's hidden
// grid, d_jky_cqjl), the sessions with rooms, the groups that take part in
// the chosen session (d_jky_kx), the draw of its rooms stored in one
// transaction, the clearing of a session and the later ones, and the sheet of
// every session for the export (d_jky_cqdjb).
#include "draw/room/RoomDraw.h"

#include "platform/db/IntegerRows.h"
#include "platform/db/WriteOutcome.h"
#include "platform/grid/Grid.h"
#include "platform/grid/GridDef.h"
#include "platform/db/Transaction.h"

#include <QHash>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace db {
class UnitBatch;
}

namespace core {
class ActionUnit;
struct AppState;
}

namespace draw::room {

// The groups taking part in a session with their members at positions 1 … 3
// and the group's room `kc`; `sessionText` heads the room column.
dw::GridDef d_jky_kx(const QString &sessionText = QStringLiteral("第XX场"));

// "第01场" … "第10场".
QString sessionEntry(int session);
// The session of a session list entry (0 when it names none).
int sessionOf(const QString &entry);

// ---- the texts of the draw and the clearing
QString tooFewGroupsText(int rooms, int groups);
QString earlierNotDrawnText(int session);
QString alreadyDrawnText(int session);
QString clearQuestion(int session);
inline const QString ChangedText =
    QStringLiteral("参加本场抽签的监考员组或考场数已经改变，请重新选择考试场次！");
inline const QString ClearNothingText = QStringLiteral("考点还没有进行过抽签的操作，不需要清除！");
inline const QString ClearFailedText = QStringLiteral("清除失败，请重新清除!");
inline const QString ClearedText = QStringLiteral("清除成功!");

class DrawSite {
public:
    // `members` is the window's hidden grid of d_jky_cqjl.
    explicit DrawSite(dw::Grid &members);
    ~DrawSite();
    DrawSite(const DrawSite &) = delete;
    DrawSite &operator=(const DrawSite &) = delete;

    dw::Grid &members() { return m_members; }
    // The session's groups: at every choice of a session a grid without
    // rows, order or filter, headed by the session (one kept a session).
    dw::Grid &groups() { return *m_groups; }
    dw::Grid &sheet() { return *m_sheet; }

    enum class Status { Done, DatabaseError };
    // "错误号：…" of the last DatabaseError, or empty when the grid showed it.
    const QString &lastError() const { return m_error; }

    // ---- site chosen: its members, its groups, its sessions with rooms,
    // its method
    Status load(int ksId, const QString &site);
    int ksId() const { return m_ksId; }
    const QString &site() const { return m_site; }
    const std::vector<int> &sessions() const { return m_sessions; }
    // The site has a row of settings for the exam.
    bool hasSettings() const { return m_hasSettings; }
    // The draw method stored for the site (cqfs); nullopt when it has none.
    std::optional<int> storedMethod() const { return m_storedMethod; }
    // Forgets the chosen session and its groups.
    void clearGroups();

    // ---- session chosen: the site's settings read again, the groups that
    // take part (by the marks read when the site was chosen or under the lock
    // by its last draw) and the session's rooms
    Status chooseSession(int session);
    int session() const { return m_session; }
    int invigilators() const { return m_jky; }
    int rooms() const { return m_rooms; }

    // The refusals of a draw.
    enum DrawRefusal {
        DrawNotAllowed = 1,   // not the operator's to draw (the sentence says so)
        DrawNoSession,        // no session chosen (no sentence)
        DrawTooFewGroups,     // more rooms than groups
        DrawEarlierNotDrawn,  // an earlier session with rooms is not drawn
        DrawAlreadyDrawn,     // the session is drawn
        DrawStartRoomTooHigh, // the last room would reach 999
        DrawChanged,          // the groups or rooms changed since the session was chosen
        DrawNoRoom,           // no group for a room (FailedText: a new draw may find one)
    };
    struct DrawOutcome {
        // Done with the groups given a room; Refused with a DrawRefusal and
        // its sentence; Busy with the sentence naming what was held; Failed
        // with the database's error "错误号：…" in `refusal` (`shown` when it
        // has been shown already).
        db::WriteOutcome outcome;
        bool marksRefused = false; // Failed: the database refused the marks (FailedText; drawing again may do)
        int method = 0;            // Done: the method drawn with
        bool methodFixed = false;  // Done: the draw stored the site's method
    };
    // Draws the chosen session's rooms from `startRoom` among the groups in
    // the grid's row order and stores them: the rooms in every member row of
    // the placed groups, 0 over the session's other 999 marks, and the method
    // when the site has none yet, in one transaction under the site's lock in
    // which the guards are read again. A site with a stored method draws by it.
    DrawOutcome draw(const core::AppState &app, Method chosen, int startRoom, platform::RandomSource &random);

    // ---- clearing the chosen session and the later ones
    Status refreshMembers();
    // A member row marks the chosen session from 0 up (999 included).
    bool hasDrawToClear() const;
    // The refusals of a clear.
    enum ClearRefusal {
        ClearNotAllowed = 1, // not the operator's to clear (the sentence says so)
        ClearNoSession,      // no session chosen (no sentence)
    };
    struct ClearOutcome {
        // Done with the member rows whose marks changed; Refused with a
        // ClearRefusal; Busy with the sentence naming what was held; Failed
        // with the database's error in `refusal`, or `shown` when the grid
        // showed its own.
        db::WriteOutcome outcome;
        bool methodReset = false; // cleared from session 1: the site's method is 0 again
    };
    // Every mark of the chosen session and the later ones that is neither -1
    // nor NULL becomes 999; from session 1 the site's method becomes 0. One
    // transaction under the site's lock: all of it or nothing.
    ClearOutcome clear(const core::AppState &app);

    // ---- the sheet of every session, read afresh (-1 after a database error)
    long retrieveSheet();

private:
    struct Settings {
        bool found = false;
        int jky = 0;
        std::array<std::optional<int>, marks::Sessions> rooms{};
        std::optional<int> cqfs;
    };
    static const QString &settingsSelect();
    static Settings settingsOf(const db::IntegerRows &rows);
    std::optional<Settings> readSettings();
    // What a draw decided under the lock.
    struct Decision {
        Method method = Method::FirstRoomDrawn;
        std::optional<int> stored; // the site's method as read
        bool fix = false;          // the method is stored with the draw
        std::vector<Group> groups;
        Result result;
    };
    // The draw on the settings and member rows read under the lock: false
    // (and `refused` set) when a guard refuses it or no rooms are drawn.
    bool decide(const Settings &settings, Method chosen, int startRoom, platform::RandomSource &random,
                Decision *decision, DrawOutcome *refused);
    // The draw's two ways; `restore` is set when the member rows must be read
    // again after the transaction (a store that failed).
    DrawOutcome drawInTransaction(core::ActionUnit &tx, Method chosen, int startRoom,
                                  platform::RandomSource &random, bool *restore);
    // `ordinary`: set when the batch stopped at the operator's account (the
    // ordinary unit is to run and say why).
    DrawOutcome drawBatched(core::ActionUnit &tx, db::UnitBatch &batch, const core::AppState &app, bool *ordinary,
                            Method chosen, int startRoom, platform::RandomSource &random, bool *restore);
    DrawOutcome lockRefused() const;
    static QString methodUpdate();
    db::Params methodParams(const Decision &decision) const;
    // The grid and the groups after a committed draw.
    DrawOutcome drawn(const Decision &decision);
    static QHash<qint64, int> roomsByGroup(const Decision &decision);
    // The set-based statements of the store (the grid's member rows set to
    // what they write).
    std::vector<std::pair<QString, db::Params>> setBasedStore(const Decision &decision);
    // The same store as one statement a member row by its key (the grid's
    // member rows set as above).
    db::EachRow eachRowStore(const Decision &decision);
    // The rooms of up to StoreSlots groups a statement: the statement of a
    // session, and the last one, which also turns its 999 into 0.
    static constexpr int StoreSlots = 32;
    static const std::pair<QString, QString> &storeStatements(int session);
    marks::Mark mark(int row, int session) const;
    // The first member row of each group.
    QHash<qint64, int> firstRows() const;
    std::unique_ptr<dw::Grid> newGroups(const QString &sessionText);
    // The list grid of `session` (0: none chosen), emptied; building a grid
    // anew at every choice would compile its expressions each time.
    dw::Grid &sessionGrid(int session);
    // Writes the draw's rooms into the member rows, in the grid and the table.
    bool storeRooms(const Decision &decision);
    // Runs `sql` on the site's settings (none when empty) and commits; after
    // a failure everything is rolled back, the members are read again and the
    // database's error is returned.
    std::optional<QString> commitWithMethod(db::Transaction &tx, const QString &sql, const db::Params &params);
    // The site's member rows as they stand under the lock, into m_read and
    // the grid: Changed when the grid, read again, still differs from them.
    enum class Refresh { Same, Error, Changed };
    Refresh refreshUnderLock();
    // The same on member rows already in m_read.
    Refresh compareRead();
    static const QString &marksSelect();
    void restoreMembers();

    dw::Grid &m_members;
    std::array<int, marks::Sessions> m_markColumns{};
    std::unique_ptr<dw::Grid> m_roster; // every group of the site, read once per site
    std::array<std::unique_ptr<dw::Grid>, marks::Sessions + 1> m_sessionGrids;
    dw::Grid *m_groups = nullptr;
    std::unique_ptr<dw::Grid> m_sheet;
    int m_ksId = 0;
    QString m_site;
    std::vector<int> m_sessions;
    // The site's settings as last read (when it was chosen, or under the
    // lock by its last draw): what a session choice shows.
    Settings m_settings;
    bool m_hasSettings = false;
    std::optional<int> m_storedMethod;
    int m_session = 0;
    int m_jky = 0;
    int m_rooms = 0;
    QString m_error;
    // The member rows as read under the lock, in the grid's order: xh, fz,
    // and the marks of sessions 1 … 10.
    static constexpr int ReadMarks = 2 + marks::Sessions;
    db::IntegerRows m_read;
};

} // namespace draw::room
