#pragma once
// The progress dialog of long work run on the GUI thread (imports, the
// allocation run, draws, batch printing, backups). Create one Progress when the
// work starts and call step() as it advances. The dialog appears from a step
// only once the work has lasted longer than the minimum duration, so short work
// shows nothing; it has no timer of its own and never appears after the work.
// Until the dialog appears the mouse pointer shows the wait (BusyCursor).
// finish() or the destructor closes and deletes it. It may be open while the
// work's own unit of work runs (an allocation run's placements): it waits for
// nothing from the user (UnitWatch.h), its 取消 only ends the work sooner.
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QWidget;

namespace platform {

// The wait cursor over every window of the client while it lives, for work
// on the GUI thread the user waits for (nested ones stack). Nothing without
// a GUI application.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
    // Gives the cursor back before the end (once).
    void release();
    // The wait cursor is showing.
    static bool showing();

private:
    bool m_set = false;
};

class Progress {
public:
    Progress(const QString &title, const QString &label, QWidget *parent, int minimumDurationMs = 300);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    // Reports the share done (0 to 100, clamped); false once the user has
    // cancelled (the 取消 button, Esc or closing the dialog).
    bool step(int percent);
    bool wasCanceled() const { return m_canceled; }
    int value() const { return m_value; }
    // The dialog while it is open (objectName "dlg_progress"), else null.
    QDialog *dialog() const { return m_dialog; }
    // Closes and deletes the dialog; later steps show nothing.
    void finish();

private:
    void open();

    QString m_title, m_label;
    QPointer<QWidget> m_parent;
    int m_minimumDurationMs;
    QElapsedTimer m_clock;
    QPointer<QDialog> m_dialog;
    QProgressBar *m_bar = nullptr;
    std::optional<BusyCursor> m_busy;
    int m_value = 0;
    bool m_canceled = false;
    bool m_finished = false;
};

// Records every step of every Progress for its lifetime and can cancel the
// work like the user's 取消 would. Tests install it; the dialogs work as usual.
class ScriptedProgress {
public:
    ScriptedProgress();
    ~ScriptedProgress();
    ScriptedProgress(const ScriptedProgress &) = delete;
    ScriptedProgress &operator=(const ScriptedProgress &) = delete;

    // The work is cancelled at its first step that reaches `percent`.
    void cancelAt(int percent) { m_cancelAt = percent; }
    // The dialog appears at the first step, whatever the work's duration.
    void showAtOnce() { m_atOnce = true; }
    // Called after every step with the Progress as it stands (its dialog
    // open, once it is), as a user watching it would see it.
    std::function<void(Progress &)> atStep;

    QStringList labels;      // the label of every Progress created
    std::vector<int> values; // every step reported, in order

private:
    friend class Progress;
    int m_cancelAt = -1;
    bool m_atOnce = false;
    ScriptedProgress *m_previous;
};

} // namespace platform
