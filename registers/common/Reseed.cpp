#include "registers/common/Reseed.h"

#include "platform/db/Sqlca.h"

#include <optional>

namespace registers {

ReseedOutcome reseedWhenEmpty(db::Sqlca &sqlca, const QString &table)
{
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
            return ReseedOutcome::Failed;
        if (!*isEmpty)
            return ReseedOutcome::NotEmpty;
    }
    // Counted again inside the transaction that reseeds: a row stored by
    // another client meanwhile keeps its number.
    db::Transaction tx(sqlca);
    const auto isEmpty = tx.ok() ? empty() : std::nullopt;
    if (!isEmpty)
        return ReseedOutcome::Failed;
    if (!*isEmpty)
        return ReseedOutcome::NotEmpty;
    for (const QString &statement : sqlca.dialect().reseedIdentity(table))
        if (!sqlca.run(statement))
            return ReseedOutcome::Failed;
    return tx.commit() ? ReseedOutcome::Reseeded : ReseedOutcome::Failed;
}

} // namespace registers
