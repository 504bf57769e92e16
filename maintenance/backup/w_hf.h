#pragma once
// The restore window "恢复数据库": the database in use replaced by a backup of
// the backup folder, after three questions; the client goes on with the
// restored data.
#include "maintenance/backup/BackupForm.h"

namespace maintenance {

class w_hf : public BackupForm {
    Q_OBJECT
public:
    explicit w_hf(QWidget *parent = nullptr);

protected:
    int sheetsAllowed() const override { return 0; }
    bool confirm() override;
    MaintenanceResult work(const QString &name, const ServerAccount &account, const Progress &progress) override;
    QString progressText() const override;
    QString successText() const override;
    QString failurePrefix() const override;
};

} // namespace maintenance
