/*
 * Defines the grids of recommended staff and of the tally per post, and adds shortage and totals
 * to a site demand list. The first two functions each build a complete definition, from select to
 * standard look, and return it by value. siteDemandTotals instead works on a definition the caller
 * has begun and fills in its computed fields and summary. Column names tie the parts together:
 * expressions, drop-downs and the places of the totals refer to them as text, so a renamed column
 * must be changed in each of these.
 */
#include "staffing/common/StaffGrids.h"

#include "staffing/common/Colours.h"
#include "core/dddw/DropDowns.h"

#include "core/base/GridLook.h"

namespace staffing {

// Joins three tables but saves to one. The rows are keyed by xh and ks_id together, since one
// person can be recommended for several exams. The exam and the audit mark start hidden, yet the
// mark remains updatable, so a window can bring it into view and save it without another
// definition.
dw::GridDef d_gzry_tj()
{
    using namespace core::dddw;
    dw::GridDef d;
    d.name = QStringLiteral("d_gzry_tj");
    // RecommendedColumns already ends inside a WHERE clause. A statement that narrows the list
    // puts its conditions between the two constants, each beginning with AND.
    d.select = RecommendedColumns + RecommendedOrder;
    d.columns = {
        dw::text(QStringLiteral("gzdwmc"), 50).header(QStringLiteral("工作单位")).tip(QStringLiteral("推荐的单位名称")).readOnly()
            .fitRowsWithinView(),
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).tip(QStringLiteral("推荐人员的编号"))
            .displayFormat(QStringLiteral("#####0 ")).align(Qt::AlignRight | Qt::AlignVCenter).key().readOnly(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).tip(QStringLiteral("推荐人员的姓名")).readOnly()
            .fitRowsWithinView(),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别")).tip(QStringLiteral("性别"))
            .dropDown(d_xb_lb(), QStringLiteral("xbdm"), QStringLiteral("dmsm")).align(Qt::AlignCenter).readOnly(),
        dw::number(QStringLiteral("ks_id")).header(QStringLiteral("推荐参与的考试名称"))
            .tip(QStringLiteral("推荐参与的考试名称"))
            .dropDown(d_ksjh_lb(), QStringLiteral("ks_id"), QStringLiteral("ksmc")).key().readOnly().hidden(),
        dw::text(QStringLiteral("gzgwdm"), 2).header(QStringLiteral("推荐岗位")).tip(QStringLiteral("选择推荐的岗位"))
            .dropDown(d_gwdm_lb2(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")).fitRowsWithinView()
            .colors(currentRowOr(false, White), currentRowOr(true, Red)).updatable(),
        dw::text(QStringLiteral("sh"), 1).header(QStringLiteral("审核")).tip(QStringLiteral("考区审核情况"))
            .dropDown(d_shdm_lb(), QStringLiteral("sh"), QStringLiteral("dmsm")).align(Qt::AlignCenter)
            .colors(QStringLiteral("if(currentrow()=getrow(),%1,%2)").arg(White).arg(Red), currentRowOr(true, Green))
            .updatable().hidden(),
    };
    // This counts rows, not people: someone recommended for two exams counts twice when the grid
    // holds both.
    d.summary = {dw::summary(QStringLiteral("zrs"), QStringLiteral("count(xh for all)"))
                     .under(QStringLiteral("xm")).label(QStringLiteral("推荐总人数："))
                     .displayFormat(QStringLiteral("#####0 "))};
    core::standardLook(d);
    // Updates go to t_ksry_tj alone, so a column taken from t_gzdw or t_gzry must not be marked
    // updatable above.
    d.update = {QStringLiteral("t_ksry_tj"), dw::WhereMode::KeyAndUpdatable};
    return d;
}

// Groups by exam as well as post, so without narrowing to one exam a post appears once per exam
// and the totals line adds the exams up. No update table is set, which leaves the grid without a
// target to save to.
dw::GridDef d_ksry_tjtj()
{
    using namespace core::dddw;
    dw::GridDef d;
    d.name = QStringLiteral("d_ksry_tjtj");
    // The left join keeps a recommendation whose person is missing from t_gzry, but it adds to
    // neither count, as does any xbdm other than '1' or '2'. With 3 men, 5 women and one such row,
    // rs_l is 3, rs_n is 5 and hj is 8, not 9.
    d.select = QStringLiteral(
        "SELECT t.ks_id, t.gzgwdm, "
        "SUM(CASE WHEN g.xbdm = '1' THEN 1 ELSE 0 END) AS rs_l, "
        "SUM(CASE WHEN g.xbdm = '2' THEN 1 ELSE 0 END) AS rs_n "
        "FROM t_ksry_tj t LEFT JOIN t_gzry g ON g.xh = t.xh GROUP BY t.ks_id, t.gzgwdm ORDER BY t.ks_id, t.gzgwdm");
    const QString count = QStringLiteral("####0 ");
    d.columns = {
        dw::number(QStringLiteral("ks_id")).header(QStringLiteral("考试名称")).tip(QStringLiteral("考试名称"))
            .dropDown(d_ksjh_lb(), QStringLiteral("ks_id"), QStringLiteral("ksmc")).hidden(),
        dw::text(QStringLiteral("gzgwdm"), 2).header(QStringLiteral("工作岗位")).tip(QStringLiteral("工作岗位名称"))
            .dropDown(d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")).fitRowsWithinView(),
        dw::number(QStringLiteral("rs_l")).header(QStringLiteral("男")).tip(QStringLiteral("男性人数")).displayFormat(count),
        dw::number(QStringLiteral("rs_n")).header(QStringLiteral("女")).tip(QStringLiteral("女性人数")).displayFormat(count),
    };
    d.computedFields = {dw::computed(QStringLiteral("hj"), QStringLiteral("rs_l + rs_n"))
                            .header(QStringLiteral("合计")).tip(QStringLiteral("合计人数")).displayFormat(count)
                            .colors(QStringLiteral("if(currentrow()=getrow(),%1,%2)").arg(White).arg(Red))};
    // hj_label has no expression and only carries the caption. sum_hj spells out the formula of hj
    // instead of naming it, so a change to one must be made in the other.
    d.summary = {
        dw::summary(QStringLiteral("hj_label"), {}).under(QStringLiteral("gzgwdm")).label(QStringLiteral("合计：")),
        dw::summary(QStringLiteral("sum_l"), QStringLiteral("sum(rs_l for all)")).under(QStringLiteral("rs_l")).displayFormat(count),
        dw::summary(QStringLiteral("sum_n"), QStringLiteral("sum(rs_n for all)")).under(QStringLiteral("rs_n")).displayFormat(count),
        dw::summary(QStringLiteral("sum_hj"), QStringLiteral("sum(rs_l + rs_n for all)")).under(QStringLiteral("hj"))
            .displayFormat(count).textColor(Red),
    };
    core::standardLook(d);
    return d;
}

// Both lists are assigned, not appended to, so a caller with further computed fields or totals
// must add them after this call. The definition needs the columns gzdwdm, byjk, kcs, zrs, rs_l and
// rs_n, which the expressions read.
void siteDemandTotals(dw::GridDef &d, const QString &countName, const QString &countUnder,
                      const QString &shortageColour)
{
    // A site needing 20 with 8 men and 9 women placed shows 3. With 12 men and 9 women it shows
    // -1, as nothing holds the result at zero.
    d.computedFields = {dw::computed(QStringLiteral("rs_q"), QStringLiteral("zrs - rs_l - rs_n"))
                            .header(QStringLiteral("缺\n监考员")).tip(QStringLiteral("还需要向这个考点调配监考员的人数"))
                            .displayFormat(QStringLiteral("###0 ")).colors(shortageColour)};
    // The shortage total is a net figure: a site short of 3 and one with 1 too many give 2. Its
    // expression repeats that of rs_q, and the two must stay alike.
    d.summary = {
        dw::summary(countName, QStringLiteral("count(gzdwdm for all)")).under(countUnder).label(QStringLiteral("考点数：")),
        dw::summary(QStringLiteral("byjk_hj"), QStringLiteral("sum(byjk for all)")).under(QStringLiteral("byjk"))
            .displayFormat(QStringLiteral("0 ")),
        dw::summary(QStringLiteral("kcs_hj"), QStringLiteral("sum(kcs for all)")).under(QStringLiteral("kcs"))
            .displayFormat(QStringLiteral("##0 ")),
        dw::summary(QStringLiteral("zrs_hj"), QStringLiteral("sum(zrs for all)")).under(QStringLiteral("zrs"))
            .displayFormat(QStringLiteral("####0 ")).textColor(Red),
        dw::summary(QStringLiteral("rs_l_hj"), QStringLiteral("sum(rs_l for all)")).under(QStringLiteral("rs_l"))
            .displayFormat(QStringLiteral("###0 ")),
        dw::summary(QStringLiteral("rs_n_hj"), QStringLiteral("sum(rs_n for all)")).under(QStringLiteral("rs_n"))
            .displayFormat(QStringLiteral("###0 ")),
        dw::summary(QStringLiteral("rs_q_hj"), QStringLiteral("sum(zrs - rs_l - rs_n for all)")).under(QStringLiteral("rs_q"))
            .displayFormat(QStringLiteral("###0 ")).textColor(Red),
    };
}

} // namespace staffing
