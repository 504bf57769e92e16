#pragma once
// The save of a site's fee list as one user action: the amounts checked,
// the site locked, the tax month and the standards the fees were computed
// from read again under the lock, the changed rows written (in one round
// trip where the engine allows), counted and committed.
#include "fees/common/FeeWrites.h"
#include "fees/lwf/FeeRules.h"

#include <optional>

namespace dw {
class Grid;
}

namespace fees::lwf {

// The standards a calculation took, with the labels of their two rows.
struct UsedStandards {
    QString feeLabel, mealLabel;
    Standards values;
    bool unsaved = false; // taken from edits of the list not yet saved
};
// The standards as the standards list holds them (unsaved edits included);
// nullopt when it lacks a row.
std::optional<UsedStandards> usedStandards(const dw::Grid &standards);
// The stored standards are still those; refused, when they are not, with
// the sentence that fits: changed since read, or edited and not saved.
FeeGuard standardsUnchanged(const UsedStandards &used);
inline const QString StandardsChangedText =
    QStringLiteral("劳务费发放标准已经被修改，列表中的劳务费是按原来的标准计算的，没有保存！"
                   "请刷新劳务费发放标准，重新核算后再保存。");
inline const QString UnsavedStandardsText =
    QStringLiteral("列表中的劳务费是按尚未保存的劳务费发放标准计算的，没有保存！"
                   "请先保存劳务费发放标准，再保存劳务费。");

struct SiteFeeSave {
    qint64 examId = 0;
    QString site;
    // Set when fees of the list were computed from the standards table.
    std::optional<UsedStandards> standards;
};
FeeWriteOutcome saveSiteFees(dw::Grid &list, const SiteFeeSave &save);

} // namespace fees::lwf
