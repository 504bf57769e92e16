/*
 * Checks the application's connection whenever the event loop is about to wait: first for a
 * transaction no unit owns, then, at a limited rate, for a restore by another client. Either check
 * may open a message box, so the handler has to cope with being entered again from the box's own
 * event loop.
 */
#include "core/base/IdleConnection.h"

#include "core/AppState.h"
#include "core/base/Sheet.h"
#include "core/frame/w_main.h"
#include "platform/MessageService.h"
#include "platform/db/RestoreNotice.h"
#include "platform/db/Sqlca.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>

namespace core {

bool endTransactionLeftOpen(db::Sqlca &sqlca, QWidget *parent)
{
    if (!sqlca.endTransactionLeftOpen())
        return false;
    // The transaction has already ended here, so no other client waits on it while the user reads
    // the box.
    qWarning("a user action left a database transaction open; it was rolled back");
    platform::messageBox(app().sys_ts, TransactionLeftOpenText, platform::Icon::Exclamation, platform::Buttons::Ok, 1,
                         parent);
    return true;
}

bool tellWhenRestoredByAnother(db::Sqlca &sqlca, QWidget *parent)
{
    if (!db::restoredByAnother(sqlca))
        return false;
    platform::messageBox(app().sys_ts, RestoredByAnotherText, platform::Icon::Exclamation, platform::Buttons::Ok, 1,
                         parent);
    if (auto *frame = frame::w_main::instance()) {
        for (QWidget *sheet : frame->sheets())
            closeWindow(sheet);
    }
    return true;
}

void watchTransactionsLeftOpen()
{
    auto *dispatcher = QAbstractEventDispatcher::instance();
    // A thread has no dispatcher before its application object exists; called that early, this
    // connects nothing and no check runs.
    if (!dispatcher)
        return;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, QCoreApplication::instance(), [] {
        static bool telling = false; // the message box runs a loop of its own
        db::Sqlca &sqlca = db::Sqlca::instance();
        // The flag spans both checks: going idle under an open box emits aboutToBlock again, and
        // without it a check would start beneath its own message.
        if (telling || !sqlca.isConnected())
            return;
        telling = true;
        endTransactionLeftOpen(sqlca);
        static QElapsedTimer lastLook;
        // An invalid timer means no look has been taken yet, so the first one happens at once. The
        // timer restarts before the look, so time spent in the box counts towards the interval.
        if (!lastLook.isValid() || lastLook.elapsed() >= db::restoreLookIntervalMs(sqlca)) {
            lastLook.start();
            tellWhenRestoredByAnother(sqlca);
        }
        telling = false;
    });
}

} // namespace core
