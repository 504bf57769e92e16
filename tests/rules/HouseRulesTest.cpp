// The house rules, read from the source tree: a transaction begins, commits
// and rolls back only in the database layer (platform/db), and there only
// through db::Transaction; a window's files (w_*.cpp, w_*.h) hold no SQL that
// writes; only the database layer asks which engine a connection runs on,
// and only it reads how the engine is spoken to (the session protocol's
// flags: whether the write transaction is the lock, whether rows are stored
// one a statement, …), which the rest reaches through operations that do the
// right thing on each engine;
// includes go one way (cipher <- platform <- core <- the subsystem folders <-
// app), are spelled from the tree's root in quotes, never go round in a
// cycle, and no subsystem includes another subsystem's window; whether a
// fee is audited is spelled only by its one test (core/FeeStates); nothing
// is left on a PostgreSQL server session, which a transaction pooler hands
// to another client after each transaction (no session lock, LISTEN,
// session setting, prepared statement or temporary table that outlives its
// transaction); the file readers (platform/formats) include nothing of the
// project outside their folder, and none of their functions passes 80 lines.
//
// What the compiler can hold is held by it: the connection's own begin and
// end are private to the unit (OnlyAUnitBeginsAndEndsTheConnectionsTransaction).
// The rest is read from the text: QtSql's own calls, the pipeline's unit and
// transaction statements in literals are found outside platform/db by what
// they call and say. The checks run over the tree as it is and over small
// planted trees, so that a check that finds nothing is known to look. An
// exception names its file, the one function it allows, and why.
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <type_traits>
#include <vector>

