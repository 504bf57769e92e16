#pragma once
// A list of whole numbers bound as one value and read as rows, so that one
// statement takes a whole list (a join, a NOT EXISTS) instead of one
// statement per number.
#include "platform/db/Dialect.h"

#include <QList>

namespace db {

// A FROM item that spreads the list bound as its one value (see
// bindIntegerList()) into rows `alias`(v, n): each number with its place in
// the list, from 1.
QString integerList(const Dialect &dialect, const QString &alias);
// The value that binds `numbers` to integerList(): a PostgreSQL array, a JSON
// array on SQLite.
QVariant bindIntegerList(const Dialect &dialect, const QList<qint64> &numbers);

// The same for texts: rows `alias`(v, n), each text with its place, from the
// one value bindTextList() makes (a PostgreSQL text array, a JSON array on
// SQLite).
QString textList(const Dialect &dialect, const QString &alias);
QVariant bindTextList(const Dialect &dialect, const QStringList &texts);

} // namespace db
