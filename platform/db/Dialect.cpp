#include "platform/db/Dialect.h"
#include "platform/db/IntegerList.h"

#include "platform/db/Sqlca.h"
#include "platform/db/SessionBounds.h"

#include <QStringList>
#include <QRegularExpression>

#include <algorithm>

namespace db {

QString engineName(Engine e)
{
    return e == Engine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
}

std::optional<Engine> engineFromName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    if (n.isEmpty() || n == QLatin1String("sqlite"))
        return Engine::Sqlite;
    if (n == QLatin1String("postgres") || n == QLatin1String("postgresql"))
        return Engine::Postgres;
    return std::nullopt;
}

QString identityColumn(const QString &table)
{
    if (table == QLatin1String("t_gzry"))
        return QStringLiteral("xh");
    if (table == QLatin1String("t_ksjh"))
        return QStringLiteral("ks_id");
    return {};
}

QString Dialect::insertReturning(const QString &identityColumn) const
{
    if (isSqlite())
        return {};
    return QStringLiteral(" RETURNING ") + identityColumn;
}

QString Dialect::limit(int n) const
{
    return QStringLiteral(" LIMIT %1").arg(n);
}

QString Dialect::serverTimeQuery() const
{
    return isSqlite() ? QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M:%S','now','localtime')")
                      : QStringLiteral("SELECT to_char(localtimestamp(0),'YYYY-MM-DD HH24:MI:SS')");
}

QString Dialect::currentDate() const
{
    return isSqlite() ? QStringLiteral("date('now','localtime')") : QStringLiteral("CURRENT_DATE");
}

QString Dialect::dayOf(const QString &expr) const
{
    return isSqlite() ? QStringLiteral("date(%1)").arg(expr) : QStringLiteral("CAST(%1 AS date)").arg(expr);
}

QString Dialect::yearOf(const QString &expr) const
{
    return isSqlite() ? QStringLiteral("CAST(strftime('%Y',%1) AS INTEGER)").arg(expr)
                      : QStringLiteral("CAST(EXTRACT(YEAR FROM %1) AS INTEGER)").arg(expr);
}

QString Dialect::monthOf(const QString &expr) const
{
    return isSqlite() ? QStringLiteral("CAST(strftime('%m',%1) AS INTEGER)").arg(expr)
                      : QStringLiteral("CAST(EXTRACT(MONTH FROM %1) AS INTEGER)").arg(expr);
}

QString Dialect::dateTimeText(const QString &expr) const
{
    return isSqlite() ? QStringLiteral("strftime('%Y-%m-%d %H:%M:%S',%1)").arg(expr)
                      : QStringLiteral("to_char(%1,'YYYY-MM-DD HH24:MI:SS')").arg(expr);
}

QString Dialect::isShortCode(const QString &column, int length) const
{
    return QStringLiteral("length(rtrim(coalesce(%1,'')))<%2").arg(column).arg(length);
}

QString Dialect::concat(const QString &a, const QString &b) const
{
    return QStringLiteral("(%1||%2)").arg(a, b);
}

QString Dialect::asText(const QString &expr) const
{
    return QStringLiteral("CAST(%1 AS %2)").arg(expr, isSqlite() ? QStringLiteral("TEXT") : QStringLiteral("varchar"));
}

QString Dialect::upsert(const QString &table, const QStringList &keys, const QStringList &columns) const
{
    QStringList marks, sets;
    for (const auto &c : columns) {
        marks << QStringLiteral("?");
        if (!keys.contains(c))
            sets << QStringLiteral("%1=excluded.%1").arg(c);
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) ")
                      .arg(table, columns.join(u','), marks.join(u','), keys.join(u','));
    sql += sets.isEmpty() ? QStringLiteral("DO NOTHING") : QStringLiteral("DO UPDATE SET ") + sets.join(u',');
    return sql;
}

QString Dialect::ilike(const QString &expr, const QString &pattern) const
{
    // SQLite's LIKE ignores the case of ASCII letters already.
    return isSqlite() ? QStringLiteral("%1 LIKE %2").arg(expr, pattern)
                      : QStringLiteral("%1 ILIKE %2").arg(expr, pattern);
}

