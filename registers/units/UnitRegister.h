#pragma once
// The work-unit register without widgets: the grid d_gzdw with the staff
// counts of every unit, the rows an operator sees, the values of a new unit
// and the checks before a save.
#include "core/AppState.h"
#include "core/base/WriteOutcome.h"
#include "platform/grid/Grid.h"

#include <QString>

namespace db {
class Sqlca;
}

namespace registers {

// d_gzdw: one row per unit, ordered by unit type and code, with nine counts
// of its staff (men, women, all; of them those who may be hired for exam
// work; those who may be interview examiners) and a summary line.
dw::GridDef d_gzdw();

// Sets the grid's query for the operator: every unit for authority users,
// only the own unit (the operator code, bound) for a unit's user.
void setUnitScope(dw::Grid &grid, const core::AppState &app);

// A new unit may log in and be an exam site.
void presetNewUnit(dw::Grid &grid, int row);

// Why the grid's changes may not be written; empty when they may. Only
// authority users change the register; a unit that exam sites, duties or
// allocation plans still name is not deleted, nor is its code changed while
// they or staff name it. A database error reads as a
// refusal with its text.
QString unitSaveRefusal(db::Sqlca &sqlca, const dw::Grid &grid, const core::AppState &app);
// The save of the unit list: the registers' lock (which every write of rows
// naming a unit holds too), those guards read under it, the grid's writes.
core::WriteOutcome saveUnits(dw::Grid &grid, const core::AppState &app);

} // namespace registers
