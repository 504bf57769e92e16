#pragma once
// What the operator may do in the room-draw window, besides what the draw
// folder's participation rights say (who may open it, whose sites he sees):
// a unit or site user draws the rooms of the own site only; an authority user
// clears the draws. Asked in the handler of each action, not only by the
// buttons' states.
#include "core/AppState.h"

namespace draw::room {

// The operator may draw the rooms of `site`: its own unit user.
bool mayDraw(const core::AppState &app, const QString &site);
// The operator may clear the draws of a site.
bool mayClear(const core::AppState &app);

inline const QString OwnSiteOnlyText = QStringLiteral("只能查看和抽取本考点的考场！");
inline const QString DrawRefusedText = QStringLiteral("只有本考点的用户才能抽签！");
inline const QString ClearRefusedText = QStringLiteral("只有考试管理机构的用户才能清除抽签！");

} // namespace draw::room
