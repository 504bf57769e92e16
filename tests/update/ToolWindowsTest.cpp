// The upload tool's and the updater's windows, driven headless on both engines.
#include "core/controls/uo_editmask.h"
#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "platform/Settings.h"
#include "platform/grid/Grid.h"
#include "platform/grid/GridView.h"
#include "tests/support/Noise.h"
#include "tests/support/TestDb.h"
#include "update/Release.h"
#include "update/ToolApplication.h"
#include "update/UpdateStore.h"
#include "update/w_update.h"
#include "update/w_zc.h"
#include "core/base/Sheet.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <tuple>

using namespace update;

namespace {

// The fixture replaces what a user would do: message boxes and file dialogs are scripted, so a
// modal call returns at once with the answer queued for it. googletest builds a new fixture for
// each test, so the directories and scripts start empty each time, while application-wide state
// such as platform::Settings carries over and has to be reset by the test that touches it.
class ToolWindowsTest : public testsupport::DbTest {
protected:
    // Opening with WriteOnly truncates, so a second call with the same name replaces the content.
    // The QFile is closed when it goes out of scope, which flushes the bytes before the caller
    // uses the path.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = QDir(work.path()).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    // Reads the names in the order the list shows them, so callers check sorting as well as
    // content. Grid rows count from 1, hence the inclusive upper bound.
    QStringList listed(w_zc &w)
    {
        QStringList names;
        for (int r = 1; r <= w.list().rowCount(); ++r)
            names << w.list().item(r, u"filename").toString();
        return names;
    }

