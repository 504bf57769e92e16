/*
 * Builds column, computed-field and summary definitions from a name plus a type or expression,
 * leaving other settings at their struct defaults for the chained setters, and looks columns up by
 * name.
 */
#include "platform/grid/GridDef.h"

#include <algorithm>

namespace dw {

namespace {
ColumnDef make(const QString &name, ColumnType type)
{
    ColumnDef c;
    c.name = name;
    c.type = type;
    return c;
}
} // namespace

ColumnDef text(const QString &name, int size)
{
    ColumnDef c = make(name, ColumnType::String);
    c.size = size;
    // Typing is limited to the column's size at first; a later limit() changes this alone, not
    // `size`.
    c.edit.limit = size;
    return c;
}

ColumnDef number(const QString &name)
{
    return make(name, ColumnType::Long);
}

ColumnDef decimal(const QString &name, int places)
{
    ColumnDef c = make(name, ColumnType::Decimal);
    // Out-of-range places move to the nearer end: 6 becomes 4, -1 becomes 0.
    c.places = std::clamp(places, 0, 4);
    return c;
}

ColumnDef real(const QString &name)
{
    return make(name, ColumnType::Real);
}

ColumnDef date(const QString &name)
{
    return make(name, ColumnType::Date);
}

ColumnDef dateTime(const QString &name)
{
    return make(name, ColumnType::DateTime);
}

ComputedDef computed(const QString &name, const QString &expression)
{
    ComputedDef c;
    c.name = name;
    c.expression = expression;
    return c;
}

SummaryDef summary(const QString &name, const QString &expression)
{
    SummaryDef s;
    s.name = name;
    s.expression = expression;
    return s;
}

int GridDef::columnIndex(QStringView name) const
{
    // Case is ignored and the first match wins, so "XM" finds "xm".
    for (size_t i = 0; i < columns.size(); ++i)
        if (QStringView(columns[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const ColumnDef *GridDef::column(QStringView name) const
{
    const int i = columnIndex(name);
    // The pointer goes into `columns`, so growing that vector can invalidate it.
    return i < 0 ? nullptr : &columns[size_t(i)];
}

} // namespace dw
