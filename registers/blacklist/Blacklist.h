#pragma once
// The blacklist window without widgets: the staff list d_gzry to pick a
// person from and the list of bars d_hmd, both of the operator's scope, the
// unit filter of the staff list, picking a person and finding the person's
// bar.
#include "registers/common/Rights.h"
#include "registers/common/UnitList.h"
#include "platform/grid/Grid.h"

#include <memory>
#include <optional>

namespace registers {

// The staff list: number, name, sex, ID number, unit, telephone, the hiring
// flags and posts, remark; read-only here.
dw::GridDef d_gzry();
// The bars: number, name and present unit of the person, reason, first and
// last day; only bars whose person is still registered.
dw::GridDef d_hmd();

class Blacklist {
public:
    // `bars` is the window's grid of d_hmd (not owned), bound to its connection.
    Blacklist(dw::Grid &bars, const StaffScope &scope);
    ~Blacklist();

    dw::Grid &staff() { return *m_staff; }
    dw::Grid &bars() { return m_bars; }
    const QList<UnitEntry> &unitEntries() const { return m_units; }

    // Reads the unit list; false after a database error (sqlca holds it).
    bool loadUnits();
    // Sets the three queries of the scope (staff, bars, the staff list's
    // unit names) and reads the bars, then the staff.
    void retrieve();

    // Filters the staff list by a unit entry (all rows for "全部") and sorts
    // it again by its current sort.
    void chooseUnit(int index);

    struct Pick {
        QString xh; // the staff number as text
        QString xm;
        QString sfzh;
    };
    // The person of a row of the staff list; nullopt for no row.
    std::optional<Pick> pick(int row) const;
    // The row of the person's bar in the bar list; 0 when there is none.
    int findBar(qint64 xh) const;

private:
    dw::Grid &m_bars;
    std::unique_ptr<dw::Grid> m_staff;
    StaffScope m_scope;
    QList<UnitEntry> m_units;
};

} // namespace registers