    // Keeping keys apart from client lets a test copy only the public key to the updater's side,
    // or none at all.
    QTemporaryDir work, keys, client;
    platform::ScriptedMessages messages;
    platform::ScriptedFileDialogs files;
};

TEST_P(ToolWindowsTest, UploadToolRefusesBadUploadsAndPublishesSignedFiles)
{
    w_zc w(sqlca(), keys.path());
    EXPECT_FALSE(w.cb_8->isEnabled());
    EXPECT_EQ(w.em_1->text(), QStringLiteral("1.0"));
    ASSERT_TRUE(w.connectWith(db().settings()));
    EXPECT_TRUE(w.cb_8->isEnabled() && w.cb_7->isEnabled() && w.cb_6->isEnabled());

    // One window serves the cases in turn, so the case with nothing chosen has to stay first:
    // after it, a file picked in an earlier round could still be selected. The last name has 25
    // characters against the limit of 20.
    struct Case {
        QString file; // empty: nothing chosen
        QString version;
        QString message;
    } refusals[] = {
        {{}, QStringLiteral("1.0"), QStringLiteral("请先选择需要上传的文件！")},
        {writeFile(QStringLiteral("empty.dll"), {}), QStringLiteral("1.0"), QStringLiteral("文件是空的，无法上传！")},
        {writeFile(QStringLiteral("ruvo"), "x"), QStringLiteral("0"), QStringLiteral("请输入大于0的版本号！")},
        {writeFile(QStringLiteral("a-name-longer-than-20.txt"), "x"), QStringLiteral("1.0"),
         QStringLiteral("文件名“a-name-longer-than-20.txt”不能用作升级文件的名称（最多20个字符），无法上传！")},
    };
    for (const Case &c : refusals) {
        if (!c.file.isEmpty()) {
            files.answer(c.file);
            w.chooseFile();
        }
        w.em_1->setText(c.version);
        // Clearing first means last() can only return this round's message. It is null if upload()
        // said nothing, so the pointer is asserted before it is read.
        messages.clear();
        w.upload();
        ASSERT_NE(messages.last(), nullptr) << c.message.toStdString();
        EXPECT_EQ(messages.last()->text, c.message);
        // The count covers the whole table, so a refused upload may not leave a manifest row
        // behind either.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_file")).toInt(), 0) << c.message.toStdString();
    }

    // The literal is split because a hex escape takes in every hex digit that follows it: written
    // in one piece, the E of ELF would become part of the escape. This call also overwrites the
    // one-byte "ruvo" from the refusals.
    files.answer(writeFile(QStringLiteral("ruvo"), "\x7f" "ELF program"));
    w.chooseFile();
    EXPECT_EQ(w.sle_1->text(), QDir::toNativeSeparators(QDir(work.path()).filePath(QStringLiteral("ruvo"))));
    w.em_1->setText(QStringLiteral("3.25"));
    messages.clear();
    w.upload();
    // First use: the key pair is made and the public key file is named.
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_TRUE(messages.shown()[0].text.contains(publicKeyFileName()));
    EXPECT_EQ(messages.last()->text, QStringLiteral("上传成功！"));
    // The manifest is stored as a row of its own beside the files it signs, so one upload into an
    // empty table gives two rows.
    EXPECT_EQ(listed(w), (QStringList{"ruvo", "ruvo.manifest"}));
    QFileInfo privateKey(QDir(keys.path()).filePath(QStringLiteral("operator.key")));
    // Qt's permission flags use one hex digit per class, so 0x0077 selects the read, write and
    // execute bits of group and others. The owner's bits lie higher and are not tested.
    EXPECT_EQ(privateKey.permissions() & 0x0077, 0) << "private key readable by its owner only";

    // The key is read back from the file the window wrote, so the check also proves that this file
    // belongs to the private key that signed the manifest.
    const auto publicKey = readPublicKeyFile(QDir(keys.path()).filePath(publicKeyFileName()));
    ASSERT_TRUE(publicKey);
    const auto manifest = verifyManifest(fileContent(sqlca(), manifestName()), *publicKey);
    ASSERT_TRUE(manifest);
    // Versions are shown with three decimals, so the 3.25 typed above reads 3.250.
    EXPECT_EQ(versionText(manifest->version), QStringLiteral("3.250"));
}

// A row changed behind the tool's back: the upload tool says which file and
// stores nothing; "上传成功！" never follows.
TEST_P(ToolWindowsTest, UploadToolNamesATamperedRowAndStoresNothing)
{
    // Creating the key pair beforehand lets the window sign with the same key as storeFile(), and
    // it has no new key to announce, so exactly one message is expected below.
    const SigningKey key = *loadOrCreateOperatorKey(keys.path());
    ASSERT_TRUE(storeFile(sqlca(), QStringLiteral("ruvo"), db::Decimal(3), "\x7f" "ELF good", key));
    // Only the content changes, and it keeps its length, so neither the name, the version nor the
    // size gives the change away. The manifest row still describes the old bytes.
    db().exec(QStringLiteral("UPDATE t_file SET filedata = ? WHERE filename = 'ruvo'"), {QByteArray("\x7f" "ELF evil")});
    ASSERT_TRUE(db().commit());
    w_zc w(sqlca(), keys.path());
    ASSERT_TRUE(w.connectWith(db().settings()));
    // The upload is of an unrelated file on purpose. The manifest is signed over the whole set, so
    // storing manual.html would also put a fresh signature on the altered "ruvo".
    files.answer(writeFile(QStringLiteral("manual.html"), "<p>"));
    w.chooseFile();
    w.em_1->setText(QStringLiteral("3.0"));
    messages.clear();
    w.upload();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last()->text, QStringLiteral("文件“ruvo”与已签名的发布清单不符，可能被改动过，没有重新签名。"
                                                    "请重新上传或删除这些文件后再试！"));
    EXPECT_EQ(listed(w), (QStringList{"ruvo", "ruvo.manifest"}));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_file WHERE filename = 'manual.html'")).toInt(), 0);
}

