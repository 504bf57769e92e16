#pragma once
// What the operator may do in the participation window: authority users work
// on every site of the exams they see, a unit or site user on the own site
// only. Asked when the window opens, when a site loads and before saving.
#include "core/AppState.h"

namespace draw {

// The window may open: an authority user, or a unit user with a unit code.
bool mayOpenParticipation(const core::AppState &app);
// The operator may set the participation of `site`.
bool mayWorkOnSite(const core::AppState &app, const QString &site);

inline const QString OwnSiteOnlyText = QStringLiteral("只能设置本考点监考员的参加抽签情况！");

} // namespace draw
