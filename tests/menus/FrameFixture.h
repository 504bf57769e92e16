#pragma once
// A frame with its sheet area for the menu tests, and a test sheet that asks
// before closing while it holds unsaved changes.
#include "core/AppState.h"
#include "core/registry/WindowRegistry.h"
#include "platform/MessageService.h"

#include <QCloseEvent>
#include <QHash>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace menustest {

inline const QString unsavedQuestion = QStringLiteral("数据没有保存，真的要退出本窗口吗？");

class TestSheet : public QWidget {
public:
    explicit TestSheet(const QString &title)
    {
        setWindowTitle(title);
        resize(240, 160);
    }
    bool modified = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (modified && !platform::askYesNo(core::app().sys_ts, unsavedQuestion, 1, this))
            event->ignore();
        else
            event->accept();
    }
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::app().reset();
        area = new QMdiArea;
        frame.setCentralWidget(area);
        frame.resize(1000, 700);
        frame.show();
        registry().setMdiArea(area);
    }

    void TearDown() override
    {
        for (const QString &name : std::as_const(registered))
            registry().remove(name);
        registry().setMdiArea(nullptr);
    }

    static core::WindowRegistry &registry() { return core::WindowRegistry::instance(); }

    // Registers a window class that makes a TestSheet with the given title.
    void registerSheet(const QString &className, const QString &title,
                       core::WindowKind kind = core::WindowKind::Sheet)
    {
        registered.append(className);
        registry().add(
            className,
            [this, className, title] {
                ++created[className];
                return new TestSheet(title);
            },
            kind);
    }

    // Opens a test sheet through the registry and returns it.
    TestSheet *openSheet(const QString &className, const QString &title)
    {
        if (!registry().contains(className))
            registerSheet(className, title);
        return static_cast<TestSheet *>(registry().open(className));
    }

    QStringList openTitles() const
    {
        QStringList titles;
        for (QMdiSubWindow *sheet : area->subWindowList(QMdiArea::CreationOrder))
            if (!sheet->isHidden())
                titles << sheet->windowTitle();
        return titles;
    }

    QMainWindow frame;
    QMdiArea *area = nullptr;
    QStringList registered;
    QHash<QString, int> created;
};

} // namespace menustest
