#pragma once
// What the staff register window does with its grid, without widgets: the
// rows of the operator's scope, the unit filter, add, import, retirement
// marking, the checks before a delete and the save with its reseed.
#include "registers/common/Rights.h"
#include "registers/common/UnitList.h"
#include "registers/staff/import/StaffImport.h"
#include "registers/staff/StaffActions.h"
#include "core/base/WriteOutcome.h"
#include "platform/grid/Grid.h"

#include <QString>
#include <memory>

namespace db {
class Sqlca;
}

namespace registers {

class StaffRegister {
public:
    // On a grid of its own.
    StaffRegister(db::Sqlca &sqlca, const StaffScope &scope);
    // On a window's grid of d_gzry_yh (not owned), with the grid's connection.
    StaffRegister(dw::Grid &grid, const StaffScope &scope);

    dw::Grid &grid() { return *m_grid; }
    const QList<UnitEntry> &unitEntries() const { return m_units; }
    const StaffScope &scope() const { return m_scope; }

    // Reads the unit list, sets the queries of the scope (the grid's and its
    // unit drop-down's) and reads the rows. False when the unit list could not
    // be read (sqlca holds the error; the caller shows it); a failing read of
    // the rows is shown by the grid.
    bool open();

    // The filter of a unit entry ("1=1" for all units), applied and sorted
    // again by the current sort; returned for the shared filter text.
    QString chooseUnit(int index);

    // A new row at the end: may be hired, no interview examiner, of the unit
    // the window shows (a unit's user's row: of the own unit). Its row number.
    int add();
    // The same values for a row the window has added.
    void presetNewRow(int row);

    // The find dialog's condition as the grid's filter, sorted by number;
    // false (nothing changed) when it is no filter of this grid.
    bool applyFind(const QString &condition);

    // The codes of the unit register as they stand now; nullopt when they
    // could not be read (sqlca holds the error).
    std::optional<QSet<QString>> unitCodes();

    // Appends imported rows as new rows; their number. The second takes the
    // rows' texts without copying them.
    int append(const std::vector<StaffImportRow> &rows);
    int append(std::vector<StaffImportRow> &&rows);

    // The retirement marking: the filter `previous` extended by the age
    // condition with the given year, the rows it leaves marked as not to be
    // hired. nullopt when the filter cannot be applied (nothing changed);
    // otherwise the new filter text.
    std::optional<QString> markRetired(const QString &previous, int year);

    // Why the row may not be deleted; empty when it may. A database error
    // reads as a refusal with the error text.
    QString deleteRefusal(int row);

    // A saved person (not a new or imported row): its staff number.
    std::optional<qint64> storedNumber(int row) const;
    // The saved person of a row as the grid read him (its original values,
    // not what was typed since): what a write on him compares. Only for a
    // row storedNumber() names.
    ShownPerson shownPerson(int row) const;

    // Why the grid's changes may not be written; empty when they may: a
    // unit's user keeps only the own unit's staff, and persons that exam rows
    // still name are not deleted. A database error reads as a refusal with
    // the error text.
    QString saveRefusal();

    // The save: the registers' lock, the checks read again under it, the
    // grid's writes and the commit, in one transaction; the change marks
    // go once the commit held. Failed with `shown`: the grid has shown its
    // error.
    core::WriteOutcome save();
    // After every press of save: reseeds t_gzry when it is empty.
    db::WriteOutcome reseedIfEmpty();

private:
    std::unique_ptr<dw::Grid> m_owned;
    dw::Grid *m_grid;
    db::Sqlca &m_sqlca;
    StaffScope m_scope;
    QList<UnitEntry> m_units;
    // The unit the window shows (empty: all units), a new row's unit.
    QString m_shownUnit;
};

} // namespace registers
