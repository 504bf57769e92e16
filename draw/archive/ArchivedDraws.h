#pragma once
// What the archived draw viewer reads: the archived exams the operator may
// see, and the rooms per session of a site, which decide the session buttons.
#include "draw/participation/Participation.h"

#include <array>
#include <optional>

namespace core {
struct AppState;
}

namespace draw::archive {

// The archived exams: every one for the administrator, newest first; another
// authority user's own ones (registered under his code) and a unit user's
// ones in which his unit is a site, oldest first. Entries "number name".
// nullopt after a database error.
std::optional<QList<ListEntry>> archivedExams(db::Sqlca &sqlca, const core::AppState &app);

using Rooms = std::array<std::optional<qint64>, 10>;
// The site's rooms in sessions 1 … 10 (NULL as none); all 0 when the site has
// no settings row. nullopt after a database error.
std::optional<Rooms> siteRooms(db::Sqlca &sqlca, int ksId, const QString &site);
// A session's view button is enabled when the site has rooms in it.
std::array<bool, 10> viewableSessions(const Rooms &rooms);

} // namespace draw::archive
