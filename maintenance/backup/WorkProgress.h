#pragma once
// The progress dialog of a backup or a restore: shown only when the work
// lasts, cancellable, and gone (with its timers) when the object goes.
#include "maintenance/backup/Backup.h"

#include <QElapsedTimer>
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;

namespace maintenance {

class WorkProgress {
public:
    WorkProgress(QWidget *parent, const QString &label);
    ~WorkProgress();
    WorkProgress(const WorkProgress &) = delete;
    WorkProgress &operator=(const WorkProgress &) = delete;

    // The callback the work reports to; false once the user cancelled.
    Progress callback();

private:
    bool update(qint64 done, qint64 total);

    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_since;
};

} // namespace maintenance
