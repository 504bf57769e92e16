#pragma once
// No message box, question or file chooser that waits for the user opens
// while a unit of work (db::Transaction) is alive on a connection of the
// client: the unit would hold its transaction and its locks for as long as
// the box stays open (on SQLite every other client's write refused busy; on
// PostgreSQL other clients' locks refused, and the session itself ended by
// the server once the transaction has been idle past its bound). The unit
// ends first (rolled back or committed), then the window tells.
//
// The database layer tells which connections hold a live unit (watchUnits);
// the dialog services ask insideUnit() before they show anything. A dialog
// asked for inside a unit is a fault of the caller: it is reported
// (setInsideUnitHandler: by default a warning in the log, and an assertion
// in a debug build; the tests fail the test) and the real services do not
// show it while the unit lives (MessageService.h, FileDialogService.h say
// what they answer instead).
//
// A progress dialog is not such a dialog: it follows work that runs on
// while it is open (an allocation run's placements inside the run's unit)
// and waits for nothing from the user; its 取消 only ends that work sooner.
#include <QString>

#include <functional>

namespace platform {

// Tells whether a connection holds a live unit of work.
using UnitAlive = std::function<bool()>;

// Adds a connection to watch; the id removes it again.
int watchUnits(UnitAlive alive);
void unwatchUnits(int id);

// Watches a connection for its lifetime (a tool's own connection).
class UnitWatch {
public:
    explicit UnitWatch(UnitAlive alive) : m_id(watchUnits(std::move(alive))) {}
    ~UnitWatch() { unwatchUnits(m_id); }
    UnitWatch(const UnitWatch &) = delete;
    UnitWatch &operator=(const UnitWatch &) = delete;

private:
    int m_id;
};

// True while a watched connection holds a live unit.
bool unitAlive();

// Told of every dialog asked for while a unit is alive; `what` names the
// dialog (its kind, title and text). Returns the handler it replaces.
using InsideUnitHandler = std::function<void(const QString &what)>;
InsideUnitHandler setInsideUnitHandler(InsideUnitHandler handler);

// Asked by a dialog service before it shows `what`: false when no unit is
// alive; else the handler is told and true is returned (the dialog must not
// wait for the user now).
bool insideUnit(const QString &what);

} // namespace platform