TEST_P(ToolWindowsTest, DeletionAsksFirstAndHeadersSort)
{
    const SigningKey key = *loadOrCreateOperatorKey(keys.path());
    ASSERT_TRUE(storeFile(sqlca(), QStringLiteral("b"), db::Decimal(2), "b", key));
    ASSERT_TRUE(storeFile(sqlca(), QStringLiteral("a"), db::Decimal(1), "a", key));
    w_zc w(sqlca(), keys.path());
    ASSERT_TRUE(w.connectWith(db().settings()));
    // Highest version first: b is 2 and a is 1. The manifest carries the highest version in the
    // set, here 2, so it ties with b and comes after it by name.
    EXPECT_EQ(listed(w), (QStringList{"b", "ruvo.manifest", "a"}));

    // No row is selected by the test, so deleteCurrent() acts on the first one, b. The answer must
    // be queued before the call, because the question is asked inside it.
    messages.answerNo();
    w.deleteCurrent();
    EXPECT_EQ(messages.last()->text, QStringLiteral("确实要删除文件“b”吗？"));
    EXPECT_EQ(listed(w).size(), 3);
    messages.answerYes();
    w.deleteCurrent();
    EXPECT_EQ(listed(w), (QStringList{"a", "ruvo.manifest"}));
    // The manifest follows: it now vouches for "a" alone, at version 1.
    const auto manifest = verifyManifest(fileContent(sqlca(), manifestName()), key.publicKey);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->files.size(), 1u);
    EXPECT_EQ(manifest->version, db::Decimal(1));

    // Dropping the sort gives the clicks a known start. They build on each other: a first click
    // sorts ascending, a second on the same header reverses, a third turns back. With b gone both
    // rows have version 1, so the click on ver_t meets a tie and a stays ahead.
    w.list().setSort(QString());
    const std::pair<const char *, QStringList> clicks[] = {
        {"filename_t", {"a", "ruvo.manifest"}},
        {"filename_t", {"ruvo.manifest", "a"}},
        {"filename_t", {"a", "ruvo.manifest"}},
        {"ver_t", {"a", "ruvo.manifest"}},
    };
    for (const auto &[header, order] : clicks) {
        // Data rows start at 1, so row 0 together with the header's name stands for a click on the
        // heading.
        emit w.dw_1->clicked(0, QString::fromLatin1(header));
        EXPECT_EQ(listed(w), order);
    }
}

TEST_P(ToolWindowsTest, UpdaterShowsVersionsAndInstallsTheSignedRelease)
{
    const SigningKey key = *loadOrCreateOperatorKey(keys.path());
    ASSERT_TRUE(storeFile(sqlca(), QStringLiteral("ruvo"), *db::Decimal::parse(u"3.2"), "old", key));
    ASSERT_TRUE(storeFile(sqlca(), QStringLiteral("help.chm"), *db::Decimal::parse(u"3.25"), "new help", key));
    QFile::copy(QDir(keys.path()).filePath(publicKeyFileName()),
                QDir(client.path()).filePath(publicKeyFileName()));

    const auto setup = [&](const QString &bz) {
        return UpdaterSetup{db().settings(), bz, client.path(), QDir(client.path()).filePath(publicKeyFileName()), 0};
    };
    {
        // The client already has 3.25, equal to the newest file, so nothing is offered: the
        // version reads 0.000 and the button stays disabled.
        w_update w(sqlca(), setup(QStringLiteral("3.25")));
        ASSERT_TRUE(w.open());
        EXPECT_EQ(w.st_5->text(), QStringLiteral("0.000"));
        EXPECT_FALSE(w.cb_1->isEnabled());
    }
    // Files are compared one by one with the client's version: 3.25 is above 3.22, so help.chm is
    // installed, while 3.2 is below it, so ruvo is left out.
    w_update w(sqlca(), setup(QStringLiteral("3.22")));
    ASSERT_TRUE(w.open());
    EXPECT_EQ(w.st_6->text(), QStringLiteral("3.22"));
    EXPECT_EQ(w.st_5->text(), QStringLiteral("3.250"));
    ASSERT_TRUE(w.cb_1->isEnabled());
    w.download();
    EXPECT_EQ(messages.last()->text, QStringLiteral("更新成功！"));
    EXPECT_EQ(w.st_6->text(), QStringLiteral("3.250"));
    // isHidden() reports an explicit hide even though this window is never shown; isVisible()
    // would be false for both widgets and prove nothing.
    EXPECT_FALSE(w.cb_1->isHidden());
    EXPECT_TRUE(w.jd_1->isHidden());
    QFile help(QDir(client.path()).filePath(QStringLiteral("help.chm")));
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    EXPECT_EQ(help.readAll(), QByteArray("new help"));
    EXPECT_FALSE(QFile::exists(QDir(client.path()).filePath(QStringLiteral("ruvo")))) << "3.2 is not newer than 3.22";
}

