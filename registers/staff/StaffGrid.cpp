/*
 * Describes the staff grid as data: one query over t_gzry, an entry for each of its columns with
 * heading, input rule and drop-down, three summary figures, and the rule for writing back. Nothing
 * is read here; StaffRegister builds its grid from the definition, or works on a window's grid
 * made from it, and replaces the query with one for the operator's scope. Column positions are
 * part of the contract, because other code reaches xh and xm by index and imports fill the cells
 * by index.
 */
#include "registers/staff/StaffGrid.h"

#include "core/base/GridLook.h"

#include "core/dddw/DropDowns.h"
#include "core/text/AccountPhone.h"

namespace registers {

dw::GridDef d_gzry_yh()
{
    using namespace core::dddw;
    dw::GridDef d;
    d.name = QStringLiteral("d_gzry_yh");
    d.title = QStringLiteral("工作人员一览表");
    // The select list, the column entries below, the query text in StaffRegister.cpp and
    // staffColumns() all run in the same order. A column added or moved in one has to be added or
    // moved in the others, or values land under the wrong heading.
    d.select = QStringLiteral("SELECT xh, xm, xbdm, sfzh, khh_xh, khh, yhzh, gzdwdm, jtdh, cjks, kpgw1, kpgw2, ms, bz "
                              "FROM t_gzry ORDER BY xh");
    // The sfzh rule of exactly 18 characters also serves the retirement filter, which takes the
    // birth year from positions 7 to 10. The yhzh mask has 4+4+4+4+3 = 19 places, the width of the
    // column. The check boxes store '1' and '0', the values presetNewRow() and markRetired() write
    // into cjks and ms.
    d.columns = {
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).tip(QStringLiteral("编号（由系统自动生成）"))
            .displayFormat(QStringLiteral("#########")).readOnly().key().identity(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).holds(core::fullWidth(16)).tip(QStringLiteral("填写姓名")).limit(16)
            .validation(QStringLiteral("len(trim(gettext()))>0"), QStringLiteral("请输入姓名！")).required().updatable(),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别")).tip(QStringLiteral("选择性别"))
            .dropDown(d_xb_lb(), QStringLiteral("xbdm"), QStringLiteral("dmsm")).updatable(),
        dw::text(QStringLiteral("sfzh"), 18).header(QStringLiteral("身份证号")).tip(QStringLiteral("填写18位身份证号")).limit(18)
            .validation(QStringLiteral("len(trim(gettext()))=18"), QStringLiteral("请输入18位的身份证号！")).required().updatable(),
        dw::text(QStringLiteral("khh_xh"), 2).header(QStringLiteral("开户银行\n地(市州)分行"))
            .tip(QStringLiteral("选择开启银行所属的地(市州)分行"))
            .dropDown(d_khhdm_lb(), QStringLiteral("khh_xh"), QStringLiteral("khh_mc")).updatable(),
        dw::text(QStringLiteral("khh"), 40).header(QStringLiteral("开户银行\n县(市区)支行或分理处"))
            .tip(QStringLiteral("填写开户银行所属的县(市区)支行或分理处")).limit(40).updatable(),
        dw::text(QStringLiteral("yhzh"), 19).header(QStringLiteral("银行账号")).tip(QStringLiteral("填写19位的银行账号"))
            .editMask(QStringLiteral("####-####-####-####-###")).displayFormat(QStringLiteral("####-####-####-####-###"))
            .takesTyped(core::takeAccount).updatable(),
        dw::text(QStringLiteral("gzdwdm"), 9).header(QStringLiteral("工作单位")).tip(QStringLiteral("选择工作单位"))
            .dropDown(d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).fitRows().updatable()
            .required(StaffUnitMessage).codesChecked(),
        dw::text(QStringLiteral("jtdh"), 20).header(QStringLiteral("手机号码")).tip(QStringLiteral("填写手机号码或家里的固定电话"))
            .limit(core::PhoneLength).takesTyped(core::takePhone).updatable(),
        dw::text(QStringLiteral("cjks"), 1).header(QStringLiteral("聘为考试\n工作人员")).tip(QStringLiteral("能否聘为考试工作人员"))
            .checkBox(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("可以")).updatable(),
        dw::text(QStringLiteral("kpgw1"), 2).header(QStringLiteral("可聘\n岗位1")).tip(QStringLiteral("选择可以聘用的岗位"))
            .dropDown(d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")).updatable(),
        dw::text(QStringLiteral("kpgw2"), 2).header(QStringLiteral("可聘\n岗位2")).tip(QStringLiteral("选择可以聘用的岗位"))
            .dropDown(d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")).updatable(),
        dw::text(QStringLiteral("ms"), 1).header(QStringLiteral("聘为\n面试考官")).tip(QStringLiteral("能否聘为面试考官"))
            .checkBox(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("可以")).updatable(),
        dw::text(QStringLiteral("bz"), 50).header(QStringLiteral("备注")).tip(QStringLiteral("填写其他需要备注的内容")).updatable(),
    };
    // Men and women need not add up to the total: a row whose xbdm is neither '1' nor '2' counts
    // in zrs only. Rows with '1', '2' and '2' and one without a code give 4, 1 and 2.
    d.summary = {
        dw::summary(QStringLiteral("zrs"), QStringLiteral("count(xh for all)")).under(QStringLiteral("xm")).label(QStringLiteral("总人数: ")),
        dw::summary(QStringLiteral("nan"), QStringLiteral("sum(if(xbdm='1',1,0) for all)")).under(QStringLiteral("sfzh")).label(QStringLiteral("男："))
            .tip(QStringLiteral("男工作人员数量")),
        dw::summary(QStringLiteral("nv"), QStringLiteral("sum(if(xbdm='2',1,0) for all)")).under(QStringLiteral("khh_xh")).label(QStringLiteral("女：")),
    };
    core::standardLook(d);
    // The comparison on writing takes in the updatable columns besides the key, so updatable() on
    // a column above affects both what is written and what is compared.
    d.update = {QStringLiteral("t_gzry"), dw::WhereMode::KeyAndUpdatable};
    return d;
}

} // namespace registers
