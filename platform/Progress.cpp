#include "platform/Progress.h"

#include <QCoreApplication>
#include <QDialog>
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

Progress::Progress(const QString &title, const QString &label, QWidget *parent, int minimumDurationMs)
    : m_title(title), m_label(label), m_parent(parent), m_minimumDurationMs(minimumDurationMs)
{
    m_clock.start();
    if (scripted)
        scripted->labels << label;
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
    QObject::connect(dialog, &QDialog::rejected, dialog, [this] { m_canceled = true; });
    m_dialog = dialog;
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
    if (!m_dialog && m_value < 100 && m_clock.elapsed() >= m_minimumDurationMs)
        open();
    if (m_dialog) {
        m_bar->setValue(m_value);
        // Paint the dialog and let its button be pressed; the modality keeps
        // the rest of the window still.
        QCoreApplication::processEvents();
    }
    return !m_canceled;
}

void Progress::finish()
{
    m_finished = true;
    if (m_dialog) {
        QDialog *dialog = m_dialog;
        m_dialog = nullptr;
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
    scripted = m_previous;
}

} // namespace platform
