#pragma once
// The fee tallies: per exam of one calendar year (d_lwf_kstj, with the years
// on offer) and per person over all exams with a subtotal per run of one year
// (d_lwf_grmx), with their printed layouts.
#include "platform/grid/GridDef.h"
#include "platform/report/ReportDef.h"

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

// Every exam plan counts for the administrator and for users with the
// finance right; other authority users tally their department's plans.
bool tallyAllPlans(const core::AppState &app);

// The calendar years of the first sessions of the plans in scope, oldest
// first; nullopt after a database error (sqlca holds it).
std::optional<QStringList> tallyYears(db::Sqlca &sqlca, const core::AppState &app);

// ks_id, ksmc, kksj, rs, lwf, kk, swlwf: one row per exam of the year with
// staff on duty, whatever its fee state.
dw::GridDef d_lwf_kstj(const db::SqlText &sqlText);
long retrieveYearTally(dw::Grid &tally, const core::AppState &app, int year);
// "2019年考试劳务费统计表"; the title before a year is chosen.
inline const QString YearTallyBlankTitle = QStringLiteral("XX年考试劳务费统计表");
QString yearTallyTitle(const QString &year);
rpt::ReportDef d_lwf_kstj_report(const QString &title);

// xh, xm, ks_id, ksmc, kksj, lwf, kk, sflwf, nd: the person's fee rows by
// exam number.
dw::GridDef d_lwf_grmx(const db::SqlText &sqlText);
long retrievePersonTally(dw::Grid &tally, qint64 xh);
rpt::ReportDef d_lwf_grmx_report();

} // namespace fees