// A client that has seen 3.200 is later offered the older signed 3.150 set,
// put back in t_file by someone with the shared account: the updater offers
// it (it is above the client's 3.100) but refuses to install it, saying why.
TEST_P(ToolWindowsTest, UpdaterRefusesAnOlderSignedReleaseThanOneItHasSeen)
{
    platform::Settings::remove(QString::fromLatin1(SeenVersionSetting)); // what earlier tests installed
    const SigningKey key = *loadOrCreateOperatorKey(keys.path());
    QFile::copy(QDir(keys.path()).filePath(publicKeyFileName()), QDir(client.path()).filePath(publicKeyFileName()));
    ASSERT_TRUE(storeFile(sqlca(), QStringLiteral("ruvo"), *db::Decimal::parse(u"3.15"), "program 3.150", key));
    // All rows are saved, the manifest included, because the older set only verifies together with
    // the manifest signed for it.
    std::vector<std::tuple<QString, QVariant, QByteArray>> older;
    {
        db::Rows rows = sqlca().exec(QStringLiteral("SELECT filename, ver, filedata FROM t_file"));
        while (rows.next())
            older.emplace_back(rows.text(0), rows.value(1), rows.value(2).toByteArray());
    }
    db().rollback();
    ASSERT_TRUE(storeFile(sqlca(), QStringLiteral("ruvo"), *db::Decimal::parse(u"3.2"), "program 3.200", key));
    const UpdaterSetup setup{db().settings(), QStringLiteral("3.10"), client.path(),
                             QDir(client.path()).filePath(publicKeyFileName()), 0};
    {
        // Opening the window is enough to record the release as seen: download() is not called
        // here, yet the refusal further down names 3.200.
        w_update w(sqlca(), setup);
        ASSERT_TRUE(w.open()); // sees 3.200, installs nothing yet
        EXPECT_EQ(w.st_5->text(), QStringLiteral("3.200"));
    }
    db().exec(QStringLiteral("DELETE FROM t_file"));
    for (const auto &[name, ver, data] : older)
        db().exec(QStringLiteral("INSERT INTO t_file (filename, ver, filedata) VALUES (?, ?, ?)"), {name, ver, data});
    ASSERT_TRUE(db().commit());
    w_update w(sqlca(), setup);
    ASSERT_TRUE(w.open());
    EXPECT_EQ(w.st_5->text(), QStringLiteral("3.150"));
    w.download();
    ASSERT_NE(messages.last(), nullptr);
    EXPECT_TRUE(messages.last()->text.contains(QStringLiteral("3.150")) && messages.last()->text.contains(QStringLiteral("3.200")))
        << messages.last()->text.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(client.path()).filePath(QStringLiteral("ruvo"))));
    // The setting outlives this test, and a remembered 3.200 would make the updater refuse lower
    // releases in tests that run later.
    platform::Settings::remove(QString::fromLatin1(SeenVersionSetting));
}

