#pragma once
// Recording and removing a bar of the blacklist (t_hmd): the checks of a new
// bar in their order, and the two writes.
#include "core/AppState.h"
#include "core/base/WriteOutcome.h"

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

namespace db {
class Sqlca;
}

namespace registers {

// What the entry controls hold.
struct BarInput {
    QString xh;        // staff number of the chosen person (text of st_bh)
    QString reason;    // sle_1
    QString firstDay;  // em_6, "yyyy-mm-dd"
    QString lastDay;   // em_7
    QString xm;        // the person's name as the staff list showed it (st_xm)
    QString sfzh;      // and the person's identity card number
};

// Where the focus goes after a refused bar.
enum class BarField { None, StaffList, Reason, FirstDay, LastDay };

struct BarRefusal {
    QString message;
    BarField focus = BarField::None;
};

// A date box's text: blank (nothing but blanks and the mask's hyphens, or
// "0000-00-00") or a valid calendar date in "yyyy-mm-dd".
bool isBlankDate(const QString &text);
std::optional<QDate> parseDay(const QString &text);

// The checks in their order; `listed` tells whether the blacklist already
// holds a bar of the staff number. nullopt when the bar may be recorded.
std::optional<BarRefusal> checkBar(const BarInput &input, const std::function<bool(qint64 xh)> &listed);

// Both writes first read the operator again inside their transaction: one
// without the right, or whose account was disabled or deleted meanwhile, is
// refused.
//
// Inserts the bar (reason trimmed, a blank date as no date) and commits.
// Inside the transaction the person is read again: one whose name is no
// longer the name shown (another person under the number once the staff
// were numbered anew), or who is gone, is refused (stalePersonText()); a
// person another client barred meanwhile is refused (barredMeanwhileText()),
// also when both bars are stored at the same moment (the table's key).
// Nothing stored unless Done.
core::WriteOutcome recordBar(db::Sqlca &sqlca, const core::AppState &app, const BarInput &input);
QString stalePersonText(const QString &xh, const QString &xm);
QString barredMeanwhileText(const QString &xh, const QString &xm);

// A bar as the list showed it.
struct ShownBar {
    qint64 xh = 0;
    QString xm;
    QString reason;   // yy
    QDate firstDay;   // ks_sj (null: none)
    QDate lastDay;    // js_sj
};

// Deletes the bar of one person and commits, only while it is still the bar
// shown: the row is held, read again and compared (reason and dates, the
// person's name); a bar changed, replaced or removed meanwhile is refused
// with staleBarText() and nothing is deleted.
core::WriteOutcome removeBar(db::Sqlca &sqlca, const core::AppState &app, const ShownBar &shown);
QString staleBarText(const ShownBar &shown);

inline const QString NoDeleteRight = QStringLiteral("您没有删除权限！");
inline const QString NoRecordRight = QStringLiteral("您没有记录黑名单的权限！");
inline const QString ChooseBarFirst = QStringLiteral("请先选择需要删除的记录！");
QString confirmRemoval(qint64 xh, const QString &xm);

} // namespace registers
