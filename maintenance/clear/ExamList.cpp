/*
 * Builds the grid definition for the exam plan list: one SELECT over t_ksjh with counted
 * sub-selects, the read-only columns that show its result, and expressions that colour the rows. A
 * grid made from it does the reading; w_csh takes the identity of the exam to clear from its rows.
 */
#include "maintenance/clear/ExamList.h"

namespace maintenance {

dw::GridDef d_ksjh()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_ksjh");
    d.title = QStringLiteral("考试计划一览表");
    // The column list below follows this select list in name and order. yp adds the t_ksry rows to
    // the t_ksry_tj rows with a non-blank gzdwdm; dp counts those where it is null or blank. With
    // 3 t_ksry rows and 5 t_ksry_tj rows, 2 of them blank, yp is 6 and dp is 2.
    d.select = QStringLiteral(
        "SELECT ks_id, ksmc, kksj, sq, (SELECT count(*) FROM t_kdsz k WHERE k.ks_id = p.ks_id) AS kds, cc, dm, "
        "(SELECT count(*) FROM t_ksry r WHERE r.ks_id = p.ks_id) + "
        "(SELECT count(*) FROM t_ksry_tj t WHERE t.ks_id = p.ks_id AND t.gzdwdm > ' ') AS yp, "
        "(SELECT count(*) FROM t_ksry_tj t WHERE t.ks_id = p.ks_id AND coalesce(rtrim(t.gzdwdm), '') = '') AS dp, "
        "gd FROM t_ksjh p ORDER BY ks_id");
    const QString tip = QStringLiteral("单击标题栏可以对列表进行排序");
    d.columns = {
        dw::number(QStringLiteral("ks_id")).header(QStringLiteral("编号")).readOnly(),
        dw::text(QStringLiteral("ksmc"), 40).header(QStringLiteral("考试名称")).readOnly(),
        dw::dateTime(QStringLiteral("kksj")).header(QStringLiteral("开考时间")).displayFormat(QStringLiteral("yyyy-mm-dd")).readOnly(),
        dw::text(QStringLiteral("sq"), 1).header(QStringLiteral("个人申请")).readOnly(),
        dw::number(QStringLiteral("kds")).header(QStringLiteral("考点数")).readOnly(),
        dw::number(QStringLiteral("cc")).header(QStringLiteral("最多场数")).readOnly(),
        dw::text(QStringLiteral("dm"), 2).header(QStringLiteral("发布人")).readOnly(),
        dw::number(QStringLiteral("yp")).header(QStringLiteral("已聘人员")).readOnly(),
        dw::number(QStringLiteral("dp")).header(QStringLiteral("待聘人员")).readOnly(),
        dw::text(QStringLiteral("gd"), 1).header(QStringLiteral("归档")).readOnly(),
    };
    for (dw::ColumnDef &c : d.columns)
        c.headerTipText = tip;
    // The current row is tested first, so its colour wins over the odd and even row colours.
    d.textColor = QStringLiteral("if(currentrow()=getrow(),get_xzqj(),if(mod(getrow(),2)=1, get_dhqj() , get_shqj()))");
    d.background = QStringLiteral("if(currentrow()=getrow(),get_xzbj(),if(mod(getrow(),2)=1, get_dhbj() , get_shbj()))");
    return d;
}

} // namespace maintenance
