/*
 * Builds the grid, page layout, SQL and filter of the list that shows where each unit's staff
 * serve. The select, the grid columns and the layout describe the same rows, so a column changed
 * in one must be changed in the others. ryqxStatement adds the exam and, for unit users, their own
 * unit to the select that d_ryqx starts with.
 */
#include "reports/whereabouts/Whereabouts.h"

#include "reports/common/ReportLook.h"

#include "platform/grid/Expression.h"

namespace reports {

namespace {

// t_gzdw is joined twice: plain for the person's own unit, as t_kddw for the site. All joins are
// inner, so a person whose unit is not in t_gzdw drops out here, unlike in the staff roster. The
// open WHERE clause lets ryqxStatement append AND conditions.
const QString Select = QStringLiteral(
    "SELECT t_ksry.xh, t_gzry.xm, t_gzry.xbdm, t_gzry.jtdh, t_kddw.gzdwmc, t_gzgw.gzgwmc, t_gzry.gzdwdm, t_ksry.ks_id"
    " FROM t_ksry, t_gzry, t_gzgw, t_gzdw, t_gzdw t_kddw"
    " WHERE t_ksry.gzgwdm = t_gzgw.gzgwdm AND t_ksry.xh = t_gzry.xh AND t_gzry.gzdwdm = t_gzdw.gzdwdm"
    " AND t_ksry.gzdwdm = t_kddw.gzdwdm");
const QString Order = QStringLiteral(" ORDER BY t_gzry.gzdwdm, t_kddw.gzdwmc, t_ksry.xh");

} // namespace

// The same order as the statement's, in grid column names. It keeps the rows of each gzdw and kdmc
// pair together for the layout's group.
const QString RyqxSort = QStringLiteral("gzdw a,kdmc a,xh a");

dw::GridDef d_ryqx()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_ryqx");
    d.select = Select + Order;
    // In the order of the select. kdmc arrives as a name and is plain text; gzdw is a code here,
    // shown through unitColumn, whereas in the staff roster grids gzdw holds the name.
    d.columns = {
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")),
        dw::text(QStringLiteral("xb"), 1).header(QStringLiteral("性别")).codeTable(sexCodes()),
        dw::text(QStringLiteral("jtdh"), 20).header(QStringLiteral("手机号码")),
        dw::text(QStringLiteral("kdmc"), 50).header(QStringLiteral("考点名称")),
        dw::text(QStringLiteral("gzgw"), 10).header(QStringLiteral("岗位")),
        unitColumn(QStringLiteral("gzdw"), QStringLiteral("工作单位")),
        examColumn(QStringLiteral("ks_id"), QStringLiteral("考试代码")),
    };
    return d;
}

rpt::ReportDef ryqxLayout()
{
    rpt::ReportDef d;
    d.pageSize = QPageSize(QPageSize::A4);
    d.orientation = QPageLayout::Portrait;
    const rpt::Font bold{QStringLiteral("Tahoma"), 12, 700};
    pageBands(d, QStringLiteral("考试工作人员去向表"), 3390);

    const QStringList heads{QStringLiteral("编号"), QStringLiteral("姓名"), QStringLiteral("性别"),
                            QStringLiteral("考点名称"), QStringLiteral("工作岗位"), QStringLiteral("手机号码")};
    const QStringList cols{QStringLiteral("xh"), QStringLiteral("xm"), QStringLiteral("xb"),
                           QStringLiteral("kdmc"), QStringLiteral("gzgw"), QStringLiteral("jtdh")};
    // Matched by index with heads and cols; the last column ends at 2700 + 690 = 3390, the page
    // width.
    const int xs[] = {0, 330, 760, 980, 2200, 2700}, ws[] = {320, 420, 210, 1210, 490, 690};

    // The group breaks on the pair, so a unit with 3 people at one site and 2 at another gets two
    // blocks with the counts 3 and 2, each under the unit's name.
    rpt::Group &unit = d.group({QStringLiteral("gzdw"), QStringLiteral("kdmc")});
    unit.header.height = 196;
    unit.header.text(QStringLiteral("t_dw"), QStringLiteral("工作单位："), 0, 12, 420, 76).withFont(bold);
    // The unit's name takes the width of the page.
    unit.header.column(QStringLiteral("gzdw"), 420, 12, 3390 - 420, 76).fitted();
    for (int i = 0; i < heads.size(); ++i)
        unit.header.text(cols[i] + QStringLiteral("_t"), heads[i], xs[i], 104, ws[i], 76).withFont(bold).center();
    unit.header.line(QStringLiteral("l_h"), 0, 188, 3390, 188, 5);
    unit.trailer.height = 100;
    unit.trailer.line(QStringLiteral("l_t"), 0, 4, 3390, 4, 5);
    unit.trailer.text(QStringLiteral("t_hj"), QStringLiteral("合计："), 2400, 16, 300, 76).withFont(bold);
    unit.trailer.compute(QStringLiteral("compute_1"), QStringLiteral(" count(xh for group 1) "), 2700, 16, 300, 76)
        .withFont(bold);

    // Two lines of small print for the longest site and post names.
    d.detail.height = 120;
    for (int i = 0; i < cols.size(); ++i)
        d.detail.column(cols[i], xs[i], 4, ws[i], 112).fillIf(Stripes).fitted();
    return d;
}

Statement ryqxStatement(int ksId, const ReportScope &scope)
{
    Statement s{Select + QStringLiteral(" AND t_ksry.ks_id = ?"), {ksId}};
    if (!scope.isAuthority()) {
        // This limits the person's unit, not the site, so unit users see their own staff wherever
        // they serve. The code must follow ksId in the parameters.
        s.sql += QStringLiteral(" AND t_gzdw.gzdwdm = ?");
        s.params << scope.code;
    }
    s.sql += Order;
    return s;
}

QString ryqxFilter(const QString &unitCode)
{
    // An empty code gives an empty filter; otherwise the stored unit code is compared, not the
    // name shown.
    return unitCode.isEmpty() ? QString() : QStringLiteral("gzdw=") + dw::quote(unitCode);
}

} // namespace reports
