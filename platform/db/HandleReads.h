#pragma once
// Reads on the connection's own engine handle, for the large reads where
// QtSql's per-value work (a QVariant per value; on PostgreSQL the photos as
// hex text twice their size, gathered whole) costs more than the read: on
// PostgreSQL through libpq (results in text or in binary form, whole or row
// by row), on SQLite one statement stepped on the handle. Values are taken
// where the engine holds them; a row is valid during its callback only.
//
// The statement takes "?" placeholders (a "?" inside quoted text is text)
// and whole numbers, texts or NULL as values; its columns are whole numbers,
// texts or blobs (no decimals, no date-times: their stored forms differ by
// engine, see ValueCodec).
#include <QByteArrayView>
#include <QString>
#include <QVariantList>

#include <functional>

namespace db {

class Sqlca;

// One row of a read on the handle.
class HandleRow {
public:
    virtual ~HandleRow() = default;
    virtual bool isNull(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
    // The bytes of a text (UTF-8) or a blob; empty for NULL.
    virtual QByteArrayView bytes(int column) const = 0;
    QString text(int column) const
    {
        const QByteArrayView b = bytes(column);
        return QString::fromUtf8(b.data(), b.size());
    }
};

enum class HandleRead {
    Whole,    // PostgreSQL: the result in text form, taken whole (many small rows)
    RowByRow, // PostgreSQL: the binary form, one row in hand at a time (large values)
};

// Runs the read `sql` with `params` on the handle and calls `each` for each
// row in order; `each` returns false to stop (the read still counts as done).
// False when the read failed; `error` then holds "错误号：<code>\n<text>".
// Inside a write transaction of PostgreSQL the read runs under a savepoint,
// so that its failure leaves the transaction as it was.
bool readOnHandle(Sqlca &sqlca, const QString &sql, const QVariantList &params, HandleRead how,
                  const std::function<bool(const HandleRow &)> &each, QString *error = nullptr);

} // namespace db
