#pragma once
// The full-screen draw display without its widgets: from the site's groups,
// the marks found for them and the session asked for, the rows shown, where
// the member and session columns stand, which column is red and the print
// settings of the newspaper columns; and the two layout choices the user
// makes afterwards (columns across, rows per column).
//
// Positions are the layout units of the display's report (d_jky_cq); an object
// at x -1000 is out of view.
#include "draw/marks/SessionMarks.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace draw::display {

using Marks = std::array<marks::Mark, marks::Sessions>;

// One invigilator group of the site.
struct Group {
    qint64 ksId = 0;
    QString gzdwdm;
    std::optional<qint64> fz;
    QString y_xm, y_xm2, y_xm3; // null or empty where the position has no member
    Marks kc = unset();         // what the display shows per session
    Marks found{};              // the group's mark per session; none where no member row has one

    static Marks unset();
};

// Which sessions a request shows: 0 all of them, 1 … 10 that one, any other
// number none (the groups only).
enum class View { None, One, All };
View viewOf(int session);

inline constexpr int Hidden = -1000;
inline constexpr int StartWithoutThird = 864;
inline constexpr int StartWithThird = 1194;
inline constexpr int SessionPitch = 261;
inline constexpr int RowsMin = 10;
inline constexpr int RowsMax = 33;

// The design x of the objects the display moves: "y_xm3", "y_xm3_t", "kc1" …
// "kc10" and "kc1_t" … "kc10_t".
int designX(const QString &object);
QStringList movedObjects();

struct Display {
    View view = View::None;
    int session = 0;
    std::vector<Group> rows;
    QHash<QString, int> x; // every object of movedObjects()
    int redSession = 0;    // the session column shown in red; 0 none
    int columns = 4;       // newspaper columns across the page
    int columnWidth = 0;   // 0: the design width
    int marginTop = 96;
    int marginBottom = 792;
    int columnChoice = 4;   // the entry "N栏" shown
    int rowsPerColumn = 25; // the number shown beside "每列显示："
};

// The display of `groups` (as read, in group order) for `session`.
// One session: that column at the start position in red; the groups without a
// mark in it are left out. All sessions: one long column of 33 rows; every
// group stays, with its marks, and the sessions in which some group holds 0 …
// 998 stand side by side in session order; rows by group number. Every -1
// left shows as 0 (an empty cell). No groups: the design layout in four
// columns.
Display arrange(std::vector<Group> groups, int session);

// The user picks "N栏" (1 … 4): in the all-sessions view the newspaper column
// is made as wide as the shown sessions need.
void chooseColumns(Display &d, int columns);
// The user sets the rows per newspaper column (10 … 33).
int bottomMargin(int rowsPerColumn);
void chooseRows(Display &d, int rowsPerColumn);

} // namespace draw::display
