#pragma once
// The site roster of one exam (考点工作人员名册) in three layouts: the staff of
// each site grouped by post (d_ryly_gw) or by work unit (d_ryly_dw), each site
// on a new page with 小计 per block, 合计 per site and 总计 at the end, and the
// invigilator groups with their members 甲, 乙 and 丙 (d_ryly_jky).
#include "reports/common/Rights.h"
#include "reports/whereabouts/Whereabouts.h"

namespace reports {

enum class RosterLayout { ByPost, ByUnit, Groups };

// Columns gzgw, gzdw, xh, xm, xbdm, jtdh, kddm, ks_id.
dw::GridDef d_ryly_gw();
dw::GridDef d_ryly_dw();
// Columns ks_id, kddm, fz, then xm, xb, gzdw, dh for 1 (甲), 2 (乙) and 3 (丙).
dw::GridDef d_ryly_jky();

rpt::ReportDef rylyLayout(RosterLayout layout);

// Every staff row of the exam (whatever its duty state) whose person, post
// and site are known; for a unit user only the rows at the own site. The
// post layout runs by site, post name, staff number; the unit layout by site,
// unit name, staff number.
Statement rylyStatement(RosterLayout layout, int ksId, const ReportScope &scope);

// The filter of a site entry (empty: every site) and each layout's sort.
QString rylyFilter(const QString &siteCode);
QString rylySort(RosterLayout layout);

} // namespace reports
