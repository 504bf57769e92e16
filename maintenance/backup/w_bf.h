#pragma once
// The backup window "备份数据库": a backup of the database in use under a
// name typed by the administrator, in the backup folder.
#include "maintenance/backup/BackupForm.h"

namespace maintenance {

class w_bf : public BackupForm {
    Q_OBJECT
public:
    explicit w_bf(QWidget *parent = nullptr);

protected:
    int sheetsAllowed() const override { return 1; }
    MaintenanceResult work(const QString &name, const ServerAccount &account, const Progress &progress) override;
    QString progressText() const override;
    QString successText() const override;
    QString failurePrefix() const override;
};

} // namespace maintenance
