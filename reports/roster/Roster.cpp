/*
 * Builds the grids, page layouts, SQL and sort orders of the site roster from a RosterLayout
 * value. ByPost and ByUnit share one select and one layout with a row per staff entry; Groups has
 * its own, with three members side by side in a row. rylyStatement extends the same select text
 * the grid was defined with, so the result keeps matching the grid's columns. The layouts, filter
 * and sorts name grid columns, and kddm is the site code in all three grids.
 */
#include "reports/roster/Roster.h"

#include "reports/common/ReportLook.h"

#include "core/text/AccountPhone.h"
#include "platform/grid/Expression.h"

namespace reports {

namespace {

// t_gzdw in the FROM list is the site. The person's own unit comes from the subselect, so someone
// without a known unit stays listed with an empty gzdw, while a row without a matching person,
// site or post drops out. The text ends inside its WHERE clause so that AND conditions can be
// appended.
const QString StaffSelect = QStringLiteral(
    "SELECT t_gzgw.gzgwmc,"
    " (SELECT u.gzdwmc FROM t_gzdw u WHERE u.gzdwdm = t_gzry.gzdwdm) AS gzdw,"
    " t_ksry.xh, t_gzry.xm, t_gzry.xbdm, t_gzry.jtdh, t_ksry.gzdwdm, t_ksry.ks_id"
    " FROM t_ksry, t_gzry, t_gzdw, t_gzgw"
    " WHERE t_ksry.xh = t_gzry.xh AND t_ksry.gzdwdm = t_gzdw.gzdwdm AND t_ksry.gzgwdm = t_gzgw.gzgwdm");

// One derived table per position: the on-duty rows of that position with the
// member's name, sex, unit name and telephone (a member whose person has no
// unit, or one no longer registered, is listed with an empty unit).
QString member(int n)
{
    // arg replaces every %1, so member(2) picks the rows with y_e_s = 2 and yields t_jk2 with xm2,
    // xb2, gzdwdm2 and dh2. gzdwdm2 carries the unit's name, while the plain gzdwdm in the join is
    // the site code. The outer LEFT JOIN keeps a group whose position is vacant and leaves these
    // columns null.
    return QStringLiteral(
               " LEFT JOIN (SELECT r.ks_id, r.gzdwdm, r.fz, r.xh, p.xm AS xm%1, p.xbdm AS xb%1, u.gzdwmc AS gzdwdm%1,"
               " p.jtdh AS dh%1 FROM t_ksry r JOIN t_gzry p ON r.xh = p.xh LEFT JOIN t_gzdw u ON p.gzdwdm = u.gzdwdm"
               " WHERE r.y_e_s = %1 AND r.gzzt = '0') t_jk%1"
               " ON t_ksry.ks_id = t_jk%1.ks_id AND t_ksry.gzdwdm = t_jk%1.gzdwdm AND t_ksry.fz = t_jk%1.fz")
        .arg(n);
}

QString groupSelect()
{
    // Each on-duty member's row joins to the same three members, and DISTINCT folds the equal
    // results: with positions 1, 2 and 3 filled, three rows become one. With position 1 off duty,
    // the rows of 2 and 3 still give one line whose xm1, xb1, gzdwdm1 and dh1 are null. Two
    // different people on duty in one position give two lines.
    return QStringLiteral("SELECT DISTINCT t_ksry.ks_id, t_ksry.gzdwdm, t_ksry.fz,"
                          " t_jk1.xm1, t_jk1.xb1, t_jk1.gzdwdm1, t_jk1.dh1,"
                          " t_jk2.xm2, t_jk2.xb2, t_jk2.gzdwdm2, t_jk2.dh2,"
                          " t_jk3.xm3, t_jk3.xb3, t_jk3.gzdwdm3, t_jk3.dh3 FROM t_ksry")
        + member(1) + member(2) + member(3)
        // A group through any member on duty: one whose first member is off
        // duty is listed with the others.
        + QStringLiteral(" WHERE t_ksry.y_e_s IN (1, 2, 3) AND t_ksry.gzzt = '0'");
}

const QString GroupOrder = QStringLiteral(" ORDER BY t_ksry.ks_id, t_ksry.gzdwdm, t_ksry.fz");

QString staffOrder(RosterLayout layout)
{
    // The 2 is the place of the gzdw subselect in StaffSelect; a column put before it would change
    // the sort.
    return layout == RosterLayout::ByPost ? QStringLiteral(" ORDER BY t_ksry.gzdwdm, t_gzgw.gzgwmc, t_ksry.xh")
                                          : QStringLiteral(" ORDER BY t_ksry.gzdwdm, 2, t_ksry.xh");
}

dw::GridDef staffGrid(const QString &name, RosterLayout layout)
{
    dw::GridDef d;
    d.name = name;
    d.select = StaffSelect + staffOrder(layout);
    // These columns stand in the order of StaffSelect under other names: gzgw is its gzgwmc and
    // kddm its t_ksry.gzdwdm. Change both lists together.
    d.columns = {
        dw::text(QStringLiteral("gzgw"), 10).header(QStringLiteral("岗位")),
        dw::text(QStringLiteral("gzdw"), 50).header(QStringLiteral("工作单位")),
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别")).codeTable(sexCodes()),
        dw::text(QStringLiteral("jtdh"), 20).header(QStringLiteral("手机号码")),
        unitColumn(QStringLiteral("kddm"), QStringLiteral("考点名称")),
        examColumn(QStringLiteral("ks_id"), QStringLiteral("考试编号")),
    };
    return d;
}

rpt::ReportDef staffLayout(RosterLayout layout)
{
    // Groups are numbered in the order they are added: 1 is the site, 2 the post or unit block. A
    // site with blocks of 4 and 6 staff shows 4 and 6 in compute_1 and 10 in compute_2; compute_3
    // counts the whole report.
    rpt::ReportDef d;
    d.pageSize = QPageSize(QPageSize::A4);
    d.orientation = QPageLayout::Portrait;
    const int width = 3390;
    const rpt::Font bold{QStringLiteral("Tahoma"), 12, 700};
    pageBands(d, QStringLiteral("考点工作人员名册"), width);

    rpt::Group &site = d.group({QStringLiteral("kddm")});
    site.newPage = true;
    site.header.height = 100;
    site.header.text(QStringLiteral("t_kd"), QStringLiteral("考点名称："), 0, 12, 420, 76).withFont(bold);
    // The site's name takes the width of the page.
    site.header.column(QStringLiteral("kddm"), 420, 12, width - 420, 76).fitted();
    site.trailer.height = 100;
    site.trailer.text(QStringLiteral("t_hj"), QStringLiteral("合计："), 2400, 12, 300, 76).withFont(bold);
    site.trailer.compute(QStringLiteral("compute_2"), QStringLiteral("count(xh for group 1)"), 2700, 12, 300, 76)
        .withFont(bold).withFormat(QStringLiteral("#####0"));

    const QStringList heads{QStringLiteral("工作岗位"), QStringLiteral("编号"), QStringLiteral("姓名"),
                            QStringLiteral("性别"), QStringLiteral("工作单位"), QStringLiteral("手机号码")};
    const QStringList cols{QStringLiteral("gzgw"), QStringLiteral("xh"), QStringLiteral("xm"),
                           QStringLiteral("xbdm"), QStringLiteral("gzdw"), QStringLiteral("jtdh")};
    // Left edges and widths, matched by index with heads and cols. Neighbours stand 10 units
    // apart, and the last column ends at 2700 + 690 = 3390, the page width.
    const int xs[] = {0, 450, 780, 1210, 1430, 2700}, ws[] = {440, 320, 420, 210, 1260, 690};

    rpt::Group &block = d.group({layout == RosterLayout::ByPost ? QStringLiteral("gzgw") : QStringLiteral("gzdw")});
    block.header.height = 100;
    for (int i = 0; i < heads.size(); ++i)
        block.header.text(cols[i] + QStringLiteral("_t"), heads[i], xs[i], 8, ws[i], 76).withFont(bold).center();
    block.header.line(QStringLiteral("l_h"), 0, 92, width, 92, 5);
    block.trailer.height = 100;
    block.trailer.line(QStringLiteral("l_t"), 0, 4, width, 4, 5);
    block.trailer.text(QStringLiteral("t_xj"), QStringLiteral("小计："), 2400, 16, 300, 76).withFont(bold);
    block.trailer.compute(QStringLiteral("compute_1"), QStringLiteral("count(xh for group 2)"), 2700, 16, 300, 76)
        .withFont(bold).withFormat(QStringLiteral("#####0"));

    // Two lines of small print for the longest post and unit names.
    d.detail.height = 120;
    for (int i = 0; i < cols.size(); ++i)
        d.detail.column(cols[i], xs[i], 4, ws[i], 112).fillIf(Stripes).fitted();
    d.object(QStringLiteral("jtdh")).withLookup(core::printedDigits);
    if (layout == RosterLayout::ByPost)
        d.object(QStringLiteral("xbdm")).center();

    d.summary.height = 100;
    d.summary.text(QStringLiteral("t_zj"), QStringLiteral("总计："), 2400, 12, 300, 76).withFont(bold);
    d.summary.compute(QStringLiteral("compute_3"), QStringLiteral("count(xh for all)"), 2700, 12, 300, 76)
        .withFont(bold).withFormat(QStringLiteral("#####0"));
    return d;
}

rpt::ReportDef groupLayout()
{
    rpt::ReportDef d;
    d.pageSize = QPageSize(QPageSize::A4);
    d.orientation = QPageLayout::Landscape;
    const int width = 4900;
    const rpt::Font bold{QStringLiteral("Tahoma"), 12, 700};
    pageBands(d, QStringLiteral("监考员分组表"), width);

    const int blockX[] = {300, 1830, 3360}, blockW = 1520;
    rpt::Group &site = d.group({QStringLiteral("kddm")});
    site.newPage = true;
    site.header.height = 196;
    site.header.text(QStringLiteral("t_kd"), QStringLiteral("考点名称："), 0, 12, 420, 76).withFont(bold);
    site.header.column(QStringLiteral("kddm"), 420, 12, width - 420, 76).fitted();
    site.header.text(QStringLiteral("fz_t"), QStringLiteral("组别"), 0, 104, 290, 76).withFont(bold).center();
    const QStringList heads{QStringLiteral("监考员甲"), QStringLiteral("监考员乙"), QStringLiteral("监考员丙")};
    for (int i = 0; i < 3; ++i)
        site.header.text(QStringLiteral("t_y%1").arg(i + 1), heads[i], blockX[i], 104, blockW, 76).withFont(bold).center();
    site.header.line(QStringLiteral("l_h"), 0, 188, width, 188, 5);
    site.trailer.height = 20;
    site.trailer.line(QStringLiteral("l_t"), 0, 8, width, 8, 5);

    // A member's unit takes two lines of small print at its longest.
    d.detail.height = 216;
    d.detail.column(QStringLiteral("fz"), 0, 4, 290, 204).center().fillIf(Stripes);
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        const int x = blockX[i];
        // A name of 16 and a phone of 20 at small print, the sex between.
        d.detail.column(QStringLiteral("xm") + n, x, 4, 720, 76).fillIf(Stripes).fitted();
        d.detail.column(QStringLiteral("xb") + n, x + 730, 4, 100, 76).center().fillIf(Stripes);
        // The phone takes the rest of the block: in the second block it starts at 1830 + 840 =
        // 2670 and, 680 wide, ends at 3350 like the block itself.
        d.detail.column(QStringLiteral("dh") + n, x + 840, 4, blockW - 840, 76)
            .withLookup(core::printedDigits).fillIf(Stripes).fitted();
        d.detail.column(QStringLiteral("gzdw") + n, x, 84, blockW, 124).fillIf(Stripes).fitted();
    }
    return d;
}

} // namespace

