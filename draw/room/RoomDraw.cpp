/*
 * Works out rooms purely in memory: drawRooms checks the request once and passes it to one of two
 * methods, which pick groups at random and test picks with acceptable. The methods count on those
 * checks, since neither guards against an empty list or more rooms than groups. A failed draw
 * returns zeros, so no half-finished result gets out.
 */
#include "draw/room/RoomDraw.h"

namespace draw::room {
namespace {

// Whether the group may take `place` given its earlier sessions' marks.
bool acceptable(const Group& g, const Request& r, int place)
{
    if (r.session <= 1)
        return true;
    const auto& own = r.roomCounts[r.session - 1];
    // Below this limit a group may have used up the places: with 3 rooms in session 4, it can
    // already have held 1, 2 and 3.
    if (own && *own < r.session)
        return true;
    if (!g.hasMembers)
        return false;
    for (int j = 1; j < r.session; ++j) {
        const marks::Mark m = g.marks[j - 1];
        if (!m) {
            const auto& count = r.roomCounts[j - 1];
            if (count && *count > 0)
                return false;
            continue;  // the site had no rooms in that session
        }
        if (*m == place)
            return false;
    }
    return true;
}

Result failed(std::size_t n)
{
    return Result{Outcome::Failed, std::vector<int>(n, 0)};
}

Result methodOne(const std::vector<Group>& groups, const Request& r,
                 platform::RandomSource& random)
{
    const int n = int(groups.size());
    int row = -1;
    for (int t = 0; t < Tries && row < 0; ++t) {
        const int pick = random.oneTo(n) - 1;
        if (r.session > 1 && !groups[pick].hasMembers)
            return failed(groups.size());
        if (acceptable(groups[pick], r, 1))
            row = pick;
    }
    if (row < 0)
        return failed(groups.size());
    Result res{Outcome::Drawn, std::vector<int>(groups.size(), 0)};
    for (int place = 1; place <= r.rooms; ++place) {
        // Rooms never outnumber groups, so wrapping gives no group two rooms. With 5 groups, 3
        // rooms, start room 11 and row 4 drawn, rows 4, 0 and 1 get 11, 12 and 13.
        res.rooms[row] = place + r.startRoom - 1;
        row = (row + 1) % n;
    }
    return res;
}

Result methodTwo(const std::vector<Group>& groups, const Request& r,
                 platform::RandomSource& random)
{
    if (r.rooms <= 0)
        return failed(groups.size());
    const int n = int(groups.size());
    Result res{Outcome::Drawn, std::vector<int>(groups.size(), 0)};
    for (int place = 1; place <= r.rooms; ++place) {
        int row = -1;
        for (int t = 0; t < Tries && row < 0; ++t) {
            const int pick = random.oneTo(n) - 1;
            // A pick that already has a room still uses up a try, and earlier places are not
            // redrawn to make a later one fit.
            if (res.rooms[pick] != 0)
                continue;
            if (r.session > 1 && !groups[pick].hasMembers)
                continue;
            if (acceptable(groups[pick], r, place))
                row = pick;
        }
        if (row < 0)
            return failed(groups.size());
        res.rooms[row] = place + r.startRoom - 1;
    }
    return res;
}

} // namespace

bool startRoomTooHigh(int startRoom, int rooms)
{
    // The sum is taken in 64 bits so that a huge start room cannot overflow. From 990, 9 rooms end
    // at 998 and pass; 10 would reach 999.
    return rooms > 0 && qint64(startRoom) + rooms - 1 >= marks::Taking;
}

Result drawRooms(const std::vector<Group>& groups, const Request& request,
                 platform::RandomSource& random)
{
    if (request.startRoom < 1 || startRoomTooHigh(request.startRoom, request.rooms))
        return Result{Outcome::StartRoomTooHigh, std::vector<int>(groups.size(), 0)};
    if (groups.empty() || request.session < 1 || request.session > marks::Sessions
        || request.rooms < 0 || request.rooms > int(groups.size()))
        return failed(groups.size());
    return request.method == Method::FirstRoomDrawn ? methodOne(groups, request, random)
                                                    : methodTwo(groups, request, random);
}

QString clampStartRoom(const QString& text)
{
    bool ok = false;
    // Digits too long for 64 bits fail to parse and so become "1", not "990".
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v < 1)
        return QStringLiteral("1");
    if (v > MaxStartRoom)
        return QString::number(MaxStartRoom);
    return text;
}

} // namespace draw::room
