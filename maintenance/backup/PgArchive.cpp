#include "maintenance/backup/PgArchive.h"

#include "maintenance/backup/SchemaShape.h"
#include "platform/db/Schema.h"
#include "platform/db/ExamLock.h"
#include "platform/db/pg/PgStream.h"
#include "platform/db/RestoreNotice.h"
#include "platform/Paths.h"
#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <mutex>
#include <optional>
#include <vector>

namespace maintenance {

namespace {

MaintenanceResult done() { return {MaintenanceResult::Done, {}, {}}; }

// ------------------------------------------------------------ table of contents

// What the restore does with an archive entry.
enum class Use {
    Skip,       // not restored: schema, comments, privileges, settings
    Definition, // compared with the system's
    TableData,  // one COPY of a table's rows
    SequenceSet // sets a sequence's value
};

struct TocEntry {
    QByteArray line; // as pg_restore --list prints it
    Use use = Use::Definition;
    QString kind;
    QString ns;  // the schema of the object; empty for kinds not known here
    QString tag; // the name pg_restore gives it
};

// Kinds whose layout "<kind> <schema> <tag...> <owner>" is known, longest first.
const char *const KnownKinds[] = {"SEQUENCE OWNED BY", "CHECK CONSTRAINT", "FK CONSTRAINT", "SEQUENCE SET",
                                  "DEFAULT ACL", "TABLE DATA", "CONSTRAINT", "STDSTRINGS", "SEARCHPATH",
                                  "SEQUENCE", "FUNCTION", "ENCODING", "TRIGGER", "COMMENT", "DEFAULT",
                                  "SCHEMA", "TABLE", "INDEX", "VIEW", "RULE", "ACL"};
const char *const SkippedKinds[] = {"DEFAULT ACL", "ACL", "COMMENT", "SCHEMA", "ENCODING", "STDSTRINGS", "SEARCHPATH"};

std::vector<TocEntry> parseToc(const QByteArray &list)
{
    static const QRegularExpression entry(QStringLiteral(R"(^\d+; \d+ \d+ (.*)$)"));
    std::vector<TocEntry> out;
    for (const QByteArray &raw : list.split('\n')) {
        const QRegularExpressionMatch m = entry.match(QString::fromUtf8(raw));
        if (!m.hasMatch())
            continue; // comments and blank lines
        TocEntry e;
        e.line = raw;
        const QString rest = m.captured(1);
        for (const char *k : KnownKinds) {
            if (rest.startsWith(QLatin1String(k) + u' ')) {
                e.kind = QLatin1String(k);
                const QStringList words = rest.mid(e.kind.size() + 1).split(u' ', Qt::SkipEmptyParts);
                e.ns = words.value(0);
                e.tag = words.mid(1, std::max<qsizetype>(1, words.size() - 2)).join(u' ');
                break;
            }
        }
        if (e.kind.isEmpty())
            e.kind = rest.section(u' ', 0, 0);
        for (const char *k : SkippedKinds)
            if (e.kind == QLatin1String(k))
                e.use = Use::Skip;
        if (e.kind == QLatin1String("TABLE DATA"))
            e.use = Use::TableData;
        else if (e.kind == QLatin1String("SEQUENCE SET"))
            e.use = Use::SequenceSet;
        out.push_back(e);
    }
    return out;
}

QByteArray listOf(const std::vector<TocEntry> &toc, const std::function<bool(const TocEntry &)> &take)
{
    QByteArray list;
    for (const TocEntry &e : toc)
        if (take(e))
            list += e.line + '\n';
    return list;
}

// ------------------------------------------------------------ script text

struct Entry {
    QString header; // "Name: …; Type: …; Schema: …; Owner: …"
    QStringList lines;
    QString type() const { return header.section(QStringLiteral("; Type: "), 1).section(QStringLiteral("; Schema: "), 0, 0); }
    QString name() const { return header.section(QStringLiteral("; Type: "), 0, 0).section(QStringLiteral("Name: "), 1); }
};

struct Script {
    QStringList preamble; // settings and the statements that clear the old objects
    std::vector<Entry> entries;
};

// How the restore's text names the scratch schema's objects once they stand
// in the client's schema: object headers name the schema as it is, SQL as an
// identifier.
struct Renaming {
    QString from, to, toIdentifier;
    QString apply(const QString &line) const
    {
        if (from.isEmpty())
            return line;
        QString l = line;
        const bool header = l.startsWith(QLatin1String("-- Name: ")) || l.startsWith(QLatin1String("-- Data for Name: "));
        return l.replace(from, header ? to : toIdentifier);
    }
};

// The text pg_restore writes, split into its objects. The random key of the
// psql guard around it and the versions named at its head are left out; all
// else is kept as written.
Script parseScript(const QByteArray &text, const Renaming &renaming = {})
{
    QStringList lines = QString::fromUtf8(text).split(u'\n');
    static const QRegularExpression restrict(QStringLiteral(R"(^\\restrict [A-Za-z0-9]+$)"));
    static const QRegularExpression unrestrict(QStringLiteral(R"(^\\unrestrict [A-Za-z0-9]+$)"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (restrict.match(lines[i]).hasMatch()) {
            lines.removeAt(i);
            break;
        }
    }
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (unrestrict.match(lines[i]).hasMatch()) {
            lines.removeAt(i);
            break;
        }
    }
    for (const QLatin1String head : {QLatin1String("-- Dumped from database version "), QLatin1String("-- Dumped by pg_dump version ")}) {
        for (qsizetype i = 0; i < lines.size() && !lines[i].startsWith(QLatin1String("SET ")); ++i) {
            if (lines[i].startsWith(head)) {
                lines.removeAt(i);
                break;
            }
        }
    }
    Script script;
    QStringList *into = &script.preamble;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = renaming.apply(lines[i]);
        if (line == QLatin1String("--") && i + 2 < lines.size() && lines[i + 2] == QLatin1String("--")
            && (lines[i + 1].startsWith(QLatin1String("-- Name: ")) || lines[i + 1].startsWith(QLatin1String("-- Data for Name: ")))) {
            const QString header = renaming.apply(lines[i + 1]);
            script.entries.push_back({header.mid(header.indexOf(QLatin1String("Name: "))), {}});
            into = &script.entries.back().lines;
            i += 2;
            continue;
        }
        *into << line;
    }
    return script;
}

QString kindName(const QString &type)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("TABLE"), QStringLiteral("数据表")},       {QStringLiteral("VIEW"), QStringLiteral("视图")},
        {QStringLiteral("FUNCTION"), QStringLiteral("函数")},      {QStringLiteral("TRIGGER"), QStringLiteral("触发器")},
        {QStringLiteral("INDEX"), QStringLiteral("索引")},         {QStringLiteral("CONSTRAINT"), QStringLiteral("约束")},
        {QStringLiteral("FK CONSTRAINT"), QStringLiteral("外键约束")}, {QStringLiteral("CHECK CONSTRAINT"), QStringLiteral("检查约束")},
        {QStringLiteral("SEQUENCE"), QStringLiteral("序列")},      {QStringLiteral("DEFAULT"), QStringLiteral("默认值")},
        {QStringLiteral("RULE"), QStringLiteral("规则")},          {QStringLiteral("TABLE DATA"), QStringLiteral("数据表的数据")},
        {QStringLiteral("SEQUENCE SET"), QStringLiteral("序列的值")}};
    return names.value(type, type);
}

