/*
 * Fills the shared backup form with the texts for a restore, puts a repeated confirmation before
 * it and passes the work step on to restoreDatabase.
 */
#include "maintenance/backup/w_hf.h"

#include "maintenance/Confirm.h"

#include "platform/db/Sqlca.h"

#include <QDir>

namespace maintenance {

w_hf::w_hf(QWidget *parent)
    : BackupForm({QStringLiteral("恢复数据库"), QStringLiteral("(备份文件应存储在本机的文件夹 %1 中)").arg(QDir::toNativeSeparators(backupFolder())),
                  QStringLiteral("blue"), QStringLiteral("以前备份时输入的文件名"), QStringLiteral("   恢复(&R)"),
                  QStringLiteral("恢复数据库"), QStringLiteral("StepIn!"), BackupNameLimit,
                  QStringLiteral("只有系统管理员才能进行数据库恢复操作！")},
                 parent)
{
    setObjectName(QStringLiteral("w_hf"));
}

bool w_hf::confirm()
{
    // The two carriage returns set the warning apart from the question. The answer of
    // confirmThreeTimes is returned as it is.
    return confirmThreeTimes(QStringLiteral("恢复时，数据库服务器上所有市(州)的数据都将还原到备份时的状态，请谨慎操作！") +
                                 QChar(13) + QChar(13) + QStringLiteral("确认要用选定的备份文件恢复数据库吗？"),
                             this);
}

MaintenanceResult w_hf::work(const QString &name, const ServerAccount &account, const Progress &progress)
{
    // The restore is given the same shared connection that the rest of the program uses, not one
    // of its own.
    return restoreDatabase(db::Sqlca::instance(), name, account, progress);
}

QString w_hf::progressText() const
{
    return QStringLiteral("正在恢复数据库……");
}

QString w_hf::successText() const
{
    return QStringLiteral("恢复成功！");
}

QString w_hf::failurePrefix() const
{
    return QStringLiteral("恢复失败！");
}

} // namespace maintenance
