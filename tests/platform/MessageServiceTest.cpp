#include "platform/FileDialogService.h"
#include "platform/MessageService.h"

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
