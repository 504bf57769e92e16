// The text of the statements each engine runs: SQL fragments, the bulk and
// COPY statements, the identity sequences and the catalogue's queries.
#include "platform/db/DialectSql.h"

#include "platform/db/IntegerList.h"
#include "platform/db/Sqlca.h"

#include <QStringList>
#include <QRegularExpression>

#include <algorithm>

namespace db {

// Starts with a space so that it can be appended straight to an INSERT; on SQLite it is empty and
// appending it changes nothing.
QString DialectSql::insertReturning(const QString &identityColumn) const
{
    if (isSqlite())
        return {};
    return QStringLiteral(" RETURNING ") + identityColumn;
}

QString DialectSql::limit(int n) const
{
    return QStringLiteral(" LIMIT %1").arg(n);
}

// Both engines give the same text form, to the second and in local time. PostgreSQL's
// localtimestamp is the transaction's start, so it stands still while a transaction runs.
QString DialectSql::serverTimeQuery() const
{
    return isSqlite() ? QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M:%S','now','localtime')")
                      : QStringLiteral("SELECT to_char(localtimestamp(0),'YYYY-MM-DD HH24:MI:SS')");
}

// SQLite's 'now' is UTC; without 'localtime' the day would change at the wrong hour. The result is
// a text there and a date on PostgreSQL.
QString DialectSql::currentDate() const
{
    return isSqlite() ? QStringLiteral("date('now','localtime')") : QStringLiteral("CURRENT_DATE");
}

QString DialectSql::dayOf(const QString &expr) const
{
    return isSqlite() ? QStringLiteral("date(%1)").arg(expr) : QStringLiteral("CAST(%1 AS date)").arg(expr);
}

QString DialectSql::yearOf(const QString &expr) const
{
    return isSqlite() ? QStringLiteral("CAST(strftime('%Y',%1) AS INTEGER)").arg(expr)
                      : QStringLiteral("CAST(EXTRACT(YEAR FROM %1) AS INTEGER)").arg(expr);
}

// The cast turns SQLite's text '07' into 7, so that both engines give a plain number.
// QString::arg() replaces only % followed by digits, so the %m of strftime stays as it is.
QString DialectSql::monthOf(const QString &expr) const
{
    return isSqlite() ? QStringLiteral("CAST(strftime('%m',%1) AS INTEGER)").arg(expr)
                      : QStringLiteral("CAST(EXTRACT(MONTH FROM %1) AS INTEGER)").arg(expr);
}

QString DialectSql::dateTimeText(const QString &expr) const
{
    return isSqlite() ? QStringLiteral("strftime('%Y-%m-%d %H:%M:%S',%1)").arg(expr)
                      : QStringLiteral("to_char(%1,'YYYY-MM-DD HH24:MI:SS')").arg(expr);
}

// NULL counts as an empty code and trailing blanks do not count: with a length of 3, 'ab ' is
// short (2 < 3) and 'abc' is not.
QString DialectSql::isShortCode(const QString &column, int length) const
{
    return QStringLiteral("length(rtrim(coalesce(%1,'')))<%2").arg(column).arg(length);
}

// NULL on either side makes the whole result NULL on both engines; a caller that wants the other
// part must coalesce first.
QString DialectSql::concat(const QString &a, const QString &b) const
{
    return QStringLiteral("(%1||%2)").arg(a, b);
}

QString DialectSql::asText(const QString &expr) const
{
    return QStringLiteral("CAST(%1 AS %2)").arg(expr, isSqlite() ? QStringLiteral("TEXT") : QStringLiteral("varchar"));
}

// `keys` must be the columns of a primary key or unique index, or the engine refuses the ON
// CONFLICT. The values are bound in the order of `columns`, once each, as the update reads them
// again through "excluded".
QString DialectSql::upsert(const QString &table, const QStringList &keys, const QStringList &columns) const
{
    QStringList marks, sets;
    for (const auto &c : columns) {
        marks << QStringLiteral("?");
        if (!keys.contains(c))
            sets << QStringLiteral("%1=excluded.%1").arg(c);
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) ")
                      .arg(table, columns.join(u','), marks.join(u','), keys.join(u','));
    // With nothing but key columns there is nothing to set, and an empty SET list would be a
    // syntax error; a row that exists is then left as it is.
    sql += sets.isEmpty() ? QStringLiteral("DO NOTHING") : QStringLiteral("DO UPDATE SET ") + sets.join(u',');
    return sql;
}

QString DialectSql::ilike(const QString &expr, const QString &pattern) const
{
    // SQLite's LIKE ignores the case of ASCII letters already.
    return isSqlite() ? QStringLiteral("%1 LIKE %2").arg(expr, pattern)
                      : QStringLiteral("%1 ILIKE %2").arg(expr, pattern);
}

namespace {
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
    // One array is bound per column, however many rows there are. unnest() makes row i of the i-th
    // element of each array and fills a shorter array up with NULL, so the arrays must have the
    // same length. A column without a known type is sent as text.
    QStringList arrays;
    for (const QString &column : columns)
        arrays << QStringLiteral("CAST(? AS %1[])").arg(types.value(column, QStringLiteral("text")));
    return QStringLiteral("unnest(%1)").arg(arrays.join(u','));
}

// `firstValue` is how many columns of v come before the keys. With two set columns, one key and
// one check it is 2, so the key is compared with v.c3 and the check with v.c4. Keys use a plain =,
// so a NULL key matches no row; checks treat NULL as equal to NULL.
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

// The values are bound in this order, the keys first and then the checks, after any values of a
// SET list.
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

// SQLite's statement takes one row a run, with one value per column; PostgreSQL's takes all the
// rows at once, with one array per column. Only PostgreSQL's hands back the identities.
QString DialectSql::bulkInsert(const QString &table, const QStringList &columns, const QHash<QString, QString> &types,
                            const QString &identity) const
{
    QString sql = QStringLiteral("INSERT INTO ") + table;
    // Without columns there is no list to write, and the statement inserts a single row of
    // defaults and binds nothing.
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

// The values are bound row after row: two rows of columns a and b give "(?,?),(?,?)" and take a1,
// b1, a2, b2. `rows` must be at least 1, as VALUES cannot be empty, and rows times columns must
// stay within the engine's limit on values.
QString DialectSql::insertRows(const QString &table, const QStringList &columns, int rows) const
{
    const QString row = u'(' + marks(int(columns.size())) + u')';
    QStringList all;
    all.reserve(rows);
    for (int r = 0; r < rows; ++r)
        all << row;
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(table, columns.join(u','), all.join(u','));
}

// Values come in the order set, keys, checks on both engines: single values for one row on SQLite,
// arrays for all rows on PostgreSQL. The keys should differ from row to row, since PostgreSQL
// applies only one of several rows of v that match the same table row.
QString DialectSql::bulkUpdate(const QString &table, const QStringList &set, const QStringList &keys,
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
    // The order of this list and the start at set.size() belong together: change one alone and the
    // keys are compared with the wrong columns of v.
    return valuesTable(set + keys + checks, types) +
           QStringLiteral("UPDATE %1 SET %2 FROM v WHERE %3")
               .arg(table, sets.join(u','), joinConditions(table, keys, checks, int(set.size())));
}

QString DialectSql::bulkDelete(const QString &table, const QStringList &keys, const QStringList &checks,
                            const QHash<QString, QString> &types) const
{
    if (isSqlite())
        return QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, rowConditions(keys, checks));
    // No set columns come first here, so the keys start at v.c1 and the count at 0.
    return valuesTable(keys + checks, types) +
           QStringLiteral("DELETE FROM %1 USING v WHERE %2").arg(table, joinConditions(table, keys, checks, 0));
}

// The update returns a row for each row it changed, and their count is compared with the last
// bound value, the number expected. With 3 expected and 2 changed the comparison casts to 0, and 1
// / 0 fails the statement and undoes its update; isRowNotFound() knows that error. When the counts
// agree the result is 1.
QString DialectSql::countedUpdate(const QString &table, const QStringList &set, const QStringList &keys,
                               const QStringList &checks, const QHash<QString, QString> &types) const
{
    if (isSqlite())
        return {};
    return QStringLiteral("WITH u AS (") + bulkUpdate(table, set, keys, checks, types)
           + QStringLiteral(" RETURNING 1) SELECT 1 / CAST(count(*) = ? AS integer) FROM u");
}

// A 12 becomes 120000, which can be compared with a stored 12.0000. `expr` goes in without
// brackets, so a sum has to bring its own, or only its last term is multiplied.
QString DialectSql::wholeAsDecimal(const QString &expr) const
{
    // SQLite holds decimals with places as ten-thousandths.
    return isSqlite() ? QStringLiteral("%1 * 10000").arg(expr) : expr;
}

// The whole list is one bound value, a JSON array on SQLite and an array on PostgreSQL, so the
// statement's text does not depend on its length. Column v is the number and n its place.
QString integerList(const Dialect &dialect, const QString &alias)
{
    // json_each counts from 0 and WITH ORDINALITY from 1; the + 1 makes them agree, so 7, 3 gives
    // the rows (7, 1) and (3, 2) on both.
    if (dialect.isSqlite())
        return QStringLiteral("(SELECT CAST(value AS INTEGER) AS v, key + 1 AS n FROM json_each(?)) AS %1").arg(alias);
    return QStringLiteral("unnest(CAST(? AS bigint[])) WITH ORDINALITY AS %1(v, n)").arg(alias);
}

QString textList(const Dialect &dialect, const QString &alias)
{
    if (dialect.isSqlite())
        return QStringLiteral("(SELECT value AS v, key + 1 AS n FROM json_each(?)) AS %1").arg(alias);
    return QStringLiteral("unnest(CAST(? AS text[])) WITH ORDINALITY AS %1(v, n)").arg(alias);
}

// One row per column of the table: its name, its type, whether the database fills it by itself,
// and the default's expression. The LEFT JOIN keeps columns without a default, with a NULL
// expression; system columns (attnum below 1) and dropped ones are left out.
QString DialectSql::bulkColumnTypes() const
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

// Gives the value of a default that is a plain constant, and nothing for one that must be
// evaluated, such as now() or nextval(). An empty text is a value, not the same as std::nullopt.
std::optional<QByteArray> DialectSql::constantDefault(const QString &expression)
{
    // 'it''s'::character varying matches. A backslash, or a cast with brackets or digits such as
    // ::integer[], does not, and the default then counts as not constant.
    static const QRegularExpression quoted(QStringLiteral("^'((?:[^'\\\\]|'')*)'(?:::[A-Za-z ]+)?$"));
    // PostgreSQL may print a negative number in brackets: from (-1)::integer the capture takes -1.
    static const QRegularExpression number(QStringLiteral("^\\(?(-?[0-9]+(?:\\.[0-9]+)?)\\)?(?:::[A-Za-z ]+)?$"));
    if (const auto m = quoted.match(expression); m.hasMatch()) {
        QString text = m.captured(1);
        text.replace(QStringLiteral("''"), QStringLiteral("'"));
        // Tab and line ends separate values and rows in COPY's text format, so a default holding
        // one is not given out as plain bytes.
        if (text.contains(u'\t') || text.contains(u'\n') || text.contains(u'\r'))
            return std::nullopt;
        return text.toUtf8();
    }
    if (const auto m = number.match(expression); m.hasMatch())
        return m.captured(1).toLatin1();
    return std::nullopt;
}

// Turns each ? that stands for a value into $1, $2 and so on, in one pass from left to right: "a=?
// AND b='?' AND c=?" becomes "a=$1 AND b='?' AND c=$2". Names, literals, comments and
// dollar-quoted texts are copied whole. Any ? outside them counts as a value, an operator written
// ? too.
QByteArray DialectSql::numberedPlaceholders(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 32);
    const qsizetype size = sql.size();
    // Checks its bounds, so the look back at i - 1 or i - 2 needs no test of its own at the start
    // of the text.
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
            // The E was already copied as a name, hence the look back. It counts only when it
            // stands alone: in nameE'…' the letter before it makes it part of a longer word.
            qsizetype j = i + 1;
            while (j < size) {
                if (escapes && sql[j] == u'\\') {
                    j += 2;
                } else if (sql[j] == u'\'') {
                    // A doubled quote is a quote inside the literal, so 'a''?' is copied whole and
                    // its ? is not numbered.
                    if (j + 1 < size && sql[j + 1] == u'\'')
                        j += 2;
                    else
                        break;
                } else {
                    ++j;
                }
            }
            // Without a closing quote, or after an escape at the very end, j is at or past the
            // size; the bound keeps the slice inside the text.
            end = std::min(size, j + 1);
        } else if (c == u'"') {
            // A doubled quote inside a quoted name needs no case of its own: the first part ends
            // at it and the next begins at once, so both are copied as they stand.
            const qsizetype j = sql.indexOf(u'"', i + 1);
            end = j < 0 ? size : j + 1;
        } else if (c == u'-' && next == u'-') {
            const qsizetype j = sql.indexOf(u'\n', i);
            end = j < 0 ? size : j;
        } else if (c == u'/' && next == u'*') {
            // Block comments nest.
            int depth = 0;
            // Starts on the opening mark itself, so the first step brings the depth to 1. Only the
            // end mark that brings it back to 0 ends the comment; one left open runs to the end of
            // the text.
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
            // Without a second $ this is no tag: `end` stays -1 and the $ is copied alone. An
            // existing $1 does not get here, as a digit cannot start a tag.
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
        // A part found above is copied in one piece, anything else one character at a time; either
        // way i moves on.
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

// No format is named, so the rows are expected in COPY's text format, their values in the order of
// `columns`.
QString DialectSql::copyInto(const QString &table, const QStringList &columns) const
{
    return QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(u','));
}

