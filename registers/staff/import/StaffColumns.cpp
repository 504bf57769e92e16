/*
 * Holds the fixed table of staff columns, by which StaffRegister::append() matches import cells to
 * grid columns and chooses between integer and text.
 */
#include "registers/staff/import/StaffColumns.h"

namespace registers {

const std::array<StaffColumn, StaffColumnCount> &staffColumns()
{
    // Only xh is a number; ID and account numbers stay text, which keeps leading zeros and a final
    // X.
    static const std::array<StaffColumn, StaffColumnCount> columns{{
        {"xh", "编号", 10, true},
        {"xm", "姓名", 16, false},
        {"xbdm", "性别", 1, false},
        {"sfzh", "身份证号", 18, false},
        {"khh_xh", "开户银行地(市州)分行", 2, false},
        {"khh", "开户银行县(市区)支行或分理处", 40, false},
        {"yhzh", "银行账号", 19, false},
        {"gzdwdm", "工作单位", 9, false},
        {"jtdh", "手机号码", 20, false},
        {"cjks", "聘为考试工作人员", 1, false},
        {"kpgw1", "可聘岗位1", 2, false},
        {"kpgw2", "可聘岗位2", 2, false},
        {"ms", "聘为面试考官", 1, false},
        {"bz", "备注", 50, false},
    }};
    return columns;
}

} // namespace registers
