/*
 * Supplies the columns by which staff can be sorted. sortTemplate() turns a grid name into a
 * definition; w_px lists its headings and puts the name of the chosen column into the sort
 * expression. The definition is built on the first call and shared afterwards.
 */
#include "core/dialogs/d_gzry_px.h"

namespace core::dialogs {

std::shared_ptr<const dw::GridDef> d_gzry_px()
{
    static const auto def = [] {
        auto d = std::make_shared<dw::GridDef>();
        d->name = QStringLiteral("d_gzry_px");
        // Both joined tables have a gzdwdm, so that column needs its table name.
        d->select = QStringLiteral(
            "SELECT t_gzry.xh, t_gzry.xm, t_gzry.xbdm, t_gzry.sfzh, t_gzry.khh_xh, t_gzry.khh, t_gzry.yhzh, "
            "t_gzry.gzdwdm, t_gzry.jtdh, t_gzry.cjks, t_gzry.kpgw1, t_gzry.kpgw2, t_gzry.ms, t_gzry.bz "
            "FROM t_gzry JOIN t_gzdw ON t_gzry.gzdwdm = t_gzdw.gzdwdm ORDER BY t_gzry.xh LIMIT 1");
        // This order is also the order of the entries in the sort dialog's lists: 姓名 stands at
        // index 1 and yields the column name xm.
        d->columns = {
            dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")),
            dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")),
            dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别")),
            dw::text(QStringLiteral("sfzh"), 18).header(QStringLiteral("身份证号")),
            dw::text(QStringLiteral("khh_xh"), 2).header(QStringLiteral("开户银行地(市州)分行")),
            dw::text(QStringLiteral("khh"), 40).header(QStringLiteral("开户银行县(市区)支行或分理处")),
            dw::text(QStringLiteral("yhzh"), 19).header(QStringLiteral("银行账号")),
            dw::text(QStringLiteral("gzdwdm"), 9).header(QStringLiteral("工作单位")),
            dw::text(QStringLiteral("jtdh"), 20).header(QStringLiteral("手机号码")),
            dw::text(QStringLiteral("cjks"), 1).header(QStringLiteral("聘为考试工作人员")),
            dw::text(QStringLiteral("kpgw1"), 2).header(QStringLiteral("可聘岗位1")),
            dw::text(QStringLiteral("kpgw2"), 2).header(QStringLiteral("可聘岗位2")),
            dw::text(QStringLiteral("ms"), 1).header(QStringLiteral("聘为面试考官")),
            dw::text(QStringLiteral("bz"), 50).header(QStringLiteral("备注")),
        };
        // Handing the definition out as pointer to const keeps callers from changing the one
        // object they share.
        return std::shared_ptr<const dw::GridDef>(std::move(d));
    }();
    return def;
}

std::shared_ptr<const dw::GridDef> sortTemplate(const QString &name)
{
    // The match is exact and case-sensitive. For another name w_px gets null, offers no columns
    // and can only end without a sort.
    if (name == QLatin1String("d_gzry_px"))
        return d_gzry_px();
    return nullptr;
}

} // namespace core::dialogs