// The one-key advisory lock of an exam: the schema's hash in the high half,
// the exam's number in the low half.
static const QString ExamKey =
    QStringLiteral("(CAST(hashtext(current_schema()) AS bigint) << 32) | CAST(? AS bigint)");
// The registers' lock in the same space: the schema's hash with a low half
// of 0, which no exam's number has.
static const QString RegisterKey = QStringLiteral("CAST(hashtext(current_schema()) AS bigint) << 32");

namespace {
// One statement that bounds the wait of `locks` (select-list items) to
// `waitMs` and then puts the transaction's lock_timeout back as it was (the
// standing bound, should it have been lifted to 0 meanwhile): each
// step reads the row of the one below it, which the planner keeps apart
// (OFFSET 0), so the setting is read, bounded, the locks taken and the
// setting restored in that order. A lock not had in time fails the
// statement, and the transaction with it (which takes the setting back too).
QString boundedLocks(const QString &locks, int waitMs)
{
    return QStringLiteral("SELECT set_config('lock_timeout', CASE WHEN w.before = '0' THEN '%3' ELSE w.before END, true) "
                          "FROM (SELECT b.before, %2 FROM ("
                          "SELECT p.before, set_config('lock_timeout', '%1', true) AS bounded FROM ("
                          "SELECT current_setting('lock_timeout') AS before OFFSET 0) p OFFSET 0) b OFFSET 0) w")
        .arg(std::max(1, waitMs))
        .arg(locks)
        .arg(standingWait());
}
} // namespace

QStringList Dialect::examLock(int waitMs) const
{
    if (isSqlite())
        return {};
    // Transaction-level advisory locks: the exam (above it the hash of the
    // schema, so that two systems in one database pass each other) in the
    // one-key space, a site as (exam, hash of schema and code) in the two-key
    // space, where a site lock also holds the exam's key shared.
    return {boundedLocks(QStringLiteral("pg_advisory_xact_lock_shared(%1) AS registers, pg_advisory_xact_lock(%2) AS exam")
                             .arg(RegisterKey, ExamKey),
                         waitMs)};
}

QStringList Dialect::registerLock(bool exclusive, int waitMs) const
{
    if (isSqlite())
        return {};
    return {boundedLocks(QStringLiteral("pg_advisory_xact_lock%1(%2) AS registers")
                             .arg(exclusive ? QString() : QStringLiteral("_shared"), RegisterKey),
                         waitMs)};
}

QString Dialect::registerLockAttempt(bool exclusive) const
{
    if (isSqlite())
        return {};
    return QStringLiteral("SELECT pg_try_advisory_xact_lock%1(%2)")
        .arg(exclusive ? QString() : QStringLiteral("_shared"), RegisterKey);
}

QStringList Dialect::examSiteLock(int waitMs) const
{
    if (isSqlite())
        return {};
    return {boundedLocks(QStringLiteral("pg_advisory_xact_lock_shared(%1) AS registers, "
                                        "pg_advisory_xact_lock_shared(%2) AS exam, "
                                        "pg_advisory_xact_lock(CAST(? AS integer), hashtext(current_schema() || '/' || ?)) "
                                        "AS site")
                             .arg(RegisterKey, ExamKey),
                         waitMs)};
}

QString Dialect::busyTimeout(int waitMs) const
{
    return isSqlite() ? QStringLiteral("PRAGMA busy_timeout = %1").arg(std::max(0, waitMs)) : QString();
}

Dialect::ErrorKind Dialect::errorKind(const QString &sqldbcode) const
{
    if (isSqlite()) {
        // SQLITE_BUSY and SQLITE_LOCKED, with their extended codes.
        bool number = false;
        const int code = sqldbcode.toInt(&number);
        return number && code > 0 && ((code & 0xff) == 5 || (code & 0xff) == 6) ? ErrorKind::Busy : ErrorKind::Other;
    }
    // lock_not_available, deadlock_detected, serialization_failure; the
    // connection exceptions (class 08) and the server's shutdowns.
    static const QStringList busy{QStringLiteral("55P03"), QStringLiteral("40P01"), QStringLiteral("40001")};
    static const QStringList gone{QStringLiteral("57P01"), QStringLiteral("57P02"), QStringLiteral("57P03")};
    if (busy.contains(sqldbcode))
        return ErrorKind::Busy;
    if (sqldbcode.startsWith(QLatin1String("08")) || gone.contains(sqldbcode))
        return ErrorKind::ConnectionLost;
    return ErrorKind::Other;
}

