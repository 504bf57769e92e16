// The two set-up scripts hold one logical schema: the catalogues of a fresh
// SQLite database and of a fresh PostgreSQL schema are read, their types
// brought to the logical kind, and compared.
#include "platform/db/Schema.h"
#include "tests/support/TestDb.h"

#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Reads the catalogue of a freshly set-up database into engine-neutral text and compares the
// SQLite result with the PostgreSQL one. catalogueOf opens a scratch database, readSqlite or
// readPostgres fills this struct, and readRows adds the table contents; it has to run last, since
// it takes the table names and the decimal columns from what is already in columns. The maps sort
// their keys, so tables line up whatever order an engine listed them in. A type that a kind
// function does not know becomes an "unknown" line, which the test rejects.
struct Catalogue {
    // table -> one line per column: "name kind [not null] [default=…] [generated] [identity]"
    QMap<QString, QStringList> columns;
    // Column names in key order, not sorted: keys (a, b) and (b, a) are different schemas.
    QMap<QString, QStringList> primaryKeys;
    QMap<QString, QStringList> viewColumns;
    QStringList indexes;
    // table -> its rows, each "col=value|…", sorted
    QMap<QString, QStringList> rows;
};

QStringList column0(db::Sqlca &s, const QString &sql, const db::Params &params = {})
{
    QStringList out;
    auto rows = s.exec(sql, params);
    // EXPECT and not ASSERT, because the ASSERT macros cannot be used in a function that returns a
    // value. A failed query is recorded and the test goes on.
    EXPECT_TRUE(rows.ok()) << sql.toStdString() << ": " << s.errorMessage().toStdString();
    while (rows.next())
        out << rows.text(0);
    return out;
}

QString sqliteKind(const QString &declared)
{
    // Group 2 is the length or precision, group 3 the scale, which may be absent. Blanks are gone
    // and letters upper-case by the time it is applied: "decimal_int(9, 2)" becomes
    // "DECIMAL_INT(9,2)" and ends as "dec(9,2)".
    static const QRegularExpression sized(QStringLiteral("^(VARCHAR|DECIMAL_INT)\\((\\d+)(?:,(\\d+))?\\)$"));
    const QString t = declared.toUpper().remove(u' ');
    if (t == QLatin1String("INTEGER"))
        return QStringLiteral("int");
    if (t == QLatin1String("BLOB"))
        return QStringLiteral("blob");
    if (t == QLatin1String("DATETIME_TEXT"))
        return QStringLiteral("datetime");
    const auto m = sized.match(t);
    if (m.hasMatch() && m.captured(1) == QLatin1String("VARCHAR"))
        return QStringLiteral("text(%1)").arg(m.captured(2));
    if (m.hasMatch() && !m.captured(3).isEmpty())
        return QStringLiteral("dec(%1,%2)").arg(m.captured(2), m.captured(3));
    return QStringLiteral("unknown ") + declared;
}

// Must spell each kind exactly as sqliteKind does, since the lines are compared as text: numeric
// with precision 9 and scale 2 gives "dec(9,2)". The numbers come as QVariant because the
// catalogue holds NULL where they do not apply.
QString pgKind(const QString &type, const QVariant &length, const QVariant &precision, const QVariant &scale)
{
    if (type == QLatin1String("integer"))
        return QStringLiteral("int");
    if (type == QLatin1String("bytea"))
        return QStringLiteral("blob");
    if (type == QLatin1String("timestamp without time zone"))
        return QStringLiteral("datetime");
    if (type == QLatin1String("character varying"))
        return QStringLiteral("text(%1)").arg(length.toInt());
    if (type == QLatin1String("numeric"))
        return QStringLiteral("dec(%1,%2)").arg(precision.toInt()).arg(scale.toInt());
    return QStringLiteral("unknown ") + type;
}

// "'0'::character varying" -> "'0'"; "2" -> "2".
QString plainDefault(const QString &value)
{
    QString v = value.trimmed();
    // Without a cast indexOf gives -1 and the value stays whole. In "'00'::character varying" the
    // cast starts at 4, which leaves "'00'".
    const qsizetype cast = v.indexOf(QLatin1String("::"));
    if (cast > 0)
        v.truncate(cast);
    return v;
}

