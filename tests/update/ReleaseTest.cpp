// The update store, signed releases and their installation, on both engines.
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"
#include "platform/db/ExamLock.h"
#include "tests/support/HeldWrites.h"
#include "tests/support/TestDb.h"
#include "update/Install.h"
#include "update/Release.h"
#include "update/UpdateStore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <map>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

using db::Decimal;
using namespace update;

namespace {

Decimal v(const char *text) { return *Decimal::parse(QString::fromLatin1(text)); }

// Every file under `folder` (hidden ones too) with its content.
std::map<QString, QByteArray> snapshot(const QString &folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        f.open(QIODevice::ReadOnly);
        files[QDir(folder).relativeFilePath(f.fileName())] = f.readAll();
    }
    return files;
}

class ReleaseTest : public testsupport::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        ASSERT_TRUE(client.isValid());
        key = SigningKey::generate();
    }
    void publish(const char *name, const char *ver, const QByteArray &content)
    {
        ASSERT_TRUE(db().commit()); // the rows the test wrote, before the upload's own unit
        ASSERT_TRUE(storeFile(sqlca(), QString::fromLatin1(name), v(ver), content, key)) << sqlca().errorMessage().toStdString();
    }
    std::optional<InstallFailure> install(const char *own)
    {
        EXPECT_TRUE(db().commit()); // the rows the test wrote, before the install reads them
        const auto newest = newestAbove(sqlca(), v(own));
        return installRelease(sqlca(), v(own), newest.value_or(Decimal()), client.path(), key.publicKey);
    }
    QByteArray clientFile(const QString &name)
    {
        QFile f(QDir(client.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir client;
    SigningKey key;
};

TEST(ReleaseRules, ChunkCounts)
{
    const std::pair<qint64, qint64> cases[] = {{0, 0}, {1, 1}, {32765, 1}, {32766, 2}, {65530, 2}, {65531, 3}};
    for (auto [length, chunks] : cases)
        EXPECT_EQ(chunkCount(length), chunks) << length;
}

TEST(ReleaseRules, ManifestSignatureCoversEveryByte)
{
    const SigningKey key = SigningKey::generate();
    const Manifest m = manifestOf({describe(QStringLiteral("ruvo"), Decimal(3), QByteArray("\x7f" "ELF...")),
                                   describe(QStringLiteral("manual.html"), Decimal(2), QByteArray("<p>"))});
    const QByteArray text = signManifest(m, key);
    const auto back = verifyManifest(text, key.publicKey);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->version, Decimal(3));
    ASSERT_EQ(back->files.size(), 2u);
    EXPECT_EQ(back->find(QStringLiteral("ruvo"))->mode, 0755);
    EXPECT_EQ(back->find(QStringLiteral("manual.html"))->mode, 0644);

    QString why;
    EXPECT_FALSE(verifyManifest(text, SigningKey::generate().publicKey, &why)) << "another key";
    for (qsizetype i = 0; i < text.indexOf("signature"); i += 7) {
        QByteArray tampered = text;
        tampered[i] = char(tampered[i] ^ 1);
        EXPECT_FALSE(verifyManifest(tampered, key.publicKey)) << "byte " << i;
    }
    EXPECT_FALSE(verifyManifest(text.left(text.indexOf("signature")), key.publicKey, &why)) << "unsigned";
    EXPECT_FALSE(why.isEmpty());
}

TEST_P(ReleaseTest, VersionTableDecidesWhatEachClientGets)
{
    publish("a", "1.1", "A");
    publish("b", "1.1", "B");
    publish("c", "1.2", "C");
    struct Case {
        const char *own;
        std::optional<Decimal> newest;
        QStringList files;
    } cases[] = {
        {"1.0", v("1.2"), {"a", "b", "c"}}, // skipped a release: gets everything newer
        {"1.1", v("1.2"), {"c"}},
        {"1.2", std::nullopt, {}},
        {"1.3", std::nullopt, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(newestAbove(sqlca(), v(c.own)), c.newest) << c.own;
        QStringList names;
        for (const StoredFile &f : filesAbove(sqlca(), v(c.own)))
            names << f.filename;
        EXPECT_EQ(names, c.files) << c.own;
    }
    // The list: newest version first, then by name; the manifest rides along.
    QStringList listed;
    for (const StoredFile &f : listFiles(sqlca()))
        listed << f.filename + QLatin1Char('@') + versionText(f.ver);
    EXPECT_EQ(listed, (QStringList{"c@1.200", "ruvo.manifest@1.200", "a@1.100", "b@1.100"}));
}

TEST_P(ReleaseTest, ReuploadReplacesTheRowAndDeletingTheLastFileDropsTheManifest)
{
    publish("ruvo", "1.1", "old");
    publish("ruvo", "1.2", "new");
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_file WHERE filename = 'ruvo'")).toInt(), 1);
    EXPECT_EQ(fileContent(sqlca(), QStringLiteral("ruvo")), QByteArray("new"));
    ASSERT_TRUE(deleteFile(sqlca(), QStringLiteral("ruvo"), key));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_file")).toInt(), 0);
}

TEST_P(ReleaseTest, ValidReleaseIsInstalledWholeWithModes)
{
    QFile old(QDir(client.path()).filePath(QStringLiteral("ruvo")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x')); // longer than the new file
    old.close();
    const QByteArray program = QByteArray("\x7f" "ELF") + QByteArray(70000, '\1');
    publish("manual.html", "1.1", "<html>");
    publish("ruvo", "1.2", program);
    publish("ruvo-release.pub", "1.2", publicKeyFileText(key.publicKey));

    int started = 0;
    qint64 lastChunk = 0;
    InstallProgress progress{[&](const QString &, qint64 chunks) { ++started, lastChunk = -chunks; },
                             [&](qint64 chunk) { lastChunk = chunk; }, {}, {}};
    ASSERT_FALSE(installRelease(sqlca(), v("1.1"), v("1.2"), client.path(), key.publicKey, progress));
    EXPECT_EQ(started, 2);
    EXPECT_EQ(clientFile(QStringLiteral("ruvo")), program);
    EXPECT_EQ(clientFile(QStringLiteral("manual.html")), QByteArray("<missing>")) << "older version not fetched";
    EXPECT_TRUE(QFileInfo(QDir(client.path()).filePath(QStringLiteral("ruvo"))).isExecutable());
    EXPECT_FALSE(QFileInfo(QDir(client.path()).filePath(QStringLiteral("ruvo-release.pub"))).isExecutable());
    const auto files = snapshot(client.path());
    EXPECT_EQ(files.size(), 2u) << "no staging left behind";
}

// Each way a release can be wrong is refused before the client's folder changes.
TEST_P(ReleaseTest, TamperedReleasesAreRefusedWithNothingWritten)
{
    QFile mine(QDir(client.path()).filePath(QStringLiteral("ruvo")));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("running program");
    mine.close();
    const auto before = snapshot(client.path());

    struct Case {
        const char *what;
        std::function<void()> spoil;
        InstallFailure::Kind kind;
    } cases[] = {
        {"one byte changed",
         [&] { db().exec(QStringLiteral("UPDATE t_file SET filedata = ? WHERE filename = 'b.dat'"), {QByteArray("bbbX")}); },
         InstallFailure::NotVerified},
        {"no manifest", [&] { db().exec(QStringLiteral("DELETE FROM t_file WHERE filename = 'ruvo.manifest'")); },
         InstallFailure::NotVerified},
        {"signed by another key",
         [&] {
             const SigningKey other = SigningKey::generate();
             db().exec(QStringLiteral("UPDATE t_file SET filedata = ? WHERE filename = 'ruvo.manifest'"),
                       {signManifest(manifestOf({describe(QStringLiteral("a.dat"), v("2"), "aaa"),
                                                 describe(QStringLiteral("b.dat"), v("2"), "bbbX")}),
                                     other)});
         },
         InstallFailure::NotVerified},
        {"a file moved to another version",
         [&] { db().exec(QStringLiteral("UPDATE t_file SET ver = ? WHERE filename = 'b.dat'"), {QVariant::fromValue(v("2.5"))}); },
         InstallFailure::NotVerified},
        {"an extra file",
         [&] {
             db().exec(QStringLiteral("INSERT INTO t_file (ver, filename, filedata) VALUES (?, 'evil.so', ?)"),
                       {QVariant::fromValue(v("2")), QByteArray("boom")});
         },
         InstallFailure::NotVerified},
        {"a path in a name",
         [&] {
             db().exec(QStringLiteral("INSERT INTO t_file (ver, filename, filedata) VALUES (?, '../x', ?)"),
                       {QVariant::fromValue(v("2")), QByteArray("boom")});
         },
         InstallFailure::CannotCreate},
        {"a file without bytes",
         [&] { db().exec(QStringLiteral("UPDATE t_file SET filedata = NULL WHERE filename = 'a.dat'")); },
         InstallFailure::NoBytes},
    };
    for (const Case &c : cases) {
        db().exec(QStringLiteral("DELETE FROM t_file"));
        publish("a.dat", "2", "aaa");
        publish("b.dat", "2", "bbb");
        c.spoil();
        const auto failure = install("1");
        ASSERT_TRUE(failure) << c.what;
        EXPECT_EQ(failure->kind, c.kind) << c.what;
        EXPECT_FALSE(failureText(*failure).isEmpty()) << c.what;
        EXPECT_EQ(snapshot(client.path()), before) << c.what;
    }
    // The version the updater offered must be the signed one.
    db().exec(QStringLiteral("DELETE FROM t_file"));
    publish("a.dat", "2", "aaa");
    ASSERT_TRUE(db().commit());
    const auto failure = installRelease(sqlca(), v("1"), v("3"), client.path(), key.publicKey);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, InstallFailure::NotVerified);
    EXPECT_EQ(snapshot(client.path()), before);
}

// A row changed behind the upload tool's back stays refused: no later
// upload or delete of another file signs it; the operator re-uploads or
// deletes that file itself, and the release installs again.
TEST_P(ReleaseTest, TamperedRowStaysRefusedAfterAnyLaterUpload)
{
    const QByteArray program = QByteArray("\x7f" "ELF") + QByteArray(40000, '\2');
    const auto rows = [this] {
        QStringList out;
        db::Rows r = sqlca().exec(QStringLiteral("SELECT filename, ver, filedata FROM t_file ORDER BY filename"));
        while (r.next())
            out << r.text(0) + u'@' + versionText(sqlca().values().readDecimal(r.value(1)).value_or(Decimal()))
                       + u'@' + QString::fromLatin1(r.value(2).toByteArray().toHex());
        db().rollback();
        return out;
    };
    struct Case {
        const char *what;
        std::function<void()> spoil;
        QString named;
    } cases[] = {
        {"content changed at the same version",
         [&] { db().exec(QStringLiteral("UPDATE t_file SET filedata = ? WHERE filename = 'ruvo'"), {QByteArray("evil")}); },
         QStringLiteral("ruvo")},
        {"version raised",
         [&] { db().exec(QStringLiteral("UPDATE t_file SET ver = ? WHERE filename = 'ruvo'"), {QVariant::fromValue(v("2.5"))}); },
         QStringLiteral("ruvo")},
        {"a row added",
         [&] {
             db().exec(QStringLiteral("INSERT INTO t_file (ver, filename, filedata) VALUES (?, '𠮷.so', ?)"),
                       {QVariant::fromValue(v("2")), QByteArray("boom")});
         },
         QStringLiteral("𠮷.so")},
        {"manifest gone", [&] { db().exec(QStringLiteral("DELETE FROM t_file WHERE filename = 'ruvo.manifest'")); },
         QStringLiteral("ruvo")},
        {"manifest signed by another key",
         [&] {
             db().exec(QStringLiteral("UPDATE t_file SET filedata = ? WHERE filename = 'ruvo.manifest'"),
                       {signManifest(manifestOf({describe(QStringLiteral("a.dat"), v("2"), "aaa"),
                                                 describe(QStringLiteral("ruvo"), v("2"), "evil")}),
                                     SigningKey::generate())});
             db().exec(QStringLiteral("UPDATE t_file SET filedata = ? WHERE filename = 'ruvo'"), {QByteArray("evil")});
         },
         QStringLiteral("ruvo.manifest")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db().exec(QStringLiteral("DELETE FROM t_file"));
        publish("a.dat", "2", "aaa");
        publish("ruvo", "2", program);
        c.spoil();
        ASSERT_TRUE(db().commit());
        const QStringList spoilt = rows();
        ASSERT_TRUE(install("1")) << "refused to begin with";

        QString refusal;
        EXPECT_FALSE(storeFile(sqlca(), QStringLiteral("manual.html"), v("2"), "<p>", key, &refusal));
        EXPECT_TRUE(refusal.contains(QStringLiteral("“%1”").arg(c.named))) << refusal.toStdString();
        refusal.clear();
        EXPECT_FALSE(deleteFile(sqlca(), QStringLiteral("a.dat"), key, &refusal));
        EXPECT_TRUE(refusal.contains(QStringLiteral("“%1”").arg(c.named))) << refusal.toStdString();
        EXPECT_EQ(rows(), spoilt) << "nothing changed";
        const auto failure = install("1");
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, InstallFailure::NotVerified);
        EXPECT_EQ(clientFile(QStringLiteral("ruvo")), QByteArray("<missing>"));
    }

    // The operator uploads the spoilt file again (or deletes it): signed,
    // and the release installs what the operator uploaded.
    db().exec(QStringLiteral("DELETE FROM t_file"));
    publish("a.dat", "2", "aaa");
    publish("ruvo", "2", program);
    db().exec(QStringLiteral("UPDATE t_file SET filedata = ? WHERE filename = 'ruvo'"), {QByteArray("evil")});
    ASSERT_TRUE(db().commit());
    publish("ruvo", "2", program);
    publish("manual.html", "2", "<p>");
    ASSERT_FALSE(install("1"));
    EXPECT_EQ(clientFile(QStringLiteral("ruvo")), program);
    db().exec(QStringLiteral("UPDATE t_file SET filedata = ? WHERE filename = 'manual.html'"), {QByteArray("<x>")});
    ASSERT_TRUE(db().commit());
    EXPECT_TRUE(deleteFile(sqlca(), QStringLiteral("manual.html"), key)) << "the spoilt file itself may go";
}

// An older signed release put back after a newer one was seen is refused
// with a sentence, and nothing is written.
TEST_P(ReleaseTest, OlderSignedReleaseIsNotPutBack)
{
    publish("ruvo", "3.15", "program 3.150");
    // The operator's signed 3.150 set, as anyone with the shared account may keep it.
    std::vector<std::tuple<QString, QVariant, QByteArray>> older;
    {
        db::Rows rows = sqlca().exec(QStringLiteral("SELECT filename, ver, filedata FROM t_file"));
        while (rows.next())
            older.emplace_back(rows.text(0), rows.value(1), rows.value(2).toByteArray());
    }
    db().rollback();
    publish("ruvo", "3.2", "program 3.200");
    // A client at 3.100 sees 3.200 ...
    Decimal seen;
    InstallProgress progress;
    progress.manifestVerified = [&](Decimal version) { seen = std::max(seen, version); };
    ASSERT_FALSE(installRelease(sqlca(), v("3.1"), v("3.2"), client.path(), key.publicKey, progress, seen));
    EXPECT_EQ(seen, v("3.2"));
    EXPECT_EQ(clientFile(QStringLiteral("ruvo")), QByteArray("program 3.200"));
    EXPECT_EQ(QDir(client.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
        << "no staging folder left after a successful install";
    // ... and is later offered the older set put back in its place.
    db().exec(QStringLiteral("DELETE FROM t_file"));
    for (const auto &[name, ver, data] : older)
        db().exec(QStringLiteral("INSERT INTO t_file (filename, ver, filedata) VALUES (?, ?, ?)"), {name, ver, data});
    QFile::remove(QDir(client.path()).filePath(QStringLiteral("ruvo")));
    const auto before = snapshot(client.path());
    const auto failure = installRelease(sqlca(), v("3.1"), v("3.15"), client.path(), key.publicKey, progress, seen);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, InstallFailure::NotVerified);
    EXPECT_TRUE(failureText(*failure).contains(QStringLiteral("3.150")) && failureText(*failure).contains(QStringLiteral("3.200")))
        << failureText(*failure).toStdString();
    EXPECT_EQ(snapshot(client.path()), before);
}

// A row larger than its signed size is refused by its stored length, before
// its bytes are fetched.
TEST_P(ReleaseTest, OversizedRowIsRefusedByItsStoredLength)
{
    publish("ruvo", "2", QByteArray(32, 'p'));
    db().exec(QStringLiteral("UPDATE t_file SET filedata = ? WHERE filename = 'ruvo'"), {QByteArray(2 << 20, 'x')});
    int fetched = 0;
    InstallProgress progress;
    progress.fileStarted = [&](const QString &, qint64) { ++fetched; };
    const auto failure = installRelease(sqlca(), v("1"), v("2"), client.path(), key.publicKey, progress);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, InstallFailure::NotVerified);
    EXPECT_TRUE(failure->reason.contains(QStringLiteral("大小(2097152字节)与签名清单(32字节)不符"))) << failure->reason.toStdString();
    EXPECT_EQ(fetched, 0);
    EXPECT_EQ(clientFile(QStringLiteral("ruvo")), QByteArray("<missing>"));
}

// The install's own names are refused at upload, and a manifest that names
// one anyway (signed by the operator's key) installs nothing.
TEST_P(ReleaseTest, InstallsOwnNamesAreRefusedAtUpload)
{
    for (const char *name : {".old", ".OLD", ".ruvo-update-x1", ".ruvo-install", ".ruvo-install.lock", "ruvo.manifest"}) {
        SCOPED_TRACE(name);
        QString refusal;
        EXPECT_FALSE(storeFile(sqlca(), QString::fromLatin1(name), v("2"), "content", key, &refusal));
        EXPECT_FALSE(refusal.isEmpty());
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_TRUE(listFiles(sqlca()).empty());
    db().rollback();
    db().exec(QStringLiteral("INSERT INTO t_file (ver, filename, filedata) VALUES (?, '.old', ?)"),
              {QVariant::fromValue(v("2")), QByteArray("x")});
    db().exec(QStringLiteral("INSERT INTO t_file (ver, filename, filedata) VALUES (?, 'ruvo.manifest', ?)"),
              {QVariant::fromValue(v("2")), signManifest(manifestOf({describe(QStringLiteral(".old"), v("2"), "x")}), key)});
    const auto failure = installRelease(sqlca(), v("1"), v("2"), client.path(), key.publicKey);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, InstallFailure::NotVerified);
    EXPECT_TRUE(snapshot(client.path()).empty());
}

// Names every client would refuse to write are refused at upload, with the
// same rule the install keeps; nothing is stored, and a plain name still goes
// out to the clients.
TEST_P(ReleaseTest, NamesEveryClientRefusesAreRefusedAtUpload)
{
    for (const char *name : {"notes:v2.txt", "win\\path.txt", "dir/file.txt", "line\nend.txt", "cr\rname.txt", "..", "."}) {
        SCOPED_TRACE(name);
        QString refusal;
        EXPECT_FALSE(storeFile(sqlca(), QString::fromLatin1(name), v("2"), "content", key, &refusal));
        EXPECT_TRUE(refusal.contains(QStringLiteral("无法上传"))) << refusal.toStdString();
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_TRUE(listFiles(sqlca()).empty());
    publish("notes v2.txt", "2", "plain");
    EXPECT_FALSE(install("1"));
    EXPECT_EQ(clientFile(QStringLiteral("notes v2.txt")), QByteArray("plain"));
}

// A name with a blank at its end, and the name of a folder the client's
// program folder holds, are refused at upload, each with a sentence of its
// own (not that the release was tampered with, nor later at every client
// that a file could not be created); nothing is stored or signed.
TEST_P(ReleaseTest, NamesWithOuterBlanksOrOfTheClientsFoldersAreRefusedAtUpload)
{
    const struct {
        const char *name;
        const char *said;
    } cases[] = {{"notes.txt ", "空格"}, {" notes.txt", "空格"}, {"tx", "文件夹“tx”"}, {"TX", "文件夹“tx”"},
                 {"manual", "文件夹“manual”"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString refusal;
        EXPECT_FALSE(storeFile(sqlca(), QString::fromUtf8(c.name), v("2"), "content", key, &refusal));
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.said))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("再上传"))) << refusal.toStdString();
        EXPECT_FALSE(refusal.contains(QStringLiteral("改动过"))) << refusal.toStdString();
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_TRUE(listFiles(sqlca()).empty());
    EXPECT_FALSE(acceptableName(QStringLiteral("notes.txt ")));
    EXPECT_FALSE(acceptableName(QStringLiteral("tx")));
    EXPECT_TRUE(acceptableName(QStringLiteral("tx.dll")));
}

// A second install into the same folder while one runs is told so, not that
// a file could not be created; nothing is written.
TEST_P(ReleaseTest, SecondInstallIsToldAnotherRuns)
{
    if (isPostgres())
        GTEST_SKIP() << "the lock is the folder's, whatever the engine";
    publish("a.dat", "2", "aaa");
    QLockFile running(QDir(client.path()).filePath(installLockName()));
    ASSERT_TRUE(running.tryLock(0));
    const auto failure = install("1");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, InstallFailure::AnotherInstall);
    EXPECT_EQ(failureText(*failure), QStringLiteral("另一个更新程序正在安装新版本，请等它完成后再试，本次更新未作任何改动！"));
    EXPECT_EQ(clientFile(QStringLiteral("a.dat")), QByteArray("<missing>"));
}

// Another client holds t_file (on SQLite the database) a little longer than
// the bound, then lets go: storing and deleting a file end busy, store
// nothing, leave the connection idle, and the client's next save is stored.
TEST_P(ReleaseTest, StoreAndDeleteHeldJustPastTheBoundEndBusyAndTheNextSaveIsStored)
{
    publish("ruvo", "1.1", "old");
    auto told = [&](bool stored) {
        const bool busy = !stored && db::isExamBusy(sqlca());
        return testsupport::Told{stored ? db::WriteResult::Done : busy ? db::WriteResult::Busy : db::WriteResult::Failed,
                                 sqlca().errorMessage()};
    };
    const auto holdingFiles = testsupport::holdingTables({QStringLiteral("t_file")});
    testsupport::expectEachHeldPastTheBoundEndsBusy(
        db(), sqlca(),
        {
            {"storing a file", holdingFiles,
             [&] { return told(storeFile(sqlca(), QStringLiteral("ruvo"), v("1.2"), "new", key)); }},
            {"deleting a file", holdingFiles, [&] { return told(deleteFile(sqlca(), QStringLiteral("ruvo"), key)); }},
        });
}

RUVO_DB_TEST_SUITE(ReleaseTest);

} // namespace

