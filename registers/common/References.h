#pragma once
// Rows of an exam's work that still name a person or a unit. A person or a
// unit with such rows is not deleted: the staff numbers restart at 1 once the
// register is emptied, and a new person would inherit the old one's duties,
// fees and taxes.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace db {
class Sqlca;
class Transaction;
}
namespace dw {
class Grid;
}

namespace registers {

// Kinds of rows (their descriptions) that name the person; empty when none;
// nullopt when reading failed (sqlca holds the error).
std::optional<QStringList> personReferences(db::Sqlca &sqlca, qint64 xh);
std::optional<QStringList> unitReferences(db::Sqlca &sqlca, const QString &gzdwdm);
// The same with the unit's staff: the rows a change of the unit's code would
// leave behind.
std::optional<QStringList> unitCodeReferences(db::Sqlca &sqlca, const QString &gzdwdm);

// Kinds of rows that name an entry of a code table (t_dwlx, t_gzgw, t_khh);
// empty when none or for another table; nullopt when reading failed.
std::optional<QStringList> codeReferences(db::Sqlca &sqlca, const QString &table, const QString &code);

// The rows of a grid whose key (the first column) was changed since they were
// read: `check` gets each one's original code and name (the second column)
// and may refuse; the first refusal, or nullopt when none.
std::optional<QString> changedKeyRefusal(const dw::Grid &grid,
                                         const std::function<std::optional<QString>(const QString &code, const QString &name)> &check);

// Takes the registers' lock for a save of `grid` (a register whose key is
// its first column) before its guards are read: exclusive when the save
// deletes a stored row or changes a stored row's key, which no row of other
// clients' work may name meanwhile; else shared, as the save may add rows
// naming other registers' entries. Taken in the save's unit `tx`; false when
// the lock could not be had (the unit's Sqlca holds the error; the caller
// rolls back).
bool lockRegistersFor(db::Transaction &tx, const dw::Grid &grid);

// A column of a register whose values are codes of another register.
struct CodeColumn {
    const char *column; // in the grid
    const char *table;  // the register the code names
    const char *key;    // its key column
    const char *what;   // what the code is, for the refusal ("开户银行")
};
// Read in a save's unit under the registers' lock (which a delete of a code
// takes exclusively): the first code that a new row, or a changed column of
// a stored row, of `grid` would write although no row of its register has it
// any more, as the refusal naming the row by its column `nameColumn`;
// empty when every code is there. nullopt when reading failed (sqlca holds
// the error). Empty and NULL values name nothing.
std::optional<QString> missingCodeRefusal(db::Sqlca &sqlca, const dw::Grid &grid, const QList<CodeColumn> &columns,
                                          const char *nameColumn);
QString codeGoneRefusal(const QString &rowName, const QString &what, const QString &code);

// The refusal shown to the user.
QString personRefusal(qint64 xh, const QString &xm, const QStringList &kinds);
QString unitRefusal(const QString &gzdwdm, const QString &gzdwmc, const QStringList &kinds);
QString unitCodeChangeRefusal(const QString &gzdwdm, const QString &gzdwmc, const QStringList &kinds);

} // namespace registers
