// Opening windows by class name: one open window per class, sheets of the
// frame or modal dialogs, unknown names ignored.
#include "core/registry/WindowRegistry.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

using core::WindowKind;
using core::WindowRegistry;

namespace {

// A message handler is a plain function pointer and cannot capture, so messages land in this
// file-level list; the test clears it before use.
QStringList logged;

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    logged << message;
}

class WindowRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        area = new QMdiArea;
        // The frame takes ownership of the area, so nothing here deletes it; it dies with the
        // frame member, after TearDown.
        frame.setCentralWidget(area);
        frame.resize(800, 600);
        frame.show();
        registry().setMdiArea(area);
        // The registry is a single shared instance and these lambdas hold this, so TearDown has to
        // remove both classes before the fixture goes. made counts the windows really built.
        registry().add(QStringLiteral("w_sheet"), [this] {
            ++made;
            auto *w = new QWidget;
            w->setWindowTitle(QStringLiteral("表"));
            return w;
        });
        registry().add(
            QStringLiteral("w_dialog"),
            [this] {
                ++made;
                return new QDialog;
            },
            WindowKind::Dialog);
    }

    void TearDown() override
    {
        registry().remove(QStringLiteral("w_sheet"));
        registry().remove(QStringLiteral("w_dialog"));
        registry().setMdiArea(nullptr);
    }

    static WindowRegistry &registry() { return WindowRegistry::instance(); }
    // Runs the pending deletions and what they post in turn.
    static void flushDeletes()
    {
        // Outside an event loop a plain sendPostedEvents() leaves deferred deletions queued, hence
        // the second call by type. A deletion can post further events, so the pair runs three
        // times.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    int visibleSheets() const
    {
        // isHidden() asks only whether the sheet itself was hidden, so the count does not depend
        // on the frame being visible.
        int n = 0;
        for (QMdiSubWindow *sheet : area->subWindowList())
            n += sheet->isHidden() ? 0 : 1;
        return n;
    }

    QMainWindow frame;
    QMdiArea *area = nullptr;
    int made = 0;
};

TEST_F(WindowRegistryTest, UnknownClassOpensNothingAndIsLogged)
{
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    EXPECT_EQ(registry().open(QStringLiteral("w_nowhere")), nullptr);
    // Restored before the ASSERT below, which could otherwise leave the test with the recorder
    // still installed.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(area->subWindowList().isEmpty());
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().contains(QStringLiteral("w_nowhere")));
}

TEST_F(WindowRegistryTest, ASheetOpensOnceAndComesForwardWhenOpenedAgain)
{
    QWidget *first = registry().open(QStringLiteral("w_sheet"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(area->activeSubWindow()->widget(), first);
    EXPECT_EQ(area->activeSubWindow()->windowTitle(), QStringLiteral("表"));

    // A sheet the registry did not open takes the activation and the first one is then minimized,
    // so opening again has to restore as well as activate.
    QMdiSubWindow *other = area->addSubWindow(new QWidget);
    other->show();
    area->setActiveSubWindow(other);
    area->activeSubWindow()->showNormal();
    qobject_cast<QMdiSubWindow *>(first->parentWidget())->showMinimized();

    EXPECT_EQ(registry().open(QStringLiteral("w_sheet")), first);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(area->activeSubWindow()->widget(), first);
    EXPECT_FALSE(area->activeSubWindow()->isMinimized());
    EXPECT_EQ(registry().openWindow(QStringLiteral("w_sheet")), first);
}

TEST_F(WindowRegistryTest, AClosedSheetOpensAnew)
{
    QWidget *first = registry().open(QStringLiteral("w_sheet"));
    first->parentWidget()->close(); // the sheet's title-bar close
    // Checked before the deletions run: a closed sheet stops counting as open at once, even while
    // its widget may still exist.
    EXPECT_EQ(registry().openWindow(QStringLiteral("w_sheet")), nullptr);
    flushDeletes();
    QWidget *second = registry().open(QStringLiteral("w_sheet"));
    EXPECT_EQ(made, 2);
    EXPECT_EQ(visibleSheets(), 1);

    // Closing the inner widget must take the surrounding sheet along; an empty frame left visible
    // would keep the count at 1.
    second->close(); // the window closes itself (its own close button)
    flushDeletes();
    EXPECT_EQ(registry().openWindow(QStringLiteral("w_sheet")), nullptr);
    EXPECT_EQ(visibleSheets(), 0);
    registry().open(QStringLiteral("w_sheet"));
    EXPECT_EQ(made, 3);
}

TEST_F(WindowRegistryTest, ADialogIsModalOwnedByTheFrameAndOpensOnce)
{
    QWidget *dialog = registry().open(QStringLiteral("w_dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_EQ(dialog->parentWidget(), &frame);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(area->subWindowList().isEmpty());
    // The first open() returned with the modal dialog still up, so it does not block, and the
    // second call finds the same instance.
    EXPECT_EQ(registry().open(QStringLiteral("w_dialog")), dialog);
    EXPECT_EQ(made, 1);
    dialog->close();
    flushDeletes();
    registry().open(QStringLiteral("w_dialog"));
    EXPECT_EQ(made, 2);
    registry().openWindow(QStringLiteral("w_dialog"))->close();
}

TEST_F(WindowRegistryTest, ASheetNeedsTheFrame)
{
    registry().setMdiArea(nullptr);
    EXPECT_EQ(registry().open(QStringLiteral("w_sheet")), nullptr);
    // Refused before the factory runs, so no widget is built that nobody would own.
    EXPECT_EQ(made, 0);
}

} // namespace
