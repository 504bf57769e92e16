#pragma once
// Opens windows by their class name. Each window class registers a factory
// once; the menus then open it as a sheet of the frame (or, where the class
// says so, as a modal dialog owned by the frame). A class has at most one
// open window: opening it again brings the open one forward. A name nobody
// registered opens nothing and is logged.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QMdiArea;

namespace core {

enum class WindowKind {
    Sheet,  // a sheet of the frame's MDI area
    Dialog, // an application-modal window owned by the frame
};

class WindowRegistry {
public:
    using Factory = std::function<QWidget *()>;

    static WindowRegistry &instance();

    // Registers (or replaces) the factory of a window class.
    void add(const QString &className, Factory factory, WindowKind kind = WindowKind::Sheet);
    void remove(const QString &className);
    bool contains(const QString &className) const;

    // The frame's sheet area; the frame sets it when it opens.
    void setMdiArea(QMdiArea *area);
    QMdiArea *mdiArea() const;

    // Opens the window of the class, or brings its open window forward; the
    // window, or null when the class is unknown or no frame is there for a sheet.
    QWidget *open(const QString &className);
    // The open window of the class, or null.
    QWidget *openWindow(const QString &className) const;

private:
    struct Entry {
        Factory factory;
        WindowKind kind = WindowKind::Sheet;
    };
    QWidget *openSheet(const QString &className, const Entry &entry);
    QWidget *openDialog(const QString &className, const Entry &entry);

    QHash<QString, Entry> m_entries;
    QHash<QString, QPointer<QWidget>> m_open;
    QPointer<QMdiArea> m_area;
};

} // namespace core
