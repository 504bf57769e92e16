// The statement texts of SQLite: its date functions, one prepared statement
// a row on the bulk path, no lock statements (the write transaction, BEGIN
// IMMEDIATE, is every lock), and its catalogue.
#include "platform/db/dialect/SqliteSql.h"

#include <QRegularExpression>

#include <algorithm>

namespace db {

QString SqliteSql::holdShared() const
{
    return {};
}

QString SqliteSql::serverTimeQuery() const
{
    // 'now' alone is UTC; 'localtime' turns it into the local time of the machine running SQLite,
    // which is inside this process.
    return QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M:%S','now','localtime')");
}

QString SqliteSql::currentDate() const
{
    return QStringLiteral("date('now','localtime')");
}

QString SqliteSql::dayOf(const QString &expr) const
{
    return QStringLiteral("date(%1)").arg(expr);
}

QString SqliteSql::yearOf(const QString &expr) const
{
    return QStringLiteral("CAST(strftime('%Y',%1) AS INTEGER)").arg(expr);
}

QString SqliteSql::monthOf(const QString &expr) const
{
    // strftime gives text with a leading zero; the cast makes '03' the number 3, so it compares
    // with numbers.
    return QStringLiteral("CAST(strftime('%m',%1) AS INTEGER)").arg(expr);
}

QString SqliteSql::dateTimeText(const QString &expr) const
{
    // The same text form ValueCodec::bindDateTime() gives a date-time on SQLite.
    return QStringLiteral("strftime('%Y-%m-%d %H:%M:%S',%1)").arg(expr);
}

QString SqliteSql::asText(const QString &expr) const
{
    return QStringLiteral("CAST(%1 AS TEXT)").arg(expr);
}

QString SqliteSql::ilike(const QString &expr, const QString &pattern) const
{
    // SQLite's LIKE ignores the case of ASCII letters already.
    return QStringLiteral("%1 LIKE %2").arg(expr, pattern);
}

QString SqliteSql::insertReturning(const QString &) const
{
    return {};
}

QString SqliteSql::wholeAsDecimal(const QString &expr) const
{
    // SQLite holds decimals with places as ten-thousandths.
    return QStringLiteral("%1 * 10000").arg(expr);
}

QString SqliteSql::integerList(const QString &alias) const
{
    // The one placeholder takes the JSON array of ValueCodec::bindIntegerList(). json_each counts
    // its keys from 0, so n is the place from 1: [7,9] gives the rows (7,1) and (9,2).
    return QStringLiteral("(SELECT CAST(value AS INTEGER) AS v, key + 1 AS n FROM json_each(?)) AS %1").arg(alias);
}

QString SqliteSql::textList(const QString &alias) const
{
    // As integerList(), for the JSON array of ValueCodec::bindTextList(); the texts need no cast.
    return QStringLiteral("(SELECT value AS v, key + 1 AS n FROM json_each(?)) AS %1").arg(alias);
}

// ---------------------------------------------------------------- bulk path

int SqliteSql::bulkRows(int) const
{
    // The statements below hold the placeholders of a single row, and ValueCodec::bulkBind()
    // passes the values on unchanged to match.
    return 1;
}

namespace {
// The condition that finds one row, its placeholders in the order keys, then checks. A key is
// compared with =, so a NULL key finds nothing, while a check on NULL holds when the column is
// NULL. At least one name is needed, or the WHERE before it has no condition.
QString rowConditions(const QStringList &keys, const QStringList &checks)
{
    QStringList parts;
    for (const auto &k : keys)
        parts << k + QStringLiteral("=?");
    for (const auto &c : checks)
        parts << c + QStringLiteral(" IS ?"); // SQLite's IS: equal, NULL matching NULL
    return parts.join(QStringLiteral(" AND "));
}
} // namespace

QString SqliteSql::bulkInsert(const QString &table, const QStringList &columns, const QHash<QString, QString> &,
                              const QString &) const
{
    QString sql = QStringLiteral("INSERT INTO ") + table;
    // SQLite takes no empty column list, so a row made wholly of defaults needs its own form.
    if (columns.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (%1) VALUES (%2)").arg(columns.join(u','), marks(int(columns.size())));
    return sql;
}

// Values are bound in the order set, keys, checks. A column may be both set and checked, as WHERE
// sees the row before the change: set {a}, keys {k}, checks {a} give SET a=? WHERE k=? AND a IS ?.
QString SqliteSql::bulkUpdate(const QString &table, const QStringList &set, const QStringList &keys,
                              const QStringList &checks, const QHash<QString, QString> &) const
{
    QStringList sets;
    for (const auto &c : set)
        sets << c + QStringLiteral("=?");
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(u','), rowConditions(keys, checks));
}

QString SqliteSql::bulkDelete(const QString &table, const QStringList &keys, const QStringList &checks,
                              const QHash<QString, QString> &) const
{
    return QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, rowConditions(keys, checks));
}