namespace {

// Reads the source folders as text and reports places that break the house rules, after holding at
// compile time what the type system can show. readTree loads the files, lex splits each into code
// lines without comments and a separate list of literals, and Functions names the function around
// any place. checkTree matches patterns over these, collects Findings and passes the include graph
// to findCycles. Code lines, literals and function segments share line indexes that start at 0,
// while a Finding counts from 1. The tests remove what Allowances covers by file, function and
// rule, in the real tree and in planted ones alike.
template <class T>
concept Commits = requires(T &t)
{
    t.commit();
};
// A requires expression is also false when the member exists but is private to the place that
// asks. That is how the assertions below can see access rights and not only missing names.
template <class T>
concept RollsBack = requires(T &t)
{
    t.rollback();
};
// The argument types have to fit the real member. If its parameters change, this concept turns
// false for that reason alone, and the negated assertion below would go on holding without proving
// anything about access.
template <class T>
concept BeginsUnit = requires(T &t, quint64 *serial)
{
    t.beginUnit(true, serial);
};
template <class T>
concept EndsUnit = requires(T &t, quint64 serial)
{
    t.endUnit(true, serial);
};
template <class T>
concept OpensTransaction = requires(T &t)
{
    t.openTransaction(true);
};

// The body holds only static assertions, so a violation stops the build, and at run time the test
// has nothing left to do.
TEST(HouseRulesTest, OnlyAUnitBeginsAndEndsTheConnectionsTransaction)
{
    // The unit's own end is open to everyone; the connection's begin and
    // end only to the unit (and the database layer's friends).
    static_assert(Commits<db::Transaction> && RollsBack<db::Transaction>);
    // The line above shows that Commits and RollsBack can be true for a type that has the calls,
    // which gives their being false here a meaning.
    static_assert(!Commits<db::Sqlca> && !RollsBack<db::Sqlca>);
    static_assert(!BeginsUnit<db::Sqlca> && !EndsUnit<db::Sqlca> && !OpensTransaction<db::Sqlca>);
    // A unit is one scope: it cannot be handed on or copied past its end.
    static_assert(!std::is_copy_constructible_v<db::Transaction> && !std::is_move_constructible_v<db::Transaction>);
    static_assert(!std::is_copy_assignable_v<db::Transaction> && !std::is_move_assignable_v<db::Transaction>);
}

// Each value is one kind of finding. A new one needs its sentence in ruleName, a check in
// checkTree or in a function it calls, and planted cases in EachRuleFindsItsPlantedFault, with at
// least one text that breaks the rule and one that keeps it.
enum class Rule {
    Transaction,
    WindowWrite,
    EngineTest,
    ProtocolFlag,
    IncludeLayer,
    SubsystemWindow,
    IncludeForm,
    IncludeCycle,
    UnshownKeyWrite,
    FeeStateTest,
    UnitWithoutOperator,
    SessionBound,
    FormatsInclude,
    LongFunction,
    EngineHeader,
    DbInnerInclude,
    UnitInPart,
    GroupOutsideDb,
};

// The switch has no default label, so a compiler that warns about unhandled enumerators points at
// a value without a sentence. The return after it only answers for a number outside the enum.
const char *ruleName(Rule r)
{
    switch (r) {
    case Rule::Transaction:
        return "a transaction begun, committed or rolled back outside platform/db";
    case Rule::WindowWrite:
        return "SQL that writes in a window's file";
    case Rule::EngineTest:
        return "an engine test outside platform/db";
    case Rule::ProtocolFlag:
        return "the session protocol's flags read outside platform/db (an operation of the unit, the locks or "
               "Bulk does the right thing on each engine)";
    case Rule::IncludeLayer:
        return "an include against the layers";
    case Rule::SubsystemWindow:
        return "a subsystem including another subsystem's window";
    case Rule::IncludeForm:
        return "a project header not included in quotes from the tree's root";
    case Rule::IncludeCycle:
        return "an include cycle";
    case Rule::UnshownKeyWrite:
        return "a subsystem's UPDATE or DELETE of one row by its key outside a function that takes the row shown "
               "(a Shown... type)";
    case Rule::FeeStateTest:
        return "a fee state tested outside its one test (core/FeeStates)";
    case Rule::UnitWithoutOperator:
        return "a write unit begun outside core::ActionUnit (the operator's account not read again)";
    case Rule::SessionBound:
        return "something left on the server session (a session lock, LISTEN, a session setting, a prepared "
               "statement, a temporary table beyond its transaction)";
    case Rule::FormatsInclude:
        return "a file reader (platform/formats) including a project file outside platform/formats";
    case Rule::LongFunction:
        return "a function of the file readers (platform/formats) longer than 80 lines";
    case Rule::EngineHeader:
        return "a header of one engine's side of the database layer (PostgreSQL's or SQLite's, or their "
               "handles) included outside platform/db";
    case Rule::DbInnerInclude:
        return "a header of a folder inside platform/db (its session, unit, dialect, bulk path or schema) "
               "included outside the layer or by one of its public headers: the rest of the tree reaches the "
               "layer through the public headers at its top, which include none of its folders";
    case Rule::UnitInPart:
        return "a unit (db::Transaction, core::ActionUnit) made in a function that takes its caller's unit "
               "(a db::Transaction&)";
    case Rule::GroupOutsideDb:
        return "atomic() called outside platform/db and its tests (a unit's group is Transaction::allOrNone)";
    }
    return "";
}

struct Finding {
    QString file; // relative to the tree's root
    // Counted from 1, unlike the indexes in Source and Functions. The code that makes a Finding
    // adds the one.
    int line = 0;
    Rule rule = Rule::Transaction;
    QString function; // the innermost function around it, "Class::name"; empty outside one
    QString text;
};

// ---- the text of a file ----

// A string literal, adjacent pieces joined ("COM" "MIT", QStringLiteral("a")
// + QStringLiteral("b")); where it starts: its line and its column in that
// line's code.
struct Literal {
    // Both numbers count from 0, and the column is measured in the emptied code line, not in the
    // raw text. That makes them the right arguments for Functions::at and headerAt.
    int line = 0;
    int column = 0;
    // Escapes stay as they are written, backslash included. asSql turns those for white space into
    // spaces before a pattern reads the text.
    QString text;
};

// The code of one file: each line with comments removed and each literal left
// as an empty "", and the literals apart.
struct Source {
    // The checks use an index into this list as the source line, and checkTree walks the raw lines
    // beside it by the same index. A change to lex has to keep the two in step.
    QStringList code;
    std::vector<Literal> literals;
};

// What may stand between two pieces of one literal.
const QRegularExpression Joiner(QStringLiteral(
    R"re(^[\s()+]*(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QStringView|QString|QByteArray|QByteArrayLiteral|QByteArrayView|u8|u|U|L)[\s()+]*)*$)re"));

bool rawPrefix(const QString &text, qsizetype r)
{
    // Walks back over the identifier that ends just before the R. With nothing before it, or only
    // an encoding prefix such as u8, the R opens a raw literal. In FOR"x" the prefix would be FO,
    // so the quote starts an ordinary string.
    qsizetype p = r;
    while (p > 0 && (text[p - 1].isLetterOrNumber() || text[p - 1] == u'_'))
        --p;
    const QStringView prefix = QStringView(text).mid(p, r - p);
    return prefix.isEmpty() || prefix == u"u8" || prefix == u"u" || prefix == u"U" || prefix == u"L";
}

// One pass over the characters with a small state machine. Code characters are copied to the
// current line, comments are dropped, and each literal leaves an empty pair of quotes in the code
// while its text goes to the list. A finished literal is held back as pending until the code after
// it shows whether the next one continues it.
Source lex(const QString &text)
{
    Source out;
    out.code << QString();
    enum { Code, String, Char, LineComment, BlockComment, Raw } state = Code;
    QString literal, rawEnd;
    std::optional<Literal> pending; // the literal being joined
    QString between;                // the code since its last piece
    int startLine = 0, startColumn = 0;
    auto flush = [&] {
        if (pending)
            out.literals.push_back(*pending);
        pending.reset();
    };
    // Ends one piece and decides whether it continues the pending literal. Between "COM" and "MIT"
    // there is only a space, which Joiner accepts, so the text becomes COMMIT. A comma or a
    // variable between them fails the match, and the pending literal is stored and a new one
    // begun. Comments add nothing to the text between, so pieces with only a comment between them
    // are joined too.
    auto endLiteral = [&] {
        if (pending && Joiner.match(between).hasMatch()) {
            pending->text += literal;
        } else {
            flush();
            pending = Literal{startLine, startColumn, literal};
        }
        between.clear();
        out.code.back() += QStringLiteral("\"\"");
        state = Code;
    };
    // The column is the length of the code line so far, which for a literal that closes on the
    // same line is where its empty quotes will stand.
    auto beginLiteral = [&] {
        literal.clear();
        startLine = int(out.code.size()) - 1;
        startColumn = int(out.code.back().size());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        // Line breaks are dealt with here for every state, ahead of the switch. Inside a string or
        // raw literal the break belongs to the text, a line comment ends with it, and in code it
        // counts as a space, which lets pieces on consecutive lines join.
        if (c == u'\n') {
            if (state == String || state == Raw)
                literal += c;
            if (state == LineComment)
                state = Code;
            if (state == Code)
                between += u' ';
            // A new code line is begun whatever the state, so block comments and raw literals that
            // run over several lines still use up their line indexes.
            out.code << QString();
            continue;
        }
        QString &line = out.code.back();
        switch (state) {
        case Code:
            if (c == u'/' && next == u'/') {
                state = LineComment;
            } else if (c == u'/' && next == u'*') {
                state = BlockComment;
                // Steps over the star, so that a slash right after it is not read together with it
                // as the end of the comment.
                ++i;
            } else if (c == u'R' && next == u'"' && rawPrefix(text, i)) {
                // Looks for the parenthesis after the R, the quote and the delimiter, if there is
                // one.
                const qsizetype open = text.indexOf(u'(', i + 2);
                if (open < 0)
                    return out;
                // With x between the quote and the parenthesis the literal ends at a closing
                // parenthesis, x and a quote. A bare quote or parenthesis inside it ends nothing.
                rawEnd = u')' + text.mid(i + 2, open - i - 2) + u'"';
                beginLiteral();
                state = Raw;
                // Leaves the index on the opening parenthesis; the loop's own step then moves to
                // the first character of the text.
                i = open;
            } else if (c == u'"') {
                beginLiteral();
                state = String;
            } else if (c == u'\'' && !(i > 0 && text[i - 1].isDigit())) { // (not a digit separator)
                // A character literal leaves nothing at all in the code, so '{' is not counted as
                // a brace. In 1'000'000 each quote follows a digit and stays in the code as part
                // of the number; taken for a literal, it would swallow the code up to the next
                // quote.
                state = Char;
            } else {
                line += c;
                between += c;
            }
            break;
        case String:
            // The character after a backslash is taken along without being looked at, so an
            // escaped quote does not end the string and an escaped backslash does not escape the
            // quote after it.
            if (c == u'\\') {
                literal += c;
                if (i + 1 < text.size())
                    literal += text[++i];
            } else if (c == u'"') {
                endLiteral();
            } else {
                literal += c;
            }
            break;
        case Raw:
            // In a raw literal backslashes and quotes have no meaning, so only the complete end
            // mark is looked for.
            if (text.mid(i, rawEnd.size()) == rawEnd) {
                // Stops on the last character of the end mark, because the loop steps once more.
                i += rawEnd.size() - 1;
                endLiteral();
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
    // The last literal of a file is still pending here, since only a following literal would have
    // pushed it out.
    flush();
    return out;
}

// ---- the functions of a file ----

const QStringList NotNames{"if",      "for",           "while", "switch", "catch", "return",    "sizeof",   "decltype",
                           "alignof", "static_assert", "new",   "delete", "throw", "co_return", "requires", "noexcept"};
// Captures the name directly before the parameter list with its qualifiers, as in Backup::copy, a
// destructor's name or operator==. What stands before the captured part is the return type and
// specifiers, which classify examines next.
const QRegularExpression
    NameBeforeParen(QStringLiteral(R"re(((?:~?\w+::)*(?:operator\s*(?:\(\s*\)|[^\s\w(]+)|~?\w+))\s*$)re"));
// All that may stand between the closing parenthesis and the body of a function. "const noexcept
// -> std::map" with its arguments passes as a whole; any other text makes classify treat the brace
// as a plain block.
const QRegularExpression Qualifiers(QStringLiteral(
    R"re(^(?:\s*(?:const|volatile|noexcept(?:\s*\([^()]*\))?|override|final|mutable|&&|&|try|->\s*[\w:<>,\s*&]+))*\s*$)re"));
// An access label ends in neither a semicolon nor a brace, so it stays at the front of the next
// member's header, as in "public: explicit Backup(...)", and has to be cut off there. The
// look-ahead keeps it from stopping at a double colon.
const QRegularExpression
    AccessLabel(QStringLiteral(R"re(^.*\b(?:public|protected|private)\s*(?:Q_SLOTS|slots)?\s*:(?!:))re"));
// The rest of the header may contain no parenthesis or semicolon. A function that returns "struct
// Part" therefore does not match and goes on to the test for a parameter list.
const QRegularExpression ClassHead(QStringLiteral(R"re((?:^|[\s;])(?:class|struct|union)\s+([^;(]*)$)re"));

// Returns the index of the parenthesis that closes the one at open, or -1 when the text ends
// first. Nested pairs are counted by depth, and parentheses inside literals do no harm because lex
// has already emptied them.
qsizetype closingParen(const QString &s, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < s.size(); ++i) {
        if (s[i] == u'(')
            ++depth;
        else if (s[i] == u')' && --depth == 0)
            return i;
    }
    return -1;
}

// Loops because a member template of a class template has two heads in a row. Left in place, the
// equals sign of a default such as "int N = 2" would look like an assignment to classify, and the
// function's body would count as a block.
QString withoutTemplateHead(QString h)
{
    static const QRegularExpression head(QStringLiteral(R"re(^\s*template\s*<)re"));
    while (true) {
        const auto m = head.match(h);
        if (!m.hasMatch())
            return h;
        int depth = 1;
        qsizetype i = m.capturedEnd();
        // Each opening angle bracket adds one and each closing one takes one away, so the loop
        // ends just past the bracket that closes the head, also with nested arguments.
        for (; i < h.size() && depth > 0; ++i)
            depth += h[i] == u'<' ? 1 : h[i] == u'>' ? -1 : 0;
        h = h.mid(i);
    }
}

// Block stands for everything that does not change the name of a place: namespaces, enums, loops,
// lambdas and initialisers. MemberInit is the brace of a member in a constructor's initialiser
// list, after which the constructor's header still goes on.
enum class Opens { Block, Class, Function, MemberInit };

// What the code before a "{" opens, and its name.
Opens classify(const QString &header, QString *name)
{
    // Looks for a class first, then for a parameter list, and answers Block whenever the text fits
    // neither. The name is written only for Class, Function and MemberInit, so a caller has to
    // start with an empty one.
    QString h = withoutTemplateHead(header).trimmed();
    if (const auto m = AccessLabel.match(h); m.hasMatch())
        h = h.mid(m.capturedEnd()).trimmed();
    if (const auto m = ClassHead.match(h);
        m.hasMatch() && !h.contains(QRegularExpression(QStringLiteral(R"(\benum\s+(class|struct)\b)")))) {
        QString rest = m.captured(1);
        // Finds the single colon of the base list and passes over double ones: "Backup : public
        // QObject" is cut to Backup.
        const qsizetype base = rest.indexOf(QRegularExpression(QStringLiteral("(?<!:):(?!:)")));
        if (base >= 0)
            rest = rest.left(base);
        // The last word left is the name, so a macro or attribute word written between the keyword
        // and the name is passed over. "final" has to go first, or it would be taken for the name.
        QStringList words = rest.split(QRegularExpression(QStringLiteral(R"([^\w:])")), Qt::SkipEmptyParts);
        words.removeAll(QStringLiteral("final"));
        if (words.isEmpty())
            return Opens::Block;
        *name = words.last();
        return Opens::Class;
    }
    // The parameters' "(": the first one outside "operator()".
    qsizetype open = -1;
    for (qsizetype i = 0; i < h.size(); ++i) {
        if (h[i] != u'(')
            continue;
        static const QRegularExpression callOperator(QStringLiteral(R"re(operator\s*$)re"));
        if (callOperator.match(h.left(i)).hasMatch()) {
            const qsizetype close = closingParen(h, i);
            if (close < 0)
                return Opens::Block;
            i = close;
            continue;
        }
        open = i;
        break;
    }
    if (open < 0)
        return Opens::Block;
    const auto m = NameBeforeParen.match(h.left(open));
    if (!m.hasMatch())
        return Opens::Block;
    const QString prefix = h.left(m.capturedStart(1));
    // Characters that cannot stand before the name in a definition. In "x = make(1)" the text
    // before make holds an equals sign, so the brace after it opens an initialiser or block and no
    // function. Keywords such as if and while are sorted out by NotNames instead.
    static const QRegularExpression notAType(QStringLiteral(R"re([=\[\](){}".!?|+\-%^;])re"));
    const QString written = m.captured(1).simplified();
    if (prefix.contains(notAType) || NotNames.contains(written.section(QStringLiteral("::"), -1)))
        return Opens::Block;
    // A parenthesis that is still open at the brace belongs to a call with a lambda or a braced
    // value among its arguments, as in "run(a, [&] {". That is a block inside the function around
    // it.
    const qsizetype close = closingParen(h, open);
    if (close < 0)
        return Opens::Block;
    const QString rest = h.mid(close + 1);
    // A single colon after the parameters starts a constructor's initialisers. If the header then
    // ends in a closing parenthesis or brace, the last initialiser is complete and this brace
    // opens the body. If it ends in a name, as in ": QObject(parent), m_rows", the brace belongs
    // to that member.
    static const QRegularExpression initList(QStringLiteral(R"re(^\s*(?:noexcept\s*)?:(?!:))re"));
    if (initList.match(rest).hasMatch()) {
        *name = written;
        return h.endsWith(u')') || h.endsWith(u'}') ? Opens::Function : Opens::MemberInit;
    }
    if (!Qualifiers.match(rest).hasMatch())
        return Opens::Block;
    *name = written;
    return Opens::Function;
}

// The innermost function at each place of a file.
class Functions {
public:
    // Walks the code once, gathers the text since the last semicolon or brace as the header, and
    // lets classify judge it at each opening brace. It needs the output of lex: a brace left over
    // from a comment or literal would shift the stack and every name after it.
    explicit Functions(const QStringList &code)
    {
        struct Frame {
            Opens kind;
            QString name;
            // Inherited from the frame around it, so a loop or lambda inside a function still
            // answers with that function's index.
            int function; // the innermost function inside this frame, -1 none
        };
        std::vector<Frame> stack;
        bool underflow = false;
        QString header;
        int headerLine = -1; // where the header's first word is
        m_segments.resize(size_t(code.size()));
        auto current = [&] { return stack.empty() ? -1 : stack.back().function; };
        for (int n = 0; n < code.size(); ++n) {
            const QString &line = code[n];
            // Each line begins with a segment at column 0 that carries over the function in force,
            // so a line without braces has an answer as well.
            m_segments[size_t(n)].push_back({0, current()});
            // The text of a preprocessor directive belongs to no statement. Gathered, it would
            // stand in front of the next function's header; its braces are not counted either.
            if (line.trimmed().startsWith(u'#'))
                continue;
            for (int i = 0; i < line.size(); ++i) {
                const QChar c = line[i];
                // A semicolon ends the statement and with it the header. In "for (int i = 0; i <
                // N; ++i) {" only "++i)" is left at the brace, which has no opening parenthesis
                // and so gives a block.
                if (c == u';') {
                    header.clear();
                    headerLine = -1;
                } else if (c == u'{') {
                    QString name;
                    const Opens kind = classify(header, &name);
                    int function = current();
                    if (kind == Opens::Function) {
                        // Joins the classes around the brace with the name as written. A member
                        // defined in its class and one defined outside it thus get the same form,
                        // Backup::copy. Namespaces are blocks and add nothing, so allowances are
                        // written without them.
                        QStringList qualified;
                        for (const Frame &f : stack)
                            if (f.kind == Opens::Class)
                                qualified << f.name;
                        qualified << name;
                        m_names << qualified.join(QStringLiteral("::"));
                        m_headers << header;
                        // The end is set to the line of the opening brace for now and moved when
                        // the closing one is met.
                        m_spans.push_back({headerLine < 0 ? n : headerLine, n});
                        function = int(m_names.size()) - 1;
                    }
                    stack.push_back({kind, name, function});
                    // The header of a constructor has to outlive the braces of its member
                    // initialisers; every other opening brace starts a fresh one.
                    if (kind != Opens::MemberInit) {
                        header.clear();
                        headerLine = -1;
                    }
                    // Recorded after the push and at the brace itself, so the opening brace
                    // already counts as inside the function.
                    m_segments[size_t(n)].push_back({i, current()});
                } else if (c == u'}') {
                    // Read before the frame is popped, since afterwards the stack no longer tells
                    // what was closed.
                    const bool memberInit = !stack.empty() && stack.back().kind == Opens::MemberInit;
                    if (!stack.empty() && stack.back().kind == Opens::Function)
                        m_spans[size_t(stack.back().function)].second = n;
                    // A closing brace without a partner is remembered and not popped. The count of
                    // open frames alone would miss it, because a later unmatched opening brace
                    // could bring the total back to what it should be.
                    if (stack.empty())
                        underflow = true;
                    else
                        stack.pop_back();
                    // Puts an empty pair of braces back at the end of the header. For "m_rows{0}
                    // {" the header then ends in a closing brace, by which classify knows the
                    // second brace as the constructor's body.
                    if (memberInit) {
                        header += QStringLiteral("{}");
                    } else {
                        header.clear();
                        headerLine = -1;
                    }
                    // Starts one column after the closing brace, so the brace itself still belongs
                    // to the function it ends.
                    m_segments[size_t(n)].push_back({i + 1, current()});
                } else {
                    // The first character that is not a space fixes the line where the function
                    // begins. Comments are already gone, so one written above a function does not
                    // count towards its length.
                    if (headerLine < 0 && !c.isSpace())
                        headerLine = n;
                    header += c;
                }
            }
            // A line break counts as a space, which lets a header spread over several lines be
            // read as one text.
            header += u' ';
        }
        m_open = int(stack.size());
        m_underflow = underflow;
    }
    // True when every "{" found its "}" and no "}" came without one.
    bool balanced() const { return m_open == 0 && !m_underflow; }
    const QStringList &names() const { return m_names; }
    // The lines of each function, in the order of names(): from its
    // header's first line to its closing brace's (from 0).
    const std::vector<std::pair<int, int>> &spans() const { return m_spans; }
    // The last segment that starts at or before the column decides, which relies on a line's
    // segments being in ascending order. In "void f() { a(); }" they start at 0, 9 and 17, so
    // column 11 answers f and column 3 nothing. The line has to be a valid index; it is not
    // checked.
    QString at(int line, int column) const
    {
        int function = -1;
        for (const auto &[from, f] : m_segments[size_t(line)])
            if (from <= column)
                function = f;
        return function < 0 ? QString() : m_names[function];
    }
    // The text before the function's body: its return type, name and
    // parameters.
    QString headerAt(int line, int column) const
    {
        // Same search as in at(), but it returns the header. Inside a lambda this is still the
        // header of the named function around it, which is what the rules about parameters ask
        // for.
        int function = -1;
        for (const auto &[from, f] : m_segments[size_t(line)])
            if (from <= column)
                function = f;
        return function < 0 ? QString() : m_headers[function];
    }

private:
    QStringList m_names;
    QStringList m_headers;
    std::vector<std::pair<int, int>> m_spans;
    // Frames still open after the last line. Together with m_underflow it decides balanced().
    int m_open = 0;
    bool m_underflow = false;
    std::vector<std::vector<std::pair<int, int>>> m_segments; // each line: (from column, function)
};

// ---- the rules ----

const QStringList Subsystems{"menus",   "registers", "staffing",    "draw",  "fees",
                             "reports", "messaging", "maintenance", "update"};
// These are the folders readTree reads by default. A path that starts with one of them also counts
// as the project's own in an include, even if the file does not exist. The layers come from
// layerOf, not from the order here.
const QStringList TopFolders = QStringList{"cipher", "platform", "core"} + Subsystems + QStringList{"app"};

// The database layer, and the headers of one engine's side of it: outside
// it the engine-neutral ones serve (Sqlca, Transaction, UnitBatch,
// ReadAhead, Bulk, SentValues, ...).
const QString DbHome = QStringLiteral("platform/db/");
// A header at the top of platform/db, not in one of its folders: what the
// rest of the tree includes, and which includes nothing of the folders.
bool isDbPublicHeader(const QString &path)
{
    // Judged by the path alone: platform/db/Sqlca.h has no further slash after the prefix,
    // platform/db/unit/Units.h has one.
    return path.startsWith(DbHome) && path.indexOf(u'/', DbHome.size()) < 0;
}
// Goes by the file's name at any depth, so platform/db/dialect/PgSql.h belongs to one engine too.
// checkTree asks this before the rule about inner folders, so that one include does not give two
// findings.
const QRegularExpression EngineOnlyHeader(
    QStringLiteral(R"re(^platform/db/(?:[\w/]*/)?(?:Pg\w*|Sqlite\w*|EngineHandles)\.h$)re"));

// The layers of the folders; a file includes only its own layer and those
// below. The subsystem folders share a layer.
int layerOf(const QString &top)
{
    // A higher number may include a lower one. Other folders, such as tests and bench, get -1,
    // which the checks that ask for a layer of two or more leave out.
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

// A literal as the engine would read it: escapes as spaces, SQL comments
// gone.
QString asSql(QString s)
{
    // The literals still hold escapes as two characters. Without this step a text that begins with
    // an escaped line break and tab before BEGIN would begin with a backslash, and the pattern
    // anchored at its start would not match.
    static const QRegularExpression escapes(QStringLiteral(R"re(\\[ntrvf])re"));
    // A comment becomes one space and not nothing, so the words on its two sides stay apart, and
    // COMMIT after a leading comment stands at the start of its statement.
    static const QRegularExpression comments(QStringLiteral(R"re(--[^\n]*|/\*.*?\*/)re"),
                                             QRegularExpression::DotMatchesEverythingOption);
    s.replace(escapes, QStringLiteral(" "));
    s.replace(comments, QStringLiteral(" "));
    return s;
}

// A statement that begins, ends or marks a transaction, as the whole of one
// statement of a literal (what follows the word is what SQL lets follow it,
// or nothing where the literal is a piece of a statement built at run time).
const QRegularExpression TransactionStatement(
    QStringLiteral(
        R"re(^\s*(?:)re"
        R"re(BEGIN(?:\s+(?:DEFERRED|IMMEDIATE|EXCLUSIVE|TRANSACTION|WORK|ISOLATION|READ|NOT|DEFERRABLE|%\d)\b.*)?)re"
        R"re(|(?:COMMIT|END|ABORT)(?:\s+(?:TRANSACTION|WORK|AND|PREPARED|%\d)\b.*)?)re"
        R"re(|ROLLBACK(?:\s+(?:TRANSACTION|WORK|TO|AND|PREPARED|%\d)\b.*)?)re"
        R"re(|(?:START|PREPARE)\s+TRANSACTION\b.*)re"
        R"re(|SAVEPOINT(?:\s+[\w%\\"]+)?)re"
        R"re(|RELEASE(?:\s+SAVEPOINT)?(?:\s+[\w%\\"]+)?)re"
        R"re()\s*$)re"),
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);

