#pragma once
// Recording and removing a bar of the blacklist (t_hmd): the checks of a new
// bar in their order, and the two writes.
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

// Inserts the bar (reason trimmed, a blank date as no date) and commits; a
// bar another client recorded meanwhile, or a person it deleted, fails it
// by the table's keys (sqlca holds the error); nothing stored unless Done.
core::WriteOutcome recordBar(db::Sqlca &sqlca, const BarInput &input);

// Deletes the bar of one person and commits. A bar already gone counts as
// done.
core::WriteOutcome removeBar(db::Sqlca &sqlca, qint64 xh);

inline const QString NoDeleteRight = QStringLiteral("您没有删除权限！");
inline const QString ChooseBarFirst = QStringLiteral("请先选择需要删除的记录！");
QString confirmRemoval(qint64 xh, const QString &xm);

} // namespace registers
