#pragma once
// What the main frame does when it opens, apart from its widgets: the
// application clock from the server's time, the finance right and the
// texts of its status bar.
#include "core/AppState.h"

#include <QDateTime>
#include <QString>
#include <array>

namespace db {
class Sqlca;
}

namespace core::frame {

// The server's date and time in the fields of the Windows SYSTEMTIME record.
struct sys_time {
    quint16 year = 0;
    quint16 month = 0;
    quint16 dayweek = 0;
    quint16 day = 0;
    quint16 hour = 0;
    quint16 min = 0;
    quint16 sec = 0;
    quint16 millsec = 0;
};

// Fields from the fixed places of "yyyy-mm-dd hh:mi:ss"; a place that holds
// no number gives 0. dayweek and millsec are 0.
sys_time parseServerTime(const QString &text);
// The date-time of the fields; invalid when they form no date.
QDateTime toDateTime(const sys_time &t);

// Reads the server's time and moves the application clock to it. False when
// the statement failed (sqlca holds the error); a time that forms no date
// leaves the clock alone and counts as done.
bool syncClockToServer(db::Sqlca &sqlca);

// For an authority user, sets yh_lx_cw to 1 when the user's cw is '1'. False
// when the statement failed (sqlca holds the error).
bool readFinanceRight(db::Sqlca &sqlca, AppState &state = app());

// Status bar: three parts, the two on the right 200 pixels wide, or as wide
// as their texts need (a unit's long name as the user): the server part at
// most a third of the bar, the user part what the first part leaves beyond
// its third.
inline constexpr int UserPartWidth = 200;
inline constexpr int ServerPartWidth = 200;
std::array<int, 3> statusPartEdges(int barWidth, int userWidth = UserPartWidth, int serverWidth = ServerPartWidth);
QString idleText();
QString userPartText(const AppState &state = app());
QString serverPartText(const AppState &state = app());

} // namespace core::frame
