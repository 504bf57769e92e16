/*
 * Turns the reports of a long task into a modal progress dialog and hands the user's cancel back
 * as the callback's result.
 */
#include "maintenance/backup/WorkProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace maintenance {

WorkProgress::WorkProgress(QWidget *parent, const QString &label)
    : m_dialog(std::make_unique<QProgressDialog>(label, QStringLiteral("取消"), 0, 1000, parent))
{
    m_dialog->setWindowTitle(label);
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(500);
    // Otherwise reaching 1000 would reset and hide the dialog while the work may still be going
    // on.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
    m_since.start();
}

WorkProgress::~WorkProgress()
{
    // reset() stops the timer that would show the dialog later.
    m_dialog->reset();
    m_dialog->hide();
}

Progress WorkProgress::callback()
{
    // Holds a bare `this`: the callback must not be called after the object is gone.
    return [this](qint64 done, qint64 total) { return update(done, total); };
}

bool WorkProgress::update(qint64 done, qint64 total)
{
    if (total <= 0) {
        if (m_dialog->maximum() != 0)
            m_dialog->setRange(0, 0);
        // A busy bar moves by itself; let it paint now and then.
        if (m_since.elapsed() >= 50) {
            m_since.restart();
            m_dialog->setValue(0);
            QCoreApplication::processEvents();
        }
    } else {
        if (m_dialog->maximum() != 1000)
            m_dialog->setRange(0, 1000);
        // Scaled to thousandths: 3 of 8 gives 375. For a modal dialog setValue also processes
        // events, which lets a click on cancel arrive.
        m_dialog->setValue(int(done * 1000 / total));
    }
    return !m_dialog->wasCanceled();
}

} // namespace maintenance