TEST_P(ToolWindowsTest, UpdaterWithoutPublicKeyRefusesAndWritesNothing)
{
    // This key exists only in memory, so the release is properly signed but the client directory
    // has no public key to check it with. open() still succeeds; the refusal comes from
    // download().
    const SigningKey key = SigningKey::generate();
    ASSERT_TRUE(storeFile(sqlca(), QStringLiteral("ruvo"), db::Decimal(4), "new", key));
    w_update w(sqlca(), UpdaterSetup{db().settings(), QStringLiteral("3.22"), client.path(),
                                     QDir(client.path()).filePath(publicKeyFileName()), 0});
    ASSERT_TRUE(w.open());
    w.download();
    ASSERT_NE(messages.last(), nullptr);
    EXPECT_TRUE(messages.last()->text.startsWith(QStringLiteral("没有找到发布公钥文件"))) << messages.last()->text.toStdString();
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would also
    // fail the test.
    EXPECT_TRUE(QDir(client.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

// Settings the updater cannot read (a file of random bytes) are said, with
// what to do; it connects to nothing, not to the embedded database in place
// of the one configured.
TEST_P(ToolWindowsTest, UpdaterWithDamagedSettingsSaysSoAndConnectsNothing)
{
    const QString previous = platform::Settings::fileName();
    const QString damaged = writeFile(QStringLiteral("kh.ini"), testsupport::noise(4096));
    // The settings file is switched for the whole process, so the previous one is put back
    // straight after the single read that needs the damaged one.
    platform::Settings::useFile(damaged);
    const db::StoredConnection stored = db::ConnectionSettings::fromStore();
    platform::Settings::useFile(previous);
    EXPECT_TRUE(stored.problem.contains(QStringLiteral("已损坏，无法读取"))) << stored.problem.toStdString();
    EXPECT_TRUE(stored.problem.contains(QStringLiteral("请按“数据库配置”重新设置数据库连接。")));
    // The fixture's own connection is already open, so only a separate, unconnected Sqlca can show
    // that open() made no connection.
    db::Sqlca own(QStringLiteral("updater_damaged_settings"));
    UpdaterSetup setup{stored.connection, QStringLiteral("3.22"), client.path(),
                       QDir(client.path()).filePath(publicKeyFileName()), 0};
    setup.connectionProblem = stored.problem;
    w_update w(own, setup);
    EXPECT_FALSE(w.open());
    EXPECT_FALSE(own.isConnected());
    ASSERT_NE(messages.last(), nullptr);
    EXPECT_EQ(messages.last()->text, stored.problem);
    EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
}

// Both tools' windows carry the product icon, and the tools speak Chinese in
// Qt's own dialogs (the upload tool's file dialog) as the client does.
TEST_P(ToolWindowsTest, ToolsHaveTheirIconAndChineseDialogs)
{
    // The static_cast is unchecked, so the test program has to run under a QApplication and not a
    // plain QCoreApplication.
    prepareToolApplication(*static_cast<QApplication *>(QCoreApplication::instance()), QCoreApplication::applicationName());
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    // Without a loaded translation translate() returns the English source text. Two contexts are
    // checked because Qt keeps the file dialog's own texts apart from those of the standard
    // buttons.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("打开"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    w_zc upload(sqlca(), work.path());
    EXPECT_FALSE(upload.windowIcon().isNull());
    w_update updater(sqlca(), UpdaterSetup{db().settings(), QStringLiteral("3.22"), client.path(),
                                           QDir(client.path()).filePath(publicKeyFileName()), 0});
    EXPECT_FALSE(updater.windowIcon().isNull());
}

// Both tools on a screen narrower than their own size (the test screen, and
// 1366×768 at 150 %): each window lies on the screen, and each of its buttons
// lies in it or on its scrolling page, which the window can bring into sight.
TEST_P(ToolWindowsTest, ToolWindowsFitTheScreen)
{
    w_zc upload(sqlca(), work.path());
    w_update updater(sqlca(), UpdaterSetup{db().settings(), QStringLiteral("3.22"), client.path(),
                                           QDir(client.path()).filePath(publicKeyFileName()), 0});
    for (QWidget *w : {static_cast<QWidget *>(&upload), static_cast<QWidget *>(&updater)}) {
        SCOPED_TRACE(w->metaObject()->className());
        w->show();
        // Pending show, resize and layout events must be handled first, or the sizes measured
        // below would not be the final ones.
        QCoreApplication::processEvents();
        const QRect room = w->screen()->availableGeometry();
        EXPECT_LE(w->width(), room.width());
        EXPECT_LE(w->height(), room.height());
        const QWidget *page = core::sheetPage(w);
        for (const QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            // Hidden buttons have no meaningful position, and one without an object name could not
            // be identified in the failure text.
            if (!b->isVisibleTo(w) || b->objectName().isEmpty())
                continue;
            // mapTo() needs an ancestor of the button. Where the window has a scrolling page, a
            // button may lie outside the visible part but must still lie on the page.
            const QWidget *within = page ? page : w;
            const QRect at(b->mapTo(within, QPoint(0, 0)), b->size());
            EXPECT_TRUE(within->rect().contains(at)) << b->objectName().toStdString();
        }
        if (page)
            EXPECT_LE(page->minimumSizeHint().width(), page->width());
        w->hide();
    }
    // Guards the premise of the test: on a screen 980 or wider the checks above would pass without
    // the upload tool ever having to shrink.
    ASSERT_LT(upload.screen()->availableGeometry().width(), 980) << "a screen smaller than the upload tool's own size";
}

// TEST_P only defines the tests; they run once the suite is instantiated with its parameters, so
// this line has to stay for any of them to run.
RUVO_DB_TEST_SUITE(ToolWindowsTest);

} // namespace
