#pragma once
// The display's report d_jky_cq (one line per group: group number, the three
// members, one column per session) and the reading of a site's groups with
// the marks found for them.
#include "draw/common/DisplayRequest.h"
#include "draw/display/DisplayLayout.h"

#include "platform/report/ReportDef.h"
#include "platform/report/RowSource.h"

#include <memory>
#include <optional>

namespace db {
class Sqlca;
}

namespace draw::display {

rpt::ReportDef d_jky_cq();

// Puts the display's positions, red column and print settings on the report.
void applyDisplay(rpt::ReportDef &def, const Display &d);
// The shown rows: ks_id, gzdwdm, fz, y_xm, y_xm2, y_xm3, kc1 … kc10.
std::shared_ptr<rpt::TableRows> displayRows(const Display &d);

// The groups of the request's site with the marks found for every session,
// in group order; no groups for an exam number that is not one. nullopt
// after a database error (sqlca holds it).
std::optional<std::vector<Group>> loadGroups(db::Sqlca &sqlca, const DisplayRequest &request);

} // namespace draw::display