bool Dialect::isDuplicateKey(const QString &sqldbcode) const
{
    // PostgreSQL: unique_violation; SQLite: SQLITE_CONSTRAINT_PRIMARYKEY and
    // SQLITE_CONSTRAINT_UNIQUE.
    return isSqlite() ? sqldbcode == QLatin1String("1555") || sqldbcode == QLatin1String("2067")
                      : sqldbcode == QLatin1String("23505");
}

Dialect::TakenKey Dialect::takenKey(const QString &sqlerrtext) const
{
    TakenKey key;
    if (isSqlite()) {
        static const QRegularExpression failed(QStringLiteral("constraint failed: ([^\\n]+)"));
        const auto m = failed.match(sqlerrtext);
        if (m.hasMatch())
            for (const QString &part : m.captured(1).split(u',', Qt::SkipEmptyParts))
                key.columns << part.trimmed().section(u'.', -1);
        return key;
    }
    static const QRegularExpression named(QStringLiteral("unique constraint \"([^\"]+)\""));
    const auto m = named.match(sqlerrtext);
    if (m.hasMatch())
        key.index = m.captured(1);
    return key;
}

QString Dialect::indexColumns() const
{
    if (isSqlite())
        return {};
    return QStringLiteral("SELECT a.attname FROM pg_index x "
                          "CROSS JOIN LATERAL unnest(x.indkey) WITH ORDINALITY AS k(attnum, place) "
                          "JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum "
                          "WHERE x.indexrelid = to_regclass(quote_ident(?)) ORDER BY k.place");
}

bool Dialect::isLockTimeout(const QString &sqldbcode) const
{
    // PostgreSQL: lock_not_available; SQLite: SQLITE_BUSY.
    return isSqlite() ? sqldbcode == QLatin1String("5") : sqldbcode == QLatin1String("55P03");
}

// ---------------------------------------------------------------- bulk path

namespace {
// PostgreSQL's protocol counts the values of a statement in 16 bits; a bulk
// statement stays under that many values.
constexpr int PgMaxValues = 65535;

QString marks(int count)
{
    QStringList m;
    for (int i = 0; i < count; ++i)
        m << QStringLiteral("?");
    return m.join(u',');
}

// "unnest(CAST(? AS t1[]),…)": the arrays of the columns, as rows.
QString unnested(const QStringList &columns, const QHash<QString, QString> &types)
{
    QStringList arrays;
    for (const QString &column : columns)
        arrays << QStringLiteral("CAST(? AS %1[])").arg(types.value(column, QStringLiteral("text")));
    return QStringLiteral("unnest(%1)").arg(arrays.join(u','));
}

QString joinConditions(const QString &table, const QStringList &keys, const QStringList &checks, int firstValue)
{
    QStringList parts;
    int n = firstValue;
    for (const auto &k : keys)
        parts << QStringLiteral("%1.%2=v.c%3").arg(table, k).arg(++n);
    for (const auto &c : checks)
        parts << QStringLiteral("%1.%2 IS NOT DISTINCT FROM v.c%3").arg(table, c).arg(++n);
    return parts.join(QStringLiteral(" AND "));
}

// The rows of a PostgreSQL bulk statement, "v(c1,…)" over the arrays of the
// columns, as the common table of the statement.
QString valuesTable(const QStringList &columns, const QHash<QString, QString> &types)
{
    QStringList names;
    for (qsizetype i = 0; i < columns.size(); ++i)
        names << QStringLiteral("c%1").arg(i + 1);
    return QStringLiteral("WITH v(%1) AS (SELECT * FROM %2) ")
        .arg(names.join(u','), unnested(columns, types));
}

QString rowConditions(const QStringList &keys, const QStringList &checks)
{
    QStringList parts;
    for (const auto &k : keys)
        parts << k + QStringLiteral("=?");
    for (const auto &c : checks)
        parts << c + QStringLiteral(" IS ?"); // SQLite's IS: equal, NULL matching NULL
    return parts.join(QStringLiteral(" AND "));
}

// Appends `text` in double quotes, backslashes and quotes escaped.
void appendQuoted(QString &out, QStringView text)
{
    out += u'"';
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\\') {
            out += text.mid(from, i - from);
            out += u'\\';
            from = i;
        }
    }
    out += text.mid(from);
    out += u'"';
}

