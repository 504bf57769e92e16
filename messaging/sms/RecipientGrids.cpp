/*
 * Defines the two grids of the SMS window and the statement that fills the recipient list. The
 * list's definition and recipientSelect() build on the same Columns text, so both yield the same
 * fields and differ only in unit limit and sort order. SendRun reads the tick d_x and the phone
 * jtdh and writes the status z_t by name, so these names must stay as they are.
 */
#include "messaging/sms/RecipientGrids.h"

#include "core/base/GridLook.h"
#include "core/dddw/DropDowns.h"

namespace messaging::sms {

namespace {

using core::SortTip;
// The current row is tested first and wins over the odd and even colours. Row 3 takes get_dhqj()
// and row 4 get_shqj(), unless it is the current one.
const QString RowText = QStringLiteral("if(currentrow()=getrow(),get_xzqj(),if(mod(getrow(),2)=1, get_dhqj() , get_shqj()))");
const QString RowBack = QStringLiteral("if(currentrow()=getrow(),get_xzbj(),if(mod(getrow(),2)=1, get_dhbj() , get_shbj()))");
// Colour numbers hold red in the lowest byte: 255 is red alone, and 255 + 255*256 + 255*65536 =
// 16777215 is white.
const QString Red = QStringLiteral("255");
const QString White = QStringLiteral("16777215");

// Stops inside the WHERE clause so that a caller can append " AND ..." or " ORDER BY ...". The
// first two fields are constants: each row arrives ticked and with the same text as NotSent. The
// join leaves out staff whose unit code has no row in t_gzdw.
const QString Columns = QStringLiteral(
    "SELECT 1 AS d_x, '未发送' AS z_t, t_gzry.xh, t_gzry.xm, t_gzry.xbdm, t_gzry.gzdwdm, t_gzry.jtdh, t_gzry.sfzh, "
    "t_gzry.cjks, t_gzry.kpgw1, t_gzry.kpgw2, t_gzry.ms, t_gzry.bz, t_gzry.khh_xh, t_gzry.khh, t_gzry.yhzh "
    "FROM t_gzry, t_gzdw WHERE t_gzry.gzdwdm = t_gzdw.gzdwdm");

} // namespace

QString recipientSelect(bool ownUnit)
{
    // The unit condition must come before ORDER BY. With ownUnit the statement has one
    // placeholder, so the caller binds one value; without it, none.
    return Columns + (ownUnit ? QStringLiteral(" AND t_gzry.gzdwdm = ?") : QString())
        + QStringLiteral(" ORDER BY t_gzry.xh ASC");
}

dw::GridDef d_dxqf()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_dxqf");
    d.title = QStringLiteral("短信接收人一览表");
    d.select = Columns + QStringLiteral(" ORDER BY t_gzry.gzdwdm, t_gzry.xh");
    // The columns follow the order of the fields in Columns; a field added to one belongs at the
    // same place in the other. Of the visible columns only the tick is not read-only.
    d.columns = {
        dw::number(QStringLiteral("d_x")).header(QStringLiteral("接收\n短信")).tip(QStringLiteral("是否接收短信"))
            .checkBox(QStringLiteral("1"), QStringLiteral("0")).colors(Red, White).widthPx(50),
        dw::text(QStringLiteral("z_t")).header(QStringLiteral("\n发送状态")).tip(QStringLiteral("短信发送状态"))
            .readOnly().widthPx(140),
        dw::number(QStringLiteral("xh")).header(QStringLiteral("\n编号")).tip(QStringLiteral("编号"))
            .displayFormat(QStringLiteral("##### ")).readOnly().widthPx(60),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("\n姓名")).tip(QStringLiteral("姓名")).readOnly().widthPx(80),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性\n别")).tip(QStringLiteral("性别"))
            .dropDown(core::dddw::d_xb_lb(), QStringLiteral("xbdm"), QStringLiteral("dmsm")).readOnly().widthPx(36),
        dw::text(QStringLiteral("gzdwdm"), 9).header(QStringLiteral("\n工作单位")).tip(QStringLiteral("所在的工作单位"))
            .dropDown(core::dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).readOnly().widthPx(150),
        dw::text(QStringLiteral("jtdh"), 20).header(QStringLiteral("\n联系电话")).tip(QStringLiteral("手机号码")).readOnly().widthPx(120),
        dw::text(QStringLiteral("sfzh"), 18).header(QStringLiteral("\n身份证号")).tip(QStringLiteral("身份证号")).readOnly().widthPx(170),
        dw::text(QStringLiteral("cjks"), 1).header(QStringLiteral("Cjks")).hidden(),
        dw::text(QStringLiteral("kpgw1"), 2).header(QStringLiteral("Kpgw1")).hidden(),
        dw::text(QStringLiteral("kpgw2"), 2).header(QStringLiteral("Kpgw2")).hidden(),
        dw::text(QStringLiteral("ms"), 1).header(QStringLiteral("Ms")).hidden(),
        dw::text(QStringLiteral("bz"), 50).header(QStringLiteral("Bz")).hidden(),
        dw::text(QStringLiteral("khh_xh"), 2).header(QStringLiteral("Khh Xh")).hidden(),
        dw::text(QStringLiteral("khh"), 40).header(QStringLiteral("Khh")).hidden(),
        dw::text(QStringLiteral("yhzh"), 19).header(QStringLiteral("Yhzh")).hidden(),
    };
    // Runs after the list is built, so a visible column added later gets the tip too.
    for (dw::ColumnDef &c : d.columns)
        if (c.isVisible)
            c.headerTipText = SortTip;
    d.textColor = RowText;
    d.background = RowBack;
    // Counts ticked rows over the whole list: ticks 1, 0, 1 show 2.
    d.summary = {dw::summary(QStringLiteral("n_x"), QStringLiteral("sum(if(d_x=1,1,0) for all)"))
                     .under(QStringLiteral("z_t"))
                     .label(QStringLiteral("选中："))};
    return d;
}

dw::GridDef d_gzry_sj()
{
    // Uses the same join as the recipient list, so staff without a known unit are missing here as
    // well.
    dw::GridDef d;
    d.name = QStringLiteral("d_gzry_sj");
    d.select = QStringLiteral("SELECT t_gzry.xh, t_gzry.xm, t_gzry.xbdm, t_gzry.gzdwdm FROM t_gzry, t_gzdw "
                              "WHERE t_gzry.gzdwdm = t_gzdw.gzdwdm ORDER BY t_gzry.xh ASC");
    d.columns = {
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别")),
        dw::text(QStringLiteral("gzdwdm"), 9).header(QStringLiteral("工作单位")),
    };
    return d;
}

} // namespace messaging::sms
