#include "registers/common/SaveCheck.h"

#include "core/base/Refusal.h"
#include "core/base/SaveGuards.h"
#include "core/base/w_base.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"
#include "platform/grid/Grid.h"

namespace registers {

core::WriteOutcome saveCheckedGrid(dw::Grid &grid, const std::function<SaveCheck(db::Transaction &)> &check,
                                   const std::function<core::WriteOutcome(db::Transaction &)> &written)
{
    // A row that breaks its column's rule (a new row left empty) stops the
    // save before anything begins; the row and column are put in front.
    if (const auto problem = grid.ruleProblem()) {
        if (problem->buffer == dw::Buffer::Primary) {
            grid.setRow(problem->row);
            grid.scrollToRow(problem->row);
            grid.setColumn(problem->column);
        }
        return core::writeOutcome(core::WriteResult::Refused, problem->text);
    }
    return core::saveGrid(grid, [&](db::Transaction &tx) {
        const SaveCheck checked = check(tx);
        switch (checked.kind) {
        case SaveCheck::Go:
            break;
        case SaveCheck::Refused:
            return core::writeOutcome(core::WriteResult::Refused, checked.text);
        case SaveCheck::Failed:
            return core::failureOutcome(grid.sqlca());
        }
        return core::writeOutcome(core::WriteResult::Done);
    }, written);
}

void closeAfterError(core::w_base *window)
{
    window->set_x_g(0);
    core::closeLater(window);
}

} // namespace registers
