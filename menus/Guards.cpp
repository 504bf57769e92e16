#include "menus/Guards.h"

#include "core/AppState.h"

namespace menus {

namespace {
const QString administrator = QStringLiteral("00");
}

bool afterTaxAllowed(int yh_lx, const QString &cz_bh, int yh_lx_cw)
{
    return (yh_lx == 1 && cz_bh == administrator) || yh_lx_cw == 1;
}

bool cancelArchiveAllowed(int yh_lx, const QString &cz_bh)
{
    return yh_lx == 1 && cz_bh == administrator;
}

bool guardAllows(Guard guard, const core::AppState &state)
{
    switch (guard) {
    case Guard::None:
        return true;
    case Guard::AfterTax:
        return afterTaxAllowed(state.yh_lx, state.cz_bh, state.yh_lx_cw);
    case Guard::CancelArchive:
        return cancelArchiveAllowed(state.yh_lx, state.cz_bh);
    }
    return false;
}

} // namespace menus