// One element of a PostgreSQL array literal: NULL, or the value's text in
// double quotes with backslashes and quotes escaped.
void appendElement(QString &out, const QVariant &v)
{
    const int type = v.typeId();
    if (type == QMetaType::QString) { // most values: their text as it is held
        const QString &text = *static_cast<const QString *>(v.constData());
        if (text.isNull())
            out += QLatin1String("NULL");
        else
            appendQuoted(out, text);
        return;
    }
    const bool null = v.isNull() || !v.isValid() ||
                      (type == QMetaType::QByteArray && static_cast<const QByteArray *>(v.constData())->isNull()) ||
                      (type == QMetaType::QDateTime && !v.toDateTime().isValid()) ||
                      (type == QMetaType::QDate && !v.toDate().isValid());
    if (null) { // as the driver binds such values
        out += QLatin1String("NULL");
        return;
    }
    QString text;
    switch (type) {
    case QMetaType::Bool:
        text = v.toBool() ? QStringLiteral("t") : QStringLiteral("f");
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        text = QString::number(v.toDouble(), 'g', 17);
        break;
    case QMetaType::QDateTime:
        text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        break;
    case QMetaType::QDate:
        text = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        break;
    case QMetaType::QTime:
        text = v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
        break;
    case QMetaType::QByteArray:
        text = QStringLiteral("\\x") + QString::fromLatin1(v.toByteArray().toHex());
        break;
    default:
        text = v.toString();
        break;
    }
    appendQuoted(out, text);
}
} // namespace

int Dialect::bulkRows(int valuesPerRow) const
{
    if (isSqlite() || valuesPerRow <= 0)
        return 1;
    return std::max(1, PgMaxValues / valuesPerRow);
}

QString Dialect::bulkInsert(const QString &table, const QStringList &columns, const QHash<QString, QString> &types,
                            const QString &identity) const
{
    QString sql = QStringLiteral("INSERT INTO ") + table;
    if (columns.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else if (isSqlite())
        sql += QStringLiteral(" (%1) VALUES (%2)").arg(columns.join(u','), marks(int(columns.size())));
    else
        sql += QStringLiteral(" (%1) SELECT * FROM %2").arg(columns.join(u','), unnested(columns, types));
    if (isPostgres() && !identity.isEmpty())
        sql += QStringLiteral(" RETURNING ") + identity;
    return sql;
}

QString Dialect::bulkUpdate(const QString &table, const QStringList &set, const QStringList &keys,
                            const QStringList &checks, const QHash<QString, QString> &types) const
{
    QStringList sets;
    if (isSqlite()) {
        for (const auto &c : set)
            sets << c + QStringLiteral("=?");
        return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(u','), rowConditions(keys, checks));
    }
    for (qsizetype i = 0; i < set.size(); ++i)
        sets << QStringLiteral("%1=v.c%2").arg(set[i]).arg(i + 1);
    return valuesTable(set + keys + checks, types) +
           QStringLiteral("UPDATE %1 SET %2 FROM v WHERE %3")
               .arg(table, sets.join(u','), joinConditions(table, keys, checks, int(set.size())));
}

QString Dialect::bulkDelete(const QString &table, const QStringList &keys, const QStringList &checks,
                            const QHash<QString, QString> &types) const
{
    if (isSqlite())
        return QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, rowConditions(keys, checks));
    return valuesTable(keys + checks, types) +
           QStringLiteral("DELETE FROM %1 USING v WHERE %2").arg(table, joinConditions(table, keys, checks, 0));
}