// Each statement between semicolons is matched as a whole. "UPDATE t_ksry SET lwf = 0; COMMIT" is
// caught by its second part, while "Commit failed: " is not, because "failed" is no word that may
// follow COMMIT. This keeps plain sentences for the user out of the findings.
bool beginsOrEnds(const QString &literal)
{
    const QStringList statements = asSql(literal).split(u';');
    return std::any_of(statements.begin(), statements.end(),
                       [](const QString &s) { return TransactionStatement.match(s).hasMatch(); });
}

// A table's name as it looks in a literal of the source: with a schema and a dot, in escaped
// quotes, or still a placeholder such as %1 that is filled at run time.
const QString SqlName = QStringLiteral(R"re([\w%.\\"]+)re");
// UPDATE counts only with a name and SET behind it, so "SELECT ... FOR UPDATE" is no write while
// "UPDATE t_ksry AS k SET" is one. The placeholder in the pattern stands for SqlName in both
// places.
const QRegularExpression WriteSql(
    QStringLiteral(
        R"re(\b(?:INSERT\s+(?:OR\s+\w+\s+)?INTO|REPLACE\s+INTO|DELETE\s+FROM|MERGE\s+INTO|TRUNCATE\s+(?:TABLE\s+)?%1)re"
        R"re(|UPDATE\s+(?:OR\s+\w+\s+)?(?:ONLY\s+)?%1(?:\s+(?:AS\s+)?\w+)?\s+SET)\b)re")
        .arg(SqlName),
    QRegularExpression::CaseInsensitiveOption);

// One row's UPDATE or DELETE whose whole WHERE is one column bound to one
// value: the table and the column.
const QRegularExpression KeyedWrite(
    QStringLiteral(R"re(^\s*(?:UPDATE\s+(\w+)\s+SET\b.*?|DELETE\s+FROM\s+(\w+)\s+)WHERE\s+(\w+)\s*=\s*\?\s*;?\s*$)re"),
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
// A function that takes the row the window showed.
const QRegularExpression TakesShownRow(QStringLiteral(R"re(\bShown\w*\b)re"));

// The tables whose key is one column, and that column, from the set-up
// script of the tree being built.
const std::map<QString, QString> &singleKeys()
{
    // Built on the first call and kept. It reads the script of the real tree even when checkTree
    // looks at a planted one, which is why the planted statements use real tables such as t_gzry.
    // If the script cannot be opened the map is empty and the rule about keyed writes has nothing
    // to match.
    static const std::map<QString, QString> keys = [] {
        std::map<QString, QString> out;
        QFile schema(QStringLiteral(RUVO_SOURCE_DIR "/platform/db/schema/sqlite.sql"));
        if (!schema.open(QIODevice::ReadOnly))
            return out;
        static const QRegularExpression table(QStringLiteral(R"re(^\s*CREATE TABLE\s+(\w+))re"),
                                              QRegularExpression::CaseInsensitiveOption);
        // A column's name and type with PRIMARY KEY later on the same line. A key over several
        // columns stands on a line of its own and does not match, so its table stays out of the
        // map.
        static const QRegularExpression column(QStringLiteral(R"re(^\s*(\w+)\s+\w+.*\bPRIMARY KEY\b)re"),
                                               QRegularExpression::CaseInsensitiveOption);
        QString current;
        // The table of the last CREATE TABLE line holds until the next one. Names are stored in
        // lower case, and checkTree lowers what it looks up, so T_KHH in a statement finds its
        // entry.
        for (const QString &line : QString::fromUtf8(schema.readAll()).split(u'\n')) {
            if (const auto m = table.match(line); m.hasMatch())
                current = m.captured(1).toLower();
            else if (const auto c = column.match(line); c.hasMatch() && !current.isEmpty()
                     && c.captured(1).compare(QLatin1String("PRIMARY"), Qt::CaseInsensitive) != 0)
                out[current] = c.captured(1).toLower();
        }
        return out;
    }();
    return keys;
}

// SQL that leaves something on the server session past its transaction: a
// session-level advisory lock (not _xact_), LISTEN, a setting not LOCAL to
// the transaction (SET, RESET, set_config(…, false)), a statement prepared
// by name, a temporary table not dropped at commit.
const QRegularExpression SessionBoundSql(
    QStringLiteral(R"re(\bpg_(?:try_)?advisory_(?:lock|unlock)(?:_shared|_all)?\s*\()re"
                   R"re(|(?:^|;)\s*(?:UN)?LISTEN\s+[\w"*])re"
                   R"re(|(?:^|;)\s*SET\s+(?:SESSION\s+)?(?!LOCAL\b|TRANSACTION\b|CONSTRAINTS\b)\w+\s*(?:=|\bTO\b))re"
                   R"re(|(?:^|;)\s*RESET\s+\w)re"
                   R"re(|\bset_config\s*\([^;]*,\s*false\s*\))re"
                   R"re(|(?:^|;)\s*PREPARE\s+\w+\s*(?:\(|AS\b))re"
                   R"re(|\bCREATE\s+(?:(?:GLOBAL|LOCAL)\s+)?TEMP(?:ORARY)?\s+TABLE\b(?![^;]*\bON\s+COMMIT\s+DROP\b))re"),
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
// libpq's calls that prepare or run a statement by name on the session.
const QRegularExpression NamedStatementCall(
    QStringLiteral(R"re(\bPQ(?:send)?(?:Prepare|QueryPrepared|execPrepared)\s*\()re"));

// A connection's, a pipeline's or QtSql's own begin and end, called on
// something named for them.
const QRegularExpression TransactionCall(QStringLiteral(
    R"re(\b(\w*[sS]qlca\w*(\(\))?|Sqlca::instance\(\)|db\(\)|\w*[pP]ipeline\w*)\s*(\.|->)\s*(begin|commit|rollback|addBegin|addCommit)\s*\()re"
    R"re(|\bdatabase\s*\([^()]*\)\s*(\.|->)\s*(transaction|commit|rollback)\s*\()re"
    R"re(|(\.|->)\s*transaction\s*\(\s*\))re"
    R"re(|\b(begin|commit|rollback)Transaction\s*\()re"));

// The types whose begin and end are watched, and what makes one: a variable
// of such a type is followed into the calls made on it.
struct Watched {
    // Captures the variable's name, in the first group for a declaration with the type written out
    // and, where there is one, in the second for an auto variable set from a call that yields the
    // type.
    QRegularExpression declared;
    // The member names to look for on such a variable, as alternatives that watchedCalls puts into
    // its pattern.
    QString calls;
};
// TransactionCall goes by what a variable is called and would miss a connection named s. Here the
// type in the declaration decides, whatever the name.
const Watched WatchedTypes[] = {
    {QRegularExpression(QStringLiteral(
         R"re(\bQSqlDatabase\b\s*(?:const\s*)?[&*]*\s*(\w+)\s*[;,)=({\[]|\bauto\s*[&*]*\s*(\w+)\s*=\s*[^;]*\b(?:database|addDatabase|cloneDatabase)\s*\()re")),
     QStringLiteral("transaction|commit|rollback")},
    {QRegularExpression(QStringLiteral(
         R"re(\bQSqlDriver\b\s*(?:const\s*)?[&*]*\s*(\w+)\s*[;,)=({\[]|\bauto\s*[&*]*\s*(\w+)\s*=\s*[^;]*\bdriver\s*\()re")),
     QStringLiteral("beginTransaction|commitTransaction|rollbackTransaction")},
    {QRegularExpression(QStringLiteral(R"re(\bPgPipeline\b\s*(?:const\s*)?[&*]*\s*(\w+)\s*[;,)=({\[])re")),
     QStringLiteral("addBegin|addCommit|rollback")},
    {QRegularExpression(QStringLiteral(R"re(\bSqlca\b\s*(?:const\s*)?[&*]*\s*(\w+)\s*[;,)=({\[])re")),
     QStringLiteral("begin|commit|rollback")},
};

