#pragma once
// What the fee audit and fee query windows share: their exam lists, the site
// lists, the fee list of a site (d_lwf_kqxs) with its post filter, the bank
// payment sheet (d_lwf_kq) with its printed layout. The audit and its
// cancellation are fees::moveSiteFees.
#include "platform/grid/GridDef.h"
#include "platform/report/ReportDef.h"

namespace rpt {
class Report;
}

#include <QStringList>
#include <optional>

namespace core {
struct AppState;
}
namespace db {
class SqlText;
class Sqlca;
}
namespace dw {
class Grid;
}

namespace fees {

// The fee states of a staff row.
inline const QString FeeEntered = QStringLiteral("0");
inline const QString FeeSubmitted = QStringLiteral("1");
inline const QString FeeAudited = QStringLiteral("2");
inline const QString FeePaid = QStringLiteral("3");

// The post filter entries; the first two characters are the code.
QStringList postFilterEntries();
// The order every post filter choice sets.
inline const QString StandardFeeOrder = QStringLiteral("gzzt D,gzgwdm A,fz A,y_e_s A");
// Filters the fee list by the code of a post filter entry ("00" all, "01"
// invigilators, "99" the other posts) and sorts it in the standard order.
void applyPostFilter(dw::Grid &feeList, const QString &entryText);

// The exams the audit window lists: current, tax not yet accounted, with
// staff on duty; every one for the administrator, else those of the
// operator's department. Ascending.
std::optional<QStringList> auditExams(db::Sqlca &sqlca, const core::AppState &app);
// The exams the query window lists, newest first: units and sites every exam
// with a site, the administrator every exam, other authority users their
// department's.
std::optional<QStringList> queryExams(db::Sqlca &sqlca, const core::AppState &app);
// The own unit of a unit user as its one site entry; a single blank when the
// unit is not registered.
std::optional<QStringList> ownUnitEntry(db::Sqlca &sqlca, const QString &unitCode);

// The exam name of an exam entry (after the first blank) and the exam part
// (from the first blank on).
QString examNameOf(const QString &entryText);
QString examPartOf(const QString &entryText);
// The site name of a site entry: from its eleventh character on.
inline QString siteNameOf(const QString &entryText) { return entryText.mid(10); }

// The fee list of a site: one row per person on duty; only the remark bz
// takes typing and is written back (by ks_id and xh).
dw::GridDef d_lwf_kqxs(const db::SqlText &sqlText);
long retrieveFeeList(dw::Grid &feeList, int ksId, const QString &site);

// The bank payment sheet of the rows whose fee passed audit ('2' or '3'): x_h, xh, xm, xbdm, sfzh, yhzh, hb, khh_bh, ywzl,
// xysh, khh, sflwf, gzcc, bz, jtdh, lwf, kk and the computed fee per session
// lwfbz (empty without sessions).
dw::GridDef d_lwf_kq(const db::SqlText &sqlText);
struct BankSheetScope {
    bool paidOnly = true;   // only persons with a fee above 0
    QString agreement;      // written into xysh
};
long retrieveBankSheet(dw::Grid &sheet, int ksId, const QString &site, const BankSheetScope &scope);
// The printed sheet with its title and site line.
rpt::ReportDef d_lwf_kq_report(const QString &title, const QString &siteLine);
// Makes the sheet's rows tall enough for its longest name, phone and remark
// in small print (a name of 16 or a remark of 20 characters takes three
// lines); rows stay one line high while every one fits on one.
void fitBankSheetRows(rpt::Report &sheet);

} // namespace fees