QString Dialect::arrayType(ArrayKind kind)
{
    switch (kind) {
    case ArrayKind::Integer:
        return QStringLiteral("bigint");
    case ArrayKind::Decimal:
        return QStringLiteral("numeric");
    case ArrayKind::Text:
        break;
    }
    return QStringLiteral("text");
}

void Dialect::appendArrayNull(QString &array)
{
    array += QLatin1String("NULL");
}

void Dialect::appendArrayNumber(QString &array, qint64 number)
{
    array += QString::number(number);
}

void Dialect::appendArrayText(QString &array, QStringView text)
{
    appendQuoted(array, text);
}

QString Dialect::countedUpdate(const QString &table, const QStringList &set, const QStringList &keys,
                               const QStringList &checks, const QHash<QString, QString> &types) const
{
    if (isSqlite())
        return {};
    return QStringLiteral("WITH u AS (") + bulkUpdate(table, set, keys, checks, types)
           + QStringLiteral(" RETURNING 1) SELECT 1 / CAST(count(*) = ? AS integer) FROM u");
}

bool Dialect::isRowNotFound(const QString &sqldbcode) const
{
    // countedUpdate's division by zero.
    return isPostgres() && sqldbcode == QLatin1String("22012");
}

QString Dialect::lockWaitLeft() const
{
    if (isSqlite())
        return {};
    // now(): the transaction's start.
    return QStringLiteral("SELECT set_config('lock_timeout', CAST(greatest(1, CAST(? AS bigint) - "
                          "CAST(extract(epoch FROM clock_timestamp() - now()) * 1000 AS bigint)) AS text), true)");
}

QString Dialect::wholeAsDecimal(const QString &expr) const
{
    // SQLite holds decimals with places as ten-thousandths.
    return isSqlite() ? QStringLiteral("%1 * 10000").arg(expr) : expr;
}

QVariantList Dialect::bulkBind(const QVariantList &values, int rows, int width) const
{
    if (isSqlite() || width <= 0)
        return values;
    QVariantList arrays;
    arrays.reserve(width);
    for (int c = 0; c < width; ++c) {
        QString a;
        a.reserve(qsizetype(rows) * 16);
        a += u'{';
        for (int r = 0; r < rows; ++r) {
            if (r)
                a += u',';
            appendElement(a, values[qsizetype(r) * width + c]);
        }
        a += u'}';
        arrays << a;
    }
    return arrays;
}

QString integerList(const Dialect &dialect, const QString &alias)
{
    if (dialect.isSqlite())
        return QStringLiteral("(SELECT CAST(value AS INTEGER) AS v, key + 1 AS n FROM json_each(?)) AS %1").arg(alias);
    return QStringLiteral("unnest(CAST(? AS bigint[])) WITH ORDINALITY AS %1(v, n)").arg(alias);
}

QVariant bindIntegerList(const Dialect &dialect, const QList<qint64> &numbers)
{
    const bool sqlite = dialect.isSqlite();
    QString text;
    text.reserve(numbers.size() * 8 + 2);
    text += sqlite ? u'[' : u'{';
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (i)
            text += u',';
        text += QString::number(numbers[i]);
    }
    text += sqlite ? u']' : u'}';
    return text;
}

QString Dialect::bulkColumnTypes() const
{
    if (isSqlite())
        return {};
    // The type without its length or precision: the column's own limits
    // still apply when the value is stored.
    return QStringLiteral("SELECT a.attname, format_type(a.atttypid, NULL), a.atthasdef OR a.attidentity <> '', "
                          "pg_get_expr(d.adbin, d.adrelid) "
                          "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                          "WHERE a.attrelid = CAST(? AS regclass) AND a.attnum > 0 AND NOT a.attisdropped");
}

std::optional<QByteArray> Dialect::constantDefault(const QString &expression)
{
    static const QRegularExpression quoted(QStringLiteral("^'((?:[^'\\\\]|'')*)'(?:::[A-Za-z ]+)?$"));
    static const QRegularExpression number(QStringLiteral("^\\(?(-?[0-9]+(?:\\.[0-9]+)?)\\)?(?:::[A-Za-z ]+)?$"));
    if (const auto m = quoted.match(expression); m.hasMatch()) {
        QString text = m.captured(1);
        text.replace(QStringLiteral("''"), QStringLiteral("'"));
        if (text.contains(u'\t') || text.contains(u'\n') || text.contains(u'\r'))
            return std::nullopt;
        return text.toUtf8();
    }
    if (const auto m = number.match(expression); m.hasMatch())
        return m.captured(1).toLatin1();
    return std::nullopt;
}

int Dialect::copyRows(bool insert) const
{
    if (isSqlite())
        return 0;
    return insert ? 64 : 1000;
}

int Dialect::pipedRows() const
{
    return isSqlite() ? 256 : 0;
}

QByteArray Dialect::numberedPlaceholders(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 32);
    int n = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            out += u'$' + QString::number(++n);
            continue;
        }
        out += c;
    }
    return out.toUtf8();
}

