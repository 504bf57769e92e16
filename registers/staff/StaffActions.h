#pragma once
// The staff register's actions that write on their own: the password reset,
// the identity reseed after a save, and the filter of the retirement marking.
#include "registers/common/Reseed.h"
#include "registers/common/Rights.h"

#include "core/AppState.h"
#include "core/base/ShownRow.h"

#include <QString>
#include <QVariantList>
#include <optional>

namespace db {
class Sqlca;
}

namespace registers {

// A saved person as the window's row showed him: the number and what tells
// him from the next holder of that number (the staff are numbered from 1
// again once the register was emptied and filled anew).
struct ShownPerson {
    qint64 xh = 0;
    QString xm;
    QString sfzh;

    core::ShownRow row() const;
};

// The refusals of a write of one shown person's row; nothing written. The
// outcome's sentence names the person and what was not done.
enum PersonRefusal {
    PersonGone = 1,    // no row has the number (another client deleted the person)
    PersonChanged = 2, // the number now names someone else, or he was renamed
    PersonMoved = 3,   // a unit's user: the person is no longer of the own unit
};
// In one unit: the operator's account read again (its core::ActionUnit),
// the person held and compared with what the window showed, a unit's user
// kept to the own unit; then runs `sql`, an UPDATE of the person's row by its
// number (the number is bound last, after `params`), and commits. `notDone`
// says what was not done ("密码没有初始化"). Done (1 row), Refused (the codes
// above, core::OperatorStopped), Busy or Failed (sqlca holds the error).
db::WriteOutcome writeShownPerson(db::Sqlca &sqlca, const core::AppState &app, const ShownPerson &person,
                                  const QString &sql, QVariantList params, const QString &notDone);

// Writes the default staff password, as plain text (a service outside this
// system reads it), into ry_password of the person shown and commits.
db::WriteOutcome resetStaffPassword(db::Sqlca &sqlca, const core::AppState &app, const ShownPerson &person,
                                    const QString &password);
inline const QString PasswordNotReset = QStringLiteral("密码没有初始化");

// The message after a reset.
QString passwordResetDone(qint64 xh, const QString &xm, const QString &password);
// The message when the person is gone; `notDone` says what was not done
// ("密码没有初始化").
QString personGone(qint64 xh, const QString &xm, const QString &notDone);
// The message when the number names another person now, or the person was
// renamed.
QString personChanged(qint64 xh, const QString &xm, const QString &notDone);
// The message to a unit's user when the person was moved to another unit.
QString personMoved(qint64 xh, const QString &xm, const QString &notDone);

// Counts the staff rows and, when none is left, makes the next staff number 1
// and commits (reseedWhenEmpty).
db::WriteOutcome reseedStaffWhenEmpty(db::Sqlca &sqlca);

// The retirement marking's filter: the earlier filter `previous` (when not
// blank) and "cjks='1' and <year>-integer(mid(sfzh,7,4))>=61".
QString retirementFilter(const QString &previous, int year);

} // namespace registers