// The calls on the watched variables declared in `code`.
std::vector<QRegularExpression> watchedCalls(const QStringList &code)
{
    // Collects the names declared with each type and builds one pattern per type. "auto d =
    // s.database();" gives the name d, and the pattern then finds d.commit(). Scopes are not
    // looked at: a name declared anywhere in the given code is followed through all of the file
    // that is checked.
    std::vector<QRegularExpression> calls;
    // Joined with line breaks, which the patterns take as white space, so a declaration that runs
    // over two lines is still found.
    const QString all = code.join(u'\n');
    for (const Watched &w : WatchedTypes) {
        QStringList names;
        for (auto it = w.declared.globalMatch(all); it.hasNext();) {
            const auto m = it.next();
            const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
        if (!names.isEmpty())
            calls.emplace_back(
                QStringLiteral(R"re(\b(?:%1)\s*(?:\.|->)\s*(?:%2)\s*\()re").arg(names.join(u'|'), w.calls));
    }
    return calls;
}

// A unit of work made other than through core::ActionUnit: a
// db::Transaction variable (its arguments follow), or one made in place.
const QRegularExpression UnitMade(QStringLiteral(
    R"re(\b(?:db::)?Transaction\s+\w+\s*[({]([^;]*)|(?:optional|unique_ptr|shared_ptr|make_unique|make_shared)\s*<\s*(?:db::)?Transaction\s*>|\bnew\s+(?:db::)?Transaction\b)re"));
// A unit of either kind made: a variable (a reference is none), one held
// by a handle, or one made in place.
const QRegularExpression AnyUnitMade(QStringLiteral(
    R"re(\b(?:(?:db|core)::)?(?:Transaction|ActionUnit)\s+\w+\s*[({;]|(?:optional|unique_ptr|shared_ptr|make_unique|make_shared)\s*<\s*(?:(?:db|core)::)?(?:Transaction|ActionUnit)\s*>|\bnew\s+(?:(?:db|core)::)?(?:Transaction|ActionUnit)\b)re"));
// A function's header that takes a unit by reference among its parameters.
const QRegularExpression TakesUnit(QStringLiteral(R"re(\([^{]*\bTransaction\s*&)re"));
// A call of the connection's group of statements.
const QRegularExpression GroupCall(QStringLiteral(R"re(\batomic\s*\()re"));
// Where atomic() may be called: the database layer and its own tests.
const QStringList GroupHomes{QStringLiteral("platform/db/"), QStringLiteral("tests/platform/db/")};
// The folders the group's rule reads besides the source folders.
const QStringList GroupReadAlso{QStringLiteral("tests"), QStringLiteral("bench")};
// The home of the action's unit.
const QString ActionUnitHome = QStringLiteral("core/base/ActionUnit.cpp");

// Covers comparing engine() or an Engine value on either side, case labels, a switch over
// engine(), and the calls that name the engine. Handing db::Engine::Sqlite to a function is none
// of these and is allowed everywhere.
const QRegularExpression EngineTest(
    QStringLiteral(R"re(\bengine\s*\(\s*\)\s*[!=]=|[!=]=\s*[\w.:>()-]*\bengine\s*\(\s*\))re"
                   R"re(|\b(?:db::)?Engine::\w+\s*[!=]=|[!=]=\s*(?:db::)?Engine::\w+|\bcase\s+(?:db::)?Engine::)re"
                   R"re(|\bswitch\s*\([^{]*\bengine\s*\()re"
                   R"re(|\bis(?:Sqlite|Postgres)\s*\(|\b(?:driverName|dbmsType)\s*\()re"));

// The session protocol (platform/db/session/SessionProtocol.h) and its flags, which
// steer the database layer's own work and no one else's.
const QRegularExpression ProtocolFlag(
    QStringLiteral(R"re(\b(?:SessionProtocol|lockIsTransaction|storesRowByRow|failureAbortsTransaction)re"
                   R"re(|forwardOnlyResults|copyRows|pipedRows)\b)re"));

// A literal (SQL or a grid expression) that decides itself whether a fee is
// audited or paid: the fee state compared with '2' or '3', ordered against a
// state, or put in a list of states, also through COALESCE(…, '').
const QRegularExpression FeeStateTest(
    QStringLiteral(R"re(\blwfsh\b(?:\s*,\s*'[^']*'\s*\))?\s*)re"
                   R"re((?:(?:==?|<>|!=)\s*'?[23]\b|(?:<=?|>=?)\s*'?\d|(?:NOT\s+)?IN\s*\(\s*'?\d))re"),
    QRegularExpression::CaseInsensitiveOption);
const QString FeeStateHome = QStringLiteral("core/FeeStates.cpp");

// Has to be run on the raw line, since lex empties the quoted path. The first group tells quotes
// from angle brackets, the second holds the path.
const QRegularExpression Include(QStringLiteral(R"re(^\s*#\s*include\s*([<"])([^">]+)[">])re"));

// The file readers: a library of their own (ruvo_formats) that links
// nothing of the project, in functions of at most this many lines.
const QString FormatsHome = QStringLiteral("platform/formats/");
constexpr int LongestFunction = 80;

struct File {
    // The source folder the file was found under, which gives its layer and, for a subsystem,
    // tells its own windows from those of others.
    QString top;
    // Kept beside the lexed form because the paths of quoted includes survive only here.
    QString raw;
    Source source;
};

bool isWindowFile(const QString &rel)
{
    return QFileInfo(rel).fileName().startsWith(QLatin1String("w_"));
}

// The include cycles among `edges` (file -> (line, included file)), each
// found once: in the first of its files, at the include that starts it.
void findCycles(const std::map<QString, std::vector<std::pair<int, QString>>> &edges, std::vector<Finding> &found)
{
    // Tarjan's strongly connected components.
    std::map<QString, int> index, low;
    // The files of components not yet complete. An include to a file that was visited but is no
    // longer in this set leads into a finished component and cannot close a cycle here.
    std::set<QString> onStack;
    std::vector<QString> stack;
    std::vector<std::vector<QString>> components;
    int counter = 0;
    // A std::function because the search calls itself. index is the order of the first visit, and
    // low the smallest index found to be reachable through files still on the stack.
    std::function<void(const QString &)> visit = [&](const QString &v) {
        index[v] = low[v] = counter++;
        stack.push_back(v);
        onStack.insert(v);
        if (const auto e = edges.find(v); e != edges.end())
            for (const auto &[line, w] : e->second) {
                if (!index.count(w)) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (onStack.count(w)) {
                    low[v] = std::min(low[v], index[w]);
                }
            }
        // No include from here leads back to an earlier file, so this file and all that lie above
        // it on the stack form one component.
        if (low[v] == index[v]) {
            std::vector<QString> component;
            QString w;
            do {
                w = stack.back();
                stack.pop_back();
                onStack.erase(w);
                component.push_back(w);
            } while (w != v);
            components.push_back(component);
        }
    };
    for (const auto &[v, _] : edges)
        if (!index.count(v))
            visit(v);
    for (std::vector<QString> &component : components) {
        // Sorted so that a cycle is reported at its alphabetically first file, wherever the search
        // happened to enter it.
        std::sort(component.begin(), component.end());
        const QString &first = component.front();
        const std::set<QString> members(component.begin(), component.end());
        // The shortest way round from the first file back to it.
        std::map<QString, QString> cameFrom;
        // For the first file only: the line of its include of each other member, from which the
        // finding's line is taken.
        std::map<QString, int> firstLine;
        QString last; // the file whose include closes the way round
        // A breadth-first search from the first file. Files are taken in order of their distance,
        // so the first include that leads back to the start closes a shortest way round.
        std::vector<QString> queue{first};
        bool closed = false;
        for (size_t q = 0; q < queue.size() && !closed; ++q) {
            const auto e = edges.find(queue[q]);
            if (e == edges.end())
                continue;
            for (const auto &[line, w] : e->second) {
                // Only members of the same component can lead back, so other includes are left
                // out.
                if (!members.count(w))
                    continue;
                if (queue[q] == first && !firstLine.count(w))
                    firstLine[w] = line;
                // Tested before the file is queued. For a file that includes itself this is met at
                // once, with last equal to first, and the path becomes the file twice.
                if (w == first) {
                    last = queue[q];
                    closed = true;
                    break;
                }
                if (!cameFrom.count(w) && w != first) {
                    cameFrom[w] = queue[q];
                    queue.push_back(w);
                }
            }
        }
        if (!closed)
            continue; // one file that does not include itself
        QStringList path{first};
        // Follows the chain backwards from the file that closes the way. If A includes B, B
        // includes D and D includes A, last is D; D and B go in front of the final A, and the line
        // after the loop adds the first A, which gives A -> B -> D -> A.
        for (QString at = last; at != first; at = cameFrom[at])
            path.prepend(at);
        path.prepend(first);
        // The second file on the way is the one that the first file includes, so its include is
        // the line to report.
        const QString second = path.size() > 1 ? path[1] : first;
        found.push_back({first, firstLine.count(second) ? firstLine[second] : 0, Rule::IncludeCycle, QString(),
                         path.join(QStringLiteral(" -> "))});
    }
}

// The source folders' files under `root`, by their path from it.
std::map<QString, File> readTree(const QString &root, const QStringList &tops = TopFolders)
{
    // The map is ordered by path, so findings come out in the same order on each run. A folder
    // that does not exist yields no files, which is what lets a planted tree consist of a single
    // file.
    const QDir base(root);
    std::map<QString, File> files;
    for (const QString &top : tops) {
        QDirIterator it(base.filePath(top), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // The key is the path from the root with forward slashes, the same spelling an include
            // is meant to use, so the include check can look a target up directly.
            File &f = files[base.relativeFilePath(path)];
            f.top = top;
            f.raw = QString::fromUtf8(file.readAll());
            f.source = lex(f.raw);
        }
    }
    return files;
}

// A header without what stands between angle brackets (a std::function of a
// unit is no unit taken).
QString withoutTemplateArguments(QString header)
{
    static const QRegularExpression innermost(QStringLiteral("<[^<>]*>"));
    // Removes the innermost pairs until the length stops changing. A std::function whose signature
    // holds a std::optional takes two rounds. The parentheses inside the brackets go as well, so a
    // unit in a callback's signature is not taken for a parameter of the function.
    for (qsizetype before = -1; before != header.size();) {
        before = header.size();
        header.remove(innermost);
    }
    return header;
}

// One action, one unit: a part that takes its caller's unit opens none of
// its own; a group of the unit's statements is the database layer's.
void checkUnitsAndGroups(const std::map<QString, File> &files, std::vector<Finding> &found)
{
    // checkTree calls this twice, for the source folders and for tests and bench. The rule about
    // parts leaves out those two, while the rule about groups reads them too and skips only the
    // folders in GroupHomes.
    for (const auto &[rel, f] : files) {
        const QStringList &code = f.source.code;
        const Functions functions(code);
        const bool groupHome = std::any_of(GroupHomes.begin(), GroupHomes.end(),
                                           [&](const QString &home) { return rel.startsWith(home); });
        for (int n = 0; n < code.size(); ++n) {
            if (f.top != QLatin1String("tests") && f.top != QLatin1String("bench"))
                for (auto it = AnyUnitMade.globalMatch(code[n]); it.hasNext();) {
                    const auto m = it.next();
                    const int at = int(m.capturedStart());
                    // Asks for the header of the function around the match. A unit made in a
                    // function that takes no unit itself is left alone, also if it is then passed
                    // to others.
                    if (TakesUnit.match(withoutTemplateArguments(functions.headerAt(n, at))).hasMatch()) {
                        found.push_back({rel, n + 1, Rule::UnitInPart, functions.at(n, at), code[n].trimmed()});
                        break;
                    }
                }
            // Comes after the check for parts on purpose: platform/db may call atomic(), but its
            // functions are still held to the rule about their caller's unit.
            if (groupHome)
                continue;
            // Needs the parenthesis right after the word, so std::atomic with its angle bracket
            // does not match, and neither does inAtomic(), where no word begins at that place.
            if (const auto m = GroupCall.match(code[n]); m.hasMatch())
                found.push_back(
                    {rel, n + 1, Rule::GroupOutsideDb, functions.at(n, int(m.capturedStart())), code[n].trimmed()});
        }
    }
}

// Every finding of the rules in the source folders under `root`.
std::vector<Finding> checkTree(const QString &root)
{
    // The whole tree is read before any check, because some rules look across files: a .cpp uses
    // the declarations of its header, and an include is resolved against the files that exist.
    const std::map<QString, File> files = readTree(root);
    std::vector<Finding> found;
    std::map<QString, std::vector<std::pair<int, QString>>> edges;
    for (const auto &[rel, f] : files) {
        const bool dbLayer = rel.startsWith(QLatin1String("platform/db/"));
        const bool window = isWindowFile(rel);
        const QStringList &code = f.source.code;
        const Functions functions(code);
        std::set<std::pair<int, Rule>> seen; // one finding a line and rule
        // Takes a line counted from 0 and a column in the code line, which it uses to name the
        // function. Later findings of the same rule on the same line are dropped, so overlapping
        // patterns report a line once.
        auto add = [&](int line, int column, Rule rule, const QString &what) {
            if (seen.insert({line, rule}).second)
                found.push_back({rel, line + 1, rule, functions.at(line, column), what.trimmed()});
        };
        // The path of an include is a literal as well, but it is no SQL and no message. The code
        // to the left of it still holds the directive, which is how it is told apart.
        auto isInclude = [&](const Literal &l) {
            static const QRegularExpression directive(QStringLiteral(R"re(^\s*#\s*include\b)re"));
            return directive.match(code[l.line].left(l.column)).hasMatch();
        };

        // Inside platform/db only the checks of this block are left out. Those after it have
        // conditions of their own, and the one for the server session holds there too.
        if (!dbLayer) {
            for (const Literal &l : f.source.literals)
                if (!isInclude(l) && beginsOrEnds(l.text))
                    add(l.line, l.column, Rule::Transaction, l.text);
            // The variables of a watched type, in the file and its own header.
            QStringList declarations = code;
            // A member such as m_db is declared in Pay.h and used in Pay.cpp. Only with the
            // header's code added is its type known; chopped(4) takes off ".cpp" to find the
            // header of the same name.
            if (rel.endsWith(QLatin1String(".cpp")))
                if (const auto h = files.find(rel.chopped(4) + QStringLiteral(".h")); h != files.end())
                    declarations += h->second.source.code;
            const std::vector<QRegularExpression> calls = watchedCalls(declarations);
            for (int n = 0; n < code.size(); ++n) {
                for (auto it = TransactionCall.globalMatch(code[n]); it.hasNext();) {
                    const auto m = it.next();
                    add(n, int(m.capturedStart()), Rule::Transaction, code[n]);
                }
                for (const QRegularExpression &call : calls)
                    if (const auto m = call.match(code[n]); m.hasMatch())
                        add(n, int(m.capturedStart()), Rule::Transaction, code[n]);
                for (auto it = EngineTest.globalMatch(code[n]); it.hasNext();) {
                    const auto m = it.next();
                    add(n, int(m.capturedStart()), Rule::EngineTest, code[n]);
                }
                if (const auto m = ProtocolFlag.match(code[n]); m.hasMatch())
                    add(n, int(m.capturedStart()), Rule::ProtocolFlag, code[n]);
            }
        }
        if (window)
            for (const Literal &l : f.source.literals)
                if (!isInclude(l) && WriteSql.match(asSql(l.text)).hasMatch())
                    add(l.line, l.column, Rule::WindowWrite, l.text);
        // A subsystem writes one row by its key only for the row a window
        // showed, taken as such and compared under the unit's lock.
        if (layerOf(f.top) == 3)
            for (const Literal &l : f.source.literals) {
                if (isInclude(l))
                    continue;
                // The table is in the first group for an UPDATE and in the second for a DELETE;
                // the third holds the column of the WHERE.
                const auto m = KeyedWrite.match(asSql(l.text));
                if (!m.hasMatch())
                    continue;
                const QString table = (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toLower();
                // A table without a key of one column, or a WHERE on another column such as ks_id
                // in t_ksry, is not one row by its key and is passed over.
                const auto key = singleKeys().find(table);
                if (key == singleKeys().end() || key->second != m.captured(3).toLower())
                    continue;
                // Having a parameter or other word in the header that begins with Shown is what
                // satisfies the rule: "const ShownPerson &p" does, a bare "qint64 xh" does not.
                if (!TakesShownRow.match(functions.headerAt(l.line, l.column)).hasMatch())
                    add(l.line, l.column, Rule::UnshownKeyWrite, l.text);
            }
        // Above the platform every write unit is an action's: it reads the
        // operator again (core::ActionUnit). A unit that only reads is not one.
        if (layerOf(f.top) >= 2 && rel != ActionUnitHome)
            for (int n = 0; n < code.size(); ++n) {
                // The next line is added because the arguments may go on there, with Mode::Read as
                // the last of them. Without it a unit that only reads would be reported when its
                // declaration is broken over two lines.
                const QString text = n + 1 < code.size() ? code[n] + u' ' + code[n + 1] : code[n];
                for (auto it = UnitMade.globalMatch(text); it.hasNext();) {
                    const auto m = it.next();
                    // A match that begins in the added line is met again when that line has its
                    // own turn. Reported here it would carry the wrong line number.
                    if (m.capturedStart() >= code[n].size())
                        break;
                    // The first group holds the arguments up to the semicolon. For a unit held by
                    // a handle or made with new it is empty, so such a unit counts as one that
                    // writes.
                    if (m.captured(1).contains(QLatin1String("Mode::Read")))
                        continue;
                    add(n, int(m.capturedStart()), Rule::UnitWithoutOperator, code[n]);
                }
            }
        if (rel != FeeStateHome)
            for (const Literal &l : f.source.literals)
                if (!isInclude(l) && FeeStateTest.match(asSql(l.text)).hasMatch())
                    add(l.line, l.column, Rule::FeeStateTest, l.text);
        // Read in all folders, platform/db included, because what stays on a session would reach
        // another client from there just the same.
        for (const Literal &l : f.source.literals)
            if (!isInclude(l) && SessionBoundSql.match(asSql(l.text)).hasMatch())
                add(l.line, l.column, Rule::SessionBound, l.text);
        for (int n = 0; n < code.size(); ++n)
            if (const auto m = NamedStatementCall.match(code[n]); m.hasMatch())
                add(n, int(m.capturedStart()), Rule::SessionBound, code[n]);
        const bool reader = rel.startsWith(FormatsHome);
        if (reader)
            for (size_t i = 0; i < functions.spans().size(); ++i) {
                const auto [first, last] = functions.spans()[i];
                // Both ends are counted: a header at index 0 and a closing brace at index 79 make
                // 80 lines, which is still allowed. The finding stands at the header, not at the
                // line where the limit is passed.
                if (last - first + 1 > LongestFunction)
                    found.push_back({rel, first + 1, Rule::LongFunction, functions.names()[qsizetype(i)],
                                     QStringLiteral("%1 lines").arg(last - first + 1)});
            }

        const QStringList raw = f.raw.split(u'\n');
        for (int n = 0; n < int(raw.size()) && n < code.size(); ++n) {
            const auto m = Include.match(raw[n]);
            // The raw line alone would also match an include inside a block comment or a raw
            // literal. There the code line is empty or different, so the directive has to show in
            // both.
            if (!m.hasMatch() || !code[n].trimmed().startsWith(u'#'))
                continue;
            const bool quoted = m.captured(1) == u'"';
            const QString spelled = m.captured(2).trimmed();
            QString target = spelled;
            const bool relative = spelled.startsWith(QLatin1String("./")) || spelled.startsWith(QLatin1String("../")) ||
                                  spelled.contains(QLatin1String("/./")) || spelled.contains(QLatin1String("/../"));
            const QString here = QFileInfo(rel).path();
            // Resolves the path from the including file's folder when it is written with dots, or
            // when it names no file from the root but one beside the includer. In core/x/A.cpp the
            // path B.h becomes core/x/B.h; it then differs from what was written, and that is
            // reported as the wrong form.
            if (quoted && (relative || (!files.count(spelled) && files.count(QDir::cleanPath(here + u'/' + spelled)))))
                target = QDir::cleanPath(here + u'/' + spelled);
            const QString to = target.section(u'/', 0, 0);
            // System and library headers such as QString neither start with a source folder nor
            // name a file read here, so the rules on includes pass over them.
            const bool own = TopFolders.contains(to) || files.count(target);
            if (!own)
                continue;
            // The other checks go on with the resolved target, so a badly spelled include is still
            // held to the layers and still counts in the cycles.
            if (!quoted || target != spelled)
                add(n, 0, Rule::IncludeForm, spelled);
            if (reader && !target.startsWith(FormatsHome))
                add(n, 0, Rule::FormatsInclude, spelled);
            // The engine's headers come first and the inner folders only in the other branch, so
            // PgPipeline.h is reported once, as an engine header.
            if (!rel.startsWith(DbHome) && EngineOnlyHeader.match(target).hasMatch())
                add(n, 0, Rule::EngineHeader, spelled);
            else if ((!rel.startsWith(DbHome) || isDbPublicHeader(rel)) && target.startsWith(DbHome) &&
                     !isDbPublicHeader(target))
                add(n, 0, Rule::DbInnerInclude, spelled);
            // Only files that were read become edges, and the line is stored counting from 1,
            // because findCycles puts it into the finding unchanged.
            if (files.count(target))
                edges[rel].push_back({n + 1, target});
            const int from = layerOf(f.top), layer = layerOf(to);
            if (layer < 0)
                continue;
            if (layer > from)
                add(n, 0, Rule::IncludeLayer, spelled);
            else if (layer == 3 && from == 3 && to != f.top && isWindowFile(target))
                add(n, 0, Rule::SubsystemWindow, spelled);
        }
    }
    // Needs the includes of all files, so it can run only after the loop.
    findCycles(edges, found);
    checkUnitsAndGroups(files, found);
    // Tests and bench are read apart and go through this one check alone; the other rules do not
    // look at them.
    const std::map<QString, File> others = readTree(root, GroupReadAlso);
    checkUnitsAndGroups(others, found);
    return found;
}

// What the tree holds today against the rules: the file, the one function
// allowed, and why.
struct Allowed {
    const char *file;
    // Written as Functions names it: classes and function joined by double colons, without
    // namespaces, and empty for a place outside any function.
    const char *function;
    Rule rule;
    // For the reader only; matching goes by the three fields above.
    const char *reason;
};
const char *const ConfiguredEngine = "tests the engine the connection settings name (what is to be connected, "
                                     "from the settings store or the user's choice), not a connection";
const char *const BackupPerEngine = "a backup is a different thing on each engine (a copied SQLite file, a "
                                    "PostgreSQL dump through the server's account): the maintenance picks the one "
                                    "for the engine at hand";
const char *const NoOperatorYet = "the client's own set-up before or at the login, not an action of the "
                                  "operator: there is no logged-in account to read again yet";
const char *const RestoreOwnUnits = "the restore's and the backup check's own units of the database it takes to "
                                    "itself (the administrator's maintenance, refused while any other sheet is "
                                    "open); the rows it replaces include the operators' own";
const char *const ScratchUnits = "the restore's check schema, set up and dropped on a connection of its own "
                                 "that no operator logs in on";
const char *const ReleaseFileByName = "the release store's files are named by the release tool, not picked "
                                      "from a row a window showed: the name is the file's whole identity";
const char *const DirectServerOnly = "statements kept prepared on the session only where the settings say the "
                                     "server is reached directly, never through a pooler (PgDriver::namedStatements, "
                                     "off by default)";

// A row excuses each finding of its rule in its function, however many there are, and nothing in
// the functions beside it. When such a function is renamed or moved its row has to follow, as
// otherwise one test reports the finding and the other the row that no longer matches.
const Allowed Allowances[] = {
    {"core/login/StartupConnection.cpp", "readStartupSettings", Rule::EngineTest, ConfiguredEngine},
    {"core/login/StartupConnection.cpp", "databaseInUse", Rule::EngineTest, ConfiguredEngine},
    {"core/settings/OdbcSettings.cpp", "loadStoredFields", Rule::EngineTest, ConfiguredEngine},
    {"core/settings/OdbcSettings.cpp", "checkFields", Rule::EngineTest, ConfiguredEngine},
    {"core/settings/OdbcSettings.cpp", "testSettings", Rule::EngineTest, ConfiguredEngine},
    {"core/settings/w_odbc.cpp", "w_odbc::load", Rule::EngineTest, ConfiguredEngine},
    {"core/settings/w_odbc.cpp", "w_odbc::engineChanged", Rule::EngineTest, ConfiguredEngine},
    {"core/settings/w_odbc.cpp", "w_odbc::engineChosen", Rule::EngineTest, ConfiguredEngine},
    {"maintenance/backup/Backup.cpp", "backupDatabase", Rule::EngineTest, BackupPerEngine},
    {"maintenance/backup/Backup.cpp", "restoreDatabase", Rule::EngineTest, BackupPerEngine},
    {"maintenance/backup/BackupForm.cpp", "BackupForm::BackupForm", Rule::EngineTest,
     "the backup form shows the server's maintenance account fields only where a server's dump needs them"},
    {"maintenance/backup/BackupForm.cpp", "BackupForm::guardsPass", Rule::EngineTest,
     "the backup form asks for the server's maintenance account only where a server's dump needs it"},
    {"platform/grid/GridUpdate.cpp", "GridUpdate::queue", Rule::EngineTest,
     "the grid's save queued as set-based statements of PostgreSQL arrays (Grid::queueUpdate) declines on "
     "another engine, and keeps its statement texts per engine"},
    {"maintenance/backup/Backup.cpp", "BackupCheck::check", Rule::Transaction,
     "reads a backup file through its own read-only SQLite handle (sqlite3_exec on that file), never a client's "
     "connection"},
    {"maintenance/backup/Backup.cpp", "copyRowsIntoLive", Rule::Transaction,
     "the embedded restore's one write transaction of the live file, through a handle of its own that attaches "
     "the backup (the client's connection never attaches a file)"},
    {"maintenance/backup/Backup.cpp", "copyDatabase", Rule::Transaction,
     "the embedded backup's one read transaction of the database it copies, through a read-only handle of its "
     "own, never a client's connection"},
    {"core/login/Passwords.cpp", "checkStored", Rule::UnitWithoutOperator, NoOperatorYet},
    {"core/login/UserList.cpp", "loadUsers", Rule::UnitWithoutOperator, NoOperatorYet},
    {"core/login/StartupConnection.cpp", "loadAuthorityRecord", Rule::UnitWithoutOperator, NoOperatorYet},
    {"maintenance/backup/Backup.cpp", "restorePostgres", Rule::UnitWithoutOperator, RestoreOwnUnits},
    {"maintenance/backup/PgArchive.cpp", "", Rule::UnitWithoutOperator, ScratchUnits},
    {"maintenance/backup/PgArchive.cpp", "ScratchSchema::ScratchSchema", Rule::UnitWithoutOperator, ScratchUnits},
    {"maintenance/backup/PgArchive.cpp", "ScratchSchema::~ScratchSchema", Rule::UnitWithoutOperator, ScratchUnits},
    {"maintenance/backup/PgArchive.cpp", "dropLeftoverSchemas", Rule::UnitWithoutOperator, ScratchUnits},
    {"update/UpdateStore.cpp", "inOneTransaction", Rule::UnitWithoutOperator,
     "the release tool's and the updater's own store of release files: they run without an operator's login"},
    {"platform/db/pg/PgDriver.cpp", "runPrepared", Rule::SessionBound, DirectServerOnly},
    {"platform/db/pg/PgDriver.cpp", "runReadOnly", Rule::SessionBound, DirectServerOnly},
    {"platform/db/pg/PgPipeline.cpp", "PgPipeline::run", Rule::SessionBound, DirectServerOnly},
    {"maintenance/backup/PgArchive.cpp", "", Rule::EngineHeader,
     "the server's backup archive, which exists on PostgreSQL alone: it streams rows in COPY's form through "
     "the connection's own handle (db::PgStream)"},
    {"update/UpdateStore.cpp", "resign", Rule::UnshownKeyWrite, ReleaseFileByName},
    {"update/UpdateStore.cpp", "storeFile", Rule::UnshownKeyWrite, ReleaseFileByName},
    {"update/UpdateStore.cpp", "deleteFile", Rule::UnshownKeyWrite, ReleaseFileByName},
};

// All three fields have to be equal. An allowance for an engine test in a function therefore does
// not excuse writing SQL or a transaction call in the same function.
bool allowed(const Finding &f)
{
    for (const Allowed &a : Allowances)
        if (f.file == QLatin1String(a.file) && f.rule == a.rule && f.function == QLatin1String(a.function))
            return true;
    return false;
}

QString describe(const std::vector<Finding> &found)
{
    QString out;
    // The last three values go in through one call of arg, which fills them in a single pass. A
    // placeholder such as %1 inside the quoted source text is thus printed as it is and not
    // replaced.
    for (const Finding &f : found)
        out +=
            QStringLiteral("%1:%2: %3 (in %4): %5\n")
                .arg(f.file)
                .arg(f.line)
                .arg(QLatin1String(ruleName(f.rule)), f.function.isEmpty() ? QStringLiteral("-") : f.function, f.text);
    return out;
}

TEST(HouseRulesTest, TheSourceTreeKeepsTheRules)
{
    // A wrong source path would read as an empty tree, which has no findings, and the test would
    // pass without having looked at anything.
    ASSERT_TRUE(QDir(QStringLiteral(RUVO_SOURCE_DIR "/platform/db")).exists());
    std::vector<Finding> found = checkTree(QStringLiteral(RUVO_SOURCE_DIR));
    std::erase_if(found, allowed);
    EXPECT_TRUE(found.empty()) << describe(found).toStdString();
}

// Each allowance still finds what it allows: one that no longer does is
// taken out, not left to cover what comes next.
TEST(HouseRulesTest, EveryAllowanceIsInUse)
{
    // Works on the full list, before any allowance is taken out, since the question is whether
    // each row still has something to match.
    const std::vector<Finding> found = checkTree(QStringLiteral(RUVO_SOURCE_DIR));
    for (const Allowed &a : Allowances) {
        const bool used = std::any_of(found.begin(), found.end(), [&](const Finding &f) {
            return f.file == QLatin1String(a.file) && f.rule == a.rule && f.function == QLatin1String(a.function);
        });
        EXPECT_TRUE(used) << a.file << " " << a.function << ": " << ruleName(a.rule);
    }
}

// Each rule finds its fault planted in a small tree, once, at its line, and
// nothing where the same text keeps the rules; an allowance covers its one
// function only.
TEST(HouseRulesTest, EachRuleFindsItsPlantedFault)
{
    struct Case {
        const char *file;
        const char *text;
        // With no rule the whole tree has to come out without a finding of any kind, not only
        // without one of the rule the case stands beside.
        std::optional<Rule> rule;                                     // nullopt: nothing to find
        int line = 1;                                                 // where in `file`
        // For cases that need a second file, such as a header with the members or the other half
        // of a cycle. A finding is still expected in the case's own file.
        std::vector<std::pair<const char *, const char *>> more = {}; // other files of the tree
    };
    // A function of 81 lines from its header to its closing brace, and one of 80.
    auto function = [](int lines) {
        // The header, the opening brace and the closing brace make three lines, so 80 lines need
        // 77 steps between them and 81 need 78.
        std::string text = "int f()\n{\n";
        for (int i = 0; i < lines - 3; ++i)
            text += "    step();\n";
        return text + "}\n";
    };
    const std::string longest = function(80), tooLong = function(81);
    const std::string tooLongMember = "class Reader {\n    int f() const\n    {\n" + tooLong.substr(10) + "};\n";
    const std::string tooLongAfterComment = "// A step.\n" + tooLong;
    // Each text breaks exactly one rule or none, because the loop below accepts only one finding.
    // The cases that use files of Allowances plant the same fault in an allowed function and
    // outside it, and expect only the second.
    const Case cases[] = {
        // The file readers.
        {"platform/formats/dbf/Dbf.cpp", "#include \"platform/db/Decimal.h\"", Rule::FormatsInclude},
        {"platform/formats/xls/Xls.cpp", "#include <QString>\n#include \"platform/Settings.h\"", Rule::FormatsInclude,
         2},
        {"platform/formats/xls/Xls.cpp", "#include \"cipher/Cipher.h\"", Rule::FormatsInclude},
        {"platform/formats/xls/Xls.cpp",
         "#include \"platform/formats/TableReaders.h\"\n#include <shapefil.h>\n#include <QString>",
         std::nullopt,
         1,
         {{"platform/formats/TableReaders.h", ""}}},
        {"platform/grid/Grid.cpp", "#include \"platform/db/Decimal.h\"", std::nullopt},
        // The engines' own headers stay inside the database layer.
        {"draw/room/Draw.cpp", "#include \"platform/db/pg/PgPipeline.h\"", Rule::EngineHeader},
        {"platform/grid/Grid.cpp", "#include <QString>\n#include \"platform/db/pg/PgDriver.h\"", Rule::EngineHeader, 2},
        {"core/login/Login.cpp", "#include \"platform/db/sqlite/SqliteStatement.h\"", Rule::EngineHeader},
        {"fees/lwf/Save.cpp", "#include \"platform/db/EngineHandles.h\"", Rule::EngineHeader},
        {"fees/lwf/Save.cpp", "#include \"platform/db/UnitBatch.h\"\n#include \"platform/db/SentValues.h\"",
         std::nullopt},
        {"platform/db/unit/UnitBatch.cpp", "#include \"platform/db/pg/PgPipeline.h\"", std::nullopt},
        // The layer's folders are its own; outside it the public headers serve.
        {"staffing/recruit/Pool.cpp", "#include \"platform/db/unit/Units.h\"", Rule::DbInnerInclude},
        {"platform/grid/Grid.cpp", "#include \"platform/db/Sqlca.h\"\n#include \"platform/db/session/Rows.h\"",
         Rule::DbInnerInclude, 2},
        {"fees/lwf/Save.cpp", "#include \"platform/db/dialect/PgSql.h\"", Rule::EngineHeader},
        {"platform/db/Sqlca.h", "#include \"platform/db/session/SessionProtocol.h\"", Rule::DbInnerInclude},
        {"platform/db/bulk/Bulk.cpp", "#include \"platform/db/session/SessionProtocol.h\"", std::nullopt},
        {"platform/formats/dbf/Dbf.cpp", tooLong.c_str(), Rule::LongFunction},
        {"platform/formats/dbf/Dbf.cpp", tooLongMember.c_str(), Rule::LongFunction, 2},
        {"platform/formats/dbf/Dbf.cpp", tooLongAfterComment.c_str(), Rule::LongFunction, 2},
        {"platform/formats/dbf/Dbf.cpp", longest.c_str(), std::nullopt},
        {"platform/grid/Grid.cpp", tooLong.c_str(), std::nullopt},
        // Transaction text.
        {"staffing/x/Plan.cpp", "void f(db::Sqlca &sqlca) { sqlca.exec(QStringLiteral(\"BEGIN\")); }",
         Rule::Transaction},
        {"staffing/x/Plan.cpp", "bool f() { return run(\"  commit \"); }", Rule::Transaction},
        {"registers/x/Pay.cpp", "void f() { const char *s = R\"(ROLLBACK)\"; }", Rule::Transaction},
        {"staffing/x/Plan.cpp", "void f(db::Sqlca &s) { s.run(QStringLiteral(\"END\")); }", Rule::Transaction},
        {"staffing/x/Plan.cpp", "void f(db::Sqlca &s) { s.run(\"abort\"); }", Rule::Transaction},
        {"staffing/x/Plan.cpp", "void f(db::Sqlca &s) { s.run(QLatin1String(\"END TRANSACTION\")); }",
         Rule::Transaction},
        {"staffing/x/Plan.cpp", "void f(db::Sqlca &s) { s.run(\"START TRANSACTION ISOLATION LEVEL SERIALIZABLE\"); }",
         Rule::Transaction},
        {"staffing/x/Plan.cpp", "void f(db::Sqlca &s) { s.run(\"SAVEPOINT sp1\"); }", Rule::Transaction},
        {"staffing/x/Plan.cpp", "void f(db::Sqlca &s) { s.run(\"RELEASE SAVEPOINT sp1\"); }", Rule::Transaction},
        {"staffing/x/Plan.cpp", "void f(db::Sqlca &s) { s.run(\"ROLLBACK TO \" + name); }", Rule::Transaction},
        {"staffing/x/Plan.cpp", "void f(db::Sqlca &s) { s.run(\"COM\" \"MIT\"); }", Rule::Transaction},
        {"staffing/x/Plan.cpp",
         "void f(db::Sqlca &s) {\n    s.run(QStringLiteral(\"ROLL\")\n          + QStringLiteral(\"BACK\"));\n}",
         Rule::Transaction, 2},
        {"staffing/x/Plan.cpp", "void f(db::Sqlca &s) { s.run(\"UPDATE t_ksry SET lwf = 0; COMMIT\"); }",
         Rule::Transaction},
        {"staffing/x/Plan.cpp", "void f(db::Sqlca &s) { s.run(\"\\n\\tBEGIN IMMEDIATE\"); }", Rule::Transaction},
        {"staffing/x/Plan.cpp", "void f(db::Sqlca &s) { s.run(\"/* unit */ COMMIT\"); }", Rule::Transaction},
        {"staffing/x/Plan.cpp", "void f(sqlite3 *h) { sqlite3_exec(h, u8R\"x(BEGIN)x\", 0, 0, 0); }",
         Rule::Transaction},
        {"platform/db/Unit.cpp", "void f(Sqlca &sqlca) { sqlca.exec(\"BEGIN\"); sqlca.commit(); }", std::nullopt},
        {"staffing/x/Plan.cpp", "// BEGIN and commit() in a comment\n/* sqlca.commit(); */", std::nullopt},
        {"staffing/x/Plan.cpp", "QString s = \"BEGINNING\";", std::nullopt},
        {"staffing/x/Plan.cpp", "QString s = QStringLiteral(\"考试已经结束，end of the session\");", std::nullopt},
        {"staffing/x/Plan.cpp", "QString a = \"Commit failed: \", b = \"the end\", c = \"abort?\";", std::nullopt},
        // The connection's, the pipeline's and QtSql's own calls.
        {"fees/x/Pay.cpp", "void f(db::Sqlca &sqlca) { sqlca.commit(); }", Rule::Transaction},
        {"draw/x/Pay.cpp", "void f() { db::Sqlca::instance().rollback(); }", Rule::Transaction},
        {"core/x/Pay.cpp", "void f(db::Sqlca *sqlca) { sqlca->begin(); }", Rule::Transaction},
        {"core/x/Pay.cpp", "void f(db::Sqlca &s) { QSqlDatabase::database().transaction(); }", Rule::Transaction},
        {"core/x/Pay.cpp", "void f(db::Sqlca &s) { s.database().commit(); }", Rule::Transaction},
        {"core/x/Pay.cpp", "void f(db::Sqlca &s) {\n    auto d = s.database();\n    d.commit();\n}", Rule::Transaction,
         3},
        {"core/x/Pay.cpp", "void f(QSqlDatabase &conn)\n{\n    conn.rollback();\n}", Rule::Transaction, 3},
        {"core/x/Pay.cpp",
         "void Pay::f() {\n    m_db.rollback();\n}",
         Rule::Transaction,
         2,
         {{"core/x/Pay.h", "class Pay {\n    QSqlDatabase m_db;\n};"}}},
        {"core/x/Pay.cpp", "void f(db::Sqlca &s) { s.database().driver()->beginTransaction(); }", Rule::Transaction},
        {"core/x/Pay.cpp", "void f(QSqlDriver *drv) { drv->commitTransaction(); }", Rule::Transaction},
        {"fees/x/Pay.cpp", "void f(db::Sqlca &s) {\n    db::PgPipeline p(s);\n    p.addBegin();\n}", Rule::Transaction,
         3},
        {"staffing/x/Plan.cpp", "bool f(db::Transaction &tx) { return tx.commit(); }", std::nullopt},
        {"staffing/x/Plan.cpp",
         "bool f(QSaveFile &file) { db::Transaction tx(sqlca(), db::Transaction::Mode::Read); tx.rollback(); "
         "return file.commit(); }",
         std::nullopt},
        // Writing SQL in a window's files.
        {"staffing/x/w_plan.cpp", "void f() { run(\"UPDATE t_ksry SET lwf = 0\"); }", Rule::WindowWrite},
        {"staffing/x/w_plan.cpp", "void f() { run(\"delete from t_ksry\"); }", Rule::WindowWrite},
        {"staffing/x/w_plan.cpp", "void f() { run(\"INSERT OR REPLACE INTO t_ksry VALUES (?)\"); }", Rule::WindowWrite},
        {"staffing/x/w_plan.cpp", "void f() { run(\"REPLACE INTO t_ksry VALUES (?)\"); }", Rule::WindowWrite},
        {"staffing/x/w_plan.cpp", "void f() { run(\"UPDATE t_ksry AS k SET lwf = 0\"); }", Rule::WindowWrite},
        {"staffing/x/w_plan.cpp", "void f() { run(\"UPDATE main.t_ksry SET lwf = 0\"); }", Rule::WindowWrite},
        {"staffing/x/w_plan.cpp", "void f() { run(\"UPDATE \" \"t_ksry SET lwf = 0\"); }", Rule::WindowWrite},
        {"staffing/x/w_plan.h", "inline void f() { run(\"INSERT INTO t_ksry VALUES (?)\"); }", Rule::WindowWrite},
        {"staffing/x/w_plan.cpp", "void f() { run(\"SELECT 1 FROM t_ksry FOR UPDATE\"); }", std::nullopt},
        {"staffing/x/Plan.cpp", "void f() { run(\"DELETE FROM t_ksry\"); }", std::nullopt},
        // A write unit that does not read the operator again.
        {"fees/x/Pay.cpp", "db::WriteOutcome pay(db::Sqlca &s) {\n    db::Transaction tx(s);\n    return {};\n}",
         Rule::UnitWithoutOperator, 2},
        {"registers/x/Save.cpp", "void f(db::Sqlca &s) { db::Transaction unit{s, db::Transaction::Mode::Write}; }",
         Rule::UnitWithoutOperator},
        {"draw/x/Draw.cpp", "void f(db::Sqlca &s) {\n    db::Transaction tx(s,\n                       bound);\n}",
         Rule::UnitWithoutOperator, 2},
        {"staffing/x/Plan.cpp", "void f(db::Sqlca &s) { std::optional<db::Transaction> unit; unit.emplace(s); }",
         Rule::UnitWithoutOperator},
        {"core/x/Pay.cpp", "void f(db::Sqlca &s) { auto u = std::make_unique<db::Transaction>(s); }",
         Rule::UnitWithoutOperator},
        {"maintenance/x/Clear.cpp", "void f(db::Sqlca &s) { auto *u = new db::Transaction(s); }",
         Rule::UnitWithoutOperator},
        {"fees/x/Pay.cpp",
         "void f(db::Sqlca &s) { core::ActionUnit unit(s); db::Transaction &tx = unit; db::lockExam(tx, 1); }",
         std::nullopt},
        {"fees/x/Pay.cpp",
         "void f(db::Sqlca &s) {\n    db::Transaction read(s,\n                         "
         "db::Transaction::Mode::Read);\n}",
         std::nullopt},
        {"fees/x/Pay.cpp", "// a db::Transaction tx(s) in a comment\nQString t = \"db::Transaction tx(s)\";",
         std::nullopt},
        {"platform/db/Unit.cpp", "void f(Sqlca &s) { Transaction tx(s); }", std::nullopt},
        {"platform/grid/Save.cpp", "void f(db::Sqlca &s) { db::Transaction tx(s); }", std::nullopt},
        {"core/base/ActionUnit.cpp", "ActionUnit::ActionUnit(db::Sqlca &s) : m_tx(s) {}", std::nullopt},
        {"core/login/Passwords.cpp",
         "void checkStored(db::Sqlca &s) { db::Transaction tx(s); }\nvoid other(db::Sqlca &s) { db::Transaction "
         "tx(s); }",
         Rule::UnitWithoutOperator, 2},
        // A part takes its caller's unit and opens none; the group is the
        // database layer's.
        {"staffing/x/Part.cpp", "void part(db::Transaction &tx)\n{\n    core::ActionUnit own(tx.sqlca());\n}",
         Rule::UnitInPart, 3},
        {"platform/db/Part.cpp",
         "bool part(Transaction &tx, int n)\n{\n    if (n)\n        return false;\n    Transaction inner(tx.sqlca());\n"
         "    return inner.ok();\n}",
         Rule::UnitInPart, 5},
        {"platform/grid/Part.cpp",
         "void part(int n, db::Transaction &tx) { auto u = std::make_unique<db::Transaction>(s); }", Rule::UnitInPart},
        {"fees/x/Part.cpp",
         "db::Transaction &unit(Holder &h) { return h.tx; }\nvoid run(db::Transaction &tx) { db::Transaction &same = "
         "tx; }",
         std::nullopt},
        {"core/x/Save.cpp",
         "int save(const std::function<int(db::Transaction &)> &under)\n{\n    core::ActionUnit tx(s);\n    return "
         "under(tx);\n}",
         std::nullopt},
        {"staffing/x/Plan.cpp", "bool f(db::Sqlca &s) { return s.atomic([&] { return s.run(\"DELETE FROM t\"); }); }",
         Rule::GroupOutsideDb},
        {"bench/x/Fill.cpp", "bool fill(db::Sqlca &s)\n{\n    return s.atomic([] { return true; });\n}",
         Rule::GroupOutsideDb, 3},
        {"tests/staffing/PlanTest.cpp", "void t(db::Sqlca &s) { s.atomic([] { return true; }); }",
         Rule::GroupOutsideDb},
        {"tests/platform/db/GroupTest.cpp", "void t(db::Sqlca &s) { s.atomic([] { return true; }); }", std::nullopt},
        {"platform/db/Lock.cpp", "bool f(Sqlca &s) { return s.inAtomic() || s.atomic(work); }", std::nullopt},
        {"staffing/x/Plan.cpp",
         "// atomic() in a comment\nbool f(db::Transaction &tx) { std::atomic<int> n(0); return tx.allOrNone(w); }",
         std::nullopt},
        // The fee states tested outside their one test.
        {"registers/x/Plan.cpp", "QString s = \"SELECT 1 FROM t_ksry f WHERE f.lwfsh IN ('0', '1')\";",
         Rule::FeeStateTest},
        {"messaging/x/Sms.cpp", "QString s = QStringLiteral(\"AND k.lwfsh in ( '2','3')\");", Rule::FeeStateTest},
        {"fees/x/Tax.cpp", "QString s = \"WHERE COALESCE(r.lwfsh, '') = '2'\";", Rule::FeeStateTest},
        {"fees/x/Tax.cpp", "QString s = \"WHERE lwfsh < 2\";", Rule::FeeStateTest},
        {"fees/x/w_fee.cpp", "bool f(dw::Grid &g) { return g.find(\"lwfsh>='2'\", 1, 9) > 0; }", Rule::FeeStateTest},
        {"fees/x/Tax.cpp", "QString s = \"WHERE lwfsh <> '3' AND gd = '0'\";", Rule::FeeStateTest},
        {"core/FeeStates.cpp", "QString f() { return \"COALESCE(t.lwfsh, '') IN ('2', '3')\"; }", std::nullopt},
        {"fees/x/Fee.cpp", "QString s = \"UPDATE t_ksry SET lwfsh = ? WHERE lwfsh = ? AND xh = 12\";", std::nullopt},
        {"fees/x/Fee.cpp", "QString s = \"isnull(lwfsh) or lwfsh<>'0'\", t = \"lwfsh='1'\";", std::nullopt},
        {"fees/x/Fee.cpp", "QString s = \"SELECT lwfsh, gzgwdm FROM t_ksry WHERE ks_id = 2\";", std::nullopt},
        // Engine tests.
        {"fees/x/Fee.cpp", "bool pg(db::Sqlca &s) { return s.engine() == db::Engine::Postgres; }", Rule::EngineTest},
        {"fees/x/Fee.cpp", "bool pg(db::Sqlca &s) { return db::Engine::Sqlite != s.engine(); }", Rule::EngineTest},
        {"fees/x/Fee.cpp", "int pg(db::Sqlca &s) {\n    switch (s.engine()) {\n    default: return 0;\n    }\n}",
         Rule::EngineTest, 2},
        {"fees/x/Fee.cpp",
         "int pg(db::Engine e) {\n    switch (e) {\n    case db::Engine::Postgres: return 1;\n    default: return 0;\n "
         "   }\n}",
         Rule::EngineTest, 3},
        {"fees/x/Fee.cpp", "bool pg(db::Sqlca &s) { const auto e = s.engine(); return e == db::Engine::Postgres; }",
         Rule::EngineTest},
        {"fees/x/Fee.cpp", "bool pg(db::Sqlca &s) { return s.database().driverName() == \"QPSQL\"; }",
         Rule::EngineTest},
        {"fees/x/Fee.cpp", "bool lite(db::Sqlca &s) { return s.dialect().isSqlite(); }", Rule::EngineTest},
        {"platform/grid/Fee.cpp", "bool pg(const db::Dialect &d) { return d.isPostgres(); }", Rule::EngineTest},
        {"platform/db/Fee.cpp", "bool pg(Sqlca &s) { return s.engine() == Engine::Postgres; }", std::nullopt},
        {"fees/x/Fee.cpp", "QStringList f() { return db::schemaStatements(db::Engine::Sqlite); }", std::nullopt},
        // The session protocol's flags: the database layer's alone, without
        // allowances (an engine test allowed in a function does not let it
        // read them).
        {"draw/x/Draw.cpp",
         "bool store(db::Sqlca &s) {\n    if (db::SessionProtocol(s.engine()).storesRowByRow())\n        return "
         "eachRow(s);\n    return setBased(s);\n}",
         Rule::ProtocolFlag, 2},
        {"fees/x/Fee.cpp", "bool f(const P &p) { return p.lockIsTransaction(); }", Rule::ProtocolFlag},
        {"maintenance/x/Copy.cpp", "int f(const P &p) { return p.pipedRows() + p.copyRows(true); }",
         Rule::ProtocolFlag},
        {"core/settings/w_odbc.cpp", "void w_odbc::engineChanged() { show(p.failureAbortsTransaction()); }",
         Rule::ProtocolFlag},
        {"platform/db/Unit.cpp", "bool f(Sqlca &s) { return SessionProtocol(s.engine()).lockIsTransaction(); }",
         std::nullopt},
        {"fees/x/Fee.cpp",
         "// stored one a statement where storesRowByRow() says so\nQString s = \"lockIsTransaction\";\nvoid "
         "copyRowsIntoLive();",
         std::nullopt},
        // Includes.
        {"core/x/A.cpp", "#include \"staffing/publish/Publication.h\"", Rule::IncludeLayer},
        {"platform/x/A.cpp", "#include \"core/AppState.h\"", Rule::IncludeLayer},
        {"cipher/A.cpp", "#include \"platform/Settings.h\"", Rule::IncludeLayer},
        {"registers/x/A.cpp", "#include \"app/Main.h\"", Rule::IncludeLayer},
        {"registers/x/A.cpp", "#include \"staffing/publish/w_gbap.h\"", Rule::SubsystemWindow},
        {"registers/x/A.cpp", "#include \"staffing/publish/Publication.h\"", std::nullopt},
        {"registers/x/A.cpp", "#include \"registers/units/w_gzdw.h\"", std::nullopt},
        {"app/A.cpp", "#include \"staffing/publish/w_gbap.h\"\n#include \"core/AppState.h\"", std::nullopt},
        {"core/x/A.cpp", "#include \"../AppState.h\"", Rule::IncludeForm, 1, {{"core/AppState.h", ""}}},
        {"core/x/A.cpp", "#include \"./B.h\"", Rule::IncludeForm, 1, {{"core/x/B.h", ""}}},
        {"core/x/A.cpp", "#include \"B.h\"", Rule::IncludeForm, 1, {{"core/x/B.h", ""}}},
        {"core/x/A.cpp", "#include <core/AppState.h>", Rule::IncludeForm},
        {"staffing/x/A.cpp", "#include <platform/db/Sqlca.h>", Rule::IncludeForm},
        {"core/x/A.cpp",
         "#include <QString>\n#include <vector>\n#include \"core/x/B.h\"",
         std::nullopt,
         1,
         {{"core/x/B.h", ""}}},
        {"core/x/A.h",
         "#pragma once\n#include \"core/x/B.h\"",
         Rule::IncludeCycle,
         2,
         {{"core/x/B.h", "#pragma once\n#include \"core/x/A.h\""}}},
        {"core/x/A.h",
         "#pragma once\n#include \"core/x/C.h\"\n#include \"core/x/B.h\"",
         Rule::IncludeCycle,
         3,
         {{"core/x/B.h", "#include \"core/x/D.h\""}, {"core/x/D.h", "#include \"core/x/A.h\""}, {"core/x/C.h", ""}}},
        {"core/x/A.h", "#pragma once\n#include \"core/x/A.h\"", Rule::IncludeCycle, 2},
        {"core/x/A.h",
         "#include \"core/x/B.h\"",
         std::nullopt,
         1,
         {{"core/x/B.h", "#include \"core/x/C.h\""},
          {"core/x/C.cpp", "#include \"core/x/A.h\"\n#include \"core/x/B.h\""}}},
        // An allowance covers its one function in its one file, for its one rule.
        {"maintenance/backup/Backup.cpp",
         "void copyDatabase() { pipeline.rollback(); }\nvoid restoreMembers() { pipeline.rollback(); }",
         Rule::Transaction, 2},
        {"maintenance/backup/Backup.cpp",
         "class BackupCheck {\n    void check() { pipeline.addCommit(); }\n};\nvoid f(db::Sqlca &s) { "
         "s.run(\"COMMIT\"); }",
         Rule::Transaction, 4},
        {"maintenance/backup/Backup.cpp",
         "bool copyRowsIntoLive(db::PgPipeline &p) {\n    p.addBegin();\n    auto later = [&] { p.rollback(); };\n    "
         "return true;\n}\nvoid saveSiteFees(db::PgPipeline &p) { p.addCommit(); }",
         Rule::Transaction, 6},
        {"maintenance/backup/Backup.cpp",
         "class BackupCheck {\n    void check(sqlite3 *h) { sqlite3_exec(h, \"BEGIN\", 0, 0, 0); }\n};\nvoid "
         "backupSqlite(db::Sqlca &s) { s.run(\"BEGIN\"); }",
         Rule::Transaction, 4},
        {"maintenance/backup/Backup.cpp",
         "Result copyRowsIntoLive(sqlite3 *h) {\n    runOn(h, \"BEGIN\");\n}\nResult restorePg(db::Sqlca &s) {\n    "
         "s.run(\"BEGIN\");\n}",
         Rule::Transaction, 5},
        {"maintenance/backup/Backup.cpp",
         "MaintenanceResult copyRowsIntoLive(sqlite3 *h)\n{\n    runOn(h, QStringLiteral(\"BEGIN\"));\n    if "
         "(sqlca().dialect().isSqlite())\n        return {};\n}",
         Rule::EngineTest, 4},
        {"core/settings/w_odbc.cpp",
         "void w_odbc::engineChanged() {\n    show(engine() == db::Engine::Postgres);\n    run(\"DELETE FROM "
         "t_dbpz\");\n}",
         Rule::WindowWrite, 3},
        {"core/settings/w_odbc.cpp",
         "void w_odbc::engineChanged() { show(engine() == db::Engine::Postgres); }\nvoid w_odbc::save() { "
         "keep(engine() == db::Engine::Sqlite); }",
         Rule::EngineTest, 2},
        {"core/settings/w_odbc.cpp", "bool server = engine() == db::Engine::Postgres;", Rule::EngineTest},
        {"platform/grid/GridUpdate.cpp",
         "bool GridUpdate::queue(db::PgPipeline &p) { return d.isPostgres(); }\nint GridUpdate::run() { return "
         "d.isPostgres(); }",
         Rule::EngineTest, 2},
        {"staffing/x/Plan.cpp", "void DrawSite::draw() { pipeline.rollback(); }", Rule::Transaction},
        // Something left on the server session.
        {"maintenance/x/Mark.cpp", "void f(db::Sqlca &s) { s.scalar(\"SELECT pg_try_advisory_lock(1, 2)\"); }",
         Rule::SessionBound},
        {"platform/db/Mark.cpp", "void f(db::Sqlca &s) { s.scalar(\"SELECT pg_advisory_unlock(?)\", {1}); }",
         Rule::SessionBound},
        {"platform/db/Notice.cpp", "void f(PGconn *c) { PQexec(c, \"LISTEN ruvo_restored; SELECT 1\"); }",
         Rule::SessionBound},
        {"platform/db/Bounds.cpp", "QString f(int ms) { return QStringLiteral(\"SET lock_timeout = %1\").arg(ms); }",
         Rule::SessionBound},
        {"platform/db/Bounds.cpp", "QString f() { return \"SET SESSION search_path TO x\"; }", Rule::SessionBound},
        {"platform/db/Bounds.cpp", "QString f() { return \"SELECT set_config('search_path', ?, false)\"; }",
         Rule::SessionBound},
        {"fees/x/Pay.cpp", "QString f() { return \"PREPARE pay (integer) AS SELECT $1\"; }", Rule::SessionBound},
        {"platform/db/Run.cpp", "void f(PGconn *c) {\n    PQsendPrepare(c, \"s1\", \"SELECT 1\", 0, nullptr);\n}",
         Rule::SessionBound, 2},
        {"fees/x/Pay.cpp", "QString f() { return \"CREATE TEMPORARY TABLE pay_rows (k integer)\"; }",
         Rule::SessionBound},
        {"fees/x/Pay.cpp", "QString f() { return \"CREATE TEMP TABLE pay_rows (k integer) ON COMMIT DROP\"; }",
         std::nullopt},
        {"platform/db/Bounds.cpp",
         "QString f() { return \"SET LOCAL lock_timeout = 5; SELECT set_config('lock_timeout', ?, true), "
         "pg_advisory_xact_lock(1), pg_try_advisory_xact_lock_shared(2)\"; }",
         std::nullopt},
        {"fees/x/Pay.cpp", "QString f() { return \"UPDATE t_ksry SET lwf = 0; SET TRANSACTION READ ONLY\"; }",
         std::nullopt},
        // One row written by its key: only for the row a window showed.
        {"registers/x/Reset.cpp",
         "db::WriteOutcome reset(db::Sqlca &s, qint64 xh)\n{\n    s.run(QStringLiteral(\"UPDATE t_gzry SET ry_password "
         "= ? "
         "WHERE xh = ?\"), {xh});\n}",
         Rule::UnshownKeyWrite, 3},
        {"fees/x/Codes.cpp",
         "void f(db::Sqlca &s, const QString &c) { s.run(\"delete from T_KHH where khh_xh=?\", {c}); }",
         Rule::UnshownKeyWrite},
        {"registers/x/Reset.cpp",
         "db::WriteOutcome reset(db::Sqlca &s, const ShownPerson &p)\n{\n    s.run(QStringLiteral(\"UPDATE t_gzry SET "
         "ry_password = ? WHERE xh = ?\"), {p.xh});\n}",
         std::nullopt},
        // Not one row by its key, or not a subsystem.
        {"fees/x/Fees.cpp", "void f(db::Sqlca &s) { s.run(\"DELETE FROM t_ksry WHERE ks_id = ?\", {1}); }",
         std::nullopt},
        {"fees/x/Fees.cpp", "void f(db::Sqlca &s) { s.run(\"UPDATE t_gzry SET bz = ? WHERE xh = ? AND xm = ?\"); }",
         std::nullopt},
        {"core/x/Hold.cpp", "void f(db::Sqlca &s) { s.run(\"UPDATE t_gzry SET xh = xh WHERE xh = ?\"); }",
         std::nullopt},
    };
    // Every case gets a tree of its own in a temporary folder, so no file of one case can resolve
    // an include or declare a variable for another.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.text);
        QTemporaryDir tree;
        ASSERT_TRUE(tree.isValid());
        std::vector<std::pair<const char *, const char *>> planted{{c.file, c.text}};
        planted.insert(planted.end(), c.more.begin(), c.more.end());
        for (const auto &[name, text] : planted) {
            const QString path = tree.filePath(QString::fromLatin1(name));
            // The folders have to exist first, since opening a file for writing does not create
            // them.
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The file is closed when it goes out of scope at the end of the pass, so its text is
            // on disk before checkTree reads it.
            file.write(text);
        }
        std::vector<Finding> found = checkTree(tree.path());
        // The same filter as for the real tree, which is what puts the allowances themselves to
        // the test in the cases for Backup.cpp and w_odbc.cpp.
        std::erase_if(found, allowed);
        if (!c.rule) {
            EXPECT_TRUE(found.empty()) << describe(found).toStdString();
            continue;
        }
        // Stops the test if the count is wrong, since the lines below read the first element. A
        // fault reported twice fails here as well.
        ASSERT_EQ(found.size(), 1u) << describe(found).toStdString();
        EXPECT_EQ(found[0].rule, *c.rule) << describe(found).toStdString();
        // For a cycle this asks that the case's own file sorts before the others in it, as
        // core/x/A.h does, because findCycles reports at the first name.
        EXPECT_EQ(found[0].file, QString::fromLatin1(c.file));
        EXPECT_EQ(found[0].line, c.line);
    }
}

// The checks see a file only as well as it is read: a literal or comment
// taken for code (or code for one) shifts every brace after it, and the
// functions the allowances name with them.
TEST(HouseRulesTest, EveryFileIsReadWhole)
{
    // The braces in the character literals, comments, strings and raw strings are unpaired or
    // misleading on purpose. If any of them were taken for code, the stack would end unbalanced or
    // f would not be the only function found.
    const Source planted =
        lex(QStringLiteral("char open = '{', quote = '\\'', close = '}';\n"
                           "int n = 1'000'000; // {\n"
                           "/* } */ const char *a = \"}\\\"{\", *b = R\"x(})\" {)x\", *c = u8R\"(})\";\n"
                           "void f() { g(a, b, c); }\n"));
    const Functions functions(planted.code);
    EXPECT_TRUE(functions.balanced());
    EXPECT_EQ(functions.names(), QStringList{QStringLiteral("f")});
    QStringList literals;
    for (const Literal &l : planted.literals)
        literals << l.text;
    // The first text keeps its backslash, because lex stores escapes as written. The three stay
    // separate literals, since a comma and a variable's name stand between them.
    EXPECT_EQ(literals, (QStringList{QStringLiteral("}\\\"{"), QStringLiteral("})\" {"), QStringLiteral("}")}));

    // Holds each source file to the same condition. A file that fails here would give wrong
    // function names, and with them wrong matches against the allowances.
    for (const auto &[rel, f] : readTree(QStringLiteral(RUVO_SOURCE_DIR)))
        EXPECT_TRUE(Functions(f.source.code).balanced()) << rel.toStdString();
}

// The function a finding is in, as an allowance names it.
TEST(HouseRulesTest, AFindingKnowsItsFunction)
{
    // One sample for each kind of header: a constructor with a braced member initialiser, an
    // operator, a struct in a class, a template with a default argument and trailing return type,
    // a lambda, a loop, and a function after the namespace has closed.
    const QString text =
        QStringLiteral("namespace db {\n"
                       "class Backup : public QObject {\n"
                       "    Q_OBJECT\n"
                       "public:\n"
                       "    explicit Backup(QObject *parent = nullptr) : QObject(parent), m_rows{0} { begin(); }\n"
                       "    bool operator==(const Backup &) const { return same(); }\n"
                       "    struct Part { int size() const { return count(); } };\n"
                       "};\n"
                       "template <class T, int N = 2>\n"
                       "auto Backup::copy(const T &t) const noexcept -> std::map<QString, T>\n"
                       "{\n"
                       "    if (t) { run(); }\n"
                       "    auto each = [&](int i) { step(i); };\n"
                       "    for (int i = 0; i < N; ++i) { each(i); }\n"
                       "}\n"
                       "} // namespace db\n"
                       "static void after() { done(); }\n");
    const Source source = lex(text);
    const Functions functions(source.code);
    const struct {
        // Counted from 0 in the text above, so 4 is the constructor's line; the failure message
        // adds one.
        int line;
        const char *word;
        // The last three cases lie outside any function and expect an empty name. "step" stands in
        // a lambda and still belongs to Backup::copy, since a lambda opens only a block.
        const char *function;
    } cases[] = {
        {4, "begin", "Backup::Backup"},
        {5, "same", "Backup::operator=="},
        {6, "count", "Backup::Part::size"},
        {11, "run", "Backup::copy"},
        {12, "step", "Backup::copy"},
        {13, "each(i)", "Backup::copy"},
        {16, "done", "after"},
        {15, "}", ""},
        {1, "class", ""},
        {7, "}", ""},
    };
    for (const auto &c : cases) {
        const int column = int(source.code[c.line].indexOf(QLatin1String(c.word)));
        // A word that is not on its line gives -1. The test stops there, as a mistake in the table
        // would otherwise look like a wrong function.
        ASSERT_GE(column, 0) << c.word;
        EXPECT_EQ(functions.at(c.line, column), QLatin1String(c.function)) << "line " << c.line + 1 << ": " << c.word;
    }
}

} // namespace
