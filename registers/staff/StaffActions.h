#pragma once
// The staff register's actions that write on their own: the password reset,
// the identity reseed after a save, and the filter of the retirement marking.
#include "registers/common/Reseed.h"

#include <QString>
#include <QVariantList>
#include <optional>

namespace db {
class Sqlca;
}

namespace registers {

// The refusal of a write of one person's row: no row has the number (another
// client deleted the person); nothing written. The window names the person
// (personGone()).
enum PersonRefusal { PersonGone = 1 };
// Runs `sql`, an UPDATE of one person's row by its number, and commits when
// it changed that row (Done, 1 row); rolls back otherwise: Refused
// PersonGone, Busy or Failed (sqlca holds the error).
db::WriteOutcome writePersonRow(db::Sqlca &sqlca, const QString &sql, const QVariantList &params);

// Writes the default staff password, as plain text (a service outside this
// system reads it), into ry_password of one person and commits.
db::WriteOutcome resetStaffPassword(db::Sqlca &sqlca, qint64 xh, const QString &password);

// The message after a reset.
QString passwordResetDone(qint64 xh, const QString &xm, const QString &password);
// The message when the person is gone; `notDone` says what was not done
// ("密码没有初始化").
QString personGone(qint64 xh, const QString &xm, const QString &notDone);

// Counts the staff rows and, when none is left, makes the next staff number 1
// and commits (reseedWhenEmpty).
db::WriteOutcome reseedStaffWhenEmpty(db::Sqlca &sqlca);

// The retirement marking's filter: the earlier filter `previous` (when not
// blank) and "cjks='1' and <year>-integer(mid(sfzh,7,4))>=61".
QString retirementFilter(const QString &previous, int year);

} // namespace registers
