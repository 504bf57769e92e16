#pragma once
// The grids of the recruitment window: the invigilator demand of an exam's
// sites, the units to tick, the quota of men and women per unit.
#include "platform/grid/GridDef.h"

namespace dw {
class Grid;
}

namespace staffing {

// Sites of an exam (t_kdsz): site, invigilators per room and reserve groups,
// room count kcs and demand zrs (worked out by fillDemand), the men and women
// already placed, the computed shortfall rs_q; sessions kc1 … kc10 and the
// exam hidden. Read-only.
dw::GridDef d_kskc_xq();
// Units with a tick xp ("1" / "0"); only the tick takes typing.
dw::GridDef d_gzdw_xplb();
// Units with the men rs_l and women rs_n to draw (0 to 999) and their sum hj.
dw::GridDef d_gzdw_sj();

// The demand grid's statement for the exam: every site, or the own unit's
// row only when `ownUnit` is given.
void pointDemandAt(dw::Grid &demand, int examId, const QString &ownUnit);
// The tally of invigilators recommended or recruited for the exam (post
// '01'); with `ownUnit` only that unit's people are counted.
void pointTallyAt(dw::Grid &tally, int examId, const QString &ownUnit);
// kcs = the largest session room count (NULL when kc1 is NULL; a NULL later
// session is passed over), zrs = (kcs + byjk) × jky, NULL when one is NULL.
void fillDemand(dw::Grid &demand);

} // namespace staffing
