// The statement texts of PostgreSQL: its date functions, the bulk path's
// arrays spread by unnest() and its COPY statements, the advisory locks of
// exams, sites, units and the registers with their bounded waits, the
// identity sequences and the catalogue.
#include "platform/db/dialect/PgSql.h"

#include "platform/db/SessionBounds.h"

#include <QRegularExpression>

#include <algorithm>

namespace db {

QString PgSql::holdShared() const
{
    return QStringLiteral(" FOR SHARE");
}

QString PgSql::serverTimeQuery() const
{
    return QStringLiteral("SELECT to_char(localtimestamp(0),'YYYY-MM-DD HH24:MI:SS')");
}

QString PgSql::currentDate() const
{
    return QStringLiteral("CURRENT_DATE");
}

QString PgSql::dayOf(const QString &expr) const
{
    return QStringLiteral("CAST(%1 AS date)").arg(expr);
}

QString PgSql::yearOf(const QString &expr) const
{
    return QStringLiteral("CAST(EXTRACT(YEAR FROM %1) AS INTEGER)").arg(expr);
}

QString PgSql::monthOf(const QString &expr) const
{
    return QStringLiteral("CAST(EXTRACT(MONTH FROM %1) AS INTEGER)").arg(expr);
}

QString PgSql::dateTimeText(const QString &expr) const
{
    return QStringLiteral("to_char(%1,'YYYY-MM-DD HH24:MI:SS')").arg(expr);
}

QString PgSql::asText(const QString &expr) const
{
    return QStringLiteral("CAST(%1 AS varchar)").arg(expr);
}

QString PgSql::ilike(const QString &expr, const QString &pattern) const
{
    return QStringLiteral("%1 ILIKE %2").arg(expr, pattern);
}

QString PgSql::insertReturning(const QString &identityColumn) const
{
    return QStringLiteral(" RETURNING ") + identityColumn;
}

QString PgSql::wholeAsDecimal(const QString &expr) const
{
    return expr;
}

QString PgSql::integerList(const QString &alias) const
{
    return QStringLiteral("unnest(CAST(? AS bigint[])) WITH ORDINALITY AS %1(v, n)").arg(alias);
}

QString PgSql::textList(const QString &alias) const
{
    return QStringLiteral("unnest(CAST(? AS text[])) WITH ORDINALITY AS %1(v, n)").arg(alias);
}

// ---------------------------------------------------------------- bulk path

// PostgreSQL's protocol counts the values of a statement in 16 bits; a bulk
// statement stays under that many values.
namespace {
constexpr int PgMaxValues = 65535;
} // namespace

int PgSql::bulkRows(int valuesPerRow) const
{
    if (valuesPerRow <= 0)
        return 1;
    return std::max(1, PgMaxValues / valuesPerRow);
}

namespace {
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

// The rows of a bulk statement, "v(c1,…)" over the arrays of the columns, as
// the common table of the statement.
QString valuesTable(const QStringList &columns, const QHash<QString, QString> &types)
{
    QStringList names;
    for (qsizetype i = 0; i < columns.size(); ++i)
        names << QStringLiteral("c%1").arg(i + 1);
    return QStringLiteral("WITH v(%1) AS (SELECT * FROM %2) ")
        .arg(names.join(u','), unnested(columns, types));
}
} // namespace

QString PgSql::bulkInsert(const QString &table, const QStringList &columns, const QHash<QString, QString> &types,
                          const QString &identity) const
{
    QString sql = QStringLiteral("INSERT INTO ") + table;
    if (columns.isEmpty())
        sql += QStringLiteral(" DEFAULT VALUES");
    else
        sql += QStringLiteral(" (%1) SELECT * FROM %2").arg(columns.join(u','), unnested(columns, types));
    if (!identity.isEmpty())
        sql += QStringLiteral(" RETURNING ") + identity;
    return sql;
}

QString PgSql::bulkUpdate(const QString &table, const QStringList &set, const QStringList &keys,
                          const QStringList &checks, const QHash<QString, QString> &types) const
{
    QStringList sets;
    for (qsizetype i = 0; i < set.size(); ++i)
        sets << QStringLiteral("%1=v.c%2").arg(set[i]).arg(i + 1);
    return valuesTable(set + keys + checks, types) +
           QStringLiteral("UPDATE %1 SET %2 FROM v WHERE %3")
               .arg(table, sets.join(u','), joinConditions(table, keys, checks, int(set.size())));
}

QString PgSql::bulkDelete(const QString &table, const QStringList &keys, const QStringList &checks,
                          const QHash<QString, QString> &types) const
{
    return valuesTable(keys + checks, types) +
           QStringLiteral("DELETE FROM %1 USING v WHERE %2").arg(table, joinConditions(table, keys, checks, 0));
}

QString PgSql::countedUpdate(const QString &table, const QStringList &set, const QStringList &keys,
                             const QStringList &checks, const QHash<QString, QString> &types) const
{
    return QStringLiteral("WITH u AS (") + bulkUpdate(table, set, keys, checks, types)
           + QStringLiteral(" RETURNING 1) SELECT 1 / CAST(count(*) = ? AS integer) FROM u");
}

QString PgSql::bulkColumnTypes() const
{
    // The type without its length or precision: the column's own limits
    // still apply when the value is stored.
    return QStringLiteral("SELECT a.attname, format_type(a.atttypid, NULL), a.atthasdef OR a.attidentity <> '', "
                          "pg_get_expr(d.adbin, d.adrelid) "
                          "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                          "WHERE a.attrelid = CAST(? AS regclass) AND a.attnum > 0 AND NOT a.attisdropped");
}

std::optional<QByteArray> PgSql::constantDefault(const QString &expression)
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

QByteArray PgSql::numberedPlaceholders(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 32);
    const qsizetype size = sql.size();
    auto word = [&](qsizetype at) { return at >= 0 && at < size && (sql[at].isLetterOrNumber() || sql[at] == u'_'); };
    int n = 0;
    qsizetype i = 0;
    while (i < size) {
        const QChar c = sql[i];
        const QChar next = i + 1 < size ? sql[i + 1] : QChar();
        qsizetype end = -1; // the end of a part copied as it stands
        if ((c.isLetter() || c == u'_') && !word(i - 1)) {
            // A name or key word, a "$" inside it its own (a$$b$ is a name,
            // not the start of a dollar-quoted text).
            qsizetype j = i + 1;
            while (j < size && (word(j) || sql[j] == u'$'))
                ++j;
            end = j;
        } else if (c == u'\'') {
            // A literal; E'…' takes backslash escapes.
            const bool escapes = i > 0 && (sql[i - 1] == u'E' || sql[i - 1] == u'e') && !word(i - 2);
            qsizetype j = i + 1;
            while (j < size) {
                if (escapes && sql[j] == u'\\') {
                    j += 2;
                } else if (sql[j] == u'\'') {
                    if (j + 1 < size && sql[j + 1] == u'\'')
                        j += 2;
                    else
                        break;
                } else {
                    ++j;
                }
            }
            end = std::min(size, j + 1);
        } else if (c == u'"') {
            const qsizetype j = sql.indexOf(u'"', i + 1);
            end = j < 0 ? size : j + 1;
        } else if (c == u'-' && next == u'-') {
            const qsizetype j = sql.indexOf(u'\n', i);
            end = j < 0 ? size : j;
        } else if (c == u'/' && next == u'*') {
            // Block comments nest.
            int depth = 0;
            qsizetype j = i;
            while (j < size) {
                if (j + 1 < size && sql[j] == u'/' && sql[j + 1] == u'*') {
                    ++depth;
                    j += 2;
                } else if (j + 1 < size && sql[j] == u'*' && sql[j + 1] == u'/') {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            end = std::min(size, j);
        } else if (c == u'$' && !word(i - 1) && (next == u'$' || next.isLetter() || next == u'_')) {
            // A dollar-quoted text, $tag$…$tag$.
            qsizetype j = i + 1;
            while (j < size && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            if (j < size && sql[j] == u'$') {
                const QString tag = sql.mid(i, j - i + 1);
                const qsizetype close = sql.indexOf(tag, j + 1);
                end = close < 0 ? size : close + tag.size();
            }
        } else if (c == u'?') {
            out += u'$' + QString::number(++n);
            ++i;
            continue;
        }
        if (end > i) {
            out += QStringView(sql).sliced(i, end - i);
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out.toUtf8();
}

QString PgSql::copyInto(const QString &table, const QStringList &columns) const
{
    return QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(u','));
}

QString PgSql::copyRowsTable(const QString &rows, const QStringList &columns,
                               const QHash<QString, QString> &types) const
{
    QStringList defs;
    for (qsizetype i = 0; i < columns.size(); ++i)
        defs << QStringLiteral("c%1 %2").arg(i + 1).arg(types.value(columns[i], QStringLiteral("text")));
    return QStringLiteral("CREATE TEMPORARY TABLE %1 (%2) ON COMMIT DROP").arg(rows, defs.join(u','));
}

QString PgSql::copyUpdate(const QString &table, const QString &rows, const QStringList &set,
                            const QStringList &keys, const QStringList &checks) const
{
    QStringList sets;
    for (qsizetype i = 0; i < set.size(); ++i)
        sets << QStringLiteral("%1=v.c%2").arg(set[i]).arg(i + 1);
    return QStringLiteral("UPDATE %1 SET %2 FROM %3 v WHERE %4")
        .arg(table, sets.join(u','), rows, joinConditions(table, keys, checks, int(set.size())));
}

QString PgSql::copyDelete(const QString &table, const QString &rows, const QStringList &keys,
                            const QStringList &checks) const
{
    return QStringLiteral("DELETE FROM %1 USING %2 v WHERE %3").arg(table, rows, joinConditions(table, keys, checks, 0));
}

QString PgSql::copyIntoRows(const QString &rows) const
{
    return QStringLiteral("COPY %1 FROM STDIN").arg(rows);
}

QString PgSql::dropRowsTable(const QString &rows) const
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

QString PgSql::identityProbe(const QString &table, const QString &column) const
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

QString PgSql::identityUntaken(const QString &sequence) const
{
    return QStringLiteral("SELECT last_value FROM %1 WHERE NOT is_called").arg(sequence);
}

QString PgSql::identityLast(const QString &table, const QString &column) const
{
    return QStringLiteral("SELECT currval(%1)").arg(serialSequence(table, column));
}

QString PgSql::identityValues(const QString &table, const QString &column, int rows) const
{
    return QStringLiteral("SELECT nextval(s) FROM %1 s, generate_series(1, %2)")
        .arg(serialSequence(table, column))
        .arg(rows);
}

QStringList PgSql::reseedIdentity(const QString &table) const
{
    const QString column = identityColumn(table);
    if (column.isEmpty())
        return {};
    // RESTART is part of the transaction (a sequence's setval is not): a
    // rollback also takes the restart back.
    return {QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM %1) THEN "
                           "ALTER TABLE %1 ALTER COLUMN %2 RESTART WITH 1; END IF; END$$")
                .arg(table, column)};
}

// ---------------------------------------------------------------- locks

// The one-key advisory lock of an exam: the schema's hash in the high half,
// the exam's number (`number`) in the low half.
static QString examKey(const QString &number)
{
    return QStringLiteral("(CAST(hashtext(current_schema()) AS bigint) << 32) | CAST(%1 AS bigint)").arg(number);
}
static const QString ExamKey = examKey(QStringLiteral("?"));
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

QStringList PgSql::examLock(int waitMs) const
{
    // Transaction-level advisory locks: the exam (above it the hash of the
    // schema, so that two systems in one database pass each other) in the
    // one-key space, a site or a unit as (exam, hash of schema and code) in
    // the two-key space, where a site or unit lock also holds the exam's key
    // shared. The registers' key, which every one of them holds shared, is
    // asked for last: a client queued for a busy exam holds nothing while
    // it waits, so that a delete of a register row waits for the work under
    // way and not for the queue behind it.
    return {boundedLocks(QStringLiteral("pg_advisory_xact_lock(%1) AS exam, pg_advisory_xact_lock_shared(%2) AS registers")
                             .arg(ExamKey, RegisterKey),
                         waitMs)};
}

QStringList PgSql::selectedExamsLock(const QString &exams, int waitMs) const
{
    // Each exam's key in the order of the numbers (the sort kept apart from
    // the locks, OFFSET 0), then the registers' key as examLock() asks for it.
    return {boundedLocks(QStringLiteral("(SELECT count(pg_advisory_xact_lock(%1)) FROM (SELECT s.ks_id FROM (%3) s "
                                        "ORDER BY s.ks_id OFFSET 0) e) AS exams, "
                                        "pg_advisory_xact_lock_shared(%2) AS registers")
                             .arg(examKey(QStringLiteral("e.ks_id")), RegisterKey, exams),
                         waitMs)};
}

QStringList PgSql::registerLock(bool exclusive, int waitMs) const
{
    return {boundedLocks(QStringLiteral("pg_advisory_xact_lock%1(%2) AS registers")
                             .arg(exclusive ? QString() : QStringLiteral("_shared"), RegisterKey),
                         waitMs)};
}

QString PgSql::registerLockAttempt(bool exclusive) const
{
    return QStringLiteral("SELECT pg_try_advisory_xact_lock%1(%2)")
        .arg(exclusive ? QString() : QStringLiteral("_shared"), RegisterKey);
}

namespace {
// The lock of a part of an exam (a site, a unit): the exam's key shared, the
// part's (exam, hash of schema, `separator` and code) exclusively, then the
// registers' key shared.
QString partLock(const QString &separator, const QString &part)
{
    return QStringLiteral("pg_advisory_xact_lock_shared(%1) AS exam, "
                          "pg_advisory_xact_lock(CAST(? AS integer), hashtext(current_schema() || '%3' || ?)) AS %4, "
                          "pg_advisory_xact_lock_shared(%2) AS registers")
        .arg(ExamKey, RegisterKey, separator, part);
}
} // namespace

QStringList PgSql::examSiteLock(int waitMs) const
{
    return {boundedLocks(partLock(QStringLiteral("/"), QStringLiteral("site")), waitMs)};
}

QStringList PgSql::examUnitLock(int waitMs) const
{
    // A unit's key is kept apart from a site's of the same code (a school
    // may be both): its hash is of the schema and the code joined by ':'.
    return {boundedLocks(partLock(QStringLiteral(":"), QStringLiteral("unit")), waitMs)};
}

QString PgSql::lockWaitLeft() const
{
    // now(): the transaction's start.
    return QStringLiteral("SELECT set_config('lock_timeout', CAST(greatest(1, CAST(? AS bigint) - "
                          "CAST(extract(epoch FROM clock_timestamp() - now()) * 1000 AS bigint)) AS text), true)");
}

QString PgSql::lockTables(const QStringList &tables) const
{
    if (tables.isEmpty())
        return {};
    return QStringLiteral("LOCK TABLE %1 IN EXCLUSIVE MODE").arg(tables.join(QStringLiteral(", ")));
}

QString PgSql::lockWait(int waitMs) const
{
    return QStringLiteral("SET LOCAL lock_timeout = %1").arg(std::max(1, waitMs));
}

QString PgSql::busyTimeout(int) const
{
    return {};
}

// ---------------------------------------------------------------- catalogue

QString PgSql::tableCount() const
{
    return QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE "
                          "table_schema=current_schema() AND table_name=?");
}

QString PgSql::declaredColumns() const
{
    return QStringLiteral("SELECT column_name, data_type, character_maximum_length, "
                          "numeric_precision, numeric_scale FROM information_schema.columns "
                          "WHERE table_schema = current_schema() AND table_name = ?");
}

QString PgSql::catalogueName(const QString &table) const
{
    return table.toLower();
}

ColumnSize PgSql::declaredSize(const QVariantList &row) const
{
    ColumnSize s;
    const QString type = row.value(1).toString();
    if (type == QLatin1String("character varying") || type == QLatin1String("character"))
        s.length = row.value(2).isNull() ? 0 : row.value(2).toInt();
    else if (type == QLatin1String("numeric")) {
        s.precision = row.value(3).isNull() ? 0 : row.value(3).toInt();
        s.scale = row.value(4).isNull() ? 0 : row.value(4).toInt();
    } else if (type == QLatin1String("integer"))
        s.int32 = true;
    return s;
}

QString PgSql::indexColumns() const
{
    return QStringLiteral("SELECT a.attname FROM pg_index x "
                          "CROSS JOIN LATERAL unnest(x.indkey) WITH ORDINALITY AS k(attnum, place) "
                          "JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum "
                          "WHERE x.indexrelid = to_regclass(quote_ident(?)) ORDER BY k.place");
}

} // namespace db
