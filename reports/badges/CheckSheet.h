#pragma once
// The invigilator check sheet: one row per invigilator group of a site whose
// first invigilator is on duty, with the three members' names, sex, units,
// telephones and photos; and the photo refresh that copies the members'
// photos from the register into the photo folder.
#include "reports/badges/Badges.h"

#include "platform/grid/GridDef.h"
#include "platform/report/ReportDef.h"

#include <functional>

namespace dw {
class Grid;
}

namespace reports {

dw::GridDef d_ryly_jky_zp();
rpt::ReportDef checkSheetLayout();
// The exam's groups; a unit user's only at the own site. Ordered by site and group.
BadgeStatement checkSheetStatement(int ksId, const ReportScope &scope);
// Names every filled photo cell by the member's staff number ("17.jpg", read
// from the photo folder); "无" (no photo) stays.
void pointPhotos(dw::Grid &sheet);
// Copies the photos of the members on the rows in view; counts as the notice
// shows them (total: members with a name). `progress` runs after each row
// and returns false to stop (the rows after it keep their cells).
PhotoCounts refreshPhotos(dw::Grid &sheet, const QString &folder, const std::function<bool(const PhotoCounts &)> &progress);

} // namespace reports