QString describe(const Entry &e) { return kindName(e.type()) + u' ' + e.name(); }

// The first object of `found` that is not the system's, altered or missing,
// then the first other statement that differs; empty when all are the same.
QString scriptDifference(const Script &expected, const Script &found)
{
    QHash<QString, const Entry *> ours;
    for (const Entry &e : expected.entries)
        ours.insert(e.header, &e);
    QSet<QString> seen;
    for (const Entry &f : found.entries) {
        const Entry *e = ours.value(f.header);
        if (!e)
            return QStringLiteral("%1 不属于本系统").arg(describe(f));
        if (e->lines != f.lines || seen.contains(f.header))
            return QStringLiteral("%1 的定义与本系统不同").arg(describe(f));
        seen.insert(f.header);
    }
    for (const Entry &e : expected.entries)
        if (!seen.contains(e.header))
            return QStringLiteral("缺少%1").arg(describe(e));
    for (qsizetype i = 0; i < std::max(expected.preamble.size(), found.preamble.size()); ++i)
        if (expected.preamble.value(i) != found.preamble.value(i))
            return QStringLiteral("语句“%1”与本系统不同").arg(found.preamble.value(i).left(200));
    return {};
}

// ------------------------------------------------------------ the system's own

// The schemas the checks of restores make (ScratchSchema): committed, since
// pg_dump reads them from a session of its own, so each is marked by an
// advisory lock its maker holds in a transaction that lasts as long as the
// schema (a transaction's lock, which a pooler keeps on the one server
// connection the transaction has). One whose lock is free belongs to a
// process that ended without dropping it (killed midway) and is dropped
// before the next restore.
const QLatin1String CheckSchemaPattern("^[Rr]uvo_check_[0-9a-z_]+$");
// The advisory locks' first key, in the two-key space (a site's lock would
// need an exam of this number and a site of the same hash to meet it).
constexpr int CheckSchemaLockKey = -1920298870;

// One attempt at the lock of the check schema `name` (its two values), held
// until the transaction ends: a SELECT of true when it is had.
const QLatin1String CheckSchemaLock("SELECT pg_try_advisory_xact_lock(CAST(? AS integer), hashtext(CAST(? AS text)))");

db::Params checkSchemaLock(const QString &name)
{
    return {CheckSchemaLockKey, name};
}

// The maintenance account cannot connect: said as such, in Chinese.
MaintenanceResult maintenanceAccountRefused(const db::Sqlca &sqlca, const QString &user)
{
    return toolFailure(sqlca.sqldbcode.isEmpty() ? QStringLiteral("-1") : sqlca.sqldbcode,
                       QStringLiteral("无法用维护帐户“%1”连接数据库：帐户或密码不正确，或该帐户不能连接本系统的数据库，未作任何改动。"
                                      "请输入数据库服务器上有备份、恢复权限的帐户和它的密码。")
                           .arg(user));
}

// A schema of the client's database, set up by the set-up script and dropped
// again at the end; while it lives a transaction of a connection of its own
// holds its advisory lock.
class ScratchSchema {
public:
    ScratchSchema(const db::ConnectionSettings &server, bool needsQuotes)
        : m_sqlca(QStringLiteral("ruvo_restore_scratch")), m_holder(QStringLiteral("ruvo_restore_scratch_mark"))
    {
        // Spelt like the client's schema: quoted in SQL when that one is;
        // unique across processes and machines.
        name = QStringLiteral("%1_%2_%3")
                   .arg(needsQuotes ? QStringLiteral("Ruvo_check") : QStringLiteral("ruvo_check"))
                   .arg(QCoreApplication::applicationPid())
                   .arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        db::ConnectionSettings settings = server;
        settings.schema = name;
        if (!m_sqlca.connect(settings) || !m_holder.connect(server)) {
            refused = true;
            return;
        }
        // The lock first, held by the holder's transaction for as long as the
        // schema lives; then the schema and the set-up script, in one
        // transaction and one round trip.
        const QStringList script = db::schemaStatements(db::Engine::Postgres);
        m_mark.emplace(m_holder, db::Transaction::Mode::Read);
        m_created = !script.isEmpty() && m_mark->ok() &&
                    m_holder.scalar(QString(CheckSchemaLock), checkSchemaLock(name)).value_or(false).toBool() && [&] {
                        db::Transaction tx(m_sqlca);
                        db::PgStream pg(m_sqlca);
                        return tx.ok() && m_sqlca.engineInTransaction() &&
                               pg.run(QStringLiteral("CREATE SCHEMA \"%1\";\n%2;\nINSERT INTO t_schema_version (version) VALUES (%3)")
                                          .arg(name, script.join(QStringLiteral(";\n")), QString::number(db::SchemaVersion))) &&
                               tx.commit();
                    }();
        ok = m_created;
    }
    ~ScratchSchema()
    {
        if (m_created) {
            db::Transaction tx(m_sqlca);
            if (tx.ok() && m_sqlca.run(QStringLiteral("DROP SCHEMA IF EXISTS \"%1\" CASCADE").arg(name)))
                tx.commit();
        }
        m_sqlca.disconnect();
        m_mark.reset(); // (the lock goes with its transaction)
        m_holder.disconnect();
    }
    QString error() const { return m_sqlca.sqlerrtext.isEmpty() ? m_holder.sqlerrtext : m_sqlca.sqlerrtext; }
    const db::Sqlca &connection() const { return m_sqlca; }
    ServerTarget target() const { return {serverOf(m_sqlca).host, serverOf(m_sqlca).port, serverOf(m_sqlca).database, name}; }

    QString name;
    bool ok = false;
    bool refused = false; // the connection was refused

private:
    db::Sqlca m_sqlca;
    db::Sqlca m_holder;                   // holds the schema's lock
    std::optional<db::Transaction> m_mark; // the holder's transaction
    bool m_created = false;
};