QString SqliteSql::bulkColumnTypes() const
{
    // The bulk statements of this class leave their `types` argument unused, so there are no
    // column types to ask for.
    return {};
}

QString SqliteSql::countedUpdate(const QString &, const QStringList &, const QStringList &, const QStringList &,
                                 const QHash<QString, QString> &) const
{
    return {};
}

// ---------------------------------------------------------------- locks

QStringList SqliteSql::examLock(int) const
{
    return {};
}

QStringList SqliteSql::examSiteLock(int) const
{
    return {};
}

QStringList SqliteSql::selectedExamsLock(const QString &, int) const
{
    return {};
}

QStringList SqliteSql::examUnitLock(int) const
{
    return {};
}

QStringList SqliteSql::registerLock(bool, int) const
{
    return {};
}

QString SqliteSql::registerLockAttempt(bool) const
{
    return {};
}

QString SqliteSql::busyTimeout(int waitMs) const
{
    // The wait is in milliseconds. A negative one becomes 0, with which SQLite does not wait and
    // reports a busy database at once.
    return QStringLiteral("PRAGMA busy_timeout = %1").arg(std::max(0, waitMs));
}

QString SqliteSql::lockWaitLeft() const
{
    return {};
}

QString SqliteSql::lockTables(const QStringList &) const
{
    return {};
}

QString SqliteSql::lockWait(int) const
{
    return {};
}

// Restarts the numbering of an empty table at 1. The statement tests for rows itself, so on a
// table that still has some it deletes nothing; a table identityColumn() does not know gets no
// statement.
QStringList SqliteSql::reseedIdentity(const QString &table) const
{
    if (identityColumn(table).isEmpty())
        return {};
    // With AUTOINCREMENT the next number is one above the larger of the
    // highest row and the sequence row; without the sequence row and with
    // no rows it is 1.
    return {QStringLiteral("DELETE FROM sqlite_sequence WHERE name='%1' AND NOT EXISTS (SELECT 1 FROM %1)").arg(table)};
}

// ---------------------------------------------------------------- catalogue

QString SqliteSql::tableCount() const
{
    // Gives 1 or 0, counting tables but not views. The name is compared with its case, as the
    // catalogue holds it.
    return QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?");
}

QString SqliteSql::declaredColumns() const
{
    return QStringLiteral("SELECT name, type FROM pragma_table_info(?)");
}

QString SqliteSql::catalogueName(const QString &table) const
{
    return table;
}

// Reads the sizes from a row of declaredColumns(): VARCHAR(20) gives length 20, DECIMAL_INT(12,4)
// precision 12 and scale 4. A size left out reads as 0, since an empty capture converts to 0.
ColumnSize SqliteSql::declaredSize(const QVariantList &row) const
{
    ColumnSize s;
    // A declared type of the SQLite schema: VARCHAR(n), DECIMAL_INT(p,k),
    // INTEGER (the same logical type as PostgreSQL's integer).
    static const QRegularExpression sized(QStringLiteral("^\\s*(\\w+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?"));
    const auto m = sized.match(row.value(1).toString());
    // A row without a type, or with an empty one, matches nothing and keeps the defaults of
    // ColumnSize.
    if (!m.hasMatch())
        return s;
    const QString name = m.captured(1).toUpper();
    if (name == QLatin1String("VARCHAR") || name == QLatin1String("CHAR"))
        s.length = m.captured(2).toInt();
    else if (name == QLatin1String("DECIMAL_INT") || name == QLatin1String("NUMERIC") || name == QLatin1String("DECIMAL")) {
        s.precision = m.captured(2).toInt();
        s.scale = m.captured(3).toInt();
    } else if (name == QLatin1String("INTEGER") || name == QLatin1String("INT"))
        s.int32 = true;
    return s;
}

QString SqliteSql::indexColumns() const
{
    return {};
}

} // namespace db
