#pragma once
// The grids both staffing windows share: the recommended staff of an exam
// and the tally of recommended men and women per post.
#include "platform/grid/GridDef.h"

namespace staffing {

// Recommended staff (t_ksry_tj with the person and the person's unit): unit
// name, number, name, sex, exam (hidden), post, audit mark (hidden). Saves
// gzgwdm and sh by xh and ks_id; only the post and the mark take typing.
dw::GridDef d_gzry_tj();

// Recommended men and women per post of an exam: ks_id (hidden), gzgwdm,
// rs_l, rs_n and the computed total hj. Read-only.
dw::GridDef d_ksry_tjtj();

// The shortage column (rs_q = zrs - rs_l - rs_n) and the totals line of a
// site demand list: the count of sites as `countName` under `countUnder`,
// sums of reserve groups, rooms, demand, placed men and women and shortage;
// `shortageColour` is the text colour expression of the shortage cells.
void siteDemandTotals(dw::GridDef &d, const QString &countName, const QString &countUnder,
                      const QString &shortageColour);

// The column list of the recommended staff, for the statements that replace
// the definition's own: "SELECT <columns> FROM t_gzdw, t_ksry_tj, t_gzry".
inline const QString RecommendedColumns = QStringLiteral(
    "SELECT t_gzdw.gzdwmc, t_ksry_tj.xh, t_gzry.xm, t_gzry.xbdm, t_ksry_tj.ks_id, t_ksry_tj.gzgwdm, t_ksry_tj.sh "
    "FROM t_gzdw, t_ksry_tj, t_gzry WHERE t_gzdw.gzdwdm = t_gzry.gzdwdm AND t_gzry.xh = t_ksry_tj.xh");
inline const QString RecommendedOrder =
    QStringLiteral(" ORDER BY t_ksry_tj.ks_id, t_gzry.gzdwdm, t_ksry_tj.xh");

} // namespace staffing
