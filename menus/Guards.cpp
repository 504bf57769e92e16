/*
 * Decides from the operator's rights whether a guarded item may open its window; guardAllows maps
 * each guard to its test.
 */
#include "menus/Guards.h"

#include "core/AppState.h"

namespace menus {

bool afterTaxAllowed(const core::AppState &state)
{
    return state.isAdministrator() || state.hasFinanceRight();
}

bool cancelArchiveAllowed(const core::AppState &state)
{
    return state.isAdministrator();
}

bool guardAllows(Guard guard, const core::AppState &state)
{
    switch (guard) {
    case Guard::None:
        return true;
    case Guard::AfterTax:
        return afterTaxAllowed(state);
    case Guard::CancelArchive:
        return cancelArchiveAllowed(state);
    }
    // A value outside the enumeration is refused.
    return false;
}

} // namespace menus