// The text pg_restore sends for the entries of `list` (the definitions with
// the statements that clear them when `clean`).
MaintenanceResult restoreText(const QString &archive, const QByteArray &list, bool clean, const QString &listPath,
                              const ServerAccount &account, const Progress &progress, QByteArray *text)
{
    if (!platform::writePrivateFile(listPath, list))
        return toolFailure(QStringLiteral("-1"), QStringLiteral("无法写入临时文件：") + listPath);
    QStringList args{QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"), QStringLiteral("--use-list=") + listPath,
                     QStringLiteral("--file=-")};
    if (clean)
        args << QStringLiteral("--clean") << QStringLiteral("--if-exists");
    return runTool(QStringLiteral("pg_restore"), args << archive, account, progress, {}, {}, text);
}

MaintenanceResult tableOfContents(const QString &archive, const ServerAccount &account, const Progress &progress,
                                  std::vector<TocEntry> *toc)
{
    QByteArray list;
    MaintenanceResult r = runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), archive}, account, progress,
                                  {}, {}, &list);
    *toc = parseToc(list);
    return r;
}

bool isDefinition(const TocEntry &e) { return e.use == Use::Definition; }
bool isSequenceSet(const TocEntry &e) { return e.use == Use::SequenceSet; }
bool isData(const TocEntry &e) { return e.use == Use::TableData || e.use == Use::SequenceSet; }

// What the system's set-up script makes, as the restore's text would carry it
// in `schema`.
struct Expected {
    Script definitions;
    QHash<QString, QString> copyOf;     // table: its COPY statement
    QHash<QString, QString> setvalOf;   // sequence: the text before its value in setval
};

MaintenanceResult renderExpected(const db::ConnectionSettings &server, const QString &schema,
                                 const QString &identifier, const ServerAccount &account,
                                 const Progress &progress, const QDir &work, Expected *out)
{
    ScratchSchema scratch(server, identifier != schema);
    if (scratch.refused)
        return maintenanceAccountRefused(scratch.connection(), server.user);
    if (!scratch.ok)
        return toolFailure(QStringLiteral("-1"), QStringLiteral("无法建立检查备份文件用的临时模式：") + scratch.error());
    const QString dump = work.filePath(QStringLiteral("system.dump"));
    if (!platform::createPrivateFile(dump))
        return toolFailure(QStringLiteral("-1"), QStringLiteral("无法写入临时文件：") + dump);
    MaintenanceResult r = runTool(QStringLiteral("pg_dump"),
                                  connectionArguments(scratch.target(), account)
                                      << QStringLiteral("--format=custom") << QStringLiteral("--file=") + dump,
                                  account, progress);
    if (r.status != MaintenanceResult::Done)
        return r;
    std::vector<TocEntry> toc;
    if (r = tableOfContents(dump, account, progress, &toc); r.status != MaintenanceResult::Done)
        return r;
    const Renaming renaming{scratch.name, schema, identifier};
    QByteArray text;
    const QString listPath = work.filePath(QStringLiteral("system.list"));
    if (r = restoreText(dump, listOf(toc, isDefinition), true, listPath, account, progress, &text);
        r.status != MaintenanceResult::Done)
        return r;
    out->definitions = parseScript(text, renaming);
    text.clear();
    if (r = restoreText(dump, listOf(toc, isData), false, listPath, account, progress, &text);
        r.status != MaintenanceResult::Done)
        return r;
    for (const Entry &e : parseScript(text, renaming).entries) {
        for (const QString &line : e.lines) {
            if (e.type() == QLatin1String("TABLE DATA") && line.startsWith(QLatin1String("COPY ")))
                out->copyOf.insert(e.name(), line);
            else if (e.type() == QLatin1String("SEQUENCE SET") && line.startsWith(QLatin1String("SELECT ")))
                out->setvalOf.insert(e.name(), line.left(line.lastIndexOf(QLatin1String("', ")) + 3));
        }
    }
    return done();
}

// The system's definitions as the tools render them, made once a process for
// each server, database and schema with these tools and this set-up script:
// the set-up script changes only with the program (and its version with it),
// so a second restore or check compares against the same text without
// building, dumping and reading a schema again. A rendering that fails is
// not kept.
MaintenanceResult expectedDefinitions(const db::ConnectionSettings &server, const QString &schema,
                                      const QString &identifier, const ServerAccount &account,
                                      const Progress &progress, const QDir &work, Expected *out)
{
    static std::mutex mutex;
    static QHash<QString, Expected> rendered;
    const QString key = QStringList{server.servername, server.database, schema, identifier,
                                    postgresTool(QStringLiteral("pg_dump")), postgresTool(QStringLiteral("pg_restore")),
                                    QString::number(db::SchemaVersion)}
                            .join(QChar(0));
    {
        std::lock_guard lock(mutex);
        if (const auto found = rendered.constFind(key); found != rendered.cend()) {
            *out = *found;
            return done();
        }
    }
    const MaintenanceResult r = renderExpected(server, schema, identifier, account, progress, work, out);
    if (r.status == MaintenanceResult::Done) {
        std::lock_guard lock(mutex);
        rendered.insert(key, *out);
    }
    return r;
}

bool isComment(const QString &line)
{
    return line.isEmpty() || line == QLatin1String("--") || line.startsWith(QLatin1String("-- "));
}

// Every sequence entry sets one of the system's sequences and does nothing else.
QString sequenceDifference(const Expected &expected, const Script &found)
{
    static const QRegularExpression value(QStringLiteral(R"(^\d+, (true|false)\);$)"));
    QSet<QString> seen;
    for (const Entry &e : found.entries) {
        const QString prefix = expected.setvalOf.value(e.name());
        QStringList statements;
        for (const QString &line : e.lines)
            if (!isComment(line))
                statements << line;
        if (e.type() != QLatin1String("SEQUENCE SET") || prefix.isEmpty() || statements.size() != 1
            || !statements[0].startsWith(prefix) || !value.match(statements[0].mid(prefix.size())).hasMatch()
            || seen.contains(e.name()))
            return QStringLiteral("%1 与本系统不同").arg(describe(e));
        seen.insert(e.name());
    }
    for (auto it = expected.setvalOf.begin(); it != expected.setvalOf.end(); ++it)
        if (!seen.contains(it.key()))
            return QStringLiteral("缺少序列 %1 的值").arg(it.key());
    for (const QString &line : found.preamble)
        if (!isComment(line) && !line.startsWith(QLatin1String("SET ")) && !line.startsWith(QLatin1String("SELECT pg_catalog.set_config(")))
            return QStringLiteral("语句“%1”与本系统不同").arg(line.left(200));
    return {};
}

// The head of one table's data entry: its COPY statement and, for the
// version table, its rows (at most a few).
struct DataHead {
    QString copy;
    QList<QByteArray> rows;
    bool inEntry = false, haveCopy = false;
};

bool isVersionTable(const TocEntry &e) { return e.tag == QLatin1String("t_schema_version"); }

