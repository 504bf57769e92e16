/*
 * Builds five grid definitions as plain values: select, columns, computed fields, summary rows
 * and, for two of them, the table that edits are written to. Four of the selects ask for exam 0,
 * so they serve as templates; AllocationPlan puts selects with the chosen exam in place for the
 * sites, the tally and the quota plan. AllocationPlan also reads and writes cells by column name
 * and imports tab-separated text into two of the grids, so renaming or reordering columns here
 * must be matched there.
 */
#include "staffing/allocation/AllocationGrids.h"

#include "staffing/common/Colours.h"
#include "staffing/common/StaffGrids.h"

#include "core/dddw/DropDowns.h"
#include "core/base/GridLook.h"

namespace staffing {

namespace {

using core::SortTip;

// The cell holds the unit code (gzdwdm) while the drop-down list translates it to the unit name
// (gzdwmc) for display. Filters, sorts and comparisons on such a column therefore work with the
// code, not with the name the user sees.
dw::ColumnDef unitByName(const QString &name, int size, const QString &header)
{
    return dw::text(name, size).header(header)
        .dropDown(core::dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).readOnly();
}

// Shared shape of the numeric display columns. Being read-only, they take no typing; their figures
// come from the select or from setItem calls in AllocationPlan.
dw::ColumnDef count(const QString &name, const QString &header, const QString &tip, const QString &format)
{
    return dw::number(name).header(header).tip(tip).displayFormat(format).readOnly();
}

} // namespace

dw::GridDef d_kskc_xq_sj()
{
    // A colour expression worked out per row: the current row takes the colour get_xzqj() returns,
    // other rows are red. It is used for the demand column and handed on to the totals.
    const QString red = QStringLiteral("if(currentrow()=getrow(),get_xzqj(),rgb(255,0,0))");
    dw::GridDef d;
    d.name = QStringLiteral("d_kskc_xq_sj");
    d.title = QStringLiteral("考点监考员需求表");
    // kcs, zrs, rs_l and rs_n are constant zeros here that only give the columns a place.
    // AllocationPlan replaces this select with its SiteSelect, which lists the same columns in the
    // same order and counts the placed men and women; kcs and zrs are then filled in by
    // computeDemand(). A column added here has to be added there too.
    d.select = QStringLiteral(
        "SELECT 1 AS xh, t_gzdw.gzdwmc, jky, byjk, 0 AS kcs, 0 AS zrs, 0 AS rs_l, 0 AS rs_n, t_kdsz.gzdwdm, "
        "kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10, t_kdsz.ks_id "
        "FROM t_kdsz, t_gzdw WHERE t_kdsz.gzdwdm = t_gzdw.gzdwdm AND t_kdsz.ks_id = 0");
    d.columns = {
        dw::number(QStringLiteral("xh")).header(QStringLiteral("调配\n顺序"))
            .tip(QStringLiteral("填写调配顺序（0-999），各项调配设置优先满足前面的考点！")).displayFormat(QStringLiteral("###0 "))
            .colors(QString::number(65535), QString::number(Red)),
        dw::text(QStringLiteral("gzdwmc"), 50).header(QStringLiteral("\n考点名称")).tip(QStringLiteral("考点名称"))
            .headerTip(SortTip).readOnly(),
        count(QStringLiteral("jky"), QStringLiteral("监考员配备\n人/考场"), QStringLiteral("每个考场几名监考员"), QStringLiteral("0 "))
            .headerTip(SortTip).headingOver(2, QStringLiteral("监考员配备\n人/考场 备用")),
        count(QStringLiteral("byjk"), QStringLiteral("\n备用"), QStringLiteral("安排几组备用的监考员"), QStringLiteral("0 ")),
        count(QStringLiteral("kcs"), QStringLiteral("最多\n考场"), QStringLiteral("最多的考场数量"), QStringLiteral("####0 "))
            .headerTip(SortTip),
        count(QStringLiteral("zrs"), QStringLiteral("需调配\n监考员"), QStringLiteral("一共需要多少名监考员"), QStringLiteral("####0 "))
            .headerTip(SortTip).colors(red),
        count(QStringLiteral("rs_l"), QStringLiteral("已调配\n男"), QStringLiteral("已经安排到该考点的男监考员数量"), QStringLiteral("###0 "))
            .headerTip(SortTip).headingOver(2, QStringLiteral("已调配\n男      女")),
        count(QStringLiteral("rs_n"), QStringLiteral("\n女"), QStringLiteral("已经安排到该考点的女监考员数量"), QStringLiteral("###0 ")),
        dw::text(QStringLiteral("gzdwdm"), 9).hidden().readOnly(),
    };
    // The ten room counts stay hidden, but computeDemand() reads them by the names kc1 to kc10 to
    // find the largest, so they have to remain in the grid.
    for (int k = 1; k <= 10; ++k)
        d.columns.push_back(dw::number(QStringLiteral("kc%1").arg(k)).hidden().readOnly());
    d.columns.push_back(dw::number(QStringLiteral("ks_id")).hidden().readOnly());
    siteDemandTotals(d, QStringLiteral("kds"), QStringLiteral("gzdwmc"), red);
    core::standardLook(d);
    return d;
}

// The figures come ready counted from the view v_tjry_tjb. rs_l and rs_n are the recruited men and
// women, rs_y_l and rs_y_n those already placed. The placed figures are later overwritten in
// memory by the plan preview, so what the grid shows may differ from the database.
dw::GridDef d_tjry_tjb()
{
    const QString format = QStringLiteral("###0 ");
    dw::GridDef d;
    d.name = QStringLiteral("d_tjry_tjb");
    d.title = QStringLiteral("监考员调配情况统计表");
    d.select = QStringLiteral("SELECT gzdwdm, rs_l, rs_n, rs_y_l, rs_y_n, ks_id, gzgwdm FROM v_tjry_tjb "
                              "WHERE ks_id = 0 ORDER BY ks_id, gzdwdm, gzgwdm");
    const QString white = QString::number(White);
    d.columns = {
        unitByName(QStringLiteral("gzdwdm"), 12, QStringLiteral("\n工作单位")).tip(QStringLiteral("监考员所属的工作单位"))
            .fitRowsWithinView(),
        count(QStringLiteral("rs_l"), QStringLiteral("选聘人数\n男"), QStringLiteral("从这个单位选聘男性监考员的数量"), format)
            .colors(white, currentRowOr(true, Blue)).headingOver(2, QStringLiteral("选聘人数\n男      女"), Blue),
        count(QStringLiteral("rs_n"), QStringLiteral("\n女"), QStringLiteral("从这个单位选聘女性监考员的数量"), format)
            .colors(white, currentRowOr(true, Blue)),
        count(QStringLiteral("rs_y_l"), QStringLiteral("已调配\n男"), QStringLiteral("已经调配到具体考点的男性监考员数量"), format)
            .colors({}, currentRowOr(true, Green)).headingOver(2, QStringLiteral("已调配\n男      女"), Green),
        count(QStringLiteral("rs_y_n"), QStringLiteral("\n女"), QStringLiteral("已经调配到具体考点的女性监考员数量"), format)
            .colors({}, currentRowOr(true, Green)),
        dw::number(QStringLiteral("ks_id")).hidden().readOnly(),
        dw::text(QStringLiteral("gzgwdm"), 2).hidden().readOnly(),
    };
    // Those still free are recruited minus placed: 12 men recruited and 5 placed leave 7. Because
    // these are computed fields, they follow the changes the preview makes to rs_y_l and rs_y_n
    // without being set themselves. They go below zero when more people are planned than the unit
    // has, for example 12 - 15 = -3.
    d.computedFields = {
        dw::computed(QStringLiteral("rs_w_l"), QStringLiteral("rs_l - rs_y_l")).header(QStringLiteral("未调配\n男"))
            .colors(white, currentRowOr(true, Red)).headingOver(2, QStringLiteral("未调配\n男      女"), Red),
        dw::computed(QStringLiteral("rs_w_n"), QStringLiteral("rs_n - rs_y_n")).header(QStringLiteral("\n女"))
            .colors(white, currentRowOr(true, Red)),
    };
    // One total under each figure. The last two sum the computed fields rs_w_l and rs_w_n, so
    // those names must stay as declared above.
    d.summary = {
        dw::summary(QStringLiteral("hj_label"), {}).under(QStringLiteral("gzdwdm")).label(QStringLiteral("合计：")),
        dw::summary(QStringLiteral("rs_l_hj"), QStringLiteral("sum(rs_l for all)")).under(QStringLiteral("rs_l")).displayFormat(format),
        dw::summary(QStringLiteral("rs_n_hj"), QStringLiteral("sum(rs_n for all)")).under(QStringLiteral("rs_n"))
            .displayFormat(format).textColor(Blue),
        dw::summary(QStringLiteral("rs_y_l_hj"), QStringLiteral("sum(rs_y_l for all)")).under(QStringLiteral("rs_y_l")).displayFormat(format),
        dw::summary(QStringLiteral("rs_y_n_hj"), QStringLiteral("sum(rs_y_n for all)")).under(QStringLiteral("rs_y_n"))
            .displayFormat(format).textColor(Green),
        dw::summary(QStringLiteral("rs_w_l_hj"), QStringLiteral("sum(rs_w_l for all)")).under(QStringLiteral("rs_w_l")).displayFormat(format),
        dw::summary(QStringLiteral("rs_w_n_hj"), QStringLiteral("sum(rs_w_n for all)")).under(QStringLiteral("rs_w_n"))
            .displayFormat(format).textColor(Red),
    };
    core::standardLook(d);
    return d;
}

// AllocationPlan does not retrieve this grid; it fills it with imported text in buildRange(). The
// select mainly fixes the column set: the tick, the unit and the site.
dw::GridDef d_jky_sjdp()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_jky_sjdp");
    d.title = QStringLiteral("可以从中调配监考员的学校(单位)");
    d.select = QStringLiteral("SELECT 0 AS xp, gzdwdm, gzdwdm AS kddm FROM t_gzdw ORDER BY gzdwdm");
    // The order xp, gzdwdm, kddm is the field order of the lines buildRange() imports, such as 1,
    // unit code, site code. Swapping two columns would put site codes in the unit column. Here
    // gzdwdm is the supplying unit and kddm the site, whereas in d_jky_dp gzdwdm is the site.
    d.columns = {
        dw::number(QStringLiteral("xp")).header(QStringLiteral("参与调配")).tip(QStringLiteral("考点可以从勾选的单位调配监考员"))
            .headerTip(SortTip).checkBox(QStringLiteral("1"), QStringLiteral("0")).colors(QString::number(Red)),
        unitByName(QStringLiteral("gzdwdm"), 12, QStringLiteral("工作单位")).tip(QStringLiteral("监考员的工作单位")).headerTip(SortTip)
            .fitRowsWithinView(),
        dw::text(QStringLiteral("kddm"), 9).hidden().readOnly(),
    };
    // Adds 1 for a ticked row and 0 for an unticked one, so ticks of 1, 0 and 1 give 2
    // participating units.
    d.summary = {dw::summary(QStringLiteral("h_j"), QStringLiteral("sum(if(xp=1,1,0) for all)"))
                     .under(QStringLiteral("gzdwdm")).label(QStringLiteral("该考点参与调配的单位个数："))};
    core::standardLook(d);
    return d;
}

