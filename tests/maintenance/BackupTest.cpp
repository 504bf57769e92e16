// Backup and restore on both engines: the data comes back, a bad backup
// changes nothing, names are checked, and the windows' guards come in order.
#include "Fixture.h"

#include "maintenance/backup/Backup.h"
#include "maintenance/backup/w_bf.h"
#include "maintenance/backup/w_hf.h"

#include "core/controls/uo_dh_edit.h"

#include <QDir>
#include <QFile>

using namespace maintenance;

namespace mttest {

class BackupTest : public MaintenanceTest {
protected:
    // The account the server tools use in the tests.
    ServerAccount account() { return {db().settings().user, db().settings().password}; }
    QString path(const QString &name) { return QDir(backupFolder()).filePath(name); }
    QString staffNames()
    {
        db::Rows rows = sqlca().exec(QStringLiteral("SELECT xm FROM t_gzry ORDER BY xh"));
        QStringList names;
        while (rows.next())
            names << rows.text(0);
        return names.join(u',');
    }
};

TEST_P(BackupTest, BackupChangeRestore)
{
    loginAdministrator();
    db().exec(QStringLiteral("UPDATE t_gzry SET zp_data = ? WHERE xh = 1"), {QByteArray(100000, 'p')});
    ASSERT_TRUE(sqlca().commit());
    const auto before = counts();
    const QString names = staffNames();
    qint64 reported = 0;
    const MaintenanceResult b = backupDatabase(sqlca(), QStringLiteral(" bak01 "), account(), [&](qint64 done, qint64) {
        reported = std::max(reported, done);
        return true;
    });
    ASSERT_EQ(b.status, MaintenanceResult::Done) << b.code.toStdString() << " " << b.text.toStdString();
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("bak01"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("bak01.part"))));
    EXPECT_TRUE(sqlca().isConnected());

    // Change everything, then restore.
    db().exec(QStringLiteral("DELETE FROM t_ksry"));
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = '改'"));
    db().exec(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc) VALUES ('02', '新')"));
    ASSERT_TRUE(sqlca().commit());
    const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("bak01"), account());
    ASSERT_EQ(r.status, MaintenanceResult::Done) << r.code.toStdString() << " " << r.text.toStdString();
    ASSERT_TRUE(sqlca().isConnected());
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(staffNames(), names);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT zp_data FROM t_gzry WHERE xh = 1")).toByteArray(), QByteArray(100000, 'p'));
    EXPECT_EQ(nextId(QStringLiteral("t_gzry")), 4) << "numbering comes back too";
    if (!isPostgres()) {
        EXPECT_GT(reported, 0);
    }
}

TEST_P(BackupTest, BadBackupChangesNothing)
{
    loginAdministrator();
    ASSERT_EQ(backupDatabase(sqlca(), QStringLiteral("good"), account()).status, MaintenanceResult::Done);
    // A truncated backup, a file of garbage and a missing one.
    QFile good(path(QStringLiteral("good")));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    good.close();
    for (const auto &[name, content] : {std::pair{"cut", bytes.left(bytes.size() / 2)},
                                        std::pair{"junk", QByteArray(8192, 'j')}}) {
        QFile f(path(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = '改后'"));
    ASSERT_TRUE(sqlca().commit());
    const auto before = counts();
    for (const char *name : {"cut", "junk", "missing"}) {
        SCOPED_TRACE(name);
        const MaintenanceResult r = restoreDatabase(sqlca(), QString::fromLatin1(name), account());
        EXPECT_EQ(r.status, MaintenanceResult::Failed);
        EXPECT_FALSE(r.text.isEmpty());
        ASSERT_TRUE(sqlca().isConnected());
        EXPECT_EQ(counts(), before);
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE xm = '改后'")).toInt(), 3);
    }
    if (isPostgres()) {
        // Wrong server account: refused by the server, nothing changed.
        const MaintenanceResult r = restoreDatabase(sqlca(), QStringLiteral("good"), {QStringLiteral("nobody"), {}});
        EXPECT_EQ(r.status, MaintenanceResult::Failed);
        ASSERT_TRUE(sqlca().isConnected());
        EXPECT_EQ(counts(), before);
    }
}

TEST(BackupNames, Checked)
{
    const std::pair<const char *, NameCheck> cases[] = {
        {"bak01", NameCheck::Ok},         {"  BF20140908 ", NameCheck::Ok}, {"备份20150106", NameCheck::Ok},
        {"it's", NameCheck::Ok},          {"", NameCheck::Empty},           {"   ", NameCheck::Empty},
        {"../x", NameCheck::NotPlain},    {"a/b", NameCheck::NotPlain},     {"a\\b", NameCheck::NotPlain},
        {"..", NameCheck::NotPlain},      {"a..b", NameCheck::NotPlain},    {"/etc/passwd", NameCheck::NotPlain},
        {"a\tb", NameCheck::NotPlain},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(checkBackupName(QString::fromUtf8(name)), expected) << name;
}

TEST_P(BackupTest, WindowGuardsInOrder)
{
    loginAdministrator();
    auto *w = openWindow<w_hf>();
    w->endClient = [] { ADD_FAILURE() << "the client would end"; };
    w->sle_3->setText(account().user);
    w->sle_4->setText(account().password);
    // Name first, then the three questions, then the operator.
    w->sle_2->setText(QStringLiteral("   "));
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("请先输入备份文件名(如：bak01、备份20150106等)！"));
    w->sle_2->setText(QStringLiteral("../x"));
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("备份文件名只能是文件名，不能含有“/”、“\\”或“..”！"));
    EXPECT_EQ(w->sle_2->maxLength(), 16);
    w->sle_2->setText(QStringLiteral("nofile"));
    messages.clear();
    messages.answer({1, 1, 2});
    press(w->uo_1);
    EXPECT_EQ(messages.shown().size(), 3u) << "No at the third question stops";
    EXPECT_EQ(messages.shown()[2].title, QStringLiteral("提示(第3次)"));
    loginAuthority();
    messages.clear();
    messages.answer({1, 1, 1});
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("只有系统管理员才能进行数据库恢复操作！"));
    loginAdministrator();
    messages.clear();
    messages.answer({1, 1, 1});
    press(w->uo_1);
    EXPECT_EQ(messages.last()->title, QStringLiteral("数据库错误"));
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("恢复失败！\n错误号：-1\n"))) << lastText().toStdString();
    EXPECT_TRUE(sqlca().isConnected());

    // The backup window: backs up and says so, the window stays with the name.
    auto *b = openWindow<w_bf>();
    b->sle_3->setText(account().user);
    b->sle_4->setText(account().password);
    b->sle_2->setText(QStringLiteral("  bak02 "));
    press(b->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("备份成功！"));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("bak02"))));
    EXPECT_EQ(b->sle_2->text(), QStringLiteral("  bak02 "));
    // And the restore window takes it back.
    db().exec(QStringLiteral("DELETE FROM t_khh"));
    ASSERT_TRUE(sqlca().commit());
    w->sle_2->setText(QStringLiteral("bak02"));
    w->sle_4->setText(account().password);
    messages.answer({1, 1, 1});
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("恢复成功！"));
    EXPECT_EQ(count(QStringLiteral("t_khh")), 1);
}

RUVO_DB_TEST_SUITE(BackupTest);

} // namespace mttest
