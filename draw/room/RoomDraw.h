#pragma once
// The room draw of one session of one site, over rows already loaded: which
// group gets which room. Nothing here touches the database or a window; the
// draw window loads the groups, calls drawRooms and stores the result.
#include "draw/marks/SessionMarks.h"
#include "platform/Random.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace draw::room {

// One group of the session's draw list, in the list's row order.
struct Group {
    qint64 fz = 0;
    // False when the group has no member row: it can take a room, but it is
    // never the group checked against the earlier sessions.
    bool hasMembers = true;
    // The marks kc1 … kc10 of the group's first member row (by position, then
    // staff number).
    std::array<marks::Mark, marks::Sessions> marks{};
};

enum class Method { FirstRoomDrawn = 1, AllRoomsDrawn = 2 };

struct Request {
    int session = 1;      // 1 … 10
    int rooms = 0;        // rooms of the session at the site (R)
    int startRoom = 1;    // room of place 1
    Method method = Method::FirstRoomDrawn;
    // The site's room counts of sessions 1 … 10 (no value when unset).
    std::array<std::optional<int>, marks::Sessions> roomCounts{};
};

enum class Outcome { Drawn, Failed, StartRoomTooHigh };

struct Result {
    Outcome outcome = Outcome::Failed;
    // Per group, in the order given: its room, or 0 when it got none.
    std::vector<int> rooms;
};

// Tries per place before a draw gives up.
inline constexpr int Tries = 1000;
// The highest start room the start-room field accepts.
inline constexpr int MaxStartRoom = 990;

inline const QString FailedText = QStringLiteral("抽签失败，请重新抽签!");
inline const QString StartRoomTooHighText =
    QStringLiteral("起始考场号过大：最后一个考场号不能达到999，请减小起始考场号!");

// Draws the rooms startRoom … startRoom + rooms − 1 for the session.
// Method 1 draws the group of the first room and hands the following rooms to
// the following groups in row order, wrapping from the last to the first.
// Method 2 draws a group without a room for every room in turn. From session 2
// on a drawn group is refused when an earlier session's mark equals the place
// (method 1: place 1), unless the site has fewer rooms in this session than the
// session's number; a missing mark refuses too, except for an earlier session
// in which the site had no rooms. Failure leaves every room at 0.
Result drawRooms(const std::vector<Group>& groups, const Request& request,
                 platform::RandomSource& random);

// True when the last room of the draw would reach the "takes part" mark 999.
bool startRoomTooHigh(int startRoom, int rooms);

// The start-room field after an edit: an empty or non-numeric text or a value
// below 1 becomes "1", a value above 990 becomes "990", anything else stays.
QString clampStartRoom(const QString& text);

} // namespace draw::room
