#include "maintenance/backup/SchemaShape.h"

#include "platform/db/Schema.h"

#include <QRegularExpression>
#include <sqlite3.h>

namespace maintenance {

namespace {

QString columnText(sqlite3_stmt *st, int column)
{
    const unsigned char *text = sqlite3_column_text(st, column);
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

// Shown names: at most ten, then how many in all.
QString someNames(const QStringList &names)
{
    const int shown = 10;
    QString text = names.mid(0, shown).join(QStringLiteral("、"));
    if (names.size() > shown)
        text += QStringLiteral("等 %1 个").arg(names.size());
    return text;
}

SchemaShape buildSystemShape()
{
    SchemaShape shape;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
        bool ok = true;
        for (const QString &statement : db::schemaStatements(db::Engine::Sqlite))
            ok = ok && sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok || !sqliteShape(db, &shape))
            shape.clear();
    }
    sqlite3_close_v2(db);
    return shape;
}

} // namespace

const SchemaShape &systemShape()
{
    static const SchemaShape shape = buildSystemShape();
    return shape;
}

SchemaShape namesOnly(const SchemaShape &shape)
{
    SchemaShape out;
    for (auto it = shape.begin(); it != shape.end(); ++it) {
        SchemaObject o{it->kind, {}};
        if (o.kind == QLatin1String("table"))
            for (const QString &c : it->columns)
                o.columns << c.section(u' ', 0, 0);
        out.insert(it.key(), o);
    }
    return out;
}

bool sqliteShape(sqlite3 *db, SchemaShape *shape)
{
    shape->clear();
    sqlite3_stmt *objects = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') "
                           "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
                           -1, &objects, nullptr)
        != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(objects)) == SQLITE_ROW)
        shape->insert(columnText(objects, 0), {columnText(objects, 1), {}});
    sqlite3_finalize(objects);
    if (rc != SQLITE_DONE)
        return false;
    // Generated columns too: table_xinfo lists them, table_info does not.
    sqlite3_stmt *columns = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_xinfo(?) ORDER BY cid", -1, &columns, nullptr)
        != SQLITE_OK)
        return false;
    for (auto it = shape->begin(); it != shape->end(); ++it) {
        const QByteArray name = it.key().toUtf8();
        sqlite3_reset(columns);
        sqlite3_bind_text(columns, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        while ((rc = sqlite3_step(columns)) == SQLITE_ROW)
            it->columns << (it->kind == QLatin1String("table")
                                ? columnText(columns, 0) + u' ' + columnText(columns, 1).toLower()
                                : columnText(columns, 0));
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(columns);
            return false;
        }
    }
    sqlite3_finalize(columns);
    return true;
}

SchemaShape postgresDumpShape(const QString &schemaSql)
{
    static const QRegularExpression createTable(QStringLiteral(R"re(^CREATE (?:UNLOGGED )?TABLE (?:"?[^". ]+"?\.)?"?([^". (]+)"? \($)re"));
    static const QRegularExpression createView(QStringLiteral(R"re(^CREATE (?:OR REPLACE )?VIEW (?:"?[^". ]+"?\.)?"?([^". (]+)"?)re"));
    SchemaShape shape;
    const QStringList lines = schemaSql.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto view = createView.match(lines[i]); view.hasMatch()) {
            shape.insert(view.captured(1), {QStringLiteral("view"), {}});
            continue;
        }
        const auto table = createTable.match(lines[i]);
        if (!table.hasMatch())
            continue;
        SchemaObject object{QStringLiteral("table"), {}};
        // Each column starts a line at the first level of the parentheses;
        // its default or generation expression may run over several lines.
        int depth = 1;
        for (++i; i < lines.size() && depth > 0; ++i) {
            const QString line = lines[i];
            if (depth == 1) {
                const QString item = line.trimmed();
                if (!item.isEmpty() && item != QLatin1String(");") && !item.startsWith(QLatin1String("CONSTRAINT "))) {
                    QString name;
                    if (item.startsWith(u'"'))
                        name = item.mid(1, item.indexOf(u'"', 1) - 1);
                    else
                        name = item.section(u' ', 0, 0);
                    object.columns << name;
                }
            }
            bool quoted = false, identifier = false;
            for (const QChar c : line) {
                if (c == u'\'' && !identifier)
                    quoted = !quoted;
                else if (c == u'"' && !quoted)
                    identifier = !identifier;
                else if (!quoted && !identifier && c == u'(')
                    ++depth;
                else if (!quoted && !identifier && c == u')')
                    --depth;
            }
        }
        --i;
        shape.insert(table.captured(1), object);
    }
    return shape;
}

QString shapeDifference(const SchemaShape &expected, const SchemaShape &found)
{
    QStringList missing, foreign, altered;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!found.contains(it.key()))
            missing << it.key();
        else if (found.value(it.key()) != *it)
            altered << it.key();
    }
    for (auto it = found.begin(); it != found.end(); ++it)
        if (!expected.contains(it.key()))
            foreign << it.key();
    QStringList parts;
    if (!missing.isEmpty())
        parts << QStringLiteral("缺少：") + someNames(missing);
    if (!foreign.isEmpty())
        parts << QStringLiteral("不属于本系统：") + someNames(foreign);
    if (!altered.isEmpty())
        parts << QStringLiteral("结构不同：") + someNames(altered);
    return parts.join(QStringLiteral("；"));
}

} // namespace maintenance
