#pragma once
// The unit of work of the database layer: every write runs inside one, on
// the connection (db::Sqlca) it is made on. How a unit begins, bounds its
// waits, keeps a failed statement from undoing it and ends is told in
// Sqlca.h; what a unit offers its action is here.
#include "platform/db/Sqlca.h"

#include <QDeadlineTimer>
#include <QString>

#include <functional>

namespace db {

// One unit of work, begun when made: a write transaction (on SQLite one
// that takes the write lock at once, BEGIN IMMEDIATE) or, with Read, a
// transaction that only reads what one moment of the database holds. One
// action, one unit: units never nest. A unit made while another lives on
// the same connection does not begin (NestedUnitText; a part takes its
// caller's unit as a db::Transaction& instead of opening one, and a group
// of statements that is all or none is allOrNone()).
// commit() makes the unit stay; leaving the scope without commit() undoes it. Every read and
// write made while it lives runs inside it. A unit that did not begin
// (another client held the database all the bound, no connection, another
// unit alive) runs nothing: every statement on the connection fails with
// the reason until the unit is gone, and commit() fails.
//
//     db::Transaction tx(sqlca);
//     if (!tx.ok())                      // not begun: busy, no connection
//         return refusal(sqlca.errorMessage());
//     … take locks (db::lockExam(tx, …)), read the guards again, write …
//     if (!tx.commit())                  // nothing stored: say so
//         return failure(sqlca.errorMessage());
class Transaction {
public:
    enum class Mode { Write, Read };
    explicit Transaction(Sqlca &sqlca, Mode mode = Mode::Write);
    // A unit of an action that has waited already (a first try in one
    // round trip): its waits take what is left of the action's `bound`,
    // not a bound of their own.
    Transaction(Sqlca &sqlca, Mode mode, const QDeadlineTimer &bound);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    // True when the unit began (else the Sqlca's status says why, and
    // commit() fails).
    bool ok() const { return m_begun; }
    // True while the unit is begun, not yet ended and its transaction still
    // good; else false with the Sqlca's status set to why.
    bool usable();
    // True when the unit began in Write mode.
    bool writes() const { return m_write; }
    Sqlca &sqlca() const { return m_sqlca; }
    // Makes the unit stay; false when it stored nothing (the status holds
    // the failure).
    bool commit();
    // Undoes the unit now; the status of the last statement stays.
    void rollback();
    // All of `work` or none of it: what it ran stays when it returns true
    // and none of its statements failed; else it is undone and the unit
    // holds what it held before (the status keeps the failing statement's).
    // False, running nothing, when the unit is not usable.
    bool allOrNone(const std::function<bool()> &work);
    // The list's write tried in parts for its first refused row
    // (findFirstRefusal(), db/FirstRefusal.h), in this unit.
    FirstRefusal tryInParts(qsizetype count, const QString &sql, const PartValues &values);

private:
    Sqlca &m_sqlca;
    QString m_failedCode, m_failedText;
    quint64 m_serial = 0;
    bool m_begun = false;
    bool m_done = false;
    bool m_write = true;
};

} // namespace db
