#pragma once
// The grids of the allocation window: the site demand list, the unit tally,
// the allowed-unit list (range plan), the quota plan and the invigilator pool.
#include "platform/grid/GridDef.h"

namespace staffing {

// One row per unpublished site of an exam: allocation order xh (the one
// column that takes typing), site name, invigilators per room and reserve
// groups, rooms kcs, demand zrs, men and women placed there, the shortfall
// rs_q; hidden: site code, kc1 … kc10, ks_id. Never saved.
dw::GridDef d_kskc_xq_sj();
// One row per unit that supplies invigilators of post '01' to an exam: the
// recruited, placed and still free men and women. Read-only, never saved.
dw::GridDef d_tjry_tjb();
// One row per site (kddm) and unit (gzdwdm): xp 1 when the site may take
// invigilators from the unit. Lives only in the window.
dw::GridDef d_jky_sjdp();
// The quota plan t_jky_dp: men and women each unit gives to each site; saved
// by exam, site and unit.
dw::GridDef d_jky_dp();
// The audited invigilators of an exam with the site, group and position they
// are placed at.
dw::GridDef d_ksry_ap();

// The message of a quota outside 0 … 999.
inline const QString QuotaRangeText = QStringLiteral("请输入正确的调配人数(0-999人)！");

} // namespace staffing
