/*
 * Copies a list grid's codes and names into a hash and returns a function that looks codes up
 * there, without needing the grid afterwards.
 */
#include "platform/report/GridRows.h"

#include <QHash>

namespace rpt {

std::function<QString(const dw::Value &)> lookupIn(const dw::Grid &list, QStringView dataColumn,
                                                   QStringView displayColumn)
{
    QHash<QString, QString> names;
    const int data = list.columnIndex(dataColumn), shown = list.columnIndex(displayColumn);
    if (data >= 0 && shown >= 0)
        for (int r = 1; r <= list.rowCount(); ++r) {
            const QString code = list.item(r, data).toString();
            // The first row with a code wins; later duplicates are ignored.
            if (!names.contains(code))
                names.insert(code, list.displayText(r, shown).trimmed());
        }
    return [names = std::move(names)](const dw::Value &v) {
        const QString code = v.toString();
        return names.value(code, code);
    };
}

} // namespace rpt
