/*
 * Fills the shared backup form with the texts for making a backup and passes its work step on to
 * backupDatabase.
 */
#include "maintenance/backup/w_bf.h"

#include "platform/db/Sqlca.h"

#include <QDir>

namespace maintenance {

// The folder is put into the hint once, when the window is made.
w_bf::w_bf(QWidget *parent)
    : BackupForm({QStringLiteral("备份数据库"), QStringLiteral("(备份文件将存储在本机的文件夹 %1 中)").arg(QDir::toNativeSeparators(backupFolder())),
                  QStringLiteral("red"), QStringLiteral("备份文件名(如：bak01，BF20140908)"), QStringLiteral("   备份(&B)"),
                  QStringLiteral("备份数据库"), QStringLiteral("Copy!"), 0,
                  QStringLiteral("只有系统管理员才能进行数据库备份操作！")},
                 parent)
{
    setObjectName(QStringLiteral("w_bf"));
}

MaintenanceResult w_bf::work(const QString &name, const ServerAccount &account, const Progress &progress)
{
    // Runs on the application's shared connection; the result, failures included, goes back
    // unchanged.
    return backupDatabase(db::Sqlca::instance(), name, account, progress);
}

QString w_bf::progressText() const
{
    return QStringLiteral("正在备份数据库……");
}

QString w_bf::successText() const
{
    return QStringLiteral("备份成功！");
}

QString w_bf::failurePrefix() const
{
    return QStringLiteral("备份失败！");
}

} // namespace maintenance
