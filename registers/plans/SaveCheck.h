#pragma once
// The answer of the checks a window runs just before its grid writes: go on,
// or stop with a refusal, a database error or a busy exam. The checks open
// the write transaction themselves when they read under an exam's lock, so
// that what they read still holds when the grid writes.
#include <QString>

class QWidget;

namespace db {
class Sqlca;
}

namespace core {
class w_base;
}

namespace registers {

struct SaveCheck {
    enum Kind { Go, Refused, DbError, Busy };
    Kind kind = Go;
    QString text; // the refusal

    static SaveCheck go() { return {}; }
    static SaveCheck refused(const QString &text) { return {Refused, text}; }
    // A failed statement: a lock that another client kept too long reads as
    // Busy, anything else as DbError (sqlca holds it).
    static SaveCheck failed(const db::Sqlca &sqlca);
};

// Tells the user why the save stops and rolls the transaction back; 0 when
// the save goes on, 1 when it stops (the value of dw_1_updatestart).
int answerSaveCheck(const SaveCheck &check, db::Sqlca &sqlca, QWidget *parent);

// Closes the window, without the unsaved-changes question, once the handler
// that met a database error (or a refused operator) has returned.
void closeAfterError(core::w_base *window);

} // namespace registers
