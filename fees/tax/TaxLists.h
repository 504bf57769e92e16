#pragma once
// The lists of the after-tax windows: the rate table d_sl, the exams ready
// for the computation d_ksjh_kgs, a month's tax records d_kgs (both windows),
// one person's fee lines d_kp_lwf and the filing rows d_lwf_bs. The lists of
// a month take the year and the month as bound arguments.
#include "core/base/WriteOutcome.h"
#include "fees/tax/TaxMonth.h"

#include "platform/grid/GridDef.h"

namespace dw {
class Grid;
}

namespace fees {

// The refusal of a bound or tax-free amount that is no whole number of yuan
// of at most seven digits.
inline const QString WholeYuanMessage = QStringLiteral("请输入正确的金额(不超过7位的整数)！");
dw::GridDef d_sl();
// The save of the rate table: refused without the right to handle tax.
core::WriteOutcome saveTaxRates(dw::Grid &rates);
// Exams whose fees are all audited and not yet taxed, each unticked (hs '0').
dw::GridDef d_ksjh_kgs();
// The records of a month with the person's name and unit, unticked (kp '0');
// kp_zrs counts the ticked rows.
dw::GridDef d_kgs();
// The person's staff rows in the exams taxed in a month.
dw::GridDef d_kp_lwf();
// The filing rows of a month, persons missing from the register included.
dw::GridDef d_lwf_bs();

// Fills the list for the month.
long retrieveMonth(dw::Grid &list, const TaxMonth &month);
// Fills the person detail for the record's year, month and person.
long retrievePersonFees(dw::Grid &detail, const TaxMonth &month, qint64 xh);

// The filing rows: gender codes become "男" ("1") and "女" (anything else).
void genderWords(dw::Grid &filing);
// The export scope's filter: option '1' everybody, '2' the persons whose
// income tax the month withheld (ks2 above zero), '3' all others; '2' and '3'
// together hold every row of '1' once.
QString filingFilter(QChar option);

} // namespace fees
