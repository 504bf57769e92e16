#pragma once
// The grids of the publication window: the invigilator groups of an exam's
// sites with their three positions, and the staff of the other posts.
#include "platform/grid/GridDef.h"

namespace db {
class SqlText;
}

namespace staffing {

// The sexes as the staff grids show them.
inline const std::vector<dw::CodeEntry> SexCodes = {{QStringLiteral("男"), QStringLiteral("1")},
                                                   {QStringLiteral("女"), QStringLiteral("2")}};

// One row per group of a site (v_jky_fz) with the members at positions 1 to
// 3 (y_xh, y_xm, y_gzdwdm, y_dh, y_xb and the same with 2 and 3), the counts
// of filled positions, men and women, and of empty positions over two (q_2)
// and three (q_3) positions. Read-only.
dw::GridDef d_jky_ap(const db::SqlText &sqlText);
// The statement of d_jky_ap for one exam ("?"): a member belongs to a group
// when the working row has the group's site, number and position and a site.
QString groupSelect(const db::SqlText &sqlText);

// The exam's working rows of every post but invigilator, allocated or not.
dw::GridDef d_ksry_fbap();
QString otherPostSelect();

} // namespace staffing