// The heads of `entries`, each entry read by a run of the tool of its own
// that ends once its head is read, a few runs side by side.
MaintenanceResult dataHeads(const QString &archive, const std::vector<const TocEntry *> &entries,
                            const QDir &work, const ServerAccount &account, std::vector<DataHead> *heads)
{
    std::vector<QStringList> args;
    for (size_t k = 0; k < entries.size(); ++k) {
        const QString listPath = work.filePath(QStringLiteral("entry-%1.list").arg(k));
        if (!platform::writePrivateFile(listPath, entries[k]->line + '\n'))
            return toolFailure(QStringLiteral("-1"), QStringLiteral("无法写入临时文件：") + listPath);
        args.push_back({QStringLiteral("--no-owner"), QStringLiteral("--use-list=") + listPath, QStringLiteral("--file=-"),
                        archive});
    }
    heads->assign(entries.size(), {});
    return readToolLinesSideBySide(QStringLiteral("pg_restore"), args, account, [&](size_t k, const QByteArray &line) {
        DataHead &h = (*heads)[k];
        if (!h.inEntry) {
            h.inEntry = line.startsWith("-- Data for Name: ");
            return true;
        }
        if (!h.haveCopy) {
            if (isComment(QString::fromUtf8(line)))
                return true;
            h.copy = QString::fromUtf8(line);
            h.haveCopy = true;
            return isVersionTable(*entries[k]);
        }
        if (line == "\\.")
            return false;
        h.rows << line;
        return h.rows.size() < 4;
    });
}

} // namespace

MaintenanceResult checkArchive(const db::ConnectionSettings &server, const QString &source, const QString &schema,
                               const ServerAccount &account, const Progress &progress, const QDir &work)
{
    std::vector<TocEntry> toc;
    MaintenanceResult r = tableOfContents(source, account, progress, &toc);
    if (r.status != MaintenanceResult::Done)
        return r;
    // Everything restored stands in the client's own schema.
    for (const TocEntry &e : toc) {
        if (e.use != Use::Skip && !e.ns.isEmpty() && e.ns != QLatin1String("-") && e.ns != schema)
            return toolFailure(QStringLiteral("-1"),
                               QStringLiteral("该备份文件中的数据属于数据库模式“%1”，而本系统使用的是模式“%2”，"
                                              "不能用它恢复本系统的数据，未作任何改动。")
                                   .arg(e.ns, schema));
    }
    QString identifier = schema;
    if (!QRegularExpression(QStringLiteral("^[a-z_][a-z0-9_]*$")).match(schema).hasMatch())
        identifier = u'"' + schema + u'"';
    Expected expected;
    if (r = expectedDefinitions(server, schema, identifier, account, progress, work, &expected);
        r.status != MaintenanceResult::Done)
        return r;

    const QString listPath = work.filePath(QStringLiteral("archive.list"));
    QByteArray text;
    if (r = restoreText(source, listOf(toc, isDefinition), true, listPath, account, progress, &text);
        r.status != MaintenanceResult::Done)
        return r;
    if (const QString d = scriptDifference(expected.definitions, parseScript(text)); !d.isEmpty())
        return notOurBackup(d);
    text.clear();
    if (r = restoreText(source, listOf(toc, isSequenceSet), false, listPath, account, progress, &text);
        r.status != MaintenanceResult::Done)
        return r;
    if (const QString d = sequenceDifference(expected, parseScript(text)); !d.isEmpty())
        return notOurBackup(d);

    // Each table's rows go in by the system's COPY statement, once.
    std::vector<const TocEntry *> data;
    for (const TocEntry &e : toc)
        if (e.use == Use::TableData)
            data.push_back(&e);
    if (progress && !progress(0, 0))
        return {MaintenanceResult::Cancelled, {}, {}};
    std::vector<DataHead> heads;
    if (r = dataHeads(source, data, work, account, &heads); r.status != MaintenanceResult::Done)
        return r;
    QSet<QString> loaded;
    for (size_t k = 0; k < data.size(); ++k) {
        const TocEntry &e = *data[k];
        const DataHead &head = heads[k];
        if (head.copy.isEmpty() || head.copy != expected.copyOf.value(e.tag) || loaded.contains(e.tag))
            return notOurBackup(QStringLiteral("数据表 %1 的数据与本系统的写法不同").arg(e.tag));
        loaded.insert(e.tag);
        if (isVersionTable(e) && head.rows != QList<QByteArray>{QByteArray::number(db::SchemaVersion)}) {
            QStringList found;
            for (const QByteArray &row : head.rows)
                found << QString::fromUtf8(row);
            return wrongVersion(found.join(QStringLiteral("、")));
        }
    }
    for (auto it = expected.copyOf.begin(); it != expected.copyOf.end(); ++it)
        if (!loaded.contains(it.key()))
            return notOurBackup(QStringLiteral("缺少数据表 %1 的数据").arg(it.key()));
    return done();
}