dw::GridDef d_ryly_gw()
{
    return staffGrid(QStringLiteral("d_ryly_gw"), RosterLayout::ByPost);
}

dw::GridDef d_ryly_dw()
{
    return staffGrid(QStringLiteral("d_ryly_dw"), RosterLayout::ByUnit);
}

dw::GridDef d_ryly_jky()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_ryly_jky");
    d.select = groupSelect() + GroupOrder;
    // Again in the order of the select. The gzdw columns added below receive a unit name instead
    // of a code, so they are plain text and not built by unitColumn.
    d.columns = {examColumn(QStringLiteral("ks_id"), QStringLiteral("考试编号")),
                 unitColumn(QStringLiteral("kddm"), QStringLiteral("考点名称")), dw::number(QStringLiteral("fz")).header(QStringLiteral("组别"))};
    const QStringList who{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        d.columns.push_back(dw::text(QStringLiteral("xm") + n, 16).header(who[i] + QStringLiteral("姓名")));
        d.columns.push_back(dw::text(QStringLiteral("xb") + n, 1).header(who[i] + QStringLiteral("性别")).codeTable(sexCodes()));
        d.columns.push_back(dw::text(QStringLiteral("gzdw") + n, 50).header(who[i] + QStringLiteral("工作单位")));
        d.columns.push_back(dw::text(QStringLiteral("dh") + n, 20).header(who[i] + QStringLiteral("电话")));
    }
    return d;
}

