#pragma once
// The work of the participation window without its widgets: the exams and
// sites the operator may choose, the loading of one site (its settings, the
// grid of groups d_jky_cqgx, the member list d_jky_cqjl, which sessions are
// open, the ticks from the stored marks) and the save of the ticks as session
// marks.
#include "core/base/WriteOutcome.h"
#include "platform/grid/Grid.h"
#include "platform/grid/GridDef.h"

#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace core {
struct AppState;
}

namespace draw {

// One row per invigilator group of a site: the names at the three positions
// and one tick ("1"/"0") per session; nothing is written through it.
dw::GridDef d_jky_cqgx();
// The site's on-duty group members with their marks (key ks_id, xh).
dw::GridDef d_jky_cqjl();
// The select of d_jky_cqjl for one exam and site (arguments ks_id, gzdwdm);
// each group's first member row comes first (position, then staff number).
QString siteMembersSelect();

struct ListEntry {
    QString key; // exam number or site code
    QString text;
};

// The exam entries "number name" of a statement returning ks_id and ksmc.
// nullopt after a database error.
std::optional<QList<ListEntry>> examEntries(db::Sqlca &sqlca, const QString &sql, const db::Params &params);

// The current exams the operator may choose, by number: the administrator's
// exams with staff on duty, another authority user's own such exams, a unit
// user's exams of which his unit is a site. nullopt after a database error.
std::optional<QList<ListEntry>> participationExams(db::Sqlca &sqlca, const core::AppState &app);
// The sites of an exam (authority users) or the user's own unit, as
// "<code padded to 9> <name>". nullopt after a database error.
std::optional<QList<ListEntry>> participationSites(db::Sqlca &sqlca, const core::AppState &app, int ksId);

// The exam number of an exam entry (0 when none) and the site code of a site
// entry.
int examOf(const QString &entry);
QString siteOf(const QString &entry);

class Participation {
public:
    explicit Participation(dw::Grid &members);

    dw::Grid &groups() { return *m_groups; }
    dw::Grid &members() { return m_members; }

    enum class Load { Loaded, DatabaseError };
    // Loads the exam's site: settings, groups, members, open sessions, ticks.
    Load load(int ksId, const QString &site);

    int ksId() const { return m_ksId; }
    const QString &site() const { return m_site; }
    // Invigilators per room at the site (0 without a t_kdsz row).
    int invigilators() const { return m_jky; }
    // Rooms of session 1 … 10 at the site (index 0 … 9; 0 when unset).
    const std::array<int, 10> &rooms() const { return m_rooms; }
    // The sessions with rooms at the site that were not drawn when it loaded,
    // in session order. Only these are shown and saved.
    const std::vector<int> &openSessions() const { return m_open; }
    bool isOpen(int session) const;

    // Sets the session's box of every group to "1" or "0" (any session 1 … 10).
    void tickAll(int session, bool on);

    // Writes the ticks of the open sessions as marks (999 ticked, -1 clear)
    // into every on-duty member row of every group in the grid, in one
    // transaction under the site's lock. Refused for a user of another site,
    // and when a session was drawn by another client since the site loaded
    // (drawnSession() names it): nothing is stored then.
    core::WriteOutcome save(const core::AppState &app);
    int drawnSession() const { return m_drawnSession; }

    // The export of the grid: every tick "1" as "√", "0" as a blank, and back.
    void markForExport();
    void unmarkAfterExport();

private:
    void setTicks();

    dw::Grid &m_members;
    std::unique_ptr<dw::Grid> m_groups;
    int m_ksId = 0;
    QString m_site;
    int m_jky = 0;
    std::array<int, 10> m_rooms{};
    std::vector<int> m_open;
    int m_drawnSession = 0;
};

} // namespace draw