// Column i of the list becomes c(i+1), the names joinConditions() uses, so `columns` must be the
// set columns, then the keys, then the checks. It has to run inside a transaction: on its own, ON
// COMMIT DROP would remove the table at once.
QString DialectSql::copyRowsTable(const QString &rows, const QStringList &columns,
                               const QHash<QString, QString> &types) const
{
    QStringList defs;
    for (qsizetype i = 0; i < columns.size(); ++i)
        defs << QStringLiteral("c%1 %2").arg(i + 1).arg(types.value(columns[i], QStringLiteral("text")));
    return QStringLiteral("CREATE TEMPORARY TABLE %1 (%2) ON COMMIT DROP").arg(rows, defs.join(u','));
}

// The same update as bulkUpdate(), with the filled temporary table in the place of the arrays and
// under the same alias v.
QString DialectSql::copyUpdate(const QString &table, const QString &rows, const QStringList &set,
                            const QStringList &keys, const QStringList &checks) const
{
    QStringList sets;
    for (qsizetype i = 0; i < set.size(); ++i)
        sets << QStringLiteral("%1=v.c%2").arg(set[i]).arg(i + 1);
    return QStringLiteral("UPDATE %1 SET %2 FROM %3 v WHERE %4")
        .arg(table, sets.join(u','), rows, joinConditions(table, keys, checks, int(set.size())));
}

