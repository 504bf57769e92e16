/*
 * Works out the display as plain data, with no widget or database access. arrange() comes first
 * and turns the groups into a Display; chooseColumns() and chooseRows() then modify that same
 * Display. Groups that arrange() drops are gone from it, so showing another session needs the
 * groups read again.
 */
#include "draw/display/DisplayLayout.h"

#include <algorithm>

namespace draw::display {

namespace {

const int SessionX[marks::Sessions] = {1193, 1454, 1714, 1975, 2235, 2491, 2752, 3013, 3273, 3534};
// The sessions' 251 and the gap to the next newspaper column.
constexpr int ColumnTail = 291;
// Each width holds the member columns and one session column of 251: 864 + 251 = 1115 without the
// third member, 1194 + 251 = 1445 with him.
constexpr int WidthWithoutThird = 1200;
constexpr int WidthWithThird = 1520;

QString header(const QString &column)
{
    return column + QStringLiteral("_t");
}

// Every -1 still in the list shows as 0.
void zeroUnset(std::vector<Group> &rows)
{
    for (Group &g : rows)
        for (marks::Mark &m : g.kc)
            if (m && *m == marks::NotTaking)
                m = marks::NoRoom;
}

bool shows(const std::vector<Group> &rows, int session)
{
    // Looks at kc, not found, so the found marks must have been merged into kc before this is
    // asked.
    return std::any_of(rows.begin(), rows.end(),
                       [&](const Group &g) { return marks::drawnForDisplay(g.kc[size_t(session - 1)]); });
}

} // namespace

Marks Group::unset()
{
    Marks m;
    m.fill(marks::Mark(marks::NotTaking));
    return m;
}

View viewOf(int session)
{
    if (session == 0)
        return View::All;
    return session >= 1 && session <= marks::Sessions ? View::One : View::None;
}

int designX(const QString &object)
{
    // A header shares the x of its column, so the suffix is cut first: "kc3_t" becomes "kc3" and
    // yields 1714. A name that is not a moved object yields 0.
    QString name = object;
    if (name.endsWith(QLatin1String("_t")))
        name.chop(2);
    if (name == QLatin1String("y_xm3"))
        return 864;
    for (int s = 1; s <= marks::Sessions; ++s)
        if (name == marks::column(s))
            return SessionX[s - 1];
    return 0;
}

QStringList movedObjects()
{
    QStringList names{QStringLiteral("y_xm3"), QStringLiteral("y_xm3_t")};
    for (int s = 1; s <= marks::Sessions; ++s)
        names << marks::column(s) << header(marks::column(s));
    return names;
}

Display arrange(std::vector<Group> groups, int session)
{
    Display d;
    d.view = viewOf(session);
    d.session = session;
    // Filled before the return for an empty list, so that x has an entry for each moved object in
    // that case too.
    for (const QString &name : movedObjects())
        d.x.insert(name, designX(name));
    d.rows = std::move(groups);
    if (d.rows.empty())
        return d;

    // The first group decides for the whole list whether the third member's
    // column is shown.
    int x1 = StartWithThird;
    if (d.rows.front().y_xm3.isEmpty()) {
        d.columnWidth = WidthWithoutThird;
        d.x[QStringLiteral("y_xm3")] = Hidden;
        d.x[QStringLiteral("y_xm3_t")] = Hidden;
        x1 = StartWithoutThird;
    } else {
        d.columnWidth = WidthWithThird;
    }
    // Hides all session columns first; the branches below bring back the ones they show.
    // View::None has no branch, so there they stay hidden.
    for (int s = 1; s <= marks::Sessions; ++s) {
        d.x[marks::column(s)] = Hidden;
        d.x[header(marks::column(s))] = Hidden;
    }

    if (d.view == View::One) {
        const size_t i = size_t(session - 1);
        d.x[marks::column(session)] = x1;
        d.x[header(marks::column(session))] = x1;
        d.redSession = session;
        // The test is whether a mark exists, not its value, so a found 0 keeps its group. The mark
        // is copied into kc before the group is moved away.
        std::vector<Group> kept;
        kept.reserve(d.rows.size());
        for (Group &g : d.rows)
            if (g.found[i]) {
                g.kc[i] = g.found[i];
                kept.push_back(std::move(g));
            }
        d.rows = std::move(kept);
    } else if (d.view == View::All) {
        d.columnChoice = 1;
        d.columns = 1;
        d.rowsPerColumn = RowsMax;
        d.marginBottom = bottomMargin(RowsMax);
        for (Group &g : d.rows)
            for (size_t i = 0; i < g.kc.size(); ++i)
                if (g.found[i])
                    g.kc[i] = g.found[i];
        // Shown sessions close up without gaps. With the third member present and marks only in
        // sessions 1 and 4, kc1 stands at 1194 and kc4 at 1194 + 261 = 1455.
        for (int s = 1; s <= marks::Sessions; ++s)
            if (shows(d.rows, s)) {
                d.x[marks::column(s)] = x1;
                d.x[header(marks::column(s))] = x1;
                x1 += SessionPitch;
            }
        // A group without a number sorts before all numbered ones, as an empty optional compares
        // less; equal numbers keep the order they were read in.
        std::stable_sort(d.rows.begin(), d.rows.end(), [](const Group &a, const Group &b) { return a.fz < b.fz; });
    }
    // Has to follow the shows() tests: 0 counts as a mark there, so turning -1 into 0 earlier
    // would make sessions without marks appear.
    zeroUnset(d.rows);
    return d;
}

void chooseColumns(Display &d, int columns)
{
    if (columns < 1 || columns > 4)
        return;
    // Searches from the last session back to the rightmost shown one; hidden columns have a
    // negative x. If that is kc4 at 1455, the width becomes 1455 + 291 = 1746. With no session
    // shown, the width stays as it was.
    if (d.view == View::All)
        for (int s = marks::Sessions; s >= 1; --s) {
            const int x = d.x.value(marks::column(s));
            if (x > 0) {
                d.columnWidth = x + ColumnTail;
                break;
            }
        }
    d.columns = columns;
    d.columnChoice = columns;
    zeroUnset(d.rows);
}

int bottomMargin(int rowsPerColumn)
{
    // Fewer rows are forced by a larger bottom margin, 87 units per row left out: 33 rows give 96,
    // 25 rows give 8 * 87 + 96 = 792, and 10 rows give 2097.
    return (RowsMax - std::clamp(rowsPerColumn, RowsMin, RowsMax)) * 87 + 96;
}

void chooseRows(Display &d, int rowsPerColumn)
{
    d.rowsPerColumn = std::clamp(rowsPerColumn, RowsMin, RowsMax);
    d.marginBottom = bottomMargin(d.rowsPerColumn);
}

} // namespace draw::display
