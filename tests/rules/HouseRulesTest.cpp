// The house rules, read from the source tree: a transaction begins, commits
// and rolls back only in the database layer (platform/db); a window's file
// (w_*.cpp) holds no SQL that writes; only the database layer asks which
// engine a connection runs on; includes go one way (cipher <- platform <-
// core <- the subsystem folders <- app) and no subsystem includes another
// subsystem's window. The checks run over the tree as it is and over small
// planted trees, so that a check that finds nothing is known to look.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

enum class Rule { Transaction, WindowWrite, EngineTest, IncludeLayer, SubsystemWindow };

const char *ruleName(Rule r)
{
    switch (r) {
    case Rule::Transaction: return "a transaction begun, committed or rolled back outside platform/db";
    case Rule::WindowWrite: return "SQL that writes in a window's file";
    case Rule::EngineTest: return "an engine test outside platform/db";
    case Rule::IncludeLayer: return "an include against the layers";
    case Rule::SubsystemWindow: return "a subsystem including another subsystem's window";
    }
    return "";
}

struct Finding {
    QString file; // relative to the tree's root
    int line = 0;
    Rule rule = Rule::Transaction;
    QString text;
};

// The code of one file split into lines, comments removed, each line's
// string literals apart from its code (the code keeps an empty "").
struct Line {
    QString code;
    QStringList strings;
};

std::vector<Line> lex(const QString &text)
{
    std::vector<Line> lines(1);
    enum { Code, String, Char, LineComment, BlockComment, Raw } state = Code;
    QString literal, rawEnd;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (c == u'\n') {
            if (state == String || state == Raw)
                literal += c;
            if (state == LineComment || state == String || state == Char)
                state = state == LineComment ? Code : state;
            lines.emplace_back();
            continue;
        }
        Line &line = lines.back();
        switch (state) {
        case Code:
            if (c == u'/' && next == u'/') {
                state = LineComment;
            } else if (c == u'/' && next == u'*') {
                state = BlockComment;
                ++i;
            } else if (c == u'R' && next == u'"' && (i == 0 || !text[i - 1].isLetterOrNumber())) {
                const qsizetype open = text.indexOf(u'(', i + 2);
                if (open < 0)
                    return lines;
                rawEnd = u')' + text.mid(i + 2, open - i - 2) + u'"';
                literal.clear();
                state = Raw;
                i = open;
            } else if (c == u'"') {
                literal.clear();
                state = String;
            } else if (c == u'\'' && !(i > 0 && text[i - 1].isDigit())) { // (not a digit separator)
                state = Char;
            } else {
                line.code += c;
            }
            break;
        case String:
            if (c == u'\\') {
                literal += c;
                if (i + 1 < text.size())
                    literal += text[++i];
            } else if (c == u'"') {
                line.strings << literal;
                line.code += QStringLiteral("\"\"");
                state = Code;
            } else {
                literal += c;
            }
            break;
        case Raw:
            if (text.mid(i, rawEnd.size()) == rawEnd) {
                line.strings << literal;
                line.code += QStringLiteral("\"\"");
                i += rawEnd.size() - 1;
                state = Code;
            } else {
                literal += c;
            }
            break;
        case Char:
            if (c == u'\\')
                ++i;
            else if (c == u'\'')
                state = Code;
            break;
        case LineComment:
            break;
        case BlockComment:
            if (c == u'*' && next == u'/') {
                state = Code;
                ++i;
            }
            break;
        }
    }
    return lines;
}

// The layers of the folders; a file includes only its own layer and those
// below. The subsystem folders share a layer.
const QStringList Subsystems{"menus", "registers", "staffing", "draw", "fees", "reports", "messaging", "maintenance",
                             "update"};

int layerOf(const QString &top)
{
    if (top == QLatin1String("cipher"))
        return 0;
    if (top == QLatin1String("platform"))
        return 1;
    if (top == QLatin1String("core"))
        return 2;
    if (Subsystems.contains(top))
        return 3;
    if (top == QLatin1String("app"))
        return 4;
    return -1;
}

// Transaction text in SQL, and a connection's own begin/commit/rollback.
const QRegularExpression TransactionSql(
    QStringLiteral(R"re((^|;)\s*(BEGIN|COMMIT|ROLLBACK|SAVEPOINT|RELEASE\s+SAVEPOINT|START\s+TRANSACTION)\b)re"),
    QRegularExpression::CaseInsensitiveOption);
const QRegularExpression TransactionCall(
    QStringLiteral(R"re(\b(\w*[sS]qlca\w*(\(\))?|Sqlca::instance\(\)|db\(\)|\w*[pP]ipeline\w*)\s*(\.|->)\s*(begin|commit|rollback)\s*\()re"));
