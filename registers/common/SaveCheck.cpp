#include "registers/common/SaveCheck.h"

#include "core/base/Refusal.h"
#include "core/base/w_base.h"
#include "platform/db/Sqlca.h"
#include "platform/grid/Grid.h"

namespace registers {

core::WriteOutcome saveCheckedGrid(dw::Grid &grid, const std::function<SaveCheck()> &check)
{
    db::Sqlca &sqlca = grid.sqlca();
    db::Transaction tx(sqlca);
    if (!tx.ok())
        return core::failureOutcome(sqlca);
    const SaveCheck checked = check();
    switch (checked.kind) {
    case SaveCheck::Go:
        break;
    case SaveCheck::Refused:
        return core::writeOutcome(core::WriteResult::Refused, checked.text);
    case SaveCheck::Failed:
        return core::failureOutcome(sqlca);
    }
    if (grid.update(true, false) != 1)
        return core::writeOutcome(core::WriteResult::Failed, {}, true); // the grid showed it
    if (!tx.commit())
        return core::failureOutcome(sqlca);
    grid.resetUpdate();
    return core::writeOutcome(core::WriteResult::Done);
}

void closeAfterError(core::w_base *window)
{
    window->set_x_g(0);
    core::closeLater(window);
}

} // namespace registers
