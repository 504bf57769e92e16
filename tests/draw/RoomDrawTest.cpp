// The room draw over loaded rows: scripted picks for the worked examples, and
// the draw's invariants over many seeds for both methods.
#include "draw/room/RoomDraw.h"
#include "tests/draw/ScriptedRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace draw::room;
using draw::marks::Mark;
using drawtest::Constant;
using drawtest::Scripted;

namespace {

std::vector<Group> groups(int n)
{
    std::vector<Group> g(n);
    for (int i = 0; i < n; ++i)
        g[i].fz = i + 1;
    return g;
}

Request request(int session, int rooms, int start, Method m)
{
    Request r;
    r.session = session;
    r.rooms = rooms;
    r.startRoom = start;
    r.method = m;
    r.roomCounts.fill(rooms);
    return r;
}

} // namespace

TEST(RoomDraw, MethodOneScriptedExamples)
{
    struct Case {
        const char* what;
        int groups, rooms, start;
        std::deque<int> picks;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"row 4 of 6 from room 1", 6, 6, 1, {4}, {4, 5, 6, 1, 2, 3}},
        {"last row drawn wraps", 4, 4, 1, {4}, {2, 3, 4, 1}},
        {"5 rooms for 7 groups", 7, 5, 1, {6}, {3, 4, 5, 0, 0, 1, 2}},
        {"start room 101", 5, 5, 101, {1}, {101, 102, 103, 104, 105}},
        {"start 985, 10 rooms", 10, 10, 985, {3}, {993, 994, 985, 986, 987, 988, 989, 990, 991, 992}},
        {"no rooms still draws", 3, 0, 1, {2}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        Scripted rnd(c.picks);
        const auto res = drawRooms(groups(c.groups), request(1, c.rooms, c.start, Method::FirstRoomDrawn), rnd);
        EXPECT_EQ(res.outcome, Outcome::Drawn) << c.what;
        EXPECT_EQ(res.rooms, c.want) << c.what;
        EXPECT_EQ(rnd.left(), 0u) << c.what;
    }
}

TEST(RoomDraw, MethodOneEarlierFirstRoomRefused)
{
    // Session 3: group 1 had room 1 in session 2, group 2 in session 1; group 3
    // is free. Picks 1, 2 are refused, 3 is taken.
    auto g = groups(4);
    g[0].marks[0] = 4;  g[0].marks[1] = 1;
    g[1].marks[0] = 1;  g[1].marks[1] = 3;
    g[2].marks[0] = 2;  g[2].marks[1] = 2;
    g[3].marks[0] = 3;  g[3].marks[1] = 4;
    Scripted rnd({1, 2, 3});
    auto res = drawRooms(g, request(3, 4, 1, Method::FirstRoomDrawn), rnd);
    EXPECT_EQ(res.outcome, Outcome::Drawn);
    EXPECT_EQ(res.rooms, (std::vector<int>{3, 4, 1, 2}));

    // Fewer rooms in session 3 than its number: no test, the first pick stands.
    auto r = request(3, 2, 1, Method::FirstRoomDrawn);
    Scripted once({1});
    res = drawRooms(g, r, once);
    EXPECT_EQ(res.rooms, (std::vector<int>{1, 2, 0, 0}));
}

TEST(RoomDraw, MethodOneFailures)
{
    // Every group had room 1 before: 1000 refused tries.
    auto g = groups(2);
    g[0].marks[0] = 1;
    g[1].marks[0] = 1;
    Constant c(1);
    auto res = drawRooms(g, request(2, 2, 1, Method::FirstRoomDrawn), c);
    EXPECT_EQ(res.outcome, Outcome::Failed);
    EXPECT_EQ(res.rooms, (std::vector<int>{0, 0}));

    // A drawn group without member rows ends a later session's draw at once.
    g = groups(3);
    g[1].hasMembers = false;
    Scripted rnd({2});
    res = drawRooms(g, request(2, 3, 1, Method::FirstRoomDrawn), rnd);
    EXPECT_EQ(res.outcome, Outcome::Failed);
    EXPECT_EQ(rnd.left(), 0u);

    // ... but can take a room in session 1.
    Scripted first({2});
    res = drawRooms(g, request(1, 3, 1, Method::FirstRoomDrawn), first);
    EXPECT_EQ(res.rooms, (std::vector<int>{3, 1, 2}));
}

TEST(RoomDraw, MissingEarlierMarkBlocksOnlyWhereTheSiteHadRooms)
{
    auto g = groups(2);  // no marks at all
    for (Method m : {Method::FirstRoomDrawn, Method::AllRoomsDrawn}) {
        auto r = request(2, 2, 1, m);
        Constant c(1);
        EXPECT_EQ(drawRooms(g, r, c).outcome, Outcome::Failed);
        r.roomCounts[0] = 0;  // no rooms in session 1: nothing to hold against
        auto rnd = platform::seededRandom(7);
        EXPECT_EQ(drawRooms(g, r, *rnd).outcome, Outcome::Drawn);
        r.roomCounts[0] = std::nullopt;
        EXPECT_EQ(drawRooms(g, r, *rnd).outcome, Outcome::Drawn);
    }
}

