#pragma once
// What the staff register window does with its grid, without widgets: the
// rows of the operator's scope, the unit filter, add, import, retirement
// marking, the checks before a delete and the save with its reseed.
#include "registers/common/Rights.h"
#include "registers/common/UnitList.h"
#include "registers/import/StaffImport.h"
#include "registers/staff/StaffActions.h"
#include "platform/datawindow/Grid.h"

#include <QString>
#include <memory>

namespace db {
class Sqlca;
}

namespace registers {

class StaffRegister {
public:
    StaffRegister(db::Sqlca &sqlca, const StaffScope &scope);

    dw::Grid &grid() { return *m_grid; }
    const QList<UnitEntry> &unitEntries() const { return m_units; }
    const StaffScope &scope() const { return m_scope; }

    // Reads the unit list and the rows of the scope; false after a database
    // error (shown by the caller from sqlca).
    bool open();

    // The filter of a unit entry ("1=1" for all units), applied and sorted
    // again by the current sort; returned for the shared filter text.
    QString chooseUnit(int index);

    // A new row at the end: may be hired, no interview examiner; a unit's
    // user's row belongs to the unit. Its row number.
    int add();

    // Appends imported rows as new rows; their number.
    int append(const std::vector<StaffImportRow> &rows);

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

    enum class SaveOutcome { Saved, Refused, Failed };
    // The checks, then the grid's writes in one transaction; message holds a
    // refusal. Failed: the database error was shown by the grid and rolled back.
    SaveOutcome save(QString *message);
    // After every press of save: reseeds t_gzry when it is empty.
    ReseedOutcome reseedIfEmpty();

private:
    db::Sqlca &m_sqlca;
    StaffScope m_scope;
    std::unique_ptr<dw::Grid> m_grid;
    QList<UnitEntry> m_units;
};

} // namespace registers