dw::GridDef d_jky_dp()
{
    const QString format = QStringLiteral("####0 ");
    // Checks the typed text before it becomes the cell's value: 0 and 999 pass, while -1 and 1000
    // are refused with QuotaRangeText.
    const QString rule = QStringLiteral("integer(gettext())>=0 and integer(gettext())<=999");
    dw::GridDef d;
    d.name = QStringLiteral("d_jky_dp");
    d.title = QStringLiteral("监考员调配名额分配表");
    d.select = QStringLiteral("SELECT ks_id, gzdwdm, gzdwdm2, rs_l, rs_n FROM t_jky_dp WHERE ks_id = 0 "
                              "ORDER BY ks_id, gzdwdm2");
    // The column order matches the lines completeQuota() imports: exam, site, unit, men, women.
    // The three key columns are marked updatable as well, since rows added by completeQuota() are
    // new to the table and need their keys written along with the figures. gzdwdm is the site and
    // gzdwdm2 the unit that gives the people.
    d.columns = {
        dw::number(QStringLiteral("ks_id")).header(QStringLiteral("考试名称"))
            .dropDown(core::dddw::d_ksjh_lb(), QStringLiteral("ks_id"), QStringLiteral("ksmc")).readOnly().hidden()
            .key().updatable(),
        unitByName(QStringLiteral("gzdwdm"), 9, QStringLiteral("考点名称")).hidden().key().updatable(),
        unitByName(QStringLiteral("gzdwdm2"), 9, QStringLiteral("工作单位")).key().updatable().fitRowsWithinView(),
        dw::number(QStringLiteral("rs_l")).header(QStringLiteral("男")).displayFormat(format)
            .validation(rule, QuotaRangeText).updatable(),
        dw::number(QStringLiteral("rs_n")).header(QStringLiteral("女")).displayFormat(format)
            .validation(rule, QuotaRangeText).colors(QStringLiteral("if(currentrow()=getrow(),get_xzqj(),rgb(255,0,0))"))
            .updatable(),
    };
    // Men plus women of one row, for instance 3 + 4 = 7. It is computed for display and is not a
    // column of t_jky_dp.
    d.computedFields = {dw::computed(QStringLiteral("zrs"), QStringLiteral("rs_l + rs_n")).header(QStringLiteral("合计"))
                            .displayFormat(format)};
    // The grand total repeats the expression rs_l + rs_n instead of naming the computed field zrs,
    // so a change to that formula has to be made in both places.
    d.summary = {
        dw::summary(QStringLiteral("hj_label"), {}).under(QStringLiteral("gzdwdm2")).label(QStringLiteral("合计：")),
        dw::summary(QStringLiteral("rs_l_hj"), QStringLiteral("sum(rs_l for all)")).under(QStringLiteral("rs_l"))
            .displayFormat(format).textColor(Red),
        dw::summary(QStringLiteral("rs_n_hj"), QStringLiteral("sum(rs_n for all)")).under(QStringLiteral("rs_n"))
            .displayFormat(format).textColor(Red),
        dw::summary(QStringLiteral("zrs_hj"), QStringLiteral("sum(rs_l + rs_n for all)")).under(QStringLiteral("zrs"))
            .displayFormat(format),
    };
    core::standardLook(d);
    // A row is one exam, site and unit: the three columns find it.
    d.update = {QStringLiteral("t_jky_dp"), dw::WhereMode::Key};
    return d;
}

