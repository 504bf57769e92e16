/*
 * Builds two grid definitions, each with the SELECT text it retrieves by. No statement runs here:
 * each text leaves one ? for the exam id, to be bound by the grid's user. A definition and its
 * text are linked by name, so a column such as y_xh2 depends on an alias of that name in the text.
 * The three positions of a group differ only in a suffix (none, 2 or 3), which the columns, the
 * joins and the summary expressions all derive by the same rule.
 */
#include "staffing/publish/ArrangementGrids.h"

#include "core/base/GridLook.h"

#include "core/dddw/DropDowns.h"
#include "platform/db/SqlText.h"

namespace staffing {

namespace {

// Writes one sum per position and joins them with +, putting the position's suffix where the term
// has #. The term y_xh#>0 over 2 positions becomes sum(if(y_xh>0,1,0) for all)+sum(if(y_xh2>0,1,0)
// for all). The term is an argument of if(), so it may hold an "or" without brackets of its own.
QString sumOver(const QString &term, int positions)
{
    QStringList parts;
    for (int p = 1; p <= positions; ++p) {
        const QString suffix = p == 1 ? QString() : QString::number(p);
        parts << QStringLiteral("sum(if(%1,1,0) for all)").arg(QString(term).replace(u'#', suffix));
    }
    return parts.join(u'+');
}

} // namespace

dw::GridDef d_jky_ap(const db::SqlText &sqlText)
{
    const QString letters[] = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
    dw::GridDef d;
    d.name = QStringLiteral("d_jky_ap");
    d.select = groupSelect(sqlText);
    d.columns = {
        dw::number(QStringLiteral("ks_id")).hidden(),
        dw::text(QStringLiteral("gzdwdm"), 9).header(QStringLiteral("考点名称")).tip(QStringLiteral("所在的考点"))
            .dropDown(core::dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")),
        dw::number(QStringLiteral("fz")).header(QStringLiteral("组别")).tip(QStringLiteral("所属的分组"))
            .align(Qt::AlignCenter),
    };
    // Position 1 has no suffix, so the names run y_xh, y_xh2, y_xh3. They must stay equal to the
    // aliases that groupSelect builds.
    for (int p = 1; p <= 3; ++p) {
        const QString s = p == 1 ? QString() : QString::number(p);
        const QString who = QStringLiteral("监考员") + letters[p - 1];
        auto number = dw::number(QStringLiteral("y_xh") + s).header(who).displayFormat(QStringLiteral("##### "));
        if (p < 3)
            number.tip(who + QStringLiteral("的编号"));
        d.columns.push_back(number);
        d.columns.push_back(dw::text(QStringLiteral("y_xm") + s, 16).header(QStringLiteral("姓名"))
                                .tip(who + QStringLiteral("的姓名")));
        d.columns.push_back(dw::text(QStringLiteral("y_xb") + s, 1).header(QStringLiteral("性别"))
                                .tip(who + QStringLiteral("的性别")).codeTable(SexCodes).align(Qt::AlignCenter));
        d.columns.push_back(dw::text(QStringLiteral("y_gzdwdm") + s, 9).header(QStringLiteral("工作单位"))
                                .tip(who + QStringLiteral("所属的工作单位"))
                                .dropDown(core::dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")));
        d.columns.push_back(dw::text(QStringLiteral("y_dh") + s, 20).header(QStringLiteral("联系电话"))
                                .tip(who + QStringLiteral("的联系电话")));
    }
    const QString count = QStringLiteral("#####0 ");
    // An empty position comes out of a left join with a NULL number, which is why the two 缺 counts
    // test isnull as well as <=0. A group with positions 1 and 2 filled and 3 empty adds 2 to
    // compute_1, 0 to q_2 and 1 to q_3.
    d.summary = {
        dw::summary(QStringLiteral("t_1"), {}).under(QStringLiteral("gzdwdm")).label(QStringLiteral("已调配：")),
        dw::summary(QStringLiteral("compute_1"), sumOver(QStringLiteral("y_xh#>0"), 3))
            .under(QStringLiteral("fz")).displayFormat(count),
        dw::summary(QStringLiteral("compute_2"), sumOver(QStringLiteral("y_xb#='1'"), 3))
            .under(QStringLiteral("y_xh")).label(QStringLiteral("男：")).displayFormat(count),
        dw::summary(QStringLiteral("compute_3"), sumOver(QStringLiteral("y_xb#='2'"), 3))
            .under(QStringLiteral("y_xm")).label(QStringLiteral("女：")).displayFormat(count),
        dw::summary(QStringLiteral("q_2"), sumOver(QStringLiteral("y_xh#<=0 or isnull(y_xh#)"), 2))
            .under(QStringLiteral("y_xh2")).label(QStringLiteral("缺：")).displayFormat(count).textColor(255),
        dw::summary(QStringLiteral("q_3"), sumOver(QStringLiteral("y_xh#<=0 or isnull(y_xh#)"), 3))
            .under(QStringLiteral("y_xm2")).label(QStringLiteral("缺：")).displayFormat(count).textColor(255),
    };
    core::standardLook(d);
    return d;
}

// Starts from the groups in v_jky_fz and adds one left join per position, so a group with nobody
// in it still yields a row. A group stays a single row only while at most one working row holds
// each of its positions; a second one would repeat the group and raise the counts.
QString groupSelect(const db::SqlText &sqlText)
{
    QString sql = QStringLiteral(
        "SELECT v_jky_fz.ks_id, rtrim(v_jky_fz.gzdwdm) AS gzdwdm, v_jky_fz.fz, "
        "y_jk.y_xh, y_jk.y_xm, y_jk.y_xb, y_jk.y_gzdwdm, y_jk.y_dh, "
        "y_jk2.y_xh2, y_jk2.y_xm2, y_jk2.y_xb2, y_jk2.y_gzdwdm2, y_jk2.y_dh2, "
        "y_jk3.y_xh3, y_jk3.y_xm3, y_jk3.y_xb3, y_jk3.y_gzdwdm3, y_jk3.y_dh3 FROM v_jky_fz");
    const QString present = QStringLiteral("NOT (%1)").arg(sqlText.isShortCode(QStringLiteral("t_ksry_tj.gzdwdm"), 1));
    for (int p = 1; p <= 3; ++p) {
        const QString s = p == 1 ? QString() : QString::number(p);
        // The first arg() fills %1 and %2 in one pass, which leaves %3 for arg(p). For p = 2 this
        // gives the subquery y_jk2 with y_xh2 and the test y_e_s = 2. Because of the inner join, a
        // working row whose person is not in t_gzry leaves its position empty. The site is trimmed
        // on both sides so that trailing blanks do not prevent a match.
        sql += QStringLiteral(" LEFT JOIN (SELECT t_ksry_tj.ks_id, t_ksry_tj.fz, rtrim(t_ksry_tj.gzdwdm) AS gzdwdm, "
                              "t_ksry_tj.xh AS y_xh%1, t_gzry.xm AS y_xm%1, t_gzry.gzdwdm AS y_gzdwdm%1, "
                              "t_gzry.jtdh AS y_dh%1, t_gzry.xbdm AS y_xb%1 FROM t_ksry_tj "
                              "INNER JOIN t_gzry ON t_ksry_tj.xh = t_gzry.xh WHERE %2 AND t_ksry_tj.y_e_s = %3) y_jk%1 "
                              "ON (y_jk%1.ks_id = v_jky_fz.ks_id AND y_jk%1.gzdwdm = rtrim(v_jky_fz.gzdwdm) "
                              "AND y_jk%1.fz = v_jky_fz.fz)")
                   .arg(s, present)
                   .arg(p);
    }
    return sql + QStringLiteral(" WHERE v_jky_fz.ks_id = ? ORDER BY v_jky_fz.ks_id, v_jky_fz.gzdwdm, v_jky_fz.fz");
}

dw::GridDef d_ksry_fbap()
{
    const QString sortTip = QStringLiteral("单击标题栏可以对列表进行排序");
    dw::GridDef d;
    d.name = QStringLiteral("d_ksry_fbap");
    d.select = otherPostSelect();
    d.columns = {
        dw::number(QStringLiteral("ks_id")).hidden().key(),
        dw::text(QStringLiteral("gzdwdm"), 12).header(QStringLiteral("考点名称")).headerTip(sortTip)
            .tip(QStringLiteral("工作的考点名称"))
            .dropDown(core::dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")),
        dw::text(QStringLiteral("gzgwdm"), 2).header(QStringLiteral("工作岗位")).headerTip(sortTip)
            .tip(QStringLiteral("从事哪个岗位的工作"))
            .dropDown(core::dddw::d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")),
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).headerTip(sortTip).tip(QStringLiteral("人员编号"))
            .displayFormat(QStringLiteral("#####0 ")).align(Qt::AlignRight).key(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).headerTip(sortTip).tip(QStringLiteral("姓名")),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别")).headerTip(sortTip).tip(QStringLiteral("性别"))
            .codeTable(SexCodes).align(Qt::AlignCenter),
        dw::text(QStringLiteral("gzdw"), 12).header(QStringLiteral("工作单位")).headerTip(sortTip)
            .tip(QStringLiteral("所属的工作单位"))
            .dropDown(core::dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")),
        dw::number(QStringLiteral("fz")).hidden().displayFormat(QStringLiteral("###0 ")).tip(QStringLiteral("监考员分组")),
        dw::number(QStringLiteral("y_e_s")).hidden().tip(QStringLiteral("监考员顺序(甲，乙，丙)")),
    };
    // The total counts rows by xh and the other two go by sex code, so a person whose xbdm is
    // neither 1 nor 2 is in the total but in neither part.
    d.summary = {
        dw::summary(QStringLiteral("t_1"), {}).under(QStringLiteral("gzdwdm")).label(QStringLiteral("合计：")),
        dw::summary(QStringLiteral("zrs_hj"), QStringLiteral("count(xh for all)")).under(QStringLiteral("gzgwdm")),
        dw::summary(QStringLiteral("rs_l_hj"), QStringLiteral("sum(if(xbdm='1',1,0) for all)"))
            .under(QStringLiteral("xh")).label(QStringLiteral("男：")),
        dw::summary(QStringLiteral("rs_n_hj"), QStringLiteral("sum(if(xbdm='2',1,0) for all)"))
            .under(QStringLiteral("xm")).label(QStringLiteral("女：")),
    };
    d.summaryRule = true;
    core::standardLook(d);
    return d;
}

// The join to t_ksjh lends no column; it only drops rows whose exam is not there. In the result
// gzdwdm is the site worked at and gzdw the person's own unit. A row with a NULL post fails the <>
// '01' test and is left out.
QString otherPostSelect()
{
    return QStringLiteral(
        "SELECT t_ksry_tj.ks_id, rtrim(t_ksry_tj.gzdwdm) AS gzdwdm, t_ksry_tj.gzgwdm, t_ksry_tj.xh, t_gzry.xm, "
        "t_gzry.xbdm, t_gzry.gzdwdm AS gzdw, t_ksry_tj.fz, t_ksry_tj.y_e_s FROM t_ksry_tj "
        "INNER JOIN t_ksjh ON (t_ksry_tj.ks_id = t_ksjh.ks_id AND t_ksry_tj.gzgwdm <> '01') "
        "INNER JOIN t_gzry ON t_ksry_tj.xh = t_gzry.xh WHERE t_ksry_tj.ks_id = ? "
        "ORDER BY t_ksry_tj.ks_id, t_ksry_tj.gzdwdm, t_ksry_tj.gzgwdm, t_ksry_tj.xh");
}

} // namespace staffing
