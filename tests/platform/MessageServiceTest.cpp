#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "platform/UnitWatch.h"
#include "tests/support/EventWaits.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(MessageService, ScriptedRecordsAndAnswers)
{
    platform::ScriptedMessages messages;
    messages.answer({2});
    EXPECT_FALSE(platform::askYesNo(QStringLiteral("注意"), QStringLiteral("是否保存？")));
    EXPECT_EQ(platform::messageBox(QStringLiteral("t"), QStringLiteral("第一行\r\n第二行\r第三行")), 1);
    // With no answer queued the default button answers.
    EXPECT_TRUE(platform::askYesNo(QStringLiteral("注意"), QStringLiteral("继续？")));
    EXPECT_EQ(messages.service().unanswered, 1);
    ASSERT_EQ(messages.shown().size(), 3u);
    EXPECT_EQ(messages.shown()[0].icon, platform::Icon::Question);
    EXPECT_EQ(messages.shown()[1].text, QStringLiteral("第一行\n第二行\n第三行"));
}

TEST(FileDialogService, ScriptedAnswersAndCancels)
{
    platform::ScriptedFileDialogs dialogs;
    dialogs.answer(QStringLiteral("/tmp/a.xlsx"), QStringLiteral("Excel (*.xlsx)"));
    auto a = platform::getOpenFileName(QStringLiteral("选择文件"), QStringLiteral("Excel (*.xlsx)"));
    EXPECT_EQ(a.path, QStringLiteral("/tmp/a.xlsx"));
    EXPECT_TRUE(platform::getSaveFileName(QStringLiteral("保存"), {}).path.isEmpty());
    ASSERT_EQ(dialogs.asked().size(), 2u);
    EXPECT_EQ(dialogs.asked()[1].kind, platform::FileRequest::Save);
}

namespace {

// A unit of work alive on a watched connection while `alive` holds; the
// dialogs asked for meanwhile are listed in `reported`.
struct LiveUnit {
    bool alive = true;
    platform::UnitWatch watch{[this] { return alive; }};
    QStringList reported;
    platform::InsideUnitHandler previous =
        platform::setInsideUnitHandler([this](const QString &what) { reported << what; });
    ~LiveUnit() { platform::setInsideUnitHandler(std::move(previous)); }
};

// Closes a modal dialog should one open (its own event loop runs the
// check), so that a dialog that waits shows as `opened` instead of hanging.
void closeAnyModal(bool *opened)
{
    QTimer::singleShot(0, [opened] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            *opened = true;
            modal->close();
        }
    });
}

} // namespace

// While a unit is alive the Qt boxes wait for no one: a question is answered
// with its refusing button at once, a message with OK alone comes once no
// unit is alive any more, and each is reported.
TEST(MessageService, QtBoxesWaitForNoOneWhileAUnitIsAlive)
{
    using platform::Buttons;
    const struct {
        Buttons buttons;
        int answer;
    } cases[] = {{Buttons::Ok, 1},          {Buttons::OkCancel, 2},    {Buttons::YesNo, 2},
                 {Buttons::YesNoCancel, 3}, {Buttons::RetryCancel, 2}, {Buttons::AbortRetryIgnore, 1}};
    LiveUnit unit;
    platform::QtMessageService qt;
    bool opened = false;
    for (const auto &c : cases) {
        closeAnyModal(&opened);
        EXPECT_EQ(qt.show({QStringLiteral("注意"), QStringLiteral("第%1问").arg(int(c.buttons)),
                           platform::Icon::Question, c.buttons, 1},
                          nullptr),
                  c.answer)
            << int(c.buttons);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(opened);
    ASSERT_EQ(unit.reported.size(), 6);
    EXPECT_EQ(unit.reported[0], QStringLiteral("消息框“注意”：第0问"));

    // The message with OK alone, and only it, is shown once the unit is over.
    platform::ScriptedMessages messages;
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.shown().empty());
    unit.alive = false;
    testsupport::processEventsUntil([&] { return !messages.shown().empty(); });
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last()->text, QStringLiteral("第0问"));
    EXPECT_EQ(unit.reported.size(), 6);
}

TEST(FileDialogService, TheQtChooserAnswersCancelledWhileAUnitIsAlive)
{
    LiveUnit unit;
    bool opened = false;
    closeAnyModal(&opened);
    const platform::FileAnswer answer =
        platform::QtFileDialogService().ask({platform::FileRequest::Save, QStringLiteral("另存为"), {}, {}}, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(answer.path.isEmpty());
    EXPECT_EQ(unit.reported, QStringList{QStringLiteral("文件对话框“另存为”")});
}

// The scripted services report a dialog asked for inside a unit as the Qt
// ones do, then record and answer it; the hook sees each box as it is shown.
TEST(MessageService, ScriptedServicesReportADialogAskedForInsideAUnit)
{
    platform::ScriptedMessages messages;
    platform::ScriptedFileDialogs files;
    QStringList looked;
    messages.atShow([&](const platform::Message &m) { looked << m.text; });
    platform::messageBox(QStringLiteral("t"), QStringLiteral("单元之外"));
    {
        LiveUnit unit;
        messages.answerNo();
        EXPECT_FALSE(platform::askYesNo(QStringLiteral("注意"), QStringLiteral("单元之内？")));
        EXPECT_TRUE(platform::getOpenFileName(QStringLiteral("选择文件"), {}).path.isEmpty());
        EXPECT_EQ(unit.reported,
                  (QStringList{QStringLiteral("消息框“注意”：单元之内？"), QStringLiteral("文件对话框“选择文件”")}));
    }
    EXPECT_EQ(looked, (QStringList{QStringLiteral("单元之外"), QStringLiteral("单元之内？")}));
    EXPECT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(files.asked().size(), 1u);
}
