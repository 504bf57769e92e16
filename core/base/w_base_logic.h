#pragma once
// The rules of the working-window base that need no window: the header-click
// sort toggle and the texts of its two questions.
#include <QString>

namespace core {

// The question before a window with unsaved changes closes.
inline const QString kCloseQuestion = QStringLiteral("数据没有保存，真的要退出本窗口吗？");
// The question before unsaved changes are dropped by a refresh.
inline const QString kRefreshQuestion = QStringLiteral("数据没有保存，真的要重新读入数据库信息吗？");
// The notice after a successful save.
inline const QString kSaved = QStringLiteral("保存成功!");

// The sort criteria after a click on the grid object `clickedObject` when the
// grid is sorted by `currentSort` ("col A" / "col D", or several, or none).
// A header object is named after its column with "_t" (lower-case t); a click
// on anything else gives a null QString (nothing to do). The grid sorted by
// that one column alone turns round; otherwise it sorts ascending by it alone.
QString toggledSort(const QString &clickedObject, const QString &currentSort);

} // namespace core
