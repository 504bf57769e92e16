/*
 * Turns a class name into at most one live window. open() looks up the registered factory, brings
 * a window that still counts as open to the front, and otherwise lets openSheet() or openDialog()
 * build one and record it in m_open. The records are guarded pointers, so a deleted window reads
 * as null without being taken out. Sheets need setMdiArea() to have been called first, while
 * dialogs also open without a frame.
 */
#include "core/registry/WindowRegistry.h"

#include "core/base/Sheet.h"

#include <QLoggingCategory>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace core {

namespace {

Q_LOGGING_CATEGORY(lcWindows, "ruvo.windows")

QMdiSubWindow *sheetOf(QWidget *window)
{
    // The walk starts at the parent, so a window outside an MDI area runs up to the top level and
    // yields null.
    for (QWidget *w = window ? window->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *sheet = qobject_cast<QMdiSubWindow *>(w))
            return sheet;
    return nullptr;
}

} // namespace

WindowRegistry &WindowRegistry::instance()
{
    static WindowRegistry registry;
    return registry;
}

void WindowRegistry::add(const QString &className, Factory factory, WindowKind kind)
{
    m_entries.insert(className, Entry{std::move(factory), kind});
}

void WindowRegistry::remove(const QString &className)
{
    m_entries.remove(className);
    // Only the record goes: a window that is still showing stays on screen, but openWindow() no
    // longer finds it.
    m_open.remove(className);
}

bool WindowRegistry::contains(const QString &className) const
{
    return m_entries.contains(className);
}

void WindowRegistry::setMdiArea(QMdiArea *area)
{
    m_area = area;
}

QMdiArea *WindowRegistry::mdiArea() const
{
    return m_area;
}

QWidget *WindowRegistry::openWindow(const QString &className) const
{
    QWidget *window = m_open.value(className);
    if (!window)
        return nullptr;
    // A window that has been closed but not yet deleted no longer counts; a
    // minimised sheet hides its window but stays open.
    QMdiSubWindow *sheet = sheetOf(window);
    return (sheet ? sheet->isHidden() : window->isHidden()) ? nullptr : window;
}

QWidget *WindowRegistry::open(const QString &className)
{
    const auto found = m_entries.constFind(className);
    if (found == m_entries.constEnd()) {
        qCInfo(lcWindows, "The window %s is not available in this build.", qPrintable(className));
        return nullptr;
    }
    if (QWidget *window = openWindow(className)) {
        if (QMdiSubWindow *sheet = sheetOf(window)) {
            if (sheet->isMinimized())
                sheet->showNormal();
            if (QMdiArea *area = sheet->mdiArea())
                area->setActiveSubWindow(sheet);
        } else {
            window->raise();
            window->activateWindow();
        }
        return window;
    }
    // The entry is passed as a reference into the hash, so a factory must not add or remove
    // registrations while it runs.
    return found->kind == WindowKind::Sheet ? openSheet(className, *found) : openDialog(className, *found);
}

QWidget *WindowRegistry::openSheet(const QString &className, const Entry &entry)
{
    if (!m_area) {
        qCInfo(lcWindows, "The window %s needs the main frame, which is not open.", qPrintable(className));
        return nullptr;
    }
    QWidget *window = entry.factory();
    if (!window)
        return nullptr;
    // Closing must delete the window, because the destroyed signal is what closes the sheet frame
    // below.
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_open.insert(className, window);
    QMdiSubWindow *sheet = core::openSheet(m_area, window);
    // A window that closes itself takes its sheet frame with it.
    QObject::connect(window, &QObject::destroyed, sheet, &QWidget::close, Qt::QueuedConnection);
    return window;
}

QWidget *WindowRegistry::openDialog(const QString &className, const Entry &entry)
{
    QWidget *window = entry.factory();
    if (!window)
        return nullptr;
    // setParent() replaces the window flags, so the existing ones are passed along; Qt::Dialog
    // keeps the window top-level although it has a parent.
    if (m_area)
        window->setParent(m_area->window(), window->windowFlags() | Qt::Dialog);
    else
        window->setWindowFlags(window->windowFlags() | Qt::Dialog);
    // Modality has to be set before show(), which returns at once: the caller gets the window
    // while it is still open.
    window->setWindowModality(Qt::ApplicationModal);
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_open.insert(className, window);
    core::fitToScreen(window);
    window->show();
    return window;
}

} // namespace core