QString DialectSql::copyDelete(const QString &table, const QString &rows, const QStringList &keys,
                            const QStringList &checks) const
{
    return QStringLiteral("DELETE FROM %1 USING %2 v WHERE %3").arg(table, rows, joinConditions(table, keys, checks, 0));
}

// Without a column list COPY fills the table's columns in their own order, c1 onwards, as
// copyRowsTable() made them.
QString DialectSql::copyIntoRows(const QString &rows) const
{
    return QStringLiteral("COPY %1 FROM STDIN").arg(rows);
}

// Frees the name before the transaction ends, so that the same transaction can create the table
// again.
QString DialectSql::dropRowsTable(const QString &rows) const
{
    return QStringLiteral("DROP TABLE %1").arg(rows);
}

namespace {
// The sequence behind an identity or serial column.
QString serialSequence(const QString &table, const QString &column)
{
    // PostgreSQL reads the table here as an identifier, folding its case, but takes the column
    // literally: it must be spelled as the catalogue stores it.
    return QStringLiteral("CAST(pg_get_serial_sequence('%1', '%2') AS regclass)").arg(table, column);
}
} // namespace

// Reads, without taking a number, the next one, the step, whether the numbers can be foretold, and
// the sequence's name: a last value of 41 with a step of 1 gives 42. They can be foretold when the
// sequence rises, does not cycle, and the column is an identity or its default is exactly this
// nextval. The next number is NULL while none was taken; identityUntaken() covers that case.
QString DialectSql::identityProbe(const QString &table, const QString &column) const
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