QString Dialect::copyInto(const QString &table, const QStringList &columns) const
{
    return QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(u','));
}

QString Dialect::copyRowsTable(const QString &rows, const QStringList &columns,
                               const QHash<QString, QString> &types) const
{
    QStringList defs;
    for (qsizetype i = 0; i < columns.size(); ++i)
        defs << QStringLiteral("c%1 %2").arg(i + 1).arg(types.value(columns[i], QStringLiteral("text")));
    return QStringLiteral("CREATE TEMPORARY TABLE %1 (%2) ON COMMIT DROP").arg(rows, defs.join(u','));
}

QString Dialect::copyUpdate(const QString &table, const QString &rows, const QStringList &set,
                            const QStringList &keys, const QStringList &checks) const
{
    QStringList sets;
    for (qsizetype i = 0; i < set.size(); ++i)
        sets << QStringLiteral("%1=v.c%2").arg(set[i]).arg(i + 1);
    return QStringLiteral("UPDATE %1 SET %2 FROM %3 v WHERE %4")
        .arg(table, sets.join(u','), rows, joinConditions(table, keys, checks, int(set.size())));
}

QString Dialect::copyDelete(const QString &table, const QString &rows, const QStringList &keys,
                            const QStringList &checks) const
{
    return QStringLiteral("DELETE FROM %1 USING %2 v WHERE %3").arg(table, rows, joinConditions(table, keys, checks, 0));
}

QString Dialect::copyIntoRows(const QString &rows) const
{
    return QStringLiteral("COPY %1 FROM STDIN").arg(rows);
}

QString Dialect::dropRowsTable(const QString &rows) const
{
    return QStringLiteral("DROP TABLE %1").arg(rows);
}

namespace {
// The sequence behind an identity or serial column.
QString serialSequence(const QString &table, const QString &column)
{
    return QStringLiteral("CAST(pg_get_serial_sequence('%1', '%2') AS regclass)").arg(table, column);
}
} // namespace

QString Dialect::identityProbe(const QString &table, const QString &column) const
{
    return QStringLiteral("SELECT pg_sequence_last_value(s) + q.seqincrement, q.seqincrement, "
                          "q.seqincrement > 0 AND NOT q.seqcycle AND (a.attidentity <> '' OR "
                          "pg_get_expr(d.adbin, d.adrelid) = format('nextval(%L::regclass)', s::text)), "
                          "s::text FROM %3 s "
                          "JOIN pg_sequence q ON q.seqrelid = s "
                          "JOIN pg_attribute a ON a.attrelid = CAST('%1' AS regclass) AND a.attname = '%2' "
                          "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum")
        .arg(table, column, serialSequence(table, column));
}

QString Dialect::identityUntaken(const QString &sequence) const
{
    return QStringLiteral("SELECT last_value FROM %1 WHERE NOT is_called").arg(sequence);
}

QString Dialect::identityLast(const QString &table, const QString &column) const
{
    return QStringLiteral("SELECT currval(%1)").arg(serialSequence(table, column));
}

QString Dialect::identityValues(const QString &table, const QString &column, int rows) const
{
    return QStringLiteral("SELECT nextval(s) FROM %1 s, generate_series(1, %2)")
        .arg(serialSequence(table, column))
        .arg(rows);
}