namespace {

QString quotedIdentifier(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Why the rows of `table` cannot be stored, by the server's error state.
MaintenanceResult rowsRefused(const QString &table, const db::Sqlca &sqlca)
{
    static const QHash<QString, QString> why{
        {QStringLiteral("23503"), QStringLiteral("有记录引用了不存在的记录")},
        {QStringLiteral("23505"), QStringLiteral("有重复的键值")},
        {QStringLiteral("23502"), QStringLiteral("有必填的列为空")},
        {QStringLiteral("23514"), QStringLiteral("有不满足检查条件的值")},
        {QStringLiteral("22001"), QStringLiteral("有超过列长度的值")}};
    return toolFailure(sqlca.sqldbcode,
                       QStringLiteral("备份文件中数据表 %1 的数据不符合本系统的约束(%2)，不能用它恢复，未作任何改动。")
                           .arg(table, why.value(sqlca.sqldbcode, QStringLiteral("数据格式不正确"))));
}

MaintenanceResult dbFailure(const db::Sqlca &sqlca, const QString &what)
{
    if (sqlca.isBusy() || sqlca.sqldbcode == QLatin1String("55P03") || sqlca.sqldbcode == QLatin1String("40P01"))
        return {MaintenanceResult::Busy, sqlca.sqldbcode, db::DatabaseBusyText};
    return toolFailure(sqlca.sqldbcode.isEmpty() ? QStringLiteral("-1") : sqlca.sqldbcode, what + sqlca.sqlerrtext);
}

// The account the client connects with may not create the restore's
// schema in its database: what the administrator is to do (the README's
// GRANT).
MaintenanceResult noSchemaRight(const db::Sqlca &sqlca, const QString &role = {}, const QString &database = {})
{
    const QString who = role.isEmpty() ? QStringLiteral("本系统连接数据库的帐户") : QStringLiteral("本系统连接数据库的帐户“%1”").arg(role);
    const QString grant = QStringLiteral("GRANT CREATE ON DATABASE %1 TO %2;")
                              .arg(database.isEmpty() ? QStringLiteral("<数据库名>") : database,
                                   role.isEmpty() ? QStringLiteral("<帐户名>") : role);
    return toolFailure(sqlca.sqldbcode.isEmpty() || sqlca.sqlcode >= 0 ? QStringLiteral("-1") : sqlca.sqldbcode,
                       QStringLiteral("%1没有在数据库中建立模式的权限，恢复时需要它，未作任何改动。"
                                      "请数据库管理员用维护帐户执行“%2”后再恢复。")
                           .arg(who, grant));
}

// An object of the system the client's account does not own (made by the
// server's administrator, say): the restore could not replace it. `object`
// names it (empty: not known), `alter` begins the statement that changes its
// owner ("ALTER VIEW v_hmd").
MaintenanceResult notOwner(const db::Sqlca &sqlca, const QString &object = {}, const QString &owner = {},
                           const QString &role = {}, const QString &alter = {})
{
    const QString code = sqlca.sqldbcode.isEmpty() || sqlca.sqlcode >= 0 ? QStringLiteral("-1") : sqlca.sqldbcode;
    if (object.isEmpty())
        return toolFailure(code, QStringLiteral("本系统的数据表、视图或函数中有不属于本系统连接数据库的帐户的对象，恢复时无法替换它们，"
                                                "未作任何改动。请数据库管理员用维护帐户把它们的所有者改为本系统连接数据库的帐户后再恢复。"));
    return toolFailure(code, QStringLiteral("本系统的%1 的所有者是“%2”，不是本系统连接数据库的帐户“%3”：恢复时无法替换它，未作任何改动。"
                                            "请数据库管理员用维护帐户把本系统所有数据表、视图和函数的所有者改为“%3”"
                                            "(如“%4 OWNER TO %3;”)后再恢复。")
                                 .arg(object, owner, role, alter));
}

// The system's functions, by name, as the set-up script makes them.
const QStringList &systemFunctions()
{
    static const QStringList names = [] {
        QStringList out;
        static const QRegularExpression function(QStringLiteral(R"(^CREATE FUNCTION (\w+)\()"));
        for (const QString &statement : db::schemaStatements(db::Engine::Postgres))
            if (const QRegularExpressionMatch m = function.match(statement); m.hasMatch())
                out << m.captured(1);
        return out;
    }();
    return names;
}

// The system's relations made in the scratch schema: each table's stored
// columns as COPY names them, its identity column, and the views and
// functions.
struct ScratchObjects {
    QHash<QString, QString> columnsOf, identityOf;
    QStringList tables, views, functions;
};

bool readScratch(db::Sqlca &sqlca, const QString &scratch, ScratchObjects *out)
{
    db::Rows rows = sqlca.exec(QStringLiteral(
        "SELECT c.relname, c.relkind, string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum), "
        "max(CASE WHEN a.attidentity <> '' THEN a.attname END) "
        "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped AND a.attgenerated = '' "
        "WHERE n.nspname = ? AND c.relkind IN ('r', 'v') GROUP BY c.relname, c.relkind ORDER BY 1"),
        {scratch});
    while (rows.next()) {
        if (rows.text(1) == QLatin1String("v")) {
            out->views << rows.text(0);
            continue;
        }
        out->tables << rows.text(0);
        out->columnsOf.insert(rows.text(0), rows.text(2));
        if (!rows.value(3).isNull())
            out->identityOf.insert(rows.text(0), rows.text(3));
    }
    if (sqlca.sqlcode < 0)
        return false;
    db::Rows functions = sqlca.exec(QStringLiteral(
        "SELECT quote_ident(p.proname) || '(' || pg_get_function_identity_arguments(p.oid) || ')' "
        "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = ? ORDER BY 1"),
        {scratch});
    while (functions.next())
        out->functions << functions.text(0);
    return sqlca.sqlcode >= 0;
}

// Streams the rows of one data entry of the archive into the COPY begun on
// How the rows of the tables went into the scratch schema.
struct Streamed {
    enum Outcome { Done, ColumnsDiffer, PutFailed, Refused, RowsDiffer, Cancelled } outcome = Done;
    qsizetype table = 0; // the table it stopped at
    qint64 sent = 0, stored = 0; // the rows of that table sent and stored
};

// `pg`: pg_restore decodes the data entries of `tables` (in that order, one
// entry a table) into one script on its standard output, connected to no
// database; the lines between each entry's COPY statement and its end mark
// go as rows into the table's COPY into `scratch`, the next table's COPY
// begun once the one before is ended. An entry of another table than the
// one due, or whose COPY names other columns than the system's, stops the
// stream (ColumnsDiffer).
MaintenanceResult streamRows(const QString &archive, const QStringList &tables, const QHash<QString, QByteArray> &entryOf,
                             const QHash<QString, QString> &columnsOf, const QString &scratch, const QString &listPath,
                             const ServerAccount &account, const Progress &progress, db::PgStream &pg, Streamed *out)
{
    QByteArray list;
    for (const QString &table : tables)
        list += entryOf.value(table) + '\n';
    if (!platform::writePrivateFile(listPath, list))
        return toolFailure(QStringLiteral("-1"), QStringLiteral("无法写入临时文件：") + listPath);
    static const QRegularExpression copyLine(QStringLiteral(R"(^COPY \S+ \((.*)\) FROM stdin;$)"));
    static const QByteArray dataHead = "-- Data for Name: ";
    enum { Before, Head, Rows } state = Before;
    QByteArray chunk;
    qint64 lines = 0;
    qsizetype &k = out->table;
    auto stop = [&](Streamed::Outcome outcome) {
        out->outcome = outcome;
        return false;
    };
    MaintenanceResult r = readToolLines(
        QStringLiteral("pg_restore"),
        {QStringLiteral("--data-only"), QStringLiteral("--use-list=") + listPath, QStringLiteral("--file=-"), archive},
        account, [&](const QByteArray &line) {
            if (state == Before) {
                if (!line.startsWith(dataHead))
                    return true;
                if (k >= tables.size())
                    return stop(Streamed::ColumnsDiffer);
                // "-- Data for Name: t_gzry; Type: TABLE DATA; …": the table due.
                const QByteArray name = line.mid(dataHead.size(), line.indexOf(';') - dataHead.size());
                if (QString::fromUtf8(name) != tables[k])
                    return stop(Streamed::ColumnsDiffer);
                if (progress && !progress(k, tables.size() + 1))
                    return stop(Streamed::Cancelled);
                state = Head;
                return true;
            }
            if (state == Head) {
                if (isComment(QString::fromUtf8(line)))
                    return true;
                const QRegularExpressionMatch m = copyLine.match(QString::fromUtf8(line));
                const QString &columns = columnsOf.value(tables[k]);
                if (!m.hasMatch() || m.captured(1) != columns)
                    return stop(Streamed::ColumnsDiffer);
                if (!pg.copyBegin(QStringLiteral("COPY %1.%2 (%3) FROM STDIN").arg(scratch, quotedIdentifier(tables[k]), columns)))
                    return stop(Streamed::PutFailed);
                state = Rows;
                return true;
            }
            if (line == "\\.") {
                if (!pg.copyPut(chunk))
                    return stop(Streamed::PutFailed);
                chunk.clear();
                state = Before; // the COPY ends here, stored or refused
                if (!pg.copyEnd())
                    return stop(Streamed::Refused);
                // Every line sent is one row stored: a line the server took
                // for the end of the rows (a "\\." at its end) would drop
                // those after it.
                out->sent = lines;
                out->stored = pg.copied();
                if (out->stored != lines)
                    return stop(Streamed::RowsDiffer);
                lines = 0;
                ++k;
                return true;
            }
            ++lines;
            chunk += line;
            chunk += '\n';
            if (chunk.size() >= (1 << 20)) {
                if (!pg.copyPut(chunk))
                    return stop(Streamed::PutFailed);
                chunk.clear();
            }
            return true;
        });
    const bool whole = r.status == MaintenanceResult::Done && out->outcome == Streamed::Done && k == tables.size();
    if (state == Rows && !whole)
        pg.copyAbandon(); // a COPY begun and not ended
    if (r.status != MaintenanceResult::Done || out->outcome != Streamed::Done)
        return r;
    if (!whole)
        return toolFailure(QStringLiteral("-1"), QStringLiteral("备份文件不完整，不能用它恢复，未作任何改动。"));
    return r;
}

} // namespace

MaintenanceResult replaceWithArchiveRows(db::Transaction &tx, db::Sqlca &sqlca, const QString &source,
                                         const QString &schema, const ServerAccount &account, const Progress &progress,
                                         int lockWaitMs, const QDir &work)
{
    std::vector<TocEntry> toc;
    MaintenanceResult r = tableOfContents(source, account, progress, &toc);
    if (r.status != MaintenanceResult::Done)
        return r;
    QHash<QString, QByteArray> entryOf;
    for (const TocEntry &e : toc)
        if (e.use == Use::TableData && e.ns == schema && !entryOf.contains(e.tag))
            entryOf.insert(e.tag, e.line);
    const QString listPath = work.filePath(QStringLiteral("entry.list"));
    const QStringList script = db::schemaStatements(db::Engine::Postgres);
    if (script.isEmpty())
        return toolFailure(QStringLiteral("-1"), QStringLiteral("找不到数据库的建立脚本"));

    // (Made in the restore's transaction, the schema never outlives it: a
    // restore cut off takes it with its transaction.)
    static int serial = 0;
    const QString scratchName = QStringLiteral("ruvo_restore_%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
    const QString scratch = quotedIdentifier(scratchName);
    const QString live = quotedIdentifier(schema);
    if (!tx.ok() || !sqlca.engineInTransaction())
        return toolFailure(QStringLiteral("-1"), QStringLiteral("无法开始恢复：数据库没有开始事务。"));
    db::PgStream pg(sqlca);
    // The structure: the system's own set-up script, in a schema of its own,
    // in one round trip; its fixed rows give way to the backup's.
    if (!pg.run(QStringLiteral("CREATE SCHEMA %1; SET LOCAL search_path TO %1;\n").arg(scratch) + script.join(QStringLiteral(";\n"))
                + QStringLiteral(";\n"))) {
        if (sqlca.sqldbcode == QLatin1String("42501"))
            return noSchemaRight(sqlca);
        return dbFailure(sqlca, QStringLiteral("无法建立恢复用的临时模式："));
    }
    ScratchObjects objects;
    if (!readScratch(sqlca, scratchName, &objects))
        return dbFailure(sqlca, QStringLiteral("无法读取恢复用的临时模式："));
    QStringList qualified;
    for (const QString &t : objects.tables)
        qualified << scratch + u'.' + quotedIdentifier(t);
    // The rows come as they were stored: the tables' own triggers (the one
    // that moves numbering past a number given) stay off while they come, as
    // numbering is set from the rows at the end.
    QString empty = QStringLiteral("TRUNCATE ") + qualified.join(QStringLiteral(", ")) + QStringLiteral(";\n");
    for (const QString &t : qualified)
        empty += QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER USER;\n").arg(t);
    if (!pg.run(empty))
        return dbFailure(sqlca, QStringLiteral("无法建立恢复用的临时模式："));

    // The rows, table by table in the order of the set-up (a table before
    // those whose keys refer to it), decoded by one run of the tool.
    const QStringList &order = systemTables();
    for (const QString &table : order)
        if (objects.columnsOf.value(table).isEmpty() || entryOf.value(table).isEmpty())
            return notOurBackup(QStringLiteral("缺少数据表 %1 的数据").arg(table));
    Streamed streamed;
    r = streamRows(source, order, entryOf, objects.columnsOf, scratch, listPath, account, progress, pg, &streamed);
    if (streamed.outcome != Streamed::Done || r.status != MaintenanceResult::Done) {
        const QString table = order.value(streamed.table);
        switch (streamed.outcome) {
        case Streamed::ColumnsDiffer:
            return notOurBackup(QStringLiteral("数据表 %1 的数据与本系统的写法不同").arg(table));
        case Streamed::PutFailed:
            return dbFailure(sqlca, QStringLiteral("无法恢复数据表 %1：").arg(table));
        case Streamed::Refused:
            return sqlca.sqldbcode.startsWith(QLatin1String("22")) || sqlca.sqldbcode.startsWith(QLatin1String("23"))
                ? rowsRefused(table, sqlca)
                : dbFailure(sqlca, QStringLiteral("无法恢复数据表 %1：").arg(table));
        case Streamed::RowsDiffer:
            return toolFailure(QStringLiteral("-1"),
                               QStringLiteral("备份文件中数据表 %1 的数据有 %2 行，数据库只存入了其中 %3 行：备份文件已损坏或被改动，"
                                              "不能用它恢复，未作任何改动。请用另一个备份文件恢复。")
                                   .arg(table)
                                   .arg(streamed.sent)
                                   .arg(streamed.stored));
        case Streamed::Cancelled:
            return {MaintenanceResult::Cancelled, {}, {}};
        case Streamed::Done:
            break;
        }
        return r;
    }

    // Numbering follows the rows; then the new tables, views and functions
    // take the place of the old ones, and the scratch schema goes.
    // (The wait is set again here: the Sqlca's own statements in between may
    // have set its standing bound.)
    QString swap = sqlca.sql().lockWait(std::max(1, lockWaitMs)) + QStringLiteral(";\n");
    for (const QString &t : qualified)
        swap += QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER USER;\n").arg(t);
    for (auto it = objects.identityOf.begin(); it != objects.identityOf.end(); ++it) {
        const QString t = scratch + u'.' + quotedIdentifier(it.key());
        const QString c = quotedIdentifier(it.value());
        // The last number given is the highest of the rows (none below 1:
        // the identity begins at 1 again), as on a database that numbered
        // those rows itself, so that a number given explicitly below it
        // leaves the identity where it stands and one above moves it on.
        swap += QStringLiteral("SELECT CASE WHEN m >= 1 THEN setval(s, m, true) ELSE setval(s, 1, false) END "
                               "FROM (SELECT pg_get_serial_sequence('%1', '%2') AS s, "
                               "CAST(max(%3) AS bigint) AS m FROM %1) n;\n")
                    .arg(t, QString(it.value()).replace(u'\'', QStringLiteral("''")), c);
    }
    swap += QStringLiteral("SET LOCAL search_path TO %1;\n").arg(live);
    const auto inLive = [&](const QStringList &names) {
        QStringList out;
        for (const QString &n : names)
            out << live + u'.' + quotedIdentifier(n);
        return out.join(QStringLiteral(", "));
    };
    if (!objects.views.isEmpty())
        swap += QStringLiteral("DROP VIEW IF EXISTS %1;\n").arg(inLive(objects.views));
    swap += QStringLiteral("DROP TABLE IF EXISTS %1;\n").arg(inLive(objects.tables));
    for (const QString &f : objects.functions)
        swap += QStringLiteral("DROP FUNCTION IF EXISTS %1.%2;\n").arg(live, f);
    for (const QString &t : objects.tables)
        swap += QStringLiteral("ALTER TABLE %1.%2 SET SCHEMA %3;\n").arg(scratch, quotedIdentifier(t), live);
    for (const QString &v : objects.views)
        swap += QStringLiteral("ALTER VIEW %1.%2 SET SCHEMA %3;\n").arg(scratch, quotedIdentifier(v), live);
    for (const QString &f : objects.functions)
        swap += QStringLiteral("ALTER FUNCTION %1.%2 SET SCHEMA %3;\n").arg(scratch, f, live);
    // Every other client learns at its next action that the data it shows
    // was replaced (at the commit).
    for (const QString &mark : db::restoreMarks(db::Engine::Postgres))
        swap += mark + QStringLiteral(";\n");
    swap += QStringLiteral("DROP SCHEMA %1;\n").arg(scratch);
    if (!pg.run(swap)) {
        if (sqlca.sqldbcode == QLatin1String("42501"))
            return notOwner(sqlca);
        if (sqlca.sqldbcode == QLatin1String("2BP01"))
            return toolFailure(sqlca.sqldbcode,
                               QStringLiteral("数据库中有不属于本系统的对象依赖本系统的数据表或视图，恢复时无法替换它们，未作任何改动。"
                                              "请数据库管理员先删除这些对象(需要时在恢复后重新建立)，再进行恢复。"));
        return dbFailure(sqlca, QStringLiteral("无法用恢复的数据替换原有数据："));
    }
    if (progress && !progress(order.size() + 1, order.size() + 1))
        return {MaintenanceResult::Cancelled, {}, {}};
    if (!tx.commit())
        return dbFailure(sqlca, QStringLiteral("无法提交恢复的数据："));
    return done();
}

MaintenanceResult restoreBlockers(db::Transaction &tx, const QString &schema)
{
    db::Sqlca &sqlca = tx.sqlca();
    // Every ordinary dependency on a relation of the schema (a table, a view,
    // a sequence) or on a table's row type, with the system's relation it
    // stands for (a sequence by the table it numbers) and the relation the
    // depending object belongs to (a view's rule, a key's or default's table).
    db::Rows rows = sqlca.exec(QStringLiteral(
        "SELECT coalesce(o.relname, t.relname), r.relkind, rn.nspname, r.relname, "
        "pg_describe_object(d.classid, d.objid, d.objsubid), t.relkind, d.refclassid = 'pg_type'::regclass, t.relname "
        "FROM pg_depend d JOIN pg_class t ON CASE WHEN d.refclassid = 'pg_type'::regclass THEN t.reltype = d.refobjid "
        "  ELSE d.refclassid = 'pg_class'::regclass AND t.oid = d.refobjid END "
        "JOIN pg_namespace tn ON tn.oid = t.relnamespace "
        "LEFT JOIN pg_depend od ON t.relkind = 'S' AND od.classid = 'pg_class'::regclass AND od.objid = t.oid "
        "  AND od.refclassid = 'pg_class'::regclass AND od.deptype IN ('a', 'i') "
        "LEFT JOIN pg_class o ON o.oid = od.refobjid "
        "LEFT JOIN pg_class r ON r.oid = CASE d.classid "
        "  WHEN 'pg_rewrite'::regclass THEN (SELECT ev_class FROM pg_rewrite WHERE oid = d.objid) "
        "  WHEN 'pg_constraint'::regclass THEN (SELECT conrelid FROM pg_constraint WHERE oid = d.objid) "
        "  WHEN 'pg_trigger'::regclass THEN (SELECT tgrelid FROM pg_trigger WHERE oid = d.objid) "
        "  WHEN 'pg_attrdef'::regclass THEN (SELECT adrelid FROM pg_attrdef WHERE oid = d.objid) "
        "  WHEN 'pg_class'::regclass THEN d.objid END "
        "LEFT JOIN pg_namespace rn ON rn.oid = r.relnamespace "
        "WHERE d.deptype = 'n' AND tn.nspname = ? AND t.relkind IN ('r', 'v', 'S') "
        "AND (r.oid IS NULL OR r.oid <> t.oid) ORDER BY 3, 4, 1"),
        {schema});
    const SchemaShape &ours = systemShape();
    QString blocker;
    while (rows.next() && blocker.isEmpty()) {
        if (!ours.contains(rows.text(0)))
            continue; // not the system's
        const bool relation = !rows.value(3).isNull();
        if (relation && rows.text(2) == schema && ours.contains(rows.text(3)))
            continue; // the system's own view, key or default
        const QString kind = rows.text(1);
        QString what;
        if (relation && (kind == QLatin1String("v") || kind == QLatin1String("m")))
            what = QStringLiteral("视图 %1.%2").arg(rows.text(2), rows.text(3));
        else if (relation && kind == QLatin1String("r"))
            what = QStringLiteral("数据表 %1.%2 上的对象“%3”").arg(rows.text(2), rows.text(3), rows.text(4));
        else
            what = QStringLiteral("对象“%1”").arg(rows.text(4));
        QString on;
        if (rows.value(6).toBool())
            on = QStringLiteral("数据表 %1 的行类型").arg(rows.text(0));
        else if (rows.text(5) == QLatin1String("S"))
            on = QStringLiteral("数据表 %1 的序列 %2").arg(rows.text(0), rows.text(7));
        else
            on = (rows.text(5) == QLatin1String("v") ? QStringLiteral("视图 ") : QStringLiteral("数据表 ")) + rows.text(0);
        blocker = QStringLiteral("数据库中的%1依赖本系统的%2，恢复时无法替换它，未作任何改动。"
                                 "请数据库管理员先删除%1(需要时在恢复后重新建立)，再进行恢复。")
                      .arg(what, on);
    }
    if (sqlca.sqlcode < 0)
        return toolFailure(sqlca.sqldbcode, QStringLiteral("无法检查依赖本系统对象的其他对象：") + sqlca.sqlerrtext);
    if (!blocker.isEmpty())
        return toolFailure(QStringLiteral("-1"), blocker);
    return done();
}

MaintenanceResult takeDatabase(db::Transaction &tx, db::Sqlca &sqlca, int lockWaitMs)
{
    // Waiting for another client's lock ends the restore (rolled back),
    // never hangs it; the restore's transaction waits for the tools that
    // read the archive meanwhile, so the server's bound on an idle
    // transaction is lifted for it.
    if (!tx.ok() || !sqlca.run(QStringLiteral("SELECT set_config('lock_timeout', ?, true), "
                                              "set_config('idle_in_transaction_session_timeout', '0', true)"),
                               {QString::number(std::max(1, lockWaitMs))}))
        return dbFailure(sqlca, QStringLiteral("无法开始恢复："));
    if (!sqlca.engineInTransaction())
        return toolFailure(QStringLiteral("-1"), QStringLiteral("无法开始恢复：数据库没有开始事务。"));
    // What the restore will do needs rights the client's account may lack:
    // said before anything is locked, with what to do.
    QString role, database;
    {
        db::Rows rows = sqlca.exec(QStringLiteral(
            "SELECT current_user, current_database(), has_database_privilege(current_database(), 'CREATE')"));
        if (!rows.next())
            return dbFailure(sqlca, QStringLiteral("无法检查本系统连接数据库的帐户的权限："));
        role = rows.text(0);
        database = rows.text(1);
        if (!rows.value(2).toBool())
            return noSchemaRight(sqlca, role, database);
    }
    {
        db::Rows rows = sqlca.exec(QStringLiteral(
            "SELECT c.relname, c.relkind, pg_get_userbyid(c.relowner) FROM pg_class c "
            "JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'v') AND NOT pg_has_role(c.relowner, 'USAGE') "
            "UNION ALL SELECT p.proname, 'f', pg_get_userbyid(p.proowner) FROM pg_proc p "
            "JOIN pg_namespace n ON n.oid = p.pronamespace "
            "WHERE n.nspname = current_schema() AND NOT pg_has_role(p.proowner, 'USAGE') ORDER BY 2, 1"));
        const SchemaShape &ours = systemShape();
        while (rows.next()) {
            const QString name = rows.text(0), kind = rows.text(1);
            const bool function = kind == QLatin1String("f");
            if (function ? !systemFunctions().contains(name) : !ours.contains(name))
                continue; // not the system's: left alone
            const QString what = function ? QStringLiteral("函数 ") + name
                : kind == QLatin1String("v") ? QStringLiteral("视图 ") + name
                                             : QStringLiteral("数据表 ") + name;
            const QString alter = function ? QStringLiteral("ALTER FUNCTION %1()").arg(name)
                : kind == QLatin1String("v") ? QStringLiteral("ALTER VIEW ") + name
                                             : QStringLiteral("ALTER TABLE ") + name;
            return notOwner(sqlca, what, rows.text(2), role, alter);
        }
        if (sqlca.sqlcode < 0)
            return dbFailure(sqlca, QStringLiteral("无法检查本系统对象的所有者："));
    }
    // The database to the restore alone: every exam and site lock and every
    // register save waits for the registers' lock, every other write for the
    // tables'.
    if (!db::lockRegisters(tx, true, std::max(1, lockWaitMs)))
        return {MaintenanceResult::Busy, sqlca.sqldbcode, db::DatabaseBusyText};
    QStringList tables;
    {
        db::Rows rows = sqlca.exec(QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                                  "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') ORDER BY 1"));
        const QStringList &ours = systemTables();
        while (rows.next())
            if (ours.contains(rows.text(0)))
                tables << quotedIdentifier(rows.text(0));
        if (sqlca.sqlcode < 0)
            return dbFailure(sqlca, QStringLiteral("无法开始恢复："));
    }
    if (!tables.isEmpty()) {
        db::PgStream pg(sqlca);
        if (!pg.run(sqlca.sql().lockWait(std::max(1, lockWaitMs)) + QStringLiteral(";\n")
                    + sqlca.sql().lockTables(tables)))
            return dbFailure(sqlca, QStringLiteral("无法开始恢复："));
    }
    return done();
}

MaintenanceResult checkMaintenanceAccount(const db::ConnectionSettings &server)
{
    db::Sqlca sqlca(QStringLiteral("ruvo_backup_account"));
    if (!sqlca.connect(server))
        return maintenanceAccountRefused(sqlca, server.user);
    sqlca.disconnect();
    return done();
}

MaintenanceResult dropLeftoverSchemas(const db::ConnectionSettings &server, QStringList *dropped)
{
    db::Sqlca sqlca(QStringLiteral("ruvo_restore_leftovers"));
    if (!sqlca.connect(server))
        return maintenanceAccountRefused(sqlca, server.user);
    QStringList names;
    {
        db::Transaction look(sqlca, db::Transaction::Mode::Read);
        db::Rows rows = sqlca.exec(QStringLiteral("SELECT nspname FROM pg_namespace WHERE nspname ~ ? ORDER BY 1"),
                                   {QString(CheckSchemaPattern)});
        while (rows.next())
            names << rows.text(0);
    }
    for (const QString &name : names) {
        // Its maker still lives while it holds the lock; while this unit
        // holds it, no maker of that name begins.
        db::Transaction tx(sqlca);
        if (tx.ok() && sqlca.scalar(QString(CheckSchemaLock), checkSchemaLock(name)).value_or(false).toBool()
            && sqlca.run(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(quotedIdentifier(name))) && tx.commit())
            *dropped << name;
    }
    sqlca.disconnect();
    return done();
}

} // namespace maintenance
