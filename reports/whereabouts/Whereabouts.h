#pragma once
// The whereabouts list of one exam (考试工作人员去向表): per work unit and
// site, the unit's staff on duty there with their posts. The grid holds the
// rows; the report lays them out in print preview.
#include "reports/common/Rights.h"

#include "platform/db/Sqlca.h"
#include "platform/grid/GridDef.h"
#include "platform/report/ReportDef.h"

namespace reports {

struct Statement {
    QString sql;
    db::Params params;
};

// Columns xh, xm, xb, jtdh, kdmc, gzgw, gzdw, ks_id.
dw::GridDef d_ryqx();
// Group 1 on (gzdw, kdmc) with its count "合计："; no grand total.
rpt::ReportDef ryqxLayout();

// The exam's staff on duty joined with the person, the post, the person's
// unit and the site's unit; for a unit user only the staff of the own unit.
// By the person's unit code, the site's name, the staff number.
Statement ryqxStatement(int ksId, const ReportScope &scope);

// The filter of a unit entry (empty: every unit) and the fixed sort.
QString ryqxFilter(const QString &unitCode);
extern const QString RyqxSort;

} // namespace reports