QStringList Dialect::reseedIdentity(const QString &table) const
{
    const QString column = identityColumn(table);
    if (column.isEmpty())
        return {};
    if (isSqlite()) {
        // With AUTOINCREMENT the next number is one above the larger of the
        // highest row and the sequence row; without the sequence row and with
        // no rows it is 1.
        return {QStringLiteral("DELETE FROM sqlite_sequence WHERE name='%1' AND NOT EXISTS (SELECT 1 FROM %1)")
                    .arg(table)};
    }
    // RESTART is part of the transaction (a sequence's setval is not): a
    // rollback also takes the restart back.
    return {QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM %1) THEN "
                           "ALTER TABLE %1 ALTER COLUMN %2 RESTART WITH 1; END IF; END$$")
                .arg(table, column)};
}

QString Dialect::lockTables(const QStringList &tables) const
{
    if (isSqlite() || tables.isEmpty())
        return {};
    return QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(tables.join(QStringLiteral(", ")));
}

QString Dialect::lockWait(int waitMs) const
{
    if (isSqlite())
        return {};
    return QStringLiteral("SET LOCAL lock_timeout = %1").arg(std::max(1, waitMs));
}

QString Dialect::sessionWait(int waitMs) const
{
    if (isSqlite())
        return {};
    return QStringLiteral("SET lock_timeout = %1").arg(std::max(1, waitMs));
}

// ---------------------------------------------------------------- connection

QString Dialect::driverName() const
{
    return isSqlite() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QString Dialect::connectOptions(int standingWaitMs, int connectTimeoutSeconds) const
{
    if (isSqlite())
        return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(standingWaitMs);
    return QStringLiteral("connect_timeout=%1").arg(std::max(1, connectTimeoutSeconds)) + keepaliveOptions();
}

QSql::NumericalPrecisionPolicy Dialect::numericalPrecision() const
{
    return isSqlite() ? QSql::LowPrecisionDouble : QSql::HighPrecision;
}

QStringList Dialect::sessionSetup(int standingWaitMs, int idleTransactionMs, const QString &schema) const
{
    if (isSqlite()) {
        // A page cache of up to 256 MiB (SQLite's own is 2 MiB): a run over a
        // province's exam keeps the pages it reads and writes in memory
        // instead of reading them from the file again and again.
        // The copies of the pages a savepoint changes (and temporary tables)
        // are kept in memory too: a unit written under a savepoint would
        // otherwise spill them into a temporary file, a write a page.
        return {QStringLiteral("PRAGMA foreign_keys=ON"), QStringLiteral("PRAGMA journal_mode=WAL"),
                QStringLiteral("PRAGMA synchronous=NORMAL"), QStringLiteral("PRAGMA cache_size=-262144"),
                QStringLiteral("PRAGMA temp_store=MEMORY")};
    }
    // Every wait for another session's lock (a row it changes, a table it
    // locks) is bounded for the whole session, whatever the statement.
    QStringList setup{QStringLiteral("SET client_min_messages TO warning"), QStringLiteral("SET datestyle TO ISO, YMD"),
                      sessionWait(standingWaitMs)};
    setup << sessionBounds(idleTransactionMs);
    if (!schema.isEmpty())
        setup << QStringLiteral("SET search_path TO \"%1\"").arg(schema);
    // Sent together, one round trip across the network.
    return {setup.join(QStringLiteral("; "))};
}

QString Dialect::standingWaitStatement(int waitMs) const
{
    return isSqlite() ? busyTimeout(waitMs) : sessionWait(waitMs);
}

QString Dialect::begin(bool write) const
{
    return write && isSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

bool Dialect::failureAbortsTransaction() const
{
    return isPostgres();
}

bool Dialect::forwardOnlyResults() const
{
    return isSqlite();
}

// ---------------------------------------------------------------- catalogue

QString Dialect::tableCount() const
{
    return isSqlite() ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?")
                      : QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE "
                                       "table_schema=current_schema() AND table_name=?");
}

QString Dialect::declaredColumns() const
{
    return isSqlite() ? QStringLiteral("SELECT name, type FROM pragma_table_info(?)")
                      : QStringLiteral("SELECT column_name, data_type, character_maximum_length, "
                                       "numeric_precision, numeric_scale FROM information_schema.columns "
                                       "WHERE table_schema = current_schema() AND table_name = ?");
}

QString Dialect::catalogueName(const QString &table) const
{
    return isSqlite() ? table : table.toLower();
}

Dialect::ColumnSize Dialect::declaredSize(const Rows &columns) const
{
    ColumnSize s;
    if (isSqlite()) {
        // A declared type of the SQLite schema: VARCHAR(n), DECIMAL_INT(p,k),
        // INTEGER (the same logical type as PostgreSQL's integer).
        static const QRegularExpression sized(
            QStringLiteral("^\\s*(\\w+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?"));
        const auto m = sized.match(columns.text(1));
        if (!m.hasMatch())
            return s;
        const QString name = m.captured(1).toUpper();
        if (name == QLatin1String("VARCHAR") || name == QLatin1String("CHAR"))
            s.length = m.captured(2).toInt();
        else if (name == QLatin1String("DECIMAL_INT") || name == QLatin1String("NUMERIC") ||
                 name == QLatin1String("DECIMAL")) {
            s.precision = m.captured(2).toInt();
            s.scale = m.captured(3).toInt();
        } else if (name == QLatin1String("INTEGER") || name == QLatin1String("INT"))
            s.int32 = true;
        return s;
    }
    const QString type = columns.text(1);
    if (type == QLatin1String("character varying") || type == QLatin1String("character"))
        s.length = columns.isNull(2) ? 0 : columns.value(2).toInt();
    else if (type == QLatin1String("numeric")) {
        s.precision = columns.isNull(3) ? 0 : columns.value(3).toInt();
        s.scale = columns.isNull(4) ? 0 : columns.value(4).toInt();
    } else if (type == QLatin1String("integer"))
        s.int32 = true;
    return s;
}

QVariant Dialect::bindDecimal(const std::optional<Decimal> &value) const
{
    if (!value)
        return isSqlite() ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(QMetaType(QMetaType::QString));
    if (isSqlite())
        return QVariant(qlonglong(value->raw()));
    return QVariant(value->toString());
}

std::optional<Decimal> Dialect::readDecimal(const QVariant &value) const
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (isSqlite()) {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return Decimal::fromRaw(value.toLongLong());
        default:
            // A REAL or text that came from elsewhere (an expression): take its value.
            if (auto d = Decimal::fromVariant(value))
                return Decimal::fromRaw(d->raw() / Decimal::One);
            return std::nullopt;
        }
    }
    return Decimal::fromVariant(value);
}

