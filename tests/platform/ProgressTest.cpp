/*
 * Runs platform::Progress through short, long, cancelled and scripted work. The work calls step()
 * with its percentage and goes on while that returns true; the same call brings up the dialog once
 * the minimum duration has passed. Until then a busy pointer shows the wait, and finish() or the
 * destructor takes away whatever is showing. The pointer and the modal dialog belong to the whole
 * application, so each test must leave neither behind.
 */
#include "platform/Progress.h"

#include <QApplication>
#include <QDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The minimum duration of the works below that show their dialog: far
// longer than a busy machine takes between two of their steps, so that the
// first steps show nothing, and the work then sleeps past it.
constexpr int Minimum = 1000;

// Looks the dialogs up by object name below the parent, which also finds one that the Progress
// object no longer reports. Hidden ones are passed over.
QList<QDialog *> openDialogs(QWidget &parent)
{
    QList<QDialog *> open;
    for (QDialog *d : parent.findChildren<QDialog *>(QStringLiteral("dlg_progress")))
        if (d->isVisible())
            open << d;
    return open;
}

// The three steps follow one another at once, well inside the 1000 ms, so none of them may open a
// dialog.
TEST(Progress, ShortWorkShowsNothingEvenAfterTheMinimumDuration)
{
    QWidget parent;
    parent.show();
    {
        platform::Progress progress(QStringLiteral("t"), QStringLiteral("正在导入……"), &parent, Minimum);
        for (int p : {0, 40, 100})
            EXPECT_TRUE(progress.step(p));
        EXPECT_EQ(progress.dialog(), nullptr);
    }
    // Runs the event loop for 1200 ms after the work is over, so that a timer left behind would
    // have fired and shown its dialog by now.
    QTest::qWait(Minimum + 200);
    EXPECT_TRUE(openDialogs(parent).isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(Progress, LongWorkShowsTheDialogUntilItEndsAndCanBeCancelled)
{
    QWidget parent;
    parent.show();
    platform::Progress progress(QStringLiteral("注意"), QStringLiteral("正在导入……"), &parent, Minimum);
    EXPECT_TRUE(progress.step(0));
    EXPECT_EQ(progress.dialog(), nullptr);
    // Sleeps without handling events, so it is the next step that must notice the time has passed
    // and open the dialog.
    QThread::msleep(Minimum);
    EXPECT_TRUE(progress.step(40));
    ASSERT_NE(progress.dialog(), nullptr);
    EXPECT_TRUE(progress.dialog()->isVisible());
    EXPECT_EQ(progress.dialog()->windowTitle(), QStringLiteral("注意"));
    EXPECT_EQ(progress.dialog()->findChild<QProgressBar *>()->value(), 40);

    // 取消 ends the work at its next step; the dialog goes with finish().
    auto *cancel = progress.dialog()->findChild<QPushButton *>(QStringLiteral("cb_cancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
    cancel->click();
    EXPECT_FALSE(progress.step(50));
    EXPECT_TRUE(progress.wasCanceled());
    progress.finish();
    EXPECT_EQ(progress.dialog(), nullptr);
    // Cancelled and finished work keeps answering false, which lets a loop that steps once more
    // still end.
    EXPECT_FALSE(progress.step(60)) << "a finished progress shows nothing again";
    QTest::qWait(100);
    EXPECT_TRUE(openDialogs(parent).isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The pointer and the dialog take turns: the busy pointer holds from construction until the dialog
// opens.
TEST(Progress, ThePointerShowsTheWaitUntilTheDialogShowsIt)
{
    QWidget parent;
    parent.show();
    // A busy pointer left over from elsewhere would make the later checks meaningless, so the test
    // stops here.
    ASSERT_FALSE(platform::BusyCursor::showing());
    {
        platform::Progress progress(QStringLiteral("t"), QStringLiteral("正在保存……"), &parent, Minimum);
        EXPECT_TRUE(platform::BusyCursor::showing()) << "from the start of the work";
        EXPECT_TRUE(progress.step(10));
        EXPECT_TRUE(platform::BusyCursor::showing());
        QThread::msleep(Minimum);
        EXPECT_TRUE(progress.step(20));
        ASSERT_NE(progress.dialog(), nullptr);
        EXPECT_FALSE(platform::BusyCursor::showing()) << "the dialog's 取消 takes the ordinary pointer";
    }
    EXPECT_FALSE(platform::BusyCursor::showing());
    {
        // Short work gives the pointer back at its end; nested waits stack.
        platform::BusyCursor outer;
        {
            platform::Progress progress(QStringLiteral("t"), QStringLiteral("正在保存……"), &parent);
            progress.finish();
            // finish() gives back only its own wait; the outer one still holds the pointer.
            EXPECT_TRUE(platform::BusyCursor::showing());
        }
        // The destructor ran after finish() and must not release a second time, or the outer wait
        // would be lost.
        EXPECT_TRUE(platform::BusyCursor::showing());
    }
    EXPECT_FALSE(platform::BusyCursor::showing());
}

// The scripted object is declared first so that it is in place when the Progress is built and
// outlives it. cancelAt(50) is a threshold: 10 passes, and 60 is refused although 50 itself never
// came. The refused value is recorded as well.
TEST(Progress, ScriptedRecordsAndCancels)
{
    platform::ScriptedProgress scripted;
    scripted.cancelAt(50);
    platform::Progress progress(QStringLiteral("t"), QStringLiteral("正在抽签……"), nullptr);
    EXPECT_TRUE(progress.step(10));
    EXPECT_FALSE(progress.step(60));
    EXPECT_EQ(scripted.labels, QStringList{QStringLiteral("正在抽签……")});
    EXPECT_EQ(scripted.values, (std::vector<int>{10, 60}));
}

} // namespace
