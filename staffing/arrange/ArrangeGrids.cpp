/*
 * Defines the two grids used to arrange invigilators by hand: the groups of each site with three
 * positions side by side, and the exam's invigilators as a list. Both read placements from
 * t_ksry_tj, where site, group and y_e_s say where a person stands. The first grid only displays
 * them, turning up to three person rows into one group row; the second has the update settings to
 * write them back. Both selects carry exam 0 as a placeholder and return nothing until another
 * exam is bound.
 */
#include "staffing/arrange/ArrangeGrids.h"

#include "core/dddw/DropDowns.h"
#include "core/base/GridLook.h"

namespace staffing::arrange {

namespace {

using core::SortTip;

// Each entry pairs the text shown with the code stored, in that order; the gender columns of both
// grids use it.
std::vector<dw::CodeEntry> genders()
{
    return {{QStringLiteral("男"), QStringLiteral("1")}, {QStringLiteral("女"), QStringLiteral("2")}};
}

// The column holds the unit's code and shows its name through the drop-down list; it is read-only,
// so the list serves as a lookup and not for choosing.
dw::ColumnDef unit(const QString &name, int size)
{
    return dw::text(name, size).dropDown(core::dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc"))
        .readOnly();
}

// The five columns of one position: 1 has no suffix, 2 and 3 carry theirs.
void position(dw::GridDef &d, int p)
{
    // For p = 2 the names become y_xh2, y_xm2 and so on. They have to match the aliases made in
    // positionSelect() and the select list in d_jky_ap(), which build the same suffix on their
    // own.
    const QString s = p == 1 ? QString() : QString::number(p);
    const QString who = p == 1 ? QStringLiteral("甲") : p == 2 ? QStringLiteral("乙") : QStringLiteral("丙");
    const QString header = QStringLiteral("监考员") + who;
    d.columns.push_back(dw::number(QStringLiteral("y_xh") + s).header(header).tip(header + QStringLiteral("的编号"))
                            .displayFormat(QStringLiteral("##### ")).readOnly());
    d.columns.push_back(dw::text(QStringLiteral("y_xm") + s, 16).header(QStringLiteral("姓名"))
                            .tip(header + QStringLiteral("的姓名")).readOnly());
    d.columns.push_back(unit(QStringLiteral("y_gzdwdm") + s, 9).header(QStringLiteral("工作单位"))
                            .tip(header + QStringLiteral("所属的工作单位")));
    d.columns.push_back(dw::text(QStringLiteral("y_dh") + s, 20).header(QStringLiteral("联系电话"))
                            .tip(header + QStringLiteral("的联系电话")).readOnly());
    d.columns.push_back(dw::text(QStringLiteral("y_xb") + s, 1).header(QStringLiteral("性别")).codeTable(genders())
                            .tip(header + QStringLiteral("的性别")).readOnly());
}

// Joins the person standing at position `p` to each group. The left join keeps groups whose
// position is vacant, with nulls in the five columns. The test gzdwdm > ' ' drops people without a
// site. Two people on the same position of a group would make that group appear twice.
QString positionSelect(int p)
{
    const QString s = p == 1 ? QString() : QString::number(p);
    const QString t = p == 1 ? QStringLiteral("y_jk") : QStringLiteral("y_jk") + s;
    // %1 is the suffix, %2 the position number and %3 the join's alias. For p = 2 they are "2",
    // "2" and y_jk2; for p = 1 the suffix is empty and the alias plain y_jk.
    return QStringLiteral(
               " LEFT JOIN (SELECT t_ksry_tj.ks_id, t_ksry_tj.fz, t_ksry_tj.gzdwdm, t_ksry_tj.xh AS y_xh%1, "
               "t_gzry.xm AS y_xm%1, t_gzry.gzdwdm AS y_gzdwdm%1, t_gzry.jtdh AS y_dh%1, t_gzry.xbdm AS y_xb%1 "
               "FROM t_ksry_tj INNER JOIN t_gzry ON t_ksry_tj.xh = t_gzry.xh "
               "WHERE t_ksry_tj.gzdwdm > ' ' AND t_ksry_tj.y_e_s = %2) %3 "
               "ON (%3.ks_id = v_jky_fz.ks_id AND %3.gzdwdm = v_jky_fz.gzdwdm AND %3.fz = v_jky_fz.fz)")
        .arg(s, QString::number(p), t);
}

} // namespace

// No update table is set and the columns are all read-only, so a change of placement has to be
// written by other means and the grid read again.
dw::GridDef d_jky_ap()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_jky_ap");
    d.title = QStringLiteral("监考员安排表  双击监考员，取消安排；单击空白位置，直接调配");
    QString cols = QStringLiteral("SELECT v_jky_fz.ks_id, v_jky_fz.gzdwdm, v_jky_fz.fz");
    for (int p = 1; p <= 3; ++p) {
        const QString s = p == 1 ? QString() : QString::number(p);
        const QString t = p == 1 ? QStringLiteral("y_jk") : QStringLiteral("y_jk") + s;
        // Adds the five columns in the order in which position() defines them; a change to one
        // needs the same change in the other.
        cols += QStringLiteral(", %1.y_xh%2, %1.y_xm%2, %1.y_gzdwdm%2, %1.y_dh%2, %1.y_xb%2").arg(t, s);
    }
    // The exam is bound when an exam is chosen; 0 selects nothing.
    d.select = cols + QStringLiteral(" FROM v_jky_fz") + positionSelect(1) + positionSelect(2) + positionSelect(3) +
               QStringLiteral(" WHERE v_jky_fz.ks_id = 0 ORDER BY v_jky_fz.ks_id, v_jky_fz.gzdwdm, v_jky_fz.fz");
    d.columns = {
        dw::number(QStringLiteral("ks_id")).hidden().readOnly(),
        unit(QStringLiteral("gzdwdm"), 9).header(QStringLiteral("考点名称")).tip(QStringLiteral("所在的考点")),
        dw::number(QStringLiteral("fz")).header(QStringLiteral("组别")).tip(QStringLiteral("所属的分组")).readOnly(),
    };
    for (int p = 1; p <= 3; ++p)
        position(d, p);
    // Counts filled positions over all rows, not groups: three groups with 3, 1 and 0 people at
    // the three positions give 4.
    const QString filled = QStringLiteral("sum(if(y_xh>0,1,0) for all)+sum(if(y_xh2>0,1,0) for all)+sum(if(y_xh3>0,1,0) for all)");
    // A vacant position comes out of the left join as null, so null is tested beside zero. For the
    // same three groups this gives 0 + 2 = 2, and q_3 adds the third position's 3 to reach 5. Both
    // totals stand under y_xh2 with the same label.
    const QString gaps2 = QStringLiteral("sum(if(y_xh<=0 or isnull(y_xh),1,0) for all)+sum(if(y_xh2<=0 or isnull(y_xh2),1,0) for all)");
    d.summary = {
        dw::summary(QStringLiteral("compute_1"), filled).under(QStringLiteral("gzdwdm")).label(QStringLiteral("已调配："))
            .displayFormat(QStringLiteral("#####0 ")),
        dw::summary(QStringLiteral("compute_2"),
                    QStringLiteral("sum(if(y_xb='1',1,0) for all)+sum(if(y_xb2='1',1,0) for all)+sum(if(y_xb3='1',1,0) for all)"))
            .under(QStringLiteral("y_xh")).label(QStringLiteral("男：")).displayFormat(QStringLiteral("#####0 ")),
        dw::summary(QStringLiteral("compute_3"),
                    QStringLiteral("sum(if(y_xb='2',1,0) for all)+sum(if(y_xb2='2',1,0) for all)+sum(if(y_xb3='2',1,0) for all)"))
            .under(QStringLiteral("y_xm")).label(QStringLiteral("女：")).displayFormat(QStringLiteral("#####0 ")),
        dw::summary(QStringLiteral("q_2"), gaps2).under(QStringLiteral("y_xh2")).label(QStringLiteral("缺："))
            .displayFormat(QStringLiteral("#####0 ")),
        dw::summary(QStringLiteral("q_3"), gaps2 + QStringLiteral("+sum(if(y_xh3<=0 or isnull(y_xh3),1,0) for all)"))
            .under(QStringLiteral("y_xh2")).label(QStringLiteral("缺：")).displayFormat(QStringLiteral("#####0 ")),
    };
    core::standardLook(d);
    return d;
}

// Two unit columns must be kept apart: gzdw is the person's own work unit, gzdwdm the site where
// the person is placed. The select has no condition on site or group, so placed invigilators are
// read along with free ones.
dw::GridDef d_ksry_ap()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_ksry_ap");
    d.title = QStringLiteral("空闲监考员表  双击某行直接调配到选定的位置");
    d.select = QStringLiteral(
        "SELECT t_ksry_tj.ks_id, t_ksry_tj.xh, t_gzry.xm, t_gzry.xbdm, t_gzry.gzdwdm AS gzdw, t_ksry_tj.gzdwdm, "
        "t_ksry_tj.gzgwdm, t_ksry_tj.fz, t_ksry_tj.y_e_s FROM t_ksry_tj "
        "INNER JOIN t_ksjh ON (t_ksry_tj.ks_id = t_ksjh.ks_id AND t_ksry_tj.gzgwdm = '01') "
        "INNER JOIN t_gzry ON (t_ksry_tj.xh = t_gzry.xh) WHERE t_ksry_tj.ks_id = 0");
    // The updatable columns gzdwdm, fz and y_e_s are hidden and read-only, so a placement is set
    // by code and not typed. Name, gender and work unit come from t_gzry and are not written.
    d.columns = {
        dw::number(QStringLiteral("ks_id")).key().hidden().readOnly(),
        dw::number(QStringLiteral("xh")).key().header(QStringLiteral("编号")).tip(QStringLiteral("人员编号"))
            .headerTip(SortTip).displayFormat(QStringLiteral("#####0 ")).readOnly(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).tip(QStringLiteral("姓名")).headerTip(SortTip)
            .readOnly(),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别")).tip(QStringLiteral("性别")).headerTip(SortTip)
            .codeTable(genders()).readOnly(),
        unit(QStringLiteral("gzdw"), 12).header(QStringLiteral("工作单位")).tip(QStringLiteral("所属的工作单位"))
            .headerTip(SortTip),
        dw::text(QStringLiteral("gzdwdm"), 12).hidden().updatable().readOnly(),
        dw::text(QStringLiteral("gzgwdm"), 2).hidden().readOnly(),
        dw::number(QStringLiteral("fz")).hidden().updatable().readOnly(),
        dw::number(QStringLiteral("y_e_s")).hidden().updatable().readOnly(),
    };
    // The update finds its row by key and by the former values of the updatable columns. If
    // someone else has moved the person meanwhile, no row matches and their placement is not
    // overwritten.
    d.update = {QStringLiteral("t_ksry_tj"), dw::WhereMode::KeyAndUpdatable};
    // Men and women are counted by code, so someone with neither code is only in the total: 10
    // people with 5 of '1' and 4 of '2' show 10, 5 and 4.
    d.summary = {
        dw::summary(QStringLiteral("zrs_hj"), QStringLiteral("count(xh for all)")).under(QStringLiteral("xh"))
            .label(QStringLiteral("合计：")),
        dw::summary(QStringLiteral("rs_l_hj"), QStringLiteral("sum(if(xbdm='1',1,0) for all)")).under(QStringLiteral("xm"))
            .label(QStringLiteral("男：")),
        dw::summary(QStringLiteral("rs_n_hj"), QStringLiteral("sum(if(xbdm='2',1,0) for all)")).under(QStringLiteral("gzdw"))
            .label(QStringLiteral("女：")),
    };
    d.summaryRule = true;
    core::standardLook(d);
    return d;
}

} // namespace staffing::arrange