// Both engines build their lines here, so the order of the parts is the same. Name and kind must
// stay the first two words: readRows splits the line at blanks to find the decimal columns.
QString columnLine(const QString &name, const QString &kind, bool notNull, const QString &dflt, bool generated,
                   bool identity)
{
    QString line = name + u' ' + kind;
    if (notNull)
        line += QStringLiteral(" not null");
    if (!dflt.isEmpty())
        line += QStringLiteral(" default=") + plainDefault(dflt);
    if (generated)
        line += QStringLiteral(" generated");
    if (identity)
        line += QStringLiteral(" identity");
    return line;
}

void readSqlite(db::Sqlca &s, Catalogue &c)
{
    // The name filter drops SQLite's own tables, such as the sqlite_sequence it creates for
    // AUTOINCREMENT, which have no counterpart in PostgreSQL.
    auto tables = s.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='table' AND name NOT LIKE "
                                        "'sqlite%' ORDER BY name"));
    QList<std::pair<QString, QString>> list;
    while (tables.next())
        list.append({tables.text(0), tables.text(1)});
    for (const auto &[table, sql] : list) {
        const bool autoincrement = sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
        // pk is the 1-based place of a column in the key and 0 outside it. The map sorts by it:
        // columns a (pk 2) and b (pk 1) come out as b, a.
        QMap<int, QString> keys;
        auto cols = s.exec(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM "
                                          "pragma_table_xinfo(?) ORDER BY cid"),
                           {table});
        while (cols.next()) {
            const int pk = cols.value(4).toInt();
            if (pk > 0)
                keys[pk] = cols.text(0);
            c.columns[table] << columnLine(cols.text(0), sqliteKind(cols.text(1)), cols.value(2).toInt() == 1,
                                           cols.text(3), cols.value(5).toInt() >= 2, pk > 0 && autoincrement);
        }
        c.primaryKeys[table] = keys.values();
    }
    for (const QString &view : column0(s, QStringLiteral("SELECT name FROM sqlite_master WHERE type='view'")))
        c.viewColumns[view] = column0(s, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {view});
    // Indexes that SQLite makes itself for keys have no SQL text; they are left out, as the _pkey
    // ones are in readPostgres.
    c.indexes = column0(s, QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"));
}

void readPostgres(db::Sqlca &s, Catalogue &c)
{
    const QStringList tables = column0(s, QStringLiteral("SELECT table_name FROM information_schema.tables WHERE "
                                                         "table_schema=current_schema() AND table_type='BASE TABLE'"));
    for (const QString &table : tables) {
        auto cols = s.exec(QStringLiteral("SELECT column_name, data_type, character_maximum_length, numeric_precision, "
                                          "numeric_scale, is_nullable, column_default, is_generated, is_identity "
                                          "FROM information_schema.columns WHERE table_schema=current_schema() AND "
                                          "table_name=? ORDER BY ordinal_position"),
                           {table});
        while (cols.next())
            c.columns[table] << columnLine(cols.text(0),
                                           pgKind(cols.text(1), cols.value(2), cols.value(3), cols.value(4)),
                                           cols.text(5) == QLatin1String("NO"), cols.text(6),
                                           cols.text(7) == QLatin1String("ALWAYS"), cols.text(8) == QLatin1String("YES"));
        // Joined on the table name too, because PostgreSQL does not keep constraint names unique
        // across a schema. ordinal_position is the place in the key, matching the pk order of
        // readSqlite.
        c.primaryKeys[table] = column0(
            s,
            QStringLiteral("SELECT k.column_name FROM information_schema.table_constraints t JOIN "
                           "information_schema.key_column_usage k ON k.constraint_name=t.constraint_name AND "
                           "k.table_schema=t.table_schema AND k.table_name=t.table_name WHERE t.table_schema="
                           "current_schema() AND t.table_name=? AND t.constraint_type='PRIMARY KEY' ORDER BY "
                           "k.ordinal_position"),
            {table});
    }
    for (const QString &view : column0(s, QStringLiteral("SELECT table_name FROM information_schema.views WHERE "
                                                         "table_schema=current_schema()")))
        c.viewColumns[view] = column0(s,
                                      QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                                     "table_schema=current_schema() AND table_name=? ORDER BY "
                                                     "ordinal_position"),
                                      {view});
    // The escaped underscore is a literal one; a bare _ in LIKE matches any character.
    c.indexes = column0(s, QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname=current_schema() AND "
                                          "indexname NOT LIKE '%\\_pkey'"));
}

