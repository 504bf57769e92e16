/*
 * Creates the tables from an SQL script built into the program, and opens connections.
 * openDatabase connects and, for SQLite only, calls setupSchema when the tables are missing.
 * setupSchema refuses a database that already has them, then runs the split script and adds the
 * version row in one transaction. Errors travel in the Sqlca's status, which has to be read before
 * another call replaces it.
 */
#include "platform/db/Schema.h"
#include "platform/db/Transaction.h"

#include <QFile>

// Resources of a static library are registered by hand.
static void initSchemaResource()
{
    // The macro declares a global function, so it has to stand outside any namespace.
    Q_INIT_RESOURCE(schema);
}

namespace db {

namespace {
// Splits a script into statements at semicolons outside quotes and comments;
// comments are dropped.
QStringList splitScript(const QString &script)
{
    QStringList out;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        // The line end is kept in place of the comment, so that the words on either side stay
        // apart.
        if (!quoted && c == u'-' && i + 1 < script.size() && script[i + 1] == u'-') {
            while (i < script.size() && script[i] != u'\n')
                ++i;
            current += u'\n';
            continue;
        }
        // A doubled quote flips the state twice, so 'it''s; ok' stays in one statement. Block
        // comments, dollar quotes and double-quoted names are not recognised: the scripts must
        // keep semicolons out of them.
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u';') {
            const QString s = current.trimmed();
            if (!s.isEmpty())
                out << s;
            current.clear();
            continue;
        }
        current += c;
    }
    const QString rest = current.trimmed();
    if (!rest.isEmpty())
        out << rest;
    return out;
}
} // namespace

QStringList schemaStatements(Engine engine)
{
    initSchemaResource();
    QFile f(engine == Engine::Sqlite ? QStringLiteral(":/db/schema/sqlite.sql")
                                     : QStringLiteral(":/db/schema/postgres.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return splitScript(QString::fromUtf8(f.readAll()));
}

bool schemaPresent(Sqlca &sqlca)
{
    // One table stands for the whole schema. A failed query also gives false; callers tell it
    // apart by a negative sqlcode.
    auto n = sqlca.scalar(sqlca.sql().tableCount(), {QStringLiteral("t_xskq")});
    return n && n->toInt() > 0;
}

WriteOutcome setupSchema(Sqlca &sqlca)
{
    if (schemaPresent(sqlca))
        return refusedOutcome(SchemaPresent, SchemaPresentText);
    if (sqlca.sqlcode < 0)
        return failureOutcome(sqlca);
    const QStringList statements = schemaStatements(sqlca.engine());
    if (statements.isEmpty()) {
        // No statement has failed here, so the status is filled in by hand for failureOutcome.
        sqlca.sqlcode = -1;
        sqlca.sqldbcode = QStringLiteral("-1");
        sqlca.sqlerrtext = QStringLiteral("找不到数据库的建立脚本");
        return failureOutcome(sqlca);
    }
    Transaction tx(sqlca);
    if (!tx.ok())
        return failureOutcome(sqlca);
    for (const QString &statement : statements) {
        if (!sqlca.run(statement)) {
            // The start of the failing statement is added, since the engine's message alone may
            // not show which one it was.
            sqlca.sqlerrtext += QStringLiteral("\n") + statement.left(200);
            return failureOutcome(sqlca);
        }
    }
    if (!sqlca.run(QStringLiteral("INSERT INTO t_schema_version (version) VALUES (?)"), {SchemaVersion}))
        return failureOutcome(sqlca);
    return tx.commit() ? doneOutcome(0) : failureOutcome(sqlca);
}

bool openDatabase(Sqlca &sqlca, const ConnectionSettings &settings)
{
    if (!sqlca.connect(settings))
        return false;
    if (settings.engine == Engine::Sqlite && !schemaPresent(sqlca)) {
        // (Tables another client has set up meanwhile are as good.)
        const auto setUp = [&] {
            const WriteOutcome done = setupSchema(sqlca);
            return done.done() || done.refused(SchemaPresent);
        };
        if (sqlca.sqlcode < 0 || !setUp()) {
            // Copied before disconnect, so that the caller reads why the opening failed.
            const auto code = sqlca.sqldbcode;
            const auto text = sqlca.sqlerrtext;
            sqlca.disconnect();
            sqlca.sqlcode = -1;
            sqlca.sqldbcode = code;
            sqlca.sqlerrtext = text;
            return false;
        }
    }
    return true;
}

} // namespace db
