#pragma once
// The menu a working window carries while it is the active sheet of the
// frame. The window chooses it when it opens: the empty menu m_null for the
// three windows that open as dialogs (titled exactly "监考员抽签结果",
// "设置各项税费代扣标准" or "清除数据库"), otherwise the menu of the logged-in
// user's role (core/frame/RoleMenu.h).
//
// The choice is kept on the window as the dynamic property "menuid" (the
// menu's name, such as "m_ruvo_kd"); the frame reads it with menuOf() when the
// sheet becomes active (a QDynamicPropertyChangeEvent tells when it changes).
#include "core/AppState.h"
#include "core/frame/RoleMenu.h"

#include <QString>
#include <optional>

class QWidget;

namespace core {

enum class SheetMenu { m_null, m_ruvo, m_ruvo_kq, m_ruvo_cw, m_ruvo_kd };

// The rule of the working windows' open event, in this order: one of the
// three titles (whole string, case-sensitive) → m_null; user type 2 →
// m_ruvo_kd; operator "00" → m_ruvo; finance right → m_ruvo_cw; otherwise
// m_ruvo_kq.
SheetMenu sheetMenuFor(const QString &title, const AppState &state = app());
// The role's menu alone (windows without the three titles, the about box).
SheetMenu sheetMenuOf(RoleMenu role);

QString sheetMenuName(SheetMenu menu);
// The role whose menu it is; nullopt for m_null.
std::optional<RoleMenu> roleOf(SheetMenu menu);

// Replaces the menu the window carries.
void changeMenu(QWidget *window, SheetMenu menu);
// The menu the window carries; nullopt when it has chosen none.
std::optional<SheetMenu> menuOf(const QWidget *window);

inline constexpr const char *kMenuProperty = "menuid";

} // namespace core
