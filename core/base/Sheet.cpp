#include "core/base/Sheet.h"

#include <QMdiSubWindow>
#include <QWidget>

namespace core {

bool closeWindow(QWidget *window)
{
    if (!window)
        return true;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()); sub && sub->widget() == window)
        return sub->close();
    return window->close();
}

} // namespace core
