// The layouts of the draw outputs as data: the full-screen display (session
// dispatch, the single session's rows, the all-sessions packing, the column
// width and rows-per-column choices) and the registration sheet's packing and
// title fitting.
#include "draw/display/DisplayLayout.h"
#include "draw/sheet/Sheet.h"

#include <gtest/gtest.h>

namespace {

using namespace draw::display;
using draw::marks::Mark;

// A group `fz` with a third member or not and the marks found per session
// (index 0 = session 1; nullopt where no member row has one).
Group group(qint64 fz, bool third, const std::vector<Mark> &found = {})
{
    Group g;
    g.ksId = 123;
    g.gzdwdm = QStringLiteral("430102001");
    g.fz = fz;
    g.y_xm = QStringLiteral("甲%1").arg(fz);
    g.y_xm2 = QStringLiteral("乙%1").arg(fz);
    if (third)
        g.y_xm3 = QStringLiteral("丙%1").arg(fz);
    size_t i = 0;
    for (const Mark &m : found)
        g.found[i++] = m;
    return g;
}

QList<qint64> fzs(const Display &d)
{
    QList<qint64> out;
    for (const Group &g : d.rows)
        out << *g.fz;
    return out;
}

// The x of every session column (kc1 … kc10), each checked against its heading.
QList<int> sessionXs(const Display &d)
{
    QList<int> out;
    for (int s = 1; s <= 10; ++s) {
        const QString c = QStringLiteral("kc%1").arg(s);
        EXPECT_EQ(d.x.value(c), d.x.value(c + QStringLiteral("_t"))) << c.toStdString();
        out << d.x.value(c);
    }
    return out;
}

constexpr int H = Hidden;

TEST(DrawDisplayLayout, SessionNumberChoosesTheView)
{
    const std::pair<int, View> cases[] = {{0, View::All},   {1, View::One},   {5, View::One},   {10, View::One},
                                          {11, View::None}, {12, View::None}, {-1, View::None}, {99, View::None}};
    for (const auto &[session, view] : cases)
        EXPECT_EQ(viewOf(session), view) << session;

    // No session: the groups stay, every session column out of view, -1 shows as 0.
    const Display d = arrange({group(2, false), group(1, false, {5})}, 11);
    EXPECT_EQ(fzs(d), (QList<qint64>{2, 1}));
    EXPECT_EQ(sessionXs(d), QList<int>(10, H));
    for (const Group &g : d.rows)
        for (const Mark &m : g.kc)
            EXPECT_EQ(m, Mark(0));
    EXPECT_EQ(d.columns, 4);
    EXPECT_EQ(d.marginBottom, 792);
    EXPECT_EQ(d.rowsPerColumn, 25);
}

TEST(DrawDisplayLayout, OneSessionKeepsTheGroupsThatServeInIt)
{
    // Groups 2, 3 and 4 in a row have no mark in session 3; group 5 serves
    // without a room.
    std::vector<Group> groups{group(1, false, {1, 1, 7}), group(2, false, {1, 1}), group(3, false),
                              group(4, false, {std::nullopt, std::nullopt, std::nullopt, 4}),
                              group(5, false, {2, 2, 0}), group(6, true, {3, 3, 12})};
    const Display d = arrange(groups, 3);
    EXPECT_EQ(d.view, View::One);
    EXPECT_EQ(fzs(d), (QList<qint64>{1, 5, 6}));
    EXPECT_EQ(d.rows[0].kc[2], Mark(7));
    EXPECT_EQ(d.rows[1].kc[2], Mark(0));
    EXPECT_EQ(d.rows[2].kc[2], Mark(12));
    // The other sessions are not looked up: their -1 shows as 0.
    EXPECT_EQ(d.rows[0].kc[0], Mark(0));
    EXPECT_EQ(d.redSession, 3);
    // The first group has no third member: the column is hidden for all.
    EXPECT_EQ(d.x.value("y_xm3"), H);
    EXPECT_EQ(d.x.value("y_xm3_t"), H);
    EXPECT_EQ(sessionXs(d), (QList<int>{H, H, 864, H, H, H, H, H, H, H}));
    EXPECT_EQ(d.columnWidth, 1200);
    EXPECT_EQ(d.columns, 4);

    // A first group with a third member puts the session at 1194.
    std::vector<Group> withThird{group(6, true, {3, 3, 12}), group(1, false, {1})};
    const Display t = arrange(withThird, 10);
    EXPECT_EQ(t.x.value("y_xm3"), 864);
    EXPECT_EQ(sessionXs(t), (QList<int>{H, H, H, H, H, H, H, H, H, 1194}));
    EXPECT_EQ(t.columnWidth, 1520);
    EXPECT_TRUE(t.rows.empty());
}

TEST(DrawDisplayLayout, AllSessionsPackTheDrawnSessions)
{
    struct Case {
        bool third;
        std::vector<std::vector<Mark>> found; // per group
        QList<int> xs;
    };
    const Mark n = std::nullopt;
    const Case cases[] = {
        // Sessions 1, 3 and 4 drawn: 864, 1125, 1386.
        {false, {{5, n, 6}, {n, n, n, 0}}, {864, H, 1125, 1386, H, H, H, H, H, H}},
        // Only sessions 2 and 5; 1000 is no room of the display.
        {false, {{1000, 3}, {n, n, n, n, 0}}, {H, 864, H, H, 1125, H, H, H, H, H}},
        // All ten with a third member: the last at 3543.
        {true, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {1194, 1455, 1716, 1977, 2238, 2499, 2760, 3021, 3282, 3543}},
        // Nothing drawn at all.
        {true, {{n}, {1000}}, QList<int>(10, H)},
    };
    for (const Case &c : cases) {
        std::vector<Group> groups;
        qint64 fz = qint64(c.found.size());
        for (const auto &f : c.found)
            groups.push_back(group(fz--, c.third, f));
        const Display d = arrange(groups, 0);
        EXPECT_EQ(sessionXs(d), c.xs);
        EXPECT_EQ(d.columns, 1);
        EXPECT_EQ(d.columnChoice, 1);
        EXPECT_EQ(d.rowsPerColumn, 33);
        EXPECT_EQ(d.marginBottom, 96);
        // Every group stays, ordered by number.
        QList<qint64> expected;
        for (qint64 i = 1; i <= qint64(c.found.size()); ++i)
            expected << i;
        EXPECT_EQ(fzs(d), expected);
    }

    // Marks found stay as found (1000 included), the rest shows as 0.
    const Display d = arrange({group(1, false, {1000, n, 0})}, 0);
    EXPECT_EQ(d.rows[0].kc[0], Mark(1000));
    EXPECT_EQ(d.rows[0].kc[1], Mark(0));
    EXPECT_EQ(d.rows[0].kc[2], Mark(0));
}

TEST(DrawDisplayLayout, ColumnChoiceWidensTheAllSessionsColumn)
{
    const Mark n = std::nullopt;
    for (bool third : {false, true})
        for (int k = 1; k <= 10; ++k) {
            Group g = group(1, third);
            for (int s = 0; s < k; ++s)
                g.found[size_t(s)] = s + 1;
            Display d = arrange({g}, 0);
            chooseColumns(d, 2);
            EXPECT_EQ(d.columnWidth, (third ? 1485 : 1155) + 261 * (k - 1)) << k;
            EXPECT_EQ(d.columns, 2);
            EXPECT_EQ(d.columnChoice, 2);
        }

    // One session: the width the opening chose stays.
    Display one = arrange({group(1, false, {4})}, 1);
    chooseColumns(one, 2);
    EXPECT_EQ(one.columnWidth, 1200);
    EXPECT_EQ(one.columns, 2);
    // Nothing drawn: the width stays; no groups: the design positions give 3825.
    Display none = arrange({group(1, false, {n})}, 0);
    chooseColumns(none, 3);
    EXPECT_EQ(none.columnWidth, 1200);
    EXPECT_EQ(none.columns, 3);
    Display empty = arrange({}, 0);
    EXPECT_EQ(sessionXs(empty), (QList<int>{1193, 1454, 1714, 1975, 2235, 2491, 2752, 3013, 3273, 3534}));
    EXPECT_EQ(empty.x.value("y_xm3"), 864);
    EXPECT_EQ(empty.columns, 4);
    EXPECT_EQ(empty.columnWidth, 0);
    chooseColumns(empty, 1);
    EXPECT_EQ(empty.columnWidth, 3825);
}

TEST(DrawDisplayLayout, RowsPerColumnSetTheBottomMargin)
{
    const std::pair<int, int> cases[] = {{10, 2097}, {11, 2010}, {25, 792}, {32, 183}, {33, 96}};
    for (const auto &[rows, margin] : cases) {
        EXPECT_EQ(bottomMargin(rows), margin) << rows;
        Display d = arrange({group(1, false, {1})}, 1);
        chooseRows(d, rows);
        EXPECT_EQ(d.marginBottom, margin);
        EXPECT_EQ(d.rowsPerColumn, rows);
    }
}

// ---------------------------------------------------------------- the sheet

using Row = std::array<Mark, 10>;

Row marksOf(std::initializer_list<Mark> m)
{
    Row r{};
    size_t i = 0;
    for (const Mark &v : m)
        r[i++] = v;
    return r;
}

TEST(DrawSheetLayout, DrawnSessionsPackAndTheTitleFitsTheWidth)
{
    const Mark n = std::nullopt;
    // Two members per group, sessions 1 and 3 drawn; 999, 0 and -1 are no rooms.
    const auto p = draw::sheet::plan(QString(), {marksOf({3, 999, n, 999}), marksOf({n, 0, 4, -1})});
    EXPECT_FALSE(p.third);
    EXPECT_EQ(p.shown, (std::array<bool, 10>{true, false, true}));
    EXPECT_EQ(p.x[0], 859);
    EXPECT_EQ(p.x[2], 1115);
    EXPECT_EQ(p.width, 1371);
    // The page label keeps right of the print date (which ends at 800); the
    // title block stands across the upright page.
    EXPECT_EQ(p.page_1, 800);
    EXPECT_EQ(p.title, 3394);
    EXPECT_FALSE(p.landscape);

    rpt::ReportDef def = draw::sheet::cqdjbLayout();
    draw::sheet::apply(def, p);
    EXPECT_FALSE(def.object("y_xm3").visible);
    EXPECT_FALSE(def.object("y_xm3_t").visible);
    EXPECT_TRUE(def.object("kc3_t").visible);
    EXPECT_EQ(def.object("kc3_t").x, 1115);
    EXPECT_FALSE(def.object("kc2").visible);
    EXPECT_FALSE(def.object("kc10_t").visible);
    EXPECT_EQ(def.object("t_bt").width, 3394);
    EXPECT_EQ(def.object("ks_id").width, 3394);
    EXPECT_EQ(def.object("l_1").x2, 1371);
    EXPECT_EQ(def.object("l_2").x2, 1371);
    EXPECT_EQ(def.object("page_1").x, 800);
    EXPECT_EQ(def.orientation, QPageLayout::Portrait);

    // All ten sessions: the last column at start + 2304.
    const Row all = marksOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    const auto two = draw::sheet::plan(QString(), {all});
    const auto three = draw::sheet::plan(QStringLiteral("丙"), {all});
    EXPECT_EQ(two.x[9], 3163);
    EXPECT_EQ(two.width, 3419);
    EXPECT_TRUE(three.third);
    EXPECT_EQ(three.x[9], 3488);
    EXPECT_EQ(three.width, 3744);
    // Wider than the 3408 across A4 upright: on its side, the title over the sheet.
    EXPECT_TRUE(two.landscape);
    EXPECT_TRUE(three.landscape);
    EXPECT_EQ(three.title, 3730);
    EXPECT_EQ(three.page_1, 2994);
    rpt::ReportDef wide = draw::sheet::cqdjbLayout();
    draw::sheet::apply(wide, three);
    EXPECT_EQ(wide.orientation, QPageLayout::Landscape);
    // Nothing drawn: the sheet is as wide as its member columns.
    EXPECT_EQ(draw::sheet::plan(QStringLiteral("丙"), {marksOf({999, 0, -1})}).width, 1184);
}

} // namespace
