#pragma once
// The staff register's actions that write on their own: the password reset,
// the identity reseed after a save, and the filter of the retirement marking.
#include <QString>
#include <optional>

namespace db {
class Sqlca;
}

namespace registers {

// Writes the default staff password, as plain text (a service outside this
// system reads it), into ry_password of one person and commits. False on a
// database error, after rolling back (sqlca holds the error).
bool resetStaffPassword(db::Sqlca &sqlca, qint64 xh, const QString &password);

// The message after a reset.
QString passwordResetDone(qint64 xh, const QString &xm, const QString &password);

enum class ReseedOutcome { NotEmpty, Reseeded, Failed };
// Counts the staff rows and, when none is left, makes the next staff number 1
// and commits. Failed: sqlca holds the error (the reseed was rolled back).
ReseedOutcome reseedStaffWhenEmpty(db::Sqlca &sqlca);

// The retirement marking's filter: the earlier filter `previous` (when not
// blank) and "cjks='1' and <year>-integer(mid(sfzh,7,4))>=61".
QString retirementFilter(const QString &previous, int year);

} // namespace registers
