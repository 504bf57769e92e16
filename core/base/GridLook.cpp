/*
 * Gives a grid definition its heading tips and row colour expressions.
 */
#include "core/base/GridLook.h"

namespace core {

void standardLook(dw::GridDef &def)
{
    for (dw::ColumnDef &c : def.columns)
        c.headerTipText = SortTip;
    // The current row takes precedence over parity: row 3 uses get_dhqj() and row 4 get_shqj()
    // unless current.
    def.textColor = QStringLiteral("if(currentrow()=getrow(),get_xzqj(),if(mod(getrow(),2)=1, get_dhqj() , get_shqj()))");
    def.background = QStringLiteral("if(currentrow()=getrow(),get_xzbj(),if(mod(getrow(),2)=1, get_dhbj() , get_shbj()))");
}

} // namespace core
