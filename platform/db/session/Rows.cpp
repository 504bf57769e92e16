// The rows of one statement, read forward.
#include "platform/db/Sqlca.h"

#include <QSqlRecord>

namespace db {

bool Rows::next()
{
    // Sqlca::exec() has already stepped onto the first row when the driver could not tell the
    // size; stepping again here would lose that row.
    if (m_peeked) {
        m_peeked = false;
        return true;
    }
    return m_query && m_query->query->next();
}

QVariant Rows::value(int column) const
{
    return m_query ? m_query->query->value(column) : QVariant();
}

QVariant Rows::value(const QString &name) const
{
    return m_query ? m_query->query->value(name) : QVariant();
}

QString Rows::text(int column) const
{
    return value(column).toString();
}

int Rows::columnCount() const
{
    return m_query ? m_query->query->record().count() : 0;
}

QString Rows::columnName(int column) const
{
    return m_query ? m_query->query->record().fieldName(column) : QString();
}

bool Rows::isNull(int column) const
{
    // Without a query a column counts as null, in line with the invalid QVariant that value()
    // gives.
    return !m_query || m_query->query->isNull(column);
}

} // namespace db
