#include "menus/FrameSetup.h"

#include "core/registry/WindowRegistry.h"
#include "menus/FrameMenu.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace menus {

bool takesEmptyMenu(const QWidget *sheet)
{
    if (!sheet)
        return false;
    const QString title = sheet->windowTitle();
    return title.isEmpty() || title == QStringLiteral("监考员抽签结果") || title == QStringLiteral("设置各项税费代扣标准") ||
           title == QStringLiteral("清除数据库");
}

void buildFrameMenu(QMainWindow &frame, Role role)
{
    auto *area = qobject_cast<QMdiArea *>(frame.centralWidget());
    if (!area)
        area = frame.findChild<QMdiArea *>();
    core::WindowRegistry::instance().setMdiArea(area);
    FrameMenu *menu = buildMenu(role, &frame, area);
    menu->followActiveSheet([](QMdiSubWindow *sheet) { return takesEmptyMenu(sheet->widget()); });
}

} // namespace menus
