/*
 * Restarts a table's numbering once its last row is gone. A first count in a read transaction lets
 * a filled table leave early; an empty one goes on to a write unit, which counts again, runs the
 * reseed statements and commits.
 */
#include "registers/common/Reseed.h"

#include "core/base/ActionUnit.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include <optional>

namespace registers {

db::WriteOutcome reseedWhenEmpty(db::Sqlca &sqlca, const QString &table)
{
    // Keeps a failed count (nullopt) apart from false, so that an error is not reported as a table
    // with rows.
    const auto empty = [&]() -> std::optional<bool> {
        const auto count = sqlca.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table));
        if (!count)
            return std::nullopt;
        return !count->isNull() && count->toLongLong() == 0;
    };
    {
        db::Transaction read(sqlca, db::Transaction::Mode::Read);
        const auto isEmpty = read.ok() ? empty() : std::nullopt;
        if (!isEmpty)
            return db::failureOutcome(sqlca);
        if (!*isEmpty)
            return db::writeOutcome(db::WriteResult::NothingToDo);
    }
    // Counted again inside the transaction that reseeds: a row stored by
    // another client meanwhile keeps its number.
    core::ActionUnit tx(sqlca);
    if (!tx.ok())
        return tx.stop();
    const auto isEmpty = empty();
    if (!isEmpty)
        return db::failureOutcome(sqlca);
    if (!*isEmpty)
        return db::writeOutcome(db::WriteResult::NothingToDo);
    // There may be several statements; the first that fails returns before commit().
    for (const QString &statement : sqlca.sql().reseedIdentity(table))
        if (!sqlca.run(statement))
            return db::failureOutcome(sqlca);
    return tx.commit() ? db::doneOutcome(0) : db::failureOutcome(sqlca);
}

} // namespace registers