const QRegularExpression WriteSql(QStringLiteral(R"re(\b(INSERT\s+INTO|DELETE\s+FROM|UPDATE\s+\w+\s+SET|TRUNCATE|MERGE\s+INTO)\b)re"),
                                  QRegularExpression::CaseInsensitiveOption);
const QRegularExpression EngineTest(
    QStringLiteral(R"re(\bengine\s*\(\s*\)\s*[!=]=\s*(db::)?Engine::|(db::)?Engine::\w+\s*[!=]=\s*[\w.>()-]*engine\s*\(\s*\))re"));
const QRegularExpression Include(QStringLiteral(R"re(^\s*#\s*include\s*"([^"]+)")re"));

// Every finding of the rules in the source folders under `root`.
std::vector<Finding> checkTree(const QString &root)
{
    std::vector<Finding> found;
    const QDir base(root);
    for (const QString &top : QStringList{"cipher", "platform", "core"} + Subsystems + QStringList{"app"}) {
        QDirIterator it(base.filePath(top), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = base.relativeFilePath(path);
            const bool dbLayer = rel.startsWith(QLatin1String("platform/db/"));
            const bool window = QFileInfo(path).fileName().startsWith(QLatin1String("w_")) && rel.endsWith(QLatin1String(".cpp"));
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            const std::vector<Line> lines = lex(text);
            // (Includes are read from the raw text: lex() keeps no string.)
            const QStringList raw = text.split(u'\n');
            auto add = [&](int number, Rule rule, const QString &what) { found.push_back({rel, number, rule, what.trimmed()}); };
            for (int n = 0; n < int(lines.size()); ++n) {
                const Line &line = lines[size_t(n)];
                if (!dbLayer) {
                    for (const QString &s : line.strings)
                        if (TransactionSql.match(s).hasMatch())
                            add(n + 1, Rule::Transaction, s);
                    if (TransactionCall.match(line.code).hasMatch())
                        add(n + 1, Rule::Transaction, line.code);
                    if (EngineTest.match(line.code).hasMatch())
                        add(n + 1, Rule::EngineTest, line.code);
                }
                if (window)
                    for (const QString &s : line.strings)
                        if (WriteSql.match(s).hasMatch())
                            add(n + 1, Rule::WindowWrite, s);
                if (n < raw.size()) {
                    const auto m = Include.match(raw[n]);
                    if (!m.hasMatch() || line.code.trimmed().isEmpty())
                        continue;
                    const QString included = m.captured(1);
                    const QString to = included.section(u'/', 0, 0);
                    const int from = layerOf(top), layer = layerOf(to);
                    if (layer < 0)
                        continue;
                    if (layer > from)
                        add(n + 1, Rule::IncludeLayer, included);
                    else if (layer == 3 && from == 3 && to != top &&
                             QFileInfo(included).fileName().startsWith(QLatin1String("w_")))
                        add(n + 1, Rule::SubsystemWindow, included);
                }
            }
        }
    }
    return found;
}

// What the tree holds today against the rules, each with its reason.
struct Allowed {
    const char *file;
    Rule rule;
    const char *reason;
};
const Allowed Allowances[] = {
    {"draw/room/DrawSite.cpp", Rule::Transaction,
     "the PostgreSQL draw's one-round-trip pipeline ends its own unit after a failed batch "
     "(db::PgPipeline::rollback, the pipeline's unit operation; BEGIN and COMMIT are addBegin/addCommit)"},
    {"fees/lwf/FeeSave.cpp", Rule::Transaction,
     "the PostgreSQL fee save's one-round-trip pipeline ends its own unit after a failed batch "
     "(db::PgPipeline::rollback, the pipeline's unit operation; BEGIN and COMMIT are addBegin/addCommit)"},
    {"maintenance/backup/Backup.cpp", Rule::Transaction,
     "the backup writes a separate SQLite file through its own handle (sqlite3_exec on the copy), never a "
     "client's connection"},
    {"core/settings/w_odbc.cpp", Rule::EngineTest,
     "the connection settings window tests the engine the user chose in its list (a setting), not a connection"},
};

bool allowed(const Finding &f)
{
    for (const Allowed &a : Allowances)
        if (f.file == QLatin1String(a.file) && f.rule == a.rule)
            return true;
    return false;
}

QString describe(const std::vector<Finding> &found)
{
    QString out;
    for (const Finding &f : found)
        out += QStringLiteral("%1:%2: %3: %4\n").arg(f.file).arg(f.line).arg(QLatin1String(ruleName(f.rule)), f.text);
    return out;
}

TEST(HouseRulesTest, TheSourceTreeKeepsTheRules)
{
    ASSERT_TRUE(QDir(QStringLiteral(RUVO_SOURCE_DIR "/platform/db")).exists());
    std::vector<Finding> found = checkTree(QStringLiteral(RUVO_SOURCE_DIR));
    std::erase_if(found, allowed);
    EXPECT_TRUE(found.empty()) << describe(found).toStdString();
}

// Each rule finds its fault planted in a small tree, and nothing in the
// same lines where they are allowed.
TEST(HouseRulesTest, EachRuleFindsItsPlantedFault)
{
    struct Case {
        const char *file;
        const char *text;
        std::optional<Rule> rule; // nullopt: nothing to find
    };
    const Case cases[] = {
        {"staffing/x/Plan.cpp", "void f(db::Sqlca &sqlca) { sqlca.exec(QStringLiteral(\"BEGIN\")); }", Rule::Transaction},
        {"staffing/x/Plan.cpp", "bool f() { return run(\"  commit \"); }", Rule::Transaction},
        {"fees/x/Pay.cpp", "void f(db::Sqlca &sqlca) { sqlca.commit(); }", Rule::Transaction},
        {"draw/x/Pay.cpp", "void f() { db::Sqlca::instance().rollback(); }", Rule::Transaction},
        {"core/x/Pay.cpp", "void f(db::Sqlca *sqlca) { sqlca->begin(); }", Rule::Transaction},
        {"registers/x/Pay.cpp", "void f() { const char *s = R\"(ROLLBACK)\"; }", Rule::Transaction},
        {"platform/db/Unit.cpp", "void f(Sqlca &sqlca) { sqlca.exec(\"BEGIN\"); sqlca.commit(); }", std::nullopt},
        {"staffing/x/Plan.cpp", "bool f(db::Transaction &tx) { return tx.commit(); }", std::nullopt},
        {"staffing/x/Plan.cpp", "// BEGIN and commit() in a comment\n/* sqlca.commit(); */", std::nullopt},
        {"staffing/x/Plan.cpp", "QString s = \"BEGINNING\";", std::nullopt},
        {"staffing/x/w_plan.cpp", "void f() { run(\"UPDATE t_ksry SET lwf = 0\"); }", Rule::WindowWrite},
        {"staffing/x/w_plan.cpp", "void f() { run(\"delete from t_ksry\"); }", Rule::WindowWrite},
        {"staffing/x/w_plan.cpp", "void f() { run(\"SELECT 1 FROM t_ksry\"); }", std::nullopt},
        {"staffing/x/Plan.cpp", "void f() { run(\"DELETE FROM t_ksry\"); }", std::nullopt},
        {"fees/x/Fee.cpp", "bool pg(db::Sqlca &s) { return s.engine() == db::Engine::Postgres; }", Rule::EngineTest},
        {"fees/x/Fee.cpp", "bool pg(db::Sqlca &s) { return db::Engine::Sqlite != s.engine(); }", Rule::EngineTest},
        {"platform/db/Fee.cpp", "bool pg(Sqlca &s) { return s.engine() == Engine::Postgres; }", std::nullopt},
        {"core/x/A.cpp", "#include \"staffing/publish/Publication.h\"", Rule::IncludeLayer},
        {"platform/x/A.cpp", "#include \"core/AppState.h\"", Rule::IncludeLayer},
        {"cipher/A.cpp", "#include \"platform/Settings.h\"", Rule::IncludeLayer},
        {"registers/x/A.cpp", "#include \"app/Main.h\"", Rule::IncludeLayer},
        {"registers/x/A.cpp", "#include \"staffing/publish/w_gbap.h\"", Rule::SubsystemWindow},
        {"registers/x/A.cpp", "#include \"staffing/publish/Publication.h\"", std::nullopt},
        {"registers/x/A.cpp", "#include \"registers/units/w_gzdw.h\"", std::nullopt},
        {"app/A.cpp", "#include \"staffing/publish/w_gbap.h\"\n#include \"core/AppState.h\"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.text);
        QTemporaryDir tree;
        ASSERT_TRUE(tree.isValid());
        const QString path = tree.filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        const std::vector<Finding> found = checkTree(tree.path());
        if (!c.rule) {
            EXPECT_TRUE(found.empty()) << describe(found).toStdString();
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << describe(found).toStdString();
        EXPECT_EQ(found[0].rule, *c.rule) << describe(found).toStdString();
        EXPECT_EQ(found[0].file, QString::fromLatin1(c.file));
        EXPECT_EQ(found[0].line, 1);
        // An allowance covers its own file and rule only.
        EXPECT_FALSE(allowed(found[0]));
    }
}

} // namespace
