#pragma once
// The payment sheet of a tax month (d_lwf_sh): the printed labour-fee summary
// and, with its bank columns adjusted, the bank payment file; the exams taxed
// into the month (d_ksjh); the two installation settings of the payment.
#include "fees/tax/TaxMonth.h"

#include "platform/grid/GridDef.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDef.h"

namespace dw {
class Grid;
}

namespace fees {

// Setting names: the agreement number with the bank (up to nine
// characters) and the unit whose staff the invoice roster leaves out.
inline const QString AgreementSetting = QStringLiteral("tax_xysh");
inline const QString ExcludedUnitSetting = QStringLiteral("tax_excluded_unit");
QString agreementNumber();
QString excludedUnit();

// x_h, xh, xm, yhzh, hb, khh_bh, ywzl, xysh, khh, sflwf, yflwf, kk, ks1,
// ks2, ks3: every record of the month, persons and branches missing included.
dw::GridDef d_lwf_sh(const db::SqlText &sqlText);
// The exams whose fees were taxed into a month, with their counts.
dw::GridDef d_ksjh_month();

long retrieveSheet(dw::Grid &sheet, const TaxMonth &month);

// The refusals of the actions that hand out a month's figures (with
// LeftAuditText, TaxMonth.h).
inline const QString FiguresChangedText =
    QStringLiteral("本月的税费记录在显示之后已被修改，现已重新读取，请核对后再操作！");
inline const QString NotPaidText = QStringLiteral("本月劳务费尚未发放或已暂停发放，不能打印或导出汇总表！");

// What a sheet hands out, row by row: the staff number and the six amounts.
using SheetFigures = QList<QStringList>;
SheetFigures sheetFigures(const dw::Grid &sheet);
// What the records of a month hand out, as a pay read them (PayableRead).
SheetFigures sheetFigures(const std::vector<MonthRecord> &records);
// The sheet read again for a print or an export, under the month's lock:
// Done when the month is paid, its records stand for the audited fees and the
// stored sheet is the one shown (the sheet then holds it); else Refused with
// TaxNotPaid, TaxFiguresChanged or a refusal of PayableRead, Busy or
// Failed, and nothing may be handed out.
db::WriteOutcome sheetToHandOut(dw::Grid &sheet, const TaxMonth &month, const SheetFigures &shown);
long retrieveMonthExams(dw::Grid &exams, const TaxMonth &month);

// "<authority>2026年03月考试劳务费汇总表"
QString sheetTitle(const QString &authority, const TaxMonth &month);
// x_h becomes 1, 2, 3 … in the sheet's order.
void numberRows(dw::Grid &sheet);
// Numbers the rows and adjusts the bank columns for the export: a branch
// without a clearing number gives hb "2" and empty ywzl, xysh and khh; an
// account shorter than 19 characters loses the agreement number.
void bankColumns(dw::Grid &sheet);

// The printed summary: title, head row, detail, totals, page footer.
rpt::ReportDef d_lwf_sh_report(const QString &title);
// Makes the summary's rows tall enough for its longest name in small print;
// rows stay one line high while every name fits on one.
void fitPaymentSummaryRows(rpt::Report &summary);

} // namespace fees
