// The connection settings window driven through its controls.
#include "platform/TextLimit.h"
#include "cipher/Cipher.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "core/settings/w_odbc.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "tests/core/LoginFixtures.h"
#include "tests/support/TestDb.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFile>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace core::settings;
namespace setting = platform::setting;
using platform::Settings;

namespace {

// QLineEdit::setText() does not emit textEdited, which Qt keeps for edits by the user, so the
// helper emits it by hand. Tests that want to change a field without the window noticing an edit
// call setText() directly instead.
void type(core::uo_dh_edit *edit, const QString &text)
{
    edit->setText(text);
    emit edit->textEdited(text);
}

// Looks the entry up by its stored data, not its caption, then emits activated by hand because
// setCurrentIndex() does not. An engine missing from the list would give index -1 and leave the
// box without a selection.
void chooseEngine(w_odbc &w, db::Engine engine)
{
    const int i = w.ddlb_1->findData(db::engineName(engine));
    w.ddlb_1->setCurrentIndex(i);
    emit w.ddlb_1->activated(i);
}

} // namespace

TEST(OdbcWindow, OpensWithTheStoredSettings)
{
    testsupport::ScratchSettings store;
    {
        // The first window lives in its own scope, so it is gone before the settings change and a
        // second window reads them afresh.
        w_odbc w;
        EXPECT_EQ(w.windowTitle(), QStringLiteral("数据库配置"));
        EXPECT_EQ(w.ddlb_1->currentData().toString(), QStringLiteral("sqlite"));
        EXPECT_EQ(w.sle_1->text(), db::ConnectionSettings::defaultSqliteFile());
        EXPECT_TRUE(w.sle_2->text().isEmpty());
        EXPECT_FALSE(w.sle_2->isEnabled()) << "the embedded engine needs no server";
        EXPECT_TRUE(w.cb_2->isEnabled());
        EXPECT_FALSE(w.cb_1->isEnabled());
        EXPECT_FALSE(w.uo_1->isEnabled());
    }
    // User and password are stored enciphered under this key, so the plain texts expected below
    // show that the window deciphers them while loading.
    const QString key = core::app().sys_mm;
    Settings::setValue(setting::Engine, QStringLiteral("postgres"));
    Settings::setValue(setting::ServerName, QStringLiteral("db1"));
    Settings::setValue(setting::User, *cipher::encipher(key, QStringLiteral("ruvo_user")));
    // The blanks around the password must come back unchanged: loading may not trim it.
    Settings::setValue(setting::Password, *cipher::encipher(key, QStringLiteral(" secret ")));
    w_odbc w;
    EXPECT_EQ(w.ddlb_1->currentData().toString(), QStringLiteral("postgres"));
    EXPECT_EQ(w.sle_2->text(), QStringLiteral("db1"));
    // No database name was stored, so this is the window's own default for Postgres; with SQLite
    // the same field showed the default file above.
    EXPECT_EQ(w.sle_1->text(), QStringLiteral("ruvo"));
    EXPECT_EQ(w.sle_4->text(), QStringLiteral("ruvo_user"));
    EXPECT_EQ(w.sle_5->text(), QStringLiteral(" secret "));
    EXPECT_EQ(w.sle_5->echoMode(), QLineEdit::Password);
    EXPECT_EQ(platform::characterLimit(w.sle_2), 30);
    EXPECT_EQ(platform::characterLimit(w.sle_1), 16);
    EXPECT_EQ(platform::characterLimit(w.sle_4), 16);
    EXPECT_EQ(platform::characterLimit(w.sle_5), 30);
    // The default database name shown in the field must not leak into the settings merely because
    // the window was opened.
    EXPECT_FALSE(Settings::contains(setting::Database)) << "opening writes nothing";
}

