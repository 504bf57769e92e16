#pragma once
// What the report layouts and their grids share: the striped cell background,
// the page header (title, exam name in brackets) and page footer (print time,
// page of pages), the sex code table and the columns that show a unit's or an
// exam's name for its code.
#include "platform/grid/GridDef.h"
#include "platform/report/ReportDef.h"

namespace reports {

// Odd rows take get_dhbj(), even rows get_shbj().
extern const QString Stripes;

// Page header and footer of a report `width` units wide.
void pageBands(rpt::ReportDef &d, const QString &title, int width);

std::vector<dw::CodeEntry> sexCodes();
// A unit code shown as the unit's name, an exam number as the exam's name.
dw::ColumnDef unitColumn(const QString &name, const QString &header);
dw::ColumnDef examColumn(const QString &name, const QString &header);

} // namespace reports
