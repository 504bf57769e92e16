#pragma once
// Rows of an exam's work that still name a person or a unit. A person or a
// unit with such rows is not deleted: the staff numbers restart at 1 once the
// register is emptied, and a new person would inherit the old one's duties,
// fees and taxes.
#include <QString>
#include <QStringList>
#include <optional>

namespace db {
class Sqlca;
}

namespace registers {

// Kinds of rows (their descriptions) that name the person; empty when none;
// nullopt when reading failed (sqlca holds the error).
std::optional<QStringList> personReferences(db::Sqlca &sqlca, qint64 xh);
std::optional<QStringList> unitReferences(db::Sqlca &sqlca, const QString &gzdwdm);
// The same with the unit's staff: the rows a change of the unit's code would
// leave behind.
std::optional<QStringList> unitCodeReferences(db::Sqlca &sqlca, const QString &gzdwdm);

// The refusal shown to the user.
QString personRefusal(qint64 xh, const QString &xm, const QStringList &kinds);
QString unitRefusal(const QString &gzdwdm, const QString &gzdwmc, const QStringList &kinds);
QString unitCodeChangeRefusal(const QString &gzdwdm, const QString &gzdwmc, const QStringList &kinds);

} // namespace registers