rpt::ReportDef rylyLayout(RosterLayout layout)
{
    return layout == RosterLayout::Groups ? groupLayout() : staffLayout(layout);
}

Statement rylyStatement(RosterLayout layout, int ksId, const ReportScope &scope)
{
    // The select already has its WHERE clause, so conditions are appended with AND and the order
    // goes last. For ByUnit, exam 7 and a unit user with code 0103 the tail is AND t_ksry.ks_id =
    // ? AND t_ksry.gzdwdm = ? ORDER BY t_ksry.gzdwdm, 2, t_ksry.xh. The parameters 7 and 0103 must
    // be added in the order of their question marks.
    Statement s;
    if (layout == RosterLayout::Groups) {
        s.sql = groupSelect() + QStringLiteral(" AND t_ksry.ks_id = ?");
    } else {
        s.sql = StaffSelect + QStringLiteral(" AND t_ksry.ks_id = ?");
    }
    s.params << ksId;
    if (!scope.isAuthority()) {
        s.sql += QStringLiteral(" AND t_ksry.gzdwdm = ?");
        s.params << scope.code;
    }
    s.sql += layout == RosterLayout::Groups ? GroupOrder : staffOrder(layout);
    return s;
}

QString rylyFilter(const QString &siteCode)
{
    // kddm is compared by its stored site code, although the grid shows the site's name.
    return siteCode.isEmpty() ? QString() : QStringLiteral("kddm=") + dw::quote(siteCode);
}

QString rylySort(RosterLayout layout)
{
    // Each sort repeats the statement's order in grid column names. kddm comes first because the
    // layouts group by it, so a site's rows must stand together; the post or unit follows for the
    // inner block.
    switch (layout) {
    case RosterLayout::ByPost:
        return QStringLiteral("kddm a,gzgw a,xh a");
    case RosterLayout::ByUnit:
        return QStringLiteral("kddm a,gzdw a,xh a");
    case RosterLayout::Groups:
        break;
    }
    return QStringLiteral("kddm a,fz a");
}

} // namespace reports
