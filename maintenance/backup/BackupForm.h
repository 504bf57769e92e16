#pragma once
// The form the backup and restore windows share: the backup name, on a
// database server the maintenance account typed for this one run, and the
// run and close buttons. The run checks, in this order: other sheets open in
// the frame, the name, (the restore's three questions,) the operator and the
// account; then it works under a progress dialog and tells the outcome.
#include "maintenance/backup/Backup.h"

#include <QDialog>

class QLabel;

namespace core {
class uo_dh_edit;
class uo_picbutton;
} // namespace core

namespace maintenance {

class BackupForm : public QDialog {
    Q_OBJECT
public:
    QLabel *st_5;
    QLabel *st_1;
    core::uo_dh_edit *sle_2; // backup name
    QLabel *st_3;
    core::uo_dh_edit *sle_3; // maintenance account (database server only)
    QLabel *st_4;
    core::uo_dh_edit *sle_4; // its password
    core::uo_picbutton *uo_1;
    core::uo_picbutton *uo_2;

    // Ends the client after its connection could not come back; tests
    // replace it.
    std::function<void()> endClient;

protected:
    struct Texts {
        QString title, hint, hintColour, tag, button, tip, picture;
        int nameLimit = 0; // 0: no limit
        QString refusal;   // the operator or account guard's text
    };
    BackupForm(const Texts &texts, QWidget *parent);

    // Maximum number of frame sheets that may stay open.
    virtual int sheetsAllowed() const = 0;
    // Between the name check and the account check; false stops.
    virtual bool confirm() { return true; }
    virtual MaintenanceResult work(const QString &name, const ServerAccount &account, const Progress &progress) = 0;
    virtual QString progressText() const = 0;
    virtual QString successText() const = 0;
    virtual QString failurePrefix() const = 0;

    void showEvent(QShowEvent *event) override;

private:
    void run();
    bool guardsPass(QString *name, ServerAccount *account);

    QString m_refusal;
    bool m_opened = false;
};

} // namespace maintenance
