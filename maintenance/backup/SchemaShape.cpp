/*
 * Builds the system's expected definitions by running the set-up statements in private in-memory
 * databases, and reads any open database's definitions into the same form so that the two can be
 * compared. sqliteDefinitions reads both sides, passing stored SQL through normalizedSql, and
 * definitionDifference then names the first mismatch. systemShape filters the result of
 * systemDefinitions, while systemTables and systemColumns run the script again to ask for order
 * and columns. Each of these four results is kept in a function-local static, so a failed first
 * build stays empty for the rest of the run.
 */
#include "maintenance/backup/SchemaShape.h"

#include "platform/db/Schema.h"

#include <QHash>
#include <sqlite3.h>

namespace maintenance {

namespace {

// Copies the text out at once, since SQLite's pointer lasts only until the next step or finalize
// of `st`. NULL becomes a null string; sqlite_master holds NULL as the SQL of the indexes SQLite
// makes itself for UNIQUE and PRIMARY KEY.
QString columnText(sqlite3_stmt *st, int column)
{
    const unsigned char *text = sqlite3_column_text(st, column);
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

SqliteDefinitions buildSystemDefinitions()
{
    SqliteDefinitions defs;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
        bool ok = true;
        const QStringList statements = db::schemaStatements(db::Engine::Sqlite);
        // `ok &&` stops the script at its first failure: later statements are not run on a
        // half-made schema.
        for (const QString &statement : statements)
            ok = ok && sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        // An empty script counts as a failure too: sqliteDefinitions would still add its three
        // settings for a blank database, and the result would then not look empty. The clear also
        // drops what a failed read had already put in.
        if (statements.isEmpty() || !ok || !sqliteDefinitions(db, &defs))
            defs.clear();
    }
    // Reached after a failed open as well, because SQLite usually hands back a handle even then;
    // closing a null one does nothing.
    sqlite3_close_v2(db);
    return defs;
}

// Gives the word shown to the user for a type; a type not listed is shown as it stands.
QString kindName(const QString &type)
{
    static const QHash<QString, QString> names{{QStringLiteral("table"), QStringLiteral("数据表")},
                                               {QStringLiteral("view"), QStringLiteral("视图")},
                                               {QStringLiteral("index"), QStringLiteral("索引")},
                                               {QStringLiteral("trigger"), QStringLiteral("触发器")},
                                               {QStringLiteral("pragma"), QStringLiteral("数据库设置")}};
    return names.value(type, type);
}

QString describe(const SqliteObject &o) { return kindName(o.type) + u' ' + o.name; }

} // namespace

const SchemaShape &systemShape()
{
    static const SchemaShape shape = [] {
        SchemaShape s;
        for (const SqliteObject &o : systemDefinitions())
            if (o.type == QLatin1String("table") || o.type == QLatin1String("view"))
                if (!o.name.startsWith(QLatin1String("sqlite_")))
                    s.insert(o.name, {o.type});
        return s;
    }();
    return shape;
}

const QStringList &systemTables()
{
    static const QStringList tables = [] {
        QStringList names;
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
            bool ok = true;
            for (const QString &statement : db::schemaStatements(db::Engine::Sqlite))
                ok = ok && sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_stmt *st = nullptr;
            // The underscore is escaped because LIKE takes a bare one for any character. In a
            // fresh database the rowids of sqlite_master follow creation, which gives the script's
            // order.
            if (ok && sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' "
                                             "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid",
                                         -1, &st, nullptr) == SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW)
                    names << columnText(st, 0);
            }
            sqlite3_finalize(st);
        }
        sqlite3_close_v2(db);
        return names;
    }();
    return tables;
}

const QMap<QString, QStringList> &systemColumns()
{
    static const QMap<QString, QStringList> columns = [] {
        QMap<QString, QStringList> out;
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
            bool ok = true;
            for (const QString &statement : db::schemaStatements(db::Engine::Sqlite))
                ok = ok && sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
            // Calls systemTables inside this static's own initialisation; that function must
            // therefore never come to call systemColumns, or the two would wait on each other.
            // After a failed script the loop has nothing to do and the map stays empty.
            for (const QString &table : ok ? systemTables() : QStringList()) {
                sqlite3_stmt *st = nullptr;
                // hidden: 0 a stored column, 2 and 3 generated ones.
                if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_xinfo(?) WHERE hidden = 0 ORDER BY cid", -1,
                                       &st, nullptr) == SQLITE_OK) {
                    const QByteArray name = table.toUtf8();
                    sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
                    while (sqlite3_step(st) == SQLITE_ROW)
                        out[table] << columnText(st, 0);
                }
                sqlite3_finalize(st);
            }
        }
        sqlite3_close_v2(db);
        return out;
    }();
    return columns;
}

