#pragma once
// The session marks kc1 … kc10 of t_ksry: one whole number per member of an
// invigilator group and session, equal for all members of a group.
//
//   NULL      never set
//   -1        the group does not take part in the session
//   999       the group takes part and has no room yet
//   0         the group took part in the session's draw and got no room
//   1 and up  the room the group got in the draw (never 999)
//
// The participation window writes 999 and -1, the room draw writes rooms and
// turns the session's remaining 999 into 0, clearing a draw turns every mark
// but -1 and NULL back into 999. The readers do not share one test: each test
// below belongs to one reader, and no reader may use another's.
#include <QString>
#include <optional>

namespace draw::marks {

using Mark = std::optional<qint64>;

inline constexpr int Sessions = 10;
inline constexpr qint64 NotTaking = -1;
inline constexpr qint64 Taking = 999;
inline constexpr qint64 NoRoom = 0;

// "kc1" … "kc10": the mark column of a session (1 … 10).
QString column(int session);

// ---- readers' tests

// Participation window, ticks: the box is ticked unless the mark is -1
// (NULL ticks).
bool ticked(Mark m);
// Participation window, drawn sessions: a mark from 0 up other than 999. One
// such member row of the site hides the session and keeps the save off it.
bool drawnForParticipation(Mark m);
// Room draw, guards: a mark from 0 to 998. One such member row of the site
// makes the session drawn for the draw's guards.
bool drawnForDraw(Mark m);
// Draw window, session list: the group stays in the session's list of drawing
// groups unless the mark is -1 (NULL, 999, 0 and rooms stay).
bool inDrawList(Mark m);
// Clearing a draw: a mark from 0 up (999 included); one such member row of the
// site means there is something to clear.
bool clearable(Mark m);
// Result display, lookup: the member row whose mark is neither -1 nor 999
// (NULL never matches) gives the group's mark.
bool foundByDisplay(Mark m);
// Result display, column: a found mark from 0 to 998 shows the session.
bool drawnForDisplay(Mark m);
// Draw sheets: a room, that is a mark above 0 other than 999, on the group's
// position-1 member shows the session's column.
bool roomForSheet(Mark m);
// Labour fees: the person's own mark counts the session as worked unless it is
// NULL, -1 or 999.
bool worked(Mark m);

// ---- writers' rules

// The participation save: 999 for a ticked box, -1 for a clear one.
qint64 participationMark(bool ticked);
// The draw's closing step for a group that got no room: 999 becomes 0; every
// other mark (NULL and -1 included) stays.
Mark afterDrawWithoutRoom(Mark m);
// Clearing a draw: -1 and NULL stay, every other mark becomes 999.
Mark afterClearing(Mark m);

// SQL condition (column names only, no values) that a member row of the site
// passes when it marks `session` as drawn for the participation window:
// "(kc3 >= 0 AND kc3 <> 999)". A NULL mark never passes.
QString drawnForParticipationSql(int session);

} // namespace draw::marks