// While is_called is false, last_value is itself the next number, with no step added. Once a
// number was taken there is no row.
QString DialectSql::identityUntaken(const QString &sequence) const
{
    return QStringLiteral("SELECT last_value FROM %1 WHERE NOT is_called").arg(sequence);
}

// currval() is the session's own last number, so inserts of other clients do not disturb it. It
// fails when the session has not yet taken one from this sequence.
QString DialectSql::identityLast(const QString &table, const QString &column) const
{
    return QStringLiteral("SELECT currval(%1)").arg(serialSequence(table, column));
}

// Takes `rows` numbers at once, one per row of the series. They are used up even when the
// transaction rolls back, and another client taking numbers meanwhile can leave gaps between them.
QString DialectSql::identityValues(const QString &table, const QString &column, int rows) const
{
    return QStringLiteral("SELECT nextval(s) FROM %1 s, generate_series(1, %2)")
        .arg(serialSequence(table, column))
        .arg(rows);
}

QStringList DialectSql::reseedIdentity(const QString &table) const
{
    const QString column = identityColumn(table);
    // A table without an identity column has nothing to restart.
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

// The columns come in their order within the index. An unknown index gives no rows, as
// to_regclass() returns NULL instead of failing; a part that is an expression has no column and is
// left out. Empty on SQLite, whose error text names the columns itself (takenKey()).
QString DialectSql::indexColumns() const
{
    if (isSqlite())
        return {};
    return QStringLiteral("SELECT a.attname FROM pg_index x "
                          "CROSS JOIN LATERAL unnest(x.indkey) WITH ORDINALITY AS k(attnum, place) "
                          "JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum "
                          "WHERE x.indexrelid = to_regclass(quote_ident(?)) ORDER BY k.place");
}

// ---------------------------------------------------------------- catalogue

QString DialectSql::tableCount() const
{
    // The name is compared exactly, so it has to be in the form catalogueName() gives.
    return isSqlite() ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?")
                      : QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE "
                                       "table_schema=current_schema() AND table_name=?");
}