const SqliteDefinitions &systemDefinitions()
{
    static const SqliteDefinitions defs = buildSystemDefinitions();
    return defs;
}

// Walks the text once, with `space` remembering that white space or a comment was passed. The
// blank is written only before the next kept character, so none stands at either end. "CREATE
// TABLE t ( a -- id", a line break and " INT)" gives "CREATE TABLE t ( a INT)".
QString normalizedSql(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    bool space = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // Quoted text is copied whole, so blanks or "--" inside it survive. A doubled quote needs
        // no case of its own: 'it''s' is taken as 'it' and then 's', joined without a blank.
        // Without a closing quote the rest of the text is copied.
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            const qsizetype end = sql.indexOf(close, i + 1);
            const qsizetype stop = end < 0 ? sql.size() : end + 1;
            if (space && !out.isEmpty())
                out += u' ';
            space = false;
            out += sql.mid(i, stop - i);
            // One short of the next character, since the loop's own ++i follows.
            i = stop - 1;
            continue;
        }
        if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
            while (i < sql.size() && sql[i] != u'\n')
                ++i;
            space = true;
            continue;
        }
        if (c == u'/' && i + 1 < sql.size() && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            // `end` is the star of the closing mark, so end + 1 is its slash and ++i steps past
            // it. A comment never closed runs to the end of the text.
            i = end < 0 ? sql.size() : end + 1;
            space = true;
            continue;
        }
        // White space as SQLite reads it: any other character (a no-break
        // space, say) is part of a name.
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r') {
            space = true;
            continue;
        }
        if (space && !out.isEmpty())
            out += u' ';
        space = false;
        out += c;
    }
    return out;
}

// On false, `out` may hold part of the list, so a caller must not use it then.
bool sqliteDefinitions(sqlite3 *db, SqliteDefinitions *out, const char *schema)
{
    out->clear();
    sqlite3_stmt *st = nullptr;
    // Only the planner's statistics tables are left out; a trigger, view or
    // index is compared whatever its name.
    char *sql = sqlite3_mprintf("SELECT type, name, tbl_name, sql FROM \"%w\".sqlite_master "
                                "WHERE NOT (type = 'table' AND name IN ('sqlite_stat1', 'sqlite_stat2', "
                                "'sqlite_stat3', 'sqlite_stat4')) ORDER BY type, name",
                                schema);
    // %w doubles any double quote in `schema`, keeping it one quoted identifier. The SQL can be
    // freed straight after preparing, as the statement does not refer to it.
    const int prepared = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    sqlite3_free(sql);
    if (prepared != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out->push_back({columnText(st, 0), columnText(st, 1), columnText(st, 2), normalizedSql(columnText(st, 3))});
    sqlite3_finalize(st);
    // The loop also ends on an error; only SQLITE_DONE shows that the list is whole.
    if (rc != SQLITE_DONE)
        return false;
    // Settings the copy carries into the live file and that change what the
    // data means or who reads it.
    for (const char *pragma : {"application_id", "encoding", "user_version"}) {
        char *text = sqlite3_mprintf("PRAGMA \"%w\".%s", schema, pragma);
        rc = sqlite3_prepare_v2(db, text, -1, &st, nullptr);
        sqlite3_free(text);
        if (rc != SQLITE_OK)
            return false;
        rc = sqlite3_step(st);
        out->push_back({QStringLiteral("pragma"), QLatin1String(pragma), {}, columnText(st, 0)});
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW)
            return false;
    }
    return true;
}

QString definitionDifference(const SqliteDefinitions &expected, const SqliteDefinitions &found)
{
    // Looks up by type and name only, so that an object with the same name but another table or
    // SQL is reported as altered, not as foreign. A user_version of 5 against an expected 0 is
    // reported this way too.
    const auto find = [](const SqliteDefinitions &in, const SqliteObject &o) -> const SqliteObject * {
        for (const SqliteObject &x : in)
            if (x.type == o.type && x.name == o.name)
                return &x;
        return nullptr;
    };
    for (const SqliteObject &f : found) {
        const SqliteObject *e = find(expected, f);
        if (!e)
            return QStringLiteral("%1 不属于本系统").arg(describe(f));
        if (!(*e == f))
            return QStringLiteral("%1 的定义与本系统不同").arg(describe(f));
    }
    for (const SqliteObject &e : expected)
        if (!find(found, e))
            return QStringLiteral("缺少%1").arg(describe(e));
    return {};
}

} // namespace maintenance
