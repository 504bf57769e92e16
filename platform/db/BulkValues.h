#pragma once
// The values of the bulk path as its engines take them: which are NULL, and
// which take another form before SQLite binds them.
#include "platform/db/Decimal.h"

#include <QDateTime>
#include <QVariant>

namespace db::bulk {

// A value the driver binds as NULL.
inline bool nullValue(const QVariant &v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(v.constData())->isNull();
    case QMetaType::QDateTime:
        return static_cast<const QDateTime *>(v.constData())->isNull();
    case QMetaType::QDate:
        return static_cast<const QDate *>(v.constData())->isNull();
    case QMetaType::QTime:
        return static_cast<const QTime *>(v.constData())->isNull();
    default:
        return false;
    }
}

// Values that take another form before SQLite binds them (Sqlca::bindValue):
// date-times and decimals.
inline bool needsBindForm(const QVariant &v)
{
    return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate ||
           v.userType() == qMetaTypeId<Decimal>();
}

} // namespace db::bulk