// declaredSize() reads these results by position, so the order of the columns must change in both
// together.
QString DialectSql::declaredColumns() const
{
    return isSqlite() ? QStringLiteral("SELECT name, type FROM pragma_table_info(?)")
                      : QStringLiteral("SELECT column_name, data_type, character_maximum_length, "
                                       "numeric_precision, numeric_scale FROM information_schema.columns "
                                       "WHERE table_schema = current_schema() AND table_name = ?");
}

// PostgreSQL folds unquoted names to lower case when it stores them, and the catalogue's texts
// compare by case.
QString DialectSql::catalogueName(const QString &table) const
{
    return isSqlite() ? table : table.toLower();
}

// Reads the row `columns` stands on. A type that is not handled here leaves the size as ColumnSize
// starts out.
DialectSql::ColumnSize DialectSql::declaredSize(const Rows &columns) const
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
            // A group that is absent from the declaration reads as 0: DECIMAL_INT(8,4) gives 8 and
            // 4, DECIMAL_INT(8) gives 8 and 0.
            s.precision = m.captured(2).toInt();
            s.scale = m.captured(3).toInt();
        } else if (name == QLatin1String("INTEGER") || name == QLatin1String("INT"))
            s.int32 = true;
        return s;
    }
    const QString type = columns.text(1);
    // A length is NULL where the column was declared without one, and 0 stands for that, as on
    // SQLite.
    if (type == QLatin1String("character varying") || type == QLatin1String("character"))
        s.length = columns.isNull(2) ? 0 : columns.value(2).toInt();
    else if (type == QLatin1String("numeric")) {
        s.precision = columns.isNull(3) ? 0 : columns.value(3).toInt();
        s.scale = columns.isNull(4) ? 0 : columns.value(4).toInt();
    } else if (type == QLatin1String("integer"))
        s.int32 = true;
    return s;
}

} // namespace db
