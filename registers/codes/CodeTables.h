#pragma once
// The three code tables of the code-table window: unit types (d_dwlx), posts
// (d_gwdm, whose fixed posts '00' and '01' cannot be changed or deleted) and
// bank branches (d_khhdm).
#include "core/base/WriteOutcome.h"
#include "platform/grid/Grid.h"

#include <QString>
#include <array>

namespace db {
class Sqlca;
}

namespace registers {

dw::GridDef d_dwlx();
dw::GridDef d_gwdm();
dw::GridDef d_khhdm();

struct CodeTable {
    QString entry; // the entry of the table list
    QString title; // the grid's title
    dw::GridDef (*definition)();
};

// In the order of the table list.
const std::array<CodeTable, 3> &codeTables();

// The table an entry of the table list chooses by its first character
// ('1' to '3'); -1 for any other.
int codeTableOf(const QString &entryText);

// True when the row of d_gwdm is one of the stored fixed posts.
bool isFixedPost(const dw::Grid &grid, int row);

// Why the grid's changes may not be written: a fixed post among the deleted
// rows. Empty when they may.
QString fixedPostRefusal(const dw::Grid &grid);

// Why the grid's changes may not be written: an entry that other rows still
// name is deleted or given another code (those rows would lose it). Empty when
// they may; a database error reads as a refusal with its text.
QString codeInUseRefusal(db::Sqlca &sqlca, const dw::Grid &grid);
// The save of a code table (`mayEdit`: the operator may change codes): the
// fixed posts kept, the registers' lock (which every write of rows naming a
// code holds too), the codes in use read under it, the grid's writes.
core::WriteOutcome saveCodeTable(dw::Grid &grid, bool mayEdit);

} // namespace registers
