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
};
// The standards as the standards list holds them (unsaved edits included);
// nullopt when it lacks a row.
std::optional<UsedStandards> usedStandards(const dw::Grid &standards);
// The stored standards are still those.
FeeGuard standardsUnchanged(const UsedStandards &used);
inline const QString StandardsChangedText =
    QStringLiteral("劳务费发放标准已经被修改，列表中的劳务费是按原来的标准计算的，没有保存！"
                   "请刷新劳务费发放标准，重新核算后再保存。");

struct SiteFeeSave {
    qint64 examId = 0;
    QString site;
    // Set when fees of the list were computed from the standards table.
    std::optional<UsedStandards> standards;
};
FeeWriteOutcome saveSiteFees(dw::Grid &list, const SiteFeeSave &save);

} // namespace fees::lwf