QVariant Dialect::bindDateTime(const QDateTime &value) const
{
    if (!value.isValid())
        return isSqlite() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QMetaType(QMetaType::QDateTime));
    if (isSqlite())
        return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return value;
}

QVariant Dialect::bindDate(const QDate &value) const
{
    return bindDateTime(value.isValid() ? QDateTime(value, QTime(0, 0)) : QDateTime());
}

QDateTime Dialect::readDateTime(const QVariant &value) const
{
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    const QString s = value.toString().trimmed();
    for (const char *format : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-ddThh:mm:ss",
                               "yyyy-MM-ddThh:mm:ss.zzz", "yyyy-MM-dd hh:mm", "yyyy-MM-dd"}) {
        QDateTime dt = QDateTime::fromString(s, QLatin1String(format));
        if (dt.isValid())
            return dt;
    }
    return {};
}

QVariant asRead(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return value;
    const QString &text = *static_cast<const QString *>(value.constData());
    if (!Dialect::trimsOnBind(text))
        return value;
    return QVariant::fromValue(AsRead{text});
}

bool isAsRead(const QVariant &value)
{
    return value.userType() == qMetaTypeId<AsRead>();
}

const QString &asReadText(const QVariant &value)
{
    return static_cast<const AsRead *>(value.constData())->text;
}

QVariant Dialect::bindText(const QString &value)
{
    if (value.isNull())
        return QVariant(QMetaType(QMetaType::QString));
    const qsizetype n = storedText(value).size();
    return n == value.size() ? QVariant(value) : QVariant(value.left(n));
}

} // namespace db