namespace {

// The files of a folder, not its hidden install files.
std::map<QString, QByteArray> programFiles(const QString &folder)
{
    std::map<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        QFile f(QDir(folder).filePath(name));
        f.open(QIODevice::ReadOnly);
        files[name] = f.readAll();
    }
    return files;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

// The install killed before each of its steps (a process ended at once): the
// folder always holds every program file whole, old or new, and the next
// start completes the install, with no staging folder left.
TEST(InstallCutOff, KilledAtEveryStepLeavesAClientThatStarts)
{
    const std::map<QString, QByteArray> oldFiles{{"ruvo", "old program"}, {"libtarnel.so", "old library"}};
    const std::map<QString, QByteArray> newFiles{
        {"ruvo", "new program"}, {"libtarnel.so", "new library"}, {"ruvo_update", "new updater"}};
    auto expectedAfterKill = [&](const std::map<QString, QByteArray> &found) {
        for (const auto &[name, content] : found) {
            const auto o = oldFiles.find(name);
            const auto n = newFiles.find(name);
            EXPECT_TRUE((o != oldFiles.end() && o->second == content) || (n != newFiles.end() && n->second == content))
                << name.toStdString() << " is half written: " << content.toStdString();
        }
        EXPECT_TRUE(found.count(QStringLiteral("ruvo"))) << "the client's program is there";
    };
    int steps = 0;
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE(killAt);
        QTemporaryDir folder;
        for (const auto &[name, content] : oldFiles)
            writeFile(QDir(folder.path()).filePath(name), content);
        const QString staging = stagingPrefix() + QStringLiteral("test");
        ASSERT_TRUE(QDir(folder.path()).mkdir(staging));
        // And a download killed before its install, long ago.
        ASSERT_TRUE(QDir(folder.path()).mkpath(stagingPrefix() + QStringLiteral("earlier/.old")));
        std::vector<QString> names;
        for (const auto &[name, content] : newFiles) {
            writeFile(QDir(folder.filePath(staging)).filePath(name), content);
            names.push_back(name);
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int step = 0;
            InstallProgress progress;
            progress.beforeStep = [&] {
                if (++step == killAt)
                    ::_exit(3); // killed here
            };
            ::_exit(commitStaged(folder.path(), staging, names, progress) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const bool killed = WEXITSTATUS(status) == 3;
        ASSERT_TRUE(killed || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
        expectedAfterKill(programFiles(folder.path()));
        const bool recorded = QFileInfo::exists(QDir(folder.path()).filePath(installRecordName()));
        const bool replacedAny = programFiles(folder.path()) != oldFiles;
        recoverInstall(folder.path());
        // Cut off before the install was recorded, the old files stay (none
        // was replaced yet); once recorded, the install completes.
        const auto after = programFiles(folder.path());
        if (recorded || replacedAny || !killed) {
            EXPECT_EQ(after, newFiles);
        } else {
            EXPECT_EQ(after, oldFiles);
        }
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << "no staging folder left";
        EXPECT_FALSE(QFileInfo::exists(QDir(folder.path()).filePath(installRecordName())));
        if (!killed) {
            steps = killAt - 1;
            break;
        }
    }
    EXPECT_GE(steps, 5) << "every step was cut off once";
}

// Entries named like staging folders that are links, or hold links, are
// removed as links at the next start: the folders they point to keep every
// file.
TEST(InstallCleanUp, LinksAreRemovedNeverFollowed)
{
    QTemporaryDir client, victim;
    ASSERT_TRUE(QDir(victim.path()).mkpath(QStringLiteral("sub")));
    writeFile(QDir(victim.path()).filePath(QStringLiteral("precious")), "keep me");
    writeFile(QDir(victim.path()).filePath(QStringLiteral("sub/deeper")), "keep me too");
    const auto victimFiles = snapshot(victim.path());
    const QDir folder(client.path());
    ASSERT_TRUE(QFile::link(victim.path(), folder.filePath(stagingPrefix() + QStringLiteral("link"))));
    // A staging folder of its own whose kept-old folder and a file are links.
    const QString real = stagingPrefix() + QStringLiteral("real");
    ASSERT_TRUE(folder.mkdir(real));
    ASSERT_TRUE(QFile::link(victim.path(), folder.filePath(real + u'/' + keptOldName())));
    ASSERT_TRUE(QFile::link(victim.path(), folder.filePath(real + QStringLiteral("/ruvo"))));
    writeFile(folder.filePath(real + QStringLiteral("/staged")), "new");
    // A recorded install whose staging folder is a link.
    ASSERT_TRUE(QFile::link(victim.path(), folder.filePath(stagingPrefix() + QStringLiteral("rec"))));
    writeFile(folder.filePath(installRecordName()), "ruvo-install 1\nstaging " + (stagingPrefix() + QStringLiteral("rec")).toUtf8() + "\n");
    writeFile(folder.filePath(QStringLiteral("ruvo")), "the program");

    recoverInstall(client.path());
    EXPECT_EQ(snapshot(victim.path()), victimFiles);
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("ruvo")});
    EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("ruvo"))).size(), 11);
}

