/*
 * Shows the progress of work that blocks the GUI thread, first as a wait cursor and then as a
 * cancellable dialog. The constructor starts the clock and the cursor; step() stores the value,
 * opens the dialog once enough time has passed and pumps events so that it paints and takes
 * clicks. A cancel only sets a flag, which the work learns from step()'s result and must act on
 * itself. A ScriptedProgress, while alive, is reached through a file-wide pointer and observes or
 * cancels the same path.
 */
#include "platform/Progress.h"

#include <QCoreApplication>
#include <QDialog>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace platform {

namespace {
ScriptedProgress *scripted = nullptr;
} // namespace

BusyCursor::BusyCursor()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_set = true;
    }
}

BusyCursor::~BusyCursor()
{
    release();
}

void BusyCursor::release()
{
    // Override cursors form a stack, so a second restore would take away one set by somebody else;
    // the flag allows one restore per set.
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
    m_set = false;
}

bool BusyCursor::showing()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QCursor *c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

Progress::Progress(const QString &title, const QString &label, QWidget *parent, int minimumDurationMs)
    : m_title(title), m_label(label), m_parent(parent), m_minimumDurationMs(minimumDurationMs)
{
    m_clock.start();
    m_busy.emplace();
    if (scripted) {
        scripted->labels << label;
        // With a minimum of 0 the elapsed-time test in step() holds from the first call.
        if (scripted->m_atOnce)
            m_minimumDurationMs = 0;
    }
}

Progress::~Progress()
{
    finish();
}

void Progress::open()
{
    auto *dialog = new QDialog(m_parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    dialog->setObjectName(QStringLiteral("dlg_progress"));
    dialog->setWindowTitle(m_title);
    dialog->setWindowModality(m_parent ? Qt::WindowModal : Qt::ApplicationModal);
    auto *text = new QLabel(m_label, dialog);
    m_bar = new QProgressBar(dialog);
    m_bar->setRange(0, 100);
    m_bar->setValue(m_value);
    auto *cancel = new QPushButton(QStringLiteral("取消"), dialog);
    cancel->setObjectName(QStringLiteral("cb_cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    // Esc and the close box cancel as the button does.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Rejecting also hides the dialog, but m_dialog stays set until finish() deletes it.
    QObject::connect(dialog, &QDialog::rejected, dialog, [this] { m_canceled = true; });
    m_dialog = dialog;
    // The dialog shows the wait now, and its button takes the ordinary pointer.
    m_busy.reset();
    dialog->show();
}

bool Progress::step(int percent)
{
    if (m_finished)
        return !m_canceled;
    m_value = std::clamp(percent, 0, 100);
    if (scripted) {
        scripted->values.push_back(m_value);
        if (scripted->m_cancelAt >= 0 && m_value >= scripted->m_cancelAt)
            m_canceled = true;
    }
    if (m_canceled)
        return false;
    // A step to 100 opens nothing: with the default 300 ms, a step to 40 after 350 ms opens the
    // dialog, one to 100 does not.
    if (!m_dialog && m_value < 100 && m_clock.elapsed() >= m_minimumDurationMs)
        open();
    if (m_dialog) {
        m_bar->setValue(m_value);
        // Paint the dialog and let its button be pressed; the modality keeps
        // the rest of the window still.
        QCoreApplication::processEvents();
    }
    if (scripted && scripted->atStep)
        scripted->atStep(*this);
    // Read again because the button may have been pressed during processEvents().
    return !m_canceled;
}

void Progress::finish()
{
    m_finished = true;
    m_busy.reset();
    if (m_dialog) {
        QDialog *dialog = m_dialog;
        m_dialog = nullptr;
        // Cut before hiding and deleting, so that closing the dialog here cannot count as a
        // cancel.
        QObject::disconnect(dialog, nullptr, nullptr, nullptr);
        dialog->hide();
        delete dialog;
    }
}

ScriptedProgress::ScriptedProgress() : m_previous(scripted)
{
    scripted = this;
}

ScriptedProgress::~ScriptedProgress()
{
    // Restores the outer script, which is right only if nested ones end in reverse order.
    scripted = m_previous;
}

} // namespace platform
