#pragma once
// The first row of a list that the database refuses, after a write of the
// whole list as one statement failed (a trigger, a constraint, a key another
// client took meanwhile) or changed fewer rows than the list holds.
#include "platform/db/Sqlca.h"
#include "platform/db/UnitBatch.h" // AheadStatement, queued ahead of a list's write

#include <functional>
#include <optional>
#include <vector>

namespace db {

struct FirstRefusal {
    // The place (from 0) of the first row refused; -1 when every row went
    // in part by part after all (they stay written).
    qsizetype at = -1;
    // The search ended on a failure that no further statement mends (see
    // failureEndsAction()); `at` is -1 and the status holds the failure.
    bool stopped = false;
};

// True when the last failure ends the action at once: a wait for another
// client that ran out (a second try would wait again), a lost connection,
// or a transaction the engine ended by itself (what ran next would be
// stored on its own).
bool failureEndsAction(const Sqlca &sqlca);

// Inside a live unit (outside atomic()): `sql` bound with `values(from, to)`
// writes the rows [from, to) of a list of `count`, one table row each. Finds
// the first row whose write the database refuses with the rows before it
// written: the list is tried in parts in order (row by row up to 64 rows,
// else in about as many parts as the square root of the rows, 8 to 256),
// each under a savepoint of its own and kept when it changed as many rows as it holds;
// the first part that failed (or fell short) is undone and tried in smaller
// parts, the rest of the list after it as one more part. The status is then
// that row's: its failure (sqlcode < 0), or sqlcode >= 0 when it changed no
// row. The rows before it stay written (the caller undoes the unit as a
// rule). On PostgreSQL the parts of a step go in one round trip (a
// pipeline): two round trips for up to 4,096 rows, three for more, and
// one at the end; elsewhere a statement a part.
FirstRefusal findFirstRefusal(Sqlca &sqlca, qsizetype count, const QString &sql, const PartValues &values);

// How writeListFindingRefusal() ended.
struct ListWrite {
    // The statement of `ahead` that failed (from 0): the status holds its
    // error, nothing of the list ran, and the unit's transaction is as it
    // was before the batch (a failure that ends the action, see
    // failureEndsAction(), put back in order at once; any other with the
    // unit's next statement). -1 when every one of them ran.
    int aheadFailed = -1;
    // Then as findFirstRefusal() tells it of the list: `at` -1 and not
    // stopped when every row went in (they stay written, the row counts
    // checked part by part).
    FirstRefusal refusal;
};

// The list's write and the search for its first refused row as one: on
// PostgreSQL inside a live unit (outside atomic()) the list goes in a few
// parts (14 for 20,000 rows), each a statement under a savepoint of its
// own, in the round trip of `ahead`,
// statements queued before it (a lock, guards that fail unless they hold,
// so that nothing of the list runs when one does not). A list that goes in
// whole takes that one round trip; a refused row is then found in the part
// that refused it as findFirstRefusal() finds it (2 more round trips for
// up to 30,000 rows).
// nullopt, with nothing sent, where it cannot be done so (another engine,
// no handle, inside atomic()).
std::optional<ListWrite> writeListFindingRefusal(Sqlca &sqlca, qsizetype count, const QString &sql,
                                                 const PartValues &values, const std::vector<AheadStatement> &ahead);

} // namespace db
