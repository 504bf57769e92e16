/*
 * Prepares what the main frame needs at opening. The server's time text is cut into fields,
 * checked as a date and passed to the application clock; the finance right goes from the database
 * into the application state, where the choice of menu reads it. The rest computes the status
 * bar's part edges and texts without touching a widget.
 */
#include "core/frame/FrameStart.h"

#include <algorithm>

#include "core/login/FirstRow.h"
#include "platform/db/Sqlca.h"
#include "platform/AppClock.h"

namespace core::frame {

namespace {
// `from` counts from 1, while mid counts from 0: for "2024-03-15", from 6 and length 2 read "03"
// and give 3. Text that is too short, negative or above 0xFFFF gives 0.
quint16 field(const QString &text, int from, int length)
{
    bool ok = false;
    const int n = text.mid(from - 1, length).trimmed().toInt(&ok);
    return ok && n >= 0 && n <= 0xFFFF ? quint16(n) : 0;
}
} // namespace

sys_time parseServerTime(const QString &text)
{
    sys_time t;
    t.year = field(text, 1, 4);
    t.month = field(text, 6, 2);
    t.day = field(text, 9, 2);
    t.dayweek = 0;
    t.hour = field(text, 12, 2);
    t.min = field(text, 15, 2);
    t.sec = field(text, 18, 2);
    t.millsec = 0;
    return t;
}

QDateTime toDateTime(const sys_time &t)
{
    const QDate date(t.year, t.month, t.day);
    const QTime time(t.hour, t.min, t.sec, t.millsec);
    // A 0 left by an unreadable month or day fails here as well, since QDate accepts neither.
    if (t.year == 0 || !date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

bool syncClockToServer(db::Sqlca &sqlca)
{
    const QString text = sqlca.serverTimeText();
    if (sqlca.sqlcode < 0)
        return false;
    const QDateTime server = toDateTime(parseServerTime(text));
    if (server.isValid())
        platform::AppClock::syncTo(server);
    return true;
}

bool readFinanceRight(db::Sqlca &sqlca, AppState &state)
{
    // Other users have no such right to look up, so this counts as success without a query.
    if (!state.isAuthorityUser())
        return true;
    const auto row = firstRow(sqlca, QStringLiteral("SELECT cw FROM t_xskq_gly WHERE dm = ?"), {state.cz_bh});
    if (sqlca.sqlcode < 0)
        return false;
    // No row, a null or another value leaves the flag as it was and still returns true.
    if (row && !row->at(0).isNull() && row->at(0).toString() == QLatin1String("1"))
        state.yh_lx_cw = 1;
    return true;
}

std::array<int, 3> statusPartEdges(int barWidth, int userWidth, int serverWidth)
{
    // The inner max keeps the upper bound from falling below the lower one on a narrow bar, which
    // std::clamp requires.
    serverWidth = std::clamp(serverWidth, ServerPartWidth, std::max(ServerPartWidth, barWidth / 3));
    // The user part takes what its text needs of the room left beside the
    // server part, the first part keeping a third of the bar for the menu help.
    const int most = std::max(UserPartWidth, barWidth - barWidth / 3 - serverWidth);
    // With a bar of 1100, a user text of 500 and a server text of 250, the server part keeps 250,
    // the user part is cut to 1100 - 366 - 250 = 484, and the edges are 366, 850 and 1100.
    userWidth = std::clamp(userWidth, UserPartWidth, most);
    const int first = barWidth - userWidth - serverWidth;
    return {first, first + userWidth, first + userWidth + serverWidth};
}

QString idleText()
{
    return QStringLiteral("就绪");
}

QString userPartText(const AppState &state)
{
    return QStringLiteral("用户：") + state.cz_xm;
}

QString serverPartText(const AppState &state)
{
    return QStringLiteral("数据库：") + state.odbc_name;
}

} // namespace core::frame