TEST(OdbcWindow, FieldChecksInOrderWithFocus)
{
    testsupport::ScratchSettings store;
    platform::ScriptedMessages messages;
    w_odbc w;
    chooseEngine(w, db::Engine::Postgres);
    // The database field can open with a default name, so it is emptied here; otherwise the second
    // step would find it filled and its message would not appear.
    type(w.sle_1, QString());
    struct Step {
        core::uo_dh_edit *field;
        const char *value;
        const char *message;
    };
    // The rows stand in the order in which the window checks its fields. A step relies on the
    // earlier rows having filled their fields, so reordering them breaks the test.
    const Step steps[] = {
        {w.sle_2, "db1", "请输入数据库服务器的名称或IP地址！\n如：LUNARO、192.168.0.1"},
        {w.sle_1, "ruvo", "请输入数据库名称！\n如：ruvo、tovsa"},
        {w.sle_4, "sa", "请输入连接数据库服务器的帐号！\n如：postgres"},
        {w.sle_5, "pw", "请输入连接数据库服务器的帐号的密码！"},
    };
    for (const auto &step : steps) {
        messages.clear();
        // Test and save must refuse alike. Messages are not cleared between the two presses, hence
        // one message after cb_2 and two after cb_1.
        for (auto *button : {w.cb_2, w.cb_1}) {
            // Save is disabled until a connection test succeeds, so it is enabled by force to
            // reach its own field check.
            button->setEnabled(true);
            testsupport::press(button);
            ASSERT_EQ(messages.shown().size(), button == w.cb_2 ? 1u : 2u);
            EXPECT_EQ(messages.last()->text, QString::fromUtf8(step.message));
            EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
            EXPECT_EQ(messages.last()->title, QStringLiteral("星衡 V3.22"));
            EXPECT_EQ(w.focusWidget(), step.field);
        }
        type(step.field, QStringLiteral("   ")); // blanks only count as empty
        messages.clear();
        testsupport::press(w.cb_2);
        EXPECT_EQ(messages.last()->text, QString::fromUtf8(step.message));
        // The valid value lets the next round get past this field. After the last one nothing is
        // pressed, so no connection is tried with these made-up values.
        type(step.field, QString::fromUtf8(step.value));
    }
    EXPECT_FALSE(Settings::contains(setting::ServerName)) << "refusals write nothing";
}

TEST(OdbcWindow, ExportCancelledWrongFolderAndNameRule)
{
    testsupport::ScratchSettings store;
    platform::ScriptedMessages messages;
    platform::ScriptedFileDialogs files;
    Settings::setValue(setting::ServerName, QStringLiteral("db1"));
    w_odbc w;
    // Export normally waits for a successful connection test; enabling it directly keeps this test
    // free of a database.
    w.uo_1->setEnabled(true);

    // Cancelling still records the request, so the dialog's caption and kind can be checked, but
    // it must end silently.
    files.cancel();
    testsupport::press(w.uo_1);
    ASSERT_EQ(files.asked().size(), 1u);
    EXPECT_EQ(files.asked()[0].caption, QStringLiteral("选择文件存放位置，输入文件名 "));
    EXPECT_EQ(files.asked()[0].kind, platform::FileRequest::Save);
    EXPECT_TRUE(messages.shown().empty());

    files.answer(store.dir() + QStringLiteral("/settings"));
    testsupport::press(w.uo_1);
    // The answer had no extension, and the file is found with ".REG" added: "settings" becomes
    // "settings.REG".
    QFile f(store.dir() + QStringLiteral("/settings.REG"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), exportBytes());
    EXPECT_TRUE(messages.shown().empty());

    // This name already has an extension, but its folder does not exist, so creating the file
    // fails and the first message of this test appears.
    files.answer(store.dir() + QStringLiteral("/missing/folder/settings.reg"));
    testsupport::press(w.uo_1);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last()->text, QStringLiteral("不能打开或创建文件！"));
    EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
}

// Holds the scratch settings and scripted messages as members, so both are in place before a test
// body creates its window and outlive that window.
class OdbcWindowDbTest : public testsupport::DbTest {
protected:
    testsupport::ScratchSettings m_store;
    platform::ScriptedMessages m_messages;
};