// Every row of every table, decimals read through the dialect.
void readRows(db::Sqlca &s, Catalogue &c)
{
    for (auto it = c.columns.cbegin(); it != c.columns.cend(); ++it) {
        const QString &table = it.key();
        QStringList decimals;
        // From "kk dec(9,2) not null" word 1 is the kind and word 0 the name.
        for (const QString &line : it.value())
            if (line.section(u' ', 1, 1).startsWith(QLatin1String("dec(")))
                decimals << line.section(u' ', 0, 0);
        // The table name comes from the catalogue just read.
        auto rows = s.exec(QStringLiteral("SELECT * FROM ") + table);
        while (rows.next()) {
            QStringList values;
            for (int i = 0; i < rows.columnCount(); ++i) {
                // NULL is tested first: its toString is empty and would look like an empty string,
                // and there is no decimal to read from it.
                const QVariant v = rows.value(i);
                values << rows.columnName(i) + u'=' +
                              (v.isNull()                                  ? QStringLiteral("NULL")
                               : decimals.contains(rows.columnName(i)) ? s.values().readDecimal(v)->toString()
                                                                           : v.toString());
            }
            c.rows[table] << values.join(u'|');
        }
        c.rows[table].sort(); // code-point order, whatever the collation
    }
}

// Lists compared as text, so that a difference shows readably.
std::string text(const QStringList &list)
{
    return list.join(u'\n').toStdString();
}

Catalogue catalogueOf(db::Engine engine, const QString &connection)
{
    Catalogue c;
    db::Sqlca s(connection);
    // Declared after s, so it is destroyed first, while the connection it was given still exists.
    testsupport::ScratchDb scratch(engine, true, &s);
    if (engine == db::Engine::Sqlite)
        readSqlite(s, c);
    else
        readPostgres(s, c);
    readRows(s, c);
    c.indexes.sort();
    return c;
}

TEST(SchemaCompare, BothEnginesHoldOneSchema)
{
    if (testsupport::testEngines().size() < 2)
        GTEST_SKIP() << "RUVO_TEST_PG is not set";
    const Catalogue lite = catalogueOf(db::Engine::Sqlite, QStringLiteral("compare_sqlite"));
    const Catalogue pg = catalogueOf(db::Engine::Postgres, QStringLiteral("compare_pg"));

    ASSERT_EQ(text(lite.columns.keys()), text(pg.columns.keys()));
    for (const QString &table : lite.columns.keys()) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(text(lite.columns[table]), text(pg.columns[table]));
        EXPECT_EQ(text(lite.primaryKeys[table]), text(pg.primaryKeys[table]));
        EXPECT_EQ(text(lite.rows[table]), text(pg.rows[table]));
        // Two unknown kinds can be equal: a column declared "date" would read "unknown date" on
        // both sides and pass the comparison above.
        for (const QString &line : lite.columns[table])
            EXPECT_FALSE(line.contains(QLatin1String("unknown"))) << line.toStdString();
    }
    ASSERT_EQ(text(lite.viewColumns.keys()), text(pg.viewColumns.keys()));
    for (const QString &view : lite.viewColumns.keys())
        EXPECT_EQ(text(lite.viewColumns[view]), text(pg.viewColumns[view])) << view.toStdString();
    EXPECT_EQ(text(lite.indexes), text(pg.indexes));
    // Two empty view lists would also compare equal; the fixed count rules that out.
    EXPECT_EQ(lite.viewColumns.size(), 4);
}

} // namespace