// A recorded install whose staging folder is a link to another folder (the
// record and the link made by hand): the next start moves nothing out of the
// folder the link points to, nor anything into the client's folder, removes
// the record and the link, and says why.
TEST(InstallCleanUp, ARecordNamingALinkedStagingFolderIsIgnoredAndSaid)
{
    QTemporaryDir client, victim;
    writeFile(QDir(victim.path()).filePath(QStringLiteral("precious")), "keep me");
    writeFile(QDir(victim.path()).filePath(QStringLiteral("ruvo")), "another program");
    ASSERT_TRUE(QDir(victim.path()).mkdir(keptOldName()));
    writeFile(QDir(victim.path()).filePath(keptOldName() + QStringLiteral("/ruvo")), "kept elsewhere");
    const auto victimFiles = snapshot(victim.path());
    const QDir folder(client.path());
    writeFile(folder.filePath(QStringLiteral("ruvo")), "the program");
    const QString staging = stagingPrefix() + QStringLiteral("rec");
    ASSERT_TRUE(QFile::link(victim.path(), folder.filePath(staging)));
    writeFile(folder.filePath(installRecordName()),
              "ruvo-install 1\nstaging " + staging.toUtf8() + "\nfile 0 precious\nfile 1 ruvo\n");

    const QString told = recoverInstall(client.path());
    EXPECT_TRUE(told.contains(staging)) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("已忽略"))) << told.toStdString();
    EXPECT_EQ(snapshot(victim.path()), victimFiles);
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("ruvo")});
    QFile program(folder.filePath(QStringLiteral("ruvo")));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), QByteArray("the program"));
    EXPECT_TRUE(recoverInstall(client.path()).isEmpty()) << "said once";
}