// One row per person and exam. Two unit codes appear side by side: gzdw is the person's own work
// unit from t_gzry, while gzdwdm is the site they are placed at, from t_ksry_tj. The select
// restricts by exam only, not by post or audit state.
dw::GridDef d_ksry_ap()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_ksry_ap");
    d.select = QStringLiteral(
        "SELECT t_ksry_tj.ks_id, t_ksry_tj.xh, t_gzry.xm, t_gzry.xbdm, t_gzry.gzdwdm AS gzdw, t_ksry_tj.gzdwdm, "
        "t_ksry_tj.gzgwdm, t_ksry_tj.fz, t_ksry_tj.y_e_s FROM t_ksry_tj "
        "INNER JOIN t_ksjh ON t_ksry_tj.ks_id = t_ksjh.ks_id INNER JOIN t_gzry ON t_ksry_tj.xh = t_gzry.xh "
        "WHERE t_ksry_tj.ks_id = 0 ORDER BY t_ksry_tj.ks_id, t_ksry_tj.xh");
    // Only the site (gzdwdm), fz and y_e_s are updatable; ks_id and xh are the keys that find the
    // row. Name, sex and work unit come from t_gzry and are there to be read, so they must not be
    // made updatable: the update goes to t_ksry_tj alone.
    d.columns = {
        dw::number(QStringLiteral("ks_id")).hidden().key(),
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).displayFormat(QStringLiteral("#####0 ")).key(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别"))
            .codeTable({{QStringLiteral("男"), QStringLiteral("1")}, {QStringLiteral("女"), QStringLiteral("2")}}),
        unitByName(QStringLiteral("gzdw"), 12, QStringLiteral("工作单位")),
        dw::text(QStringLiteral("gzdwdm"), 12).hidden().updatable(),
        dw::text(QStringLiteral("gzgwdm"), 2).hidden(),
        dw::number(QStringLiteral("fz")).hidden().updatable(),
        dw::number(QStringLiteral("y_e_s")).hidden().updatable(),
    };
    // The total counts people by number, while men and women are counted by the stored codes '1'
    // and '2', not by the displayed characters. A person with another sex code is in the total but
    // in neither part.
    d.summary = {
        dw::summary(QStringLiteral("rs"), QStringLiteral("count(xh for all)")).under(QStringLiteral("xh")).label(QStringLiteral("合计：")),
        dw::summary(QStringLiteral("rs_l"), QStringLiteral("sum(if(xbdm='1',1,0) for all)")).under(QStringLiteral("xm"))
            .label(QStringLiteral("男：")),
        dw::summary(QStringLiteral("rs_n"), QStringLiteral("sum(if(xbdm='2',1,0) for all)")).under(QStringLiteral("xbdm"))
            .label(QStringLiteral("女：")),
    };
    d.update = {QStringLiteral("t_ksry_tj"), dw::WhereMode::Key};
    return d;
}

} // namespace staffing
