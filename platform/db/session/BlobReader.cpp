/*
 * Reads blobs by key and hands them to a callback row by row; names are checked and written into
 * the SQL, keys are bound.
 */
#include "platform/db/BlobReader.h"

#include "platform/db/HandleReads.h"
#include "platform/db/Sqlca.h"

#include <QRegularExpression>

namespace db {

namespace {

bool isName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

} // namespace

bool readBlobs(Sqlca &sqlca, const QString &table, const QString &key, const QString &blob,
               const QList<qint64> &keys, const std::function<bool(qint64, QByteArrayView)> &each, QString *error)
{
    if (!isName(table) || !isName(key) || !isName(blob)) {
        if (error)
            *error = QStringLiteral("错误号：-1\n不是数据库的表名或列名");
        return false;
    }
    if (keys.isEmpty())
        return true;
    // The whole list is one bound value; a key given twice yields its row once, and one without a
    // row is passed over.
    const QString sql = QStringLiteral("SELECT t.%1, t.%2 FROM %3 t WHERE t.%1 IN (SELECT p.v FROM %4)")
                            .arg(key, blob, table, sqlca.sql().integerList(QStringLiteral("p")));
    // A NULL blob arrives as an empty view. When each returns false the reading stops, yet still
    // counts as success.
    return readOnHandle(sqlca, sql, {sqlca.values().bindIntegerList(keys)}, HandleRead::RowByRow,
                        [&](const HandleRow &row) { return each(row.integer(0), row.bytes(1)); }, error);
}

} // namespace db
