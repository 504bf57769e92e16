#pragma once
// Reads large binary values (photos, scans) of many rows in the engine's own
// binary form, one row in hand at a time, on the connection's own handle:
// PostgreSQL sends them in its binary result format row by row (single-row
// mode), not as hex text twice their size gathered into one result; SQLite
// hands out each value where it lies in its page cache. Memory stays one
// value, however many rows are read.
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>

namespace db {

class Sqlca;

// The rows of `table` whose whole-number column `key` holds one of `keys`:
// `each` gets each row's key and the bytes of its column `blob` (empty for
// NULL), one row at a time, in no set order, each row once. The bytes are
// valid during the call only. `each` returns false to stop reading (the read
// still counts as done). `table`, `key` and `blob` are the schema's own
// names (never outside text). False when the read failed; `error` then holds
// "错误号：<code>\n<text>". Inside a write transaction the read runs under a
// savepoint, so that its failure leaves the transaction as it was (see
// readOnHandle).
bool readBlobs(Sqlca &sqlca, const QString &table, const QString &key, const QString &blob,
               const QList<qint64> &keys, const std::function<bool(qint64, QByteArrayView)> &each,
               QString *error = nullptr);

} // namespace db
