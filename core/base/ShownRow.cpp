/*
 * Holds a row by setting its key to itself, then compares the shown columns with what the window
 * displayed. The update comes first, so the values read cannot change before the caller's unit
 * ends.
 */
#include "core/base/ShownRow.h"

#include "platform/db/Sqlca.h"

#include <QStringList>

namespace core {

RowHold holdShownRow(db::Sqlca &sqlca, const ShownRow &row)
{
    // The names are the caller's constants (ShownRow), the values bound.
    const QString hold =
        QStringLiteral("UPDATE %1 SET %2 = %2 WHERE %2 = ?").arg(row.table, row.keyColumn);
    if (!sqlca.run(hold, {row.key}))
        return RowHold::Failed;
    if (sqlca.sqlnrows == 0)
        return RowHold::Gone;
    QStringList names;
    // A NULL column reads as empty text and so matches a window that showed a blank.
    for (const ShownRow::Column &c : row.columns)
        names << QStringLiteral("coalesce(%1, '')").arg(c.name);
    if (names.isEmpty())
        return RowHold::Same;
    db::Rows now = sqlca.exec(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(names.join(QStringLiteral(", ")), row.table, row.keyColumn),
        {row.key});
    if (!now.ok())
        return RowHold::Failed;
    if (!now.next())
        return RowHold::Gone;
    // The SELECT lists the columns in the order of `row.columns`, so one index serves both.
    // Trimming makes a stored "A1 " equal to a shown "A1".
    for (int i = 0; i < row.columns.size(); ++i) {
        if (now.text(i).trimmed() != row.columns.at(i).shown.trimmed())
            return RowHold::Changed;
    }
    return RowHold::Same;
}

} // namespace core