TEST(RoomDraw, MethodTwoScripted)
{
    // Session 1: drawn rows in turn, rows already holding a room are redrawn.
    Scripted rnd({3, 3, 1, 3, 1, 2});
    auto res = drawRooms(groups(3), request(1, 3, 1, Method::AllRoomsDrawn), rnd);
    EXPECT_EQ(res.outcome, Outcome::Drawn);
    EXPECT_EQ(res.rooms, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(rnd.left(), 0u);

    // Session 2: group 1 had place 1 before and is refused for it; group
    // without member rows is only refused, the draw goes on.
    auto g = groups(3);
    g[0].marks[0] = 1;
    g[1].hasMembers = false;
    g[2].marks[0] = 2;
    auto r = request(2, 2, 1, Method::AllRoomsDrawn);
    Scripted rnd2({1, 2, 3, 3, 1});
    res = drawRooms(g, r, rnd2);
    EXPECT_EQ(res.outcome, Outcome::Drawn);
    EXPECT_EQ(res.rooms, (std::vector<int>{2, 0, 1}));

    // No rooms: nothing drawn, the draw fails.
    Scripted none({});
    EXPECT_EQ(drawRooms(groups(2), request(1, 0, 1, Method::AllRoomsDrawn), none).outcome, Outcome::Failed);

    // A place nobody may take fails the whole draw and leaves no room.
    g = groups(2);
    g[0].marks[0] = 1;
    g[1].marks[0] = 1;
    Constant c(2);
    res = drawRooms(g, request(2, 2, 1, Method::AllRoomsDrawn), c);
    EXPECT_EQ(res.outcome, Outcome::Failed);
    EXPECT_EQ(res.rooms, (std::vector<int>{0, 0}));
}

TEST(RoomDraw, InvariantsOverSeeds)
{
    for (Method m : {Method::FirstRoomDrawn, Method::AllRoomsDrawn}) {
        int drawn = 0;
        for (std::uint64_t seed = 1; seed <= 300; ++seed) {
            auto rnd = platform::seededRandom(seed);
            const int n = rnd->oneTo(12);
            const int rooms = rnd->oneTo(n);
            const int start = rnd->oneTo(std::min(990, 999 - rooms));
            const int session = rnd->oneTo(10);
            auto g = groups(n);
            // Earlier marks: earlier sessions drawn from room 1, random rooms.
            for (auto& grp : g)
                for (int j = 0; j < session - 1; ++j)
                    grp.marks[j] = rnd->oneTo(n + 1) - 1;
            const auto r = request(session, rooms, start, m);
            const auto res = drawRooms(g, r, *rnd);
            const std::string ctx = "seed " + std::to_string(seed) + " method " + std::to_string(int(m));
            ASSERT_EQ(res.rooms.size(), std::size_t(n)) << ctx;
            if (res.outcome != Outcome::Drawn) {
                EXPECT_EQ(res.outcome, Outcome::Failed) << ctx;
                EXPECT_TRUE(std::all_of(res.rooms.begin(), res.rooms.end(), [](int x) { return x == 0; })) << ctx;
                continue;
            }
            ++drawn;
            std::multiset<int> got;
            for (int x : res.rooms)
                if (x)
                    got.insert(x);
            std::multiset<int> want;
            for (int p = 0; p < rooms; ++p)
                want.insert(start + p);
            EXPECT_EQ(got, want) << ctx;
            // Earlier-mark rule, unless fewer rooms than the session's number.
            if (session > 1 && rooms >= session) {
                for (int i = 0; i < n; ++i) {
                    if (!res.rooms[i])
                        continue;
                    const int place = res.rooms[i] - start + 1;
                    if (m == Method::AllRoomsDrawn || place == 1) {
                        for (int j = 0; j < session - 1; ++j)
                            EXPECT_NE(*g[i].marks[j], place) << ctx;
                    }
                }
            }
            if (m == Method::FirstRoomDrawn) {
                const auto first = std::find(res.rooms.begin(), res.rooms.end(), start) - res.rooms.begin();
                for (int p = 0; p < rooms; ++p)
                    EXPECT_EQ(res.rooms[(first + p) % n], start + p) << ctx;
            }
        }
        // Most seeds must draw, or the checks above say little.
        EXPECT_GT(drawn, 150) << int(m);
    }
}

TEST(RoomDraw, RoomNeverReaches999)
{
    struct Case { int start, rooms; bool tooHigh; };
    const Case cases[] = {{990, 9, false}, {990, 10, true}, {985, 10, false}, {1, 998, false}, {1, 999, true}, {2, 998, true}, {990, 0, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(startRoomTooHigh(c.start, c.rooms), c.tooHigh) << c.start << "+" << c.rooms;
        if (c.rooms == 0 || c.rooms > 20)
            continue;
        Constant one(1);
        const auto res = drawRooms(groups(c.rooms), request(1, c.rooms, c.start, Method::FirstRoomDrawn), one);
        EXPECT_EQ(res.outcome == Outcome::StartRoomTooHigh, c.tooHigh);
        for (int x : res.rooms)
            EXPECT_LT(x, 999);
    }
}

TEST(RoomDraw, StartRoomClamp)
{
    const std::pair<QString, QString> cases[] = {
        {"0", "1"}, {"", "1"}, {"abc", "1"}, {"-3", "1"}, {"991", "990"}, {"9999", "990"},
        {"1", "1"}, {"500", "500"}, {"990", "990"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(clampStartRoom(in), out) << in.toStdString();
}
