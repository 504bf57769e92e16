/*
 * Describes the columns and statements of the demand, unit and quota grids and points the demand
 * and tally grids at an exam. Each definition is built afresh and returned by value, so its caller
 * owns it. The demand statement starts on exam 0 and takes bound values once pointDemandAt() has
 * swapped its condition. Its placed men and women are counted by the database, but the largest
 * room count and the demand arrive as 0, so fillDemand() has to run after each retrieve.
 * pointTallyAt() sets a whole statement of its own instead of adapting one.
 */
#include "staffing/recruit/RecruitGrids.h"

#include "staffing/common/Colours.h"
#include "staffing/common/StaffGrids.h"

#include "core/dddw/DropDowns.h"
#include "platform/grid/Grid.h"
#include "core/base/GridLook.h"

namespace staffing {

namespace {

// A colour expression for the grid to evaluate: the current row takes the result of get_xzqj(),
// the others the Red constant put in here.
QString redText()
{
    return QStringLiteral("if(currentrow()=getrow(),get_xzqj(),%1)").arg(Red);
}

// Men ('1') or women ('2') of the exam's invigilators at the site: audited
// and placed in the working table, plus those on duty after publishing.
QString placed(const QString &sex)
{
    // Both subqueries refer to the outer alias k, so the text works only inside a statement that
    // reads t_kdsz as k. The sex is written into the SQL as a literal, which keeps the bound
    // values down to the exam and the unit; pass constants only. One arg() call replaces both
    // places of %1.
    return QStringLiteral(
               "(SELECT count(*) FROM t_ksry_tj t JOIN t_gzry g ON g.xh = t.xh WHERE t.ks_id = k.ks_id "
               "AND t.gzgwdm = '01' AND t.sh = '1' AND t.gzdwdm = k.gzdwdm AND g.xbdm = '%1') + "
               "(SELECT count(*) FROM t_ksry r JOIN t_gzry g ON g.xh = r.xh WHERE r.ks_id = k.ks_id "
               "AND r.gzgwdm = '01' AND r.gzdwdm = k.gzdwdm AND g.xbdm = '%1')")
        .arg(sex);
}

} // namespace

dw::GridDef d_kskc_xq()
{
    using namespace core::dddw;
    dw::GridDef d;
    d.name = QStringLiteral("d_kskc_xq");
    // kcs and zrs are selected as 0 only so that the grid has columns for fillDemand() to write.
    // pointDemandAt() searches for the exact text "WHERE k.ks_id = 0", so a change of wording or
    // spacing here must be made there too.
    d.select = QStringLiteral("SELECT k.gzdwdm, k.jky, k.byjk, k.kc1, k.kc2, k.kc3, k.kc4, k.kc5, k.kc6, k.kc7, k.kc8, "
                              "k.kc9, k.kc10, k.ks_id, 0 AS kcs, 0 AS zrs, %1 AS rs_l, %2 AS rs_n FROM t_kdsz k "
                              "WHERE k.ks_id = 0 ORDER BY k.ks_id, k.gzdwdm")
                   .arg(placed(QStringLiteral("1")), placed(QStringLiteral("2")));
    d.columns = {
        dw::text(QStringLiteral("gzdwdm"), 12).header(QStringLiteral("\n考点名称")).tip(QStringLiteral("考点名称"))
            .dropDown(d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).fitRowsWithinView(),
        dw::number(QStringLiteral("jky")).header(QStringLiteral("监考员配备\n人/考场")).tip(QStringLiteral("每个考场几名监考员"))
            .headingOver(2, QStringLiteral("监考员配备\n人/考场 备用")).displayFormat(QStringLiteral("0 ")),
        dw::number(QStringLiteral("byjk")).header(QStringLiteral("\n备用")).tip(QStringLiteral("安排几组备用的监考员"))
            .displayFormat(QStringLiteral("0 ")),
    };
    // The ten session columns are hidden but must stay in the grid, because fillDemand() reads
    // them by the names kc1 to kc10.
    for (int i = 1; i <= 10; ++i)
        d.columns.push_back(dw::number(QStringLiteral("kc%1").arg(i)).tip(QStringLiteral("第%1场考试有几个考场").arg(i))
                                .displayFormat(QStringLiteral("##0 ")).hidden());
    d.columns.push_back(dw::number(QStringLiteral("ks_id")).hidden());
    d.columns.push_back(dw::number(QStringLiteral("kcs")).header(QStringLiteral("最多\n考场")).tip(QStringLiteral("最多的考场数量"))
                            .displayFormat(QStringLiteral("####0 ")));
    d.columns.push_back(dw::number(QStringLiteral("zrs")).header(QStringLiteral("需调配\n监考员"))
                            .tip(QStringLiteral("一共需要多少名监考员")).displayFormat(QStringLiteral("####0 ")).colors(redText()));
    d.columns.push_back(dw::number(QStringLiteral("rs_l")).header(QStringLiteral("已调配\n男"))
                            .tip(QStringLiteral("已经安排到该考点的男监考员数量"))
                            .headingOver(2, QStringLiteral("已调配\n男      女")).displayFormat(QStringLiteral("###0 ")));
    d.columns.push_back(dw::number(QStringLiteral("rs_n")).header(QStringLiteral("\n女"))
                            .tip(QStringLiteral("已经安排到该考点的女监考员数量")).displayFormat(QStringLiteral("###0 ")));
    siteDemandTotals(d, QStringLiteral("compute_1"), QStringLiteral("gzdwdm"), redText());
    core::standardLook(d);
    return d;
}

dw::GridDef d_gzdw_xplb()
{
    using namespace core::dddw;
    dw::GridDef d;
    d.name = QStringLiteral("d_gzdw_xplb");
    // The tick is a constant of the statement, not a stored value, so a retrieve clears all ticks.
    // w_sjxp::request() takes the rows whose xp is "1".
    d.select = QStringLiteral("SELECT '0' AS xp, gzdwdm FROM t_gzdw ORDER BY dwlxdm, gzdwdm");
    d.columns = {
        dw::text(QStringLiteral("xp"), 1).header(QStringLiteral("参与选聘"))
            .tip(QStringLiteral("是否从这个学校(单位)选聘考试工作人员")).checkBox().colors(QString::number(Red)),
        dw::text(QStringLiteral("gzdwdm"), 12).header(QStringLiteral("学校(单位)名称")).tip(QStringLiteral("学校(单位)名称"))
            .dropDown(d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).readOnly().fitRows(),
    };
    // Adds 1 per ticked row: ticks of 1, 0 and 1 show 2.
    d.summary = {dw::summary(QStringLiteral("dw_gs"), QStringLiteral("sum(if(xp='1',1,0) for all)"))
                     .under(QStringLiteral("gzdwdm")).label(QStringLiteral("个数："))};
    core::standardLook(d);
    return d;
}

dw::GridDef d_gzdw_sj()
{
    using namespace core::dddw;
    // The rule works on the text being typed, so it tests for a number before converting it. Both
    // ends belong to the range: 0 and 999 pass, 1000 is turned down with the message below.
    const QString rule = QStringLiteral("isnumber(gettext()) and integer(gettext()) >= 0 and integer(gettext()) <= 999");
    const QString message = QStringLiteral("请输入正确的选聘人数(0-999人)！");
    dw::GridDef d;
    d.name = QStringLiteral("d_gzdw_sj");
    // The quotas start at 0 and live only in the grid; reading it again discards what was typed.
    d.select = QStringLiteral("SELECT gzdwdm, 0 AS rs_l, 0 AS rs_n FROM t_gzdw ORDER BY dwlxdm, gzdwdm");
    d.columns = {
        dw::text(QStringLiteral("gzdwdm"), 12).header(QStringLiteral("学校(单位)名称")).tip(QStringLiteral("分配名额的学校(单位)"))
            .dropDown(d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).readOnly().fitRowsWithinView(),
        dw::number(QStringLiteral("rs_l")).header(QStringLiteral("男")).tip(QStringLiteral("男性工作人员数量"))
            .validation(rule, message),
        dw::number(QStringLiteral("rs_n")).header(QStringLiteral("女")).tip(QStringLiteral("女性工作人员数量"))
            .validation(rule, message).colors(QStringLiteral("if(currentrow()=getrow(),get_xzqj(),%1)").arg(Blue)),
    };
    d.computedFields = {dw::computed(QStringLiteral("hj"), QStringLiteral("rs_l+rs_n")).header(QStringLiteral("合计"))
                            .tip(QStringLiteral("合计工作人员数量")).displayFormat(QStringLiteral("#####0 ")).colors(redText())};
    // The grand total adds the two stored columns rather than hj: rows of 2 men and 3 women, then
    // 0 and 4, give 2, 7 and 9.
    d.summary = {
        dw::summary(QStringLiteral("hz_label"), {}).under(QStringLiteral("gzdwdm")).label(QStringLiteral("合计：")),
        dw::summary(QStringLiteral("hz_l"), QStringLiteral("sum(rs_l for all)")).under(QStringLiteral("rs_l")),
        dw::summary(QStringLiteral("hz_n"), QStringLiteral("sum(rs_n for all)")).under(QStringLiteral("rs_n")),
        dw::summary(QStringLiteral("hz_zrs"), QStringLiteral("sum(rs_l+rs_n for all)")).under(QStringLiteral("hj"))
            .displayFormat(QStringLiteral("#####0 ")),
    };
    core::standardLook(d);
    return d;
}

void pointDemandAt(dw::Grid &demand, int examId, const QString &ownUnit)
{
    // The replacement has an effect only while the definition's select still holds the fixed
    // condition. If it were not found, the values bound below would have no marks to go to.
    QString sql = demand.def().select;
    sql.replace(QStringLiteral("WHERE k.ks_id = 0"), ownUnit.isEmpty() ? QStringLiteral("WHERE k.ks_id = ?")
                                                                        : QStringLiteral("WHERE k.ks_id = ? AND k.gzdwdm = ?"));
    // The order follows the marks: the exam first, then the unit if there is one.
    db::Params args{examId};
    if (!ownUnit.isEmpty())
        args << ownUnit;
    demand.setSelect(sql, args);
}

void pointTallyAt(dw::Grid &tally, int examId, const QString &ownUnit)
{
    // This condition goes into both sums, and their marks stand before that of the exam. Unit A1
    // and exam 7 are therefore bound as A1, A1, 7; without a unit only 7 is bound.
    const QString mine = ownUnit.isEmpty() ? QString() : QStringLiteral(" AND g.gzdwdm = ?");
    db::Params args;
    if (!ownUnit.isEmpty())
        args << ownUnit << ownUnit;
    args << examId;
    // The unit is tested inside the sums, not in WHERE, so an exam whose recommended people all
    // belong to other units still gives a row, with zeros. The left join keeps numbers that have
    // no register row; their sex is NULL and they count in neither sum. An exam without any
    // recommended invigilator gives no row.
    tally.setSelect(QStringLiteral("SELECT t.ks_id, t.gzgwdm, "
                                   "SUM(CASE WHEN g.xbdm = '1'%1 THEN 1 ELSE 0 END) AS rs_l, "
                                   "SUM(CASE WHEN g.xbdm = '2'%1 THEN 1 ELSE 0 END) AS rs_n "
                                   "FROM t_ksry_tj t LEFT JOIN t_gzry g ON g.xh = t.xh "
                                   "WHERE t.ks_id = ? AND t.gzgwdm = '01' GROUP BY t.ks_id, t.gzgwdm")
                        .arg(mine),
                    args);
}

void fillDemand(dw::Grid &demand)
{
    // Grid rows count from 1. With kc1 = 5, kc2 = 8, the other sessions NULL, byjk = 2 and jky =
    // 2, most ends at 8 and zrs becomes (8 + 2) × 2 = 20.
    for (int row = 1; row <= demand.rowCount(); ++row) {
        dw::Value most = demand.item(row, u"kc1");
        for (int i = 2; i <= 10; ++i) {
            const dw::Value kc = demand.item(row, QStringLiteral("kc%1").arg(i));
            // A NULL in most is never replaced, which is how a NULL kc1 carries through to kcs and
            // zrs.
            if (!most.isNull() && !kc.isNull() && most.toInteger() < kc.toInteger())
                most = kc;
        }
        demand.setItem(row, u"kcs", most);
        const dw::Value byjk = demand.item(row, u"byjk");
        const dw::Value jky = demand.item(row, u"jky");
        demand.setItem(row, u"zrs",
                       most.isNull() || byjk.isNull() || jky.isNull()
                           ? dw::Value()
                           : dw::Value::integer((most.toInteger() + byjk.toInteger()) * jky.toInteger()));
    }
    // The figures written above are worked out, not typed; this drops their modified marks so that
    // they don't count as changes to save.
    demand.resetUpdate();
}

} // namespace staffing