TEST_P(OdbcWindowDbTest, TestEnablesSaveAndExportUntilAnEdit)
{
    w_odbc w;
    QSignalSpy saved(&w, &w_odbc::saved);
    const auto s = db().settings();
    chooseEngine(w, GetParam());
    type(w.sle_2, s.servername);
    type(w.sle_1, s.database);
    // SQLite uses no server, user or password, so a dash merely fills those fields.
    type(w.sle_4, isPostgres() ? s.user : QStringLiteral("-"));
    // The connection must succeed in spite of the blank added to the password.
    type(w.sle_5, isPostgres() ? s.password + QStringLiteral(" ") : QStringLiteral("-"));
    // With an empty password the field would hold just the added blank, which the field check
    // treats as empty and refuses before connecting. Some other text is needed to get as far as
    // the server.
    if (isPostgres() && s.password.isEmpty())
        type(w.sle_5, QStringLiteral("trust-ignored"));

    testsupport::press(w.cb_2);
    ASSERT_EQ(m_messages.shown().size(), 1u);
    EXPECT_EQ(m_messages.last()->text, QStringLiteral("连接成功！"));
    EXPECT_EQ(m_messages.last()->icon, platform::Icon::Information);
    EXPECT_TRUE(w.cb_1->isEnabled());
    EXPECT_TRUE(w.uo_1->isEnabled());
    EXPECT_TRUE(sqlca().isConnected()) << "the application's connection stays";

    // A failed test leaves save and export as they were.
    const QString good = isPostgres() ? w.sle_2->text() : w.sle_1->text();
    // setText() emits no textEdited, so save and export stay enabled from the good test. Using
    // type() here would disable them and hide what the failed test does to them.
    if (isPostgres())
        w.sle_2->setText(QStringLiteral("127.0.0.1:1"));
    else
        w.sle_1->setText(QDir::tempPath() + QStringLiteral("/no/such/folder/x.db"));
    testsupport::press(w.cb_2);
    EXPECT_EQ(m_messages.last()->text, QStringLiteral("连接失败！"));
    EXPECT_EQ(m_messages.last()->icon, platform::Icon::StopSign);
    EXPECT_TRUE(w.cb_1->isEnabled());
    // Restored without an edit as well, so save is still enabled and stores the values that
    // connected.
    if (isPostgres())
        w.sle_2->setText(good);
    else
        w.sle_1->setText(good);

    testsupport::press(w.cb_1);
    EXPECT_EQ(m_messages.last()->text, QStringLiteral("数据库配置保存成功！"));
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(Settings::text(setting::Engine), db::engineName(GetParam()));
    EXPECT_EQ(Settings::text(setting::Database), s.database);
    EXPECT_EQ(Settings::text(setting::Version), QStringLiteral("3.22"));
    testsupport::press(w.cb_1);
    EXPECT_EQ(saved.count(), 2) << "a second save saves again";

    // Any edit disables save and export, also back to the tested text.
    type(w.sle_1, w.sle_1->text());
    EXPECT_FALSE(w.cb_1->isEnabled());
    EXPECT_FALSE(w.uo_1->isEnabled());
}

RUVO_DB_TEST_SUITE(OdbcWindowDbTest);

// The engine list shows its entry whole in its own font, closed and open:
// the box's text field and each row of the open list are at least as high
// as the text (the "g" and ")" of "数据库服务器(PostgreSQL)" reach below
// the line), and the open list as wide as each entry.
TEST(OdbcWindow, EngineListShowsItsEntriesWhole)
{
    testsupport::ScratchSettings store;
    w_odbc w;
    w.show();
    // Lets the shown window finish its pending layout and style work before fonts and rectangles
    // are measured.
    QCoreApplication::processEvents();
    const QFontMetrics text(w.ddlb_1->font());
    for (int i = 0; i < w.ddlb_1->count(); ++i) {
        SCOPED_TRACE(w.ddlb_1->itemText(i).toStdString());
        w.ddlb_1->setCurrentIndex(i);
        QCoreApplication::processEvents();
        // The option is filled by hand with the box's state, rectangle and text, so that the style
        // can tell how much room it leaves for the text inside the frame and beside the arrow.
        QStyleOptionComboBox box;
        box.initFrom(w.ddlb_1);
        box.rect = w.ddlb_1->rect();
        box.currentText = w.ddlb_1->currentText();
        const QRect field = w.ddlb_1->style()->subControlRect(QStyle::CC_ComboBox, &box, QStyle::SC_ComboBoxEditField, w.ddlb_1);
        // Far larger than an entry, so the measured height is that of the text on one line and not
        // limited by the rectangle.
        const QRect room(0, 0, 100000, 1000);
        EXPECT_GE(field.height(), text.boundingRect(room, Qt::AlignLeft | Qt::AlignVCenter, w.ddlb_1->itemText(i)).height());
    }
    w.ddlb_1->showPopup();
    QCoreApplication::processEvents();
    QAbstractItemView *list = w.ddlb_1->view();
    ASSERT_TRUE(list->isVisible());
    for (int i = 0; i < w.ddlb_1->count(); ++i) {
        SCOPED_TRACE(w.ddlb_1->itemText(i).toStdString());
        const QRect room(0, 0, 100000, 1000);
        EXPECT_GE(list->visualRect(list->model()->index(i, 0)).height(),
                  text.boundingRect(room, Qt::AlignLeft | Qt::AlignVCenter, w.ddlb_1->itemText(i)).height());
        // The viewport leaves out the frame and any scroll bar, so this compares the text with the
        // width really left for a row.
        EXPECT_GE(list->viewport()->width(), text.horizontalAdvance(w.ddlb_1->itemText(i)));
    }
    w.ddlb_1->hidePopup();
}
