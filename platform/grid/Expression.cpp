// The parser of the expression language and the Expression handle.
#include "platform/grid/Expression.h"
#include "platform/grid/ExpressionNodes.h"

#include <algorithm>
#include <unordered_map>

namespace dw {

using namespace detail;

// ---------------------------------------------------------------- names

NameList::NameList(const QStringList &names)
{
    for (const auto &n : names)
        append(n);
}

// Matching ignores case because each name is stored by its lower-case form. A name that repeats an
// earlier one is skipped and takes no number: "a", "A", "b" gives a = 0 and b = 1.
void NameList::append(const QString &name)
{
    const QString key = name.toLower();
    if (!m_index.contains(key))
        m_index.insert(key, int(m_index.size()));
}

int NameList::column(QStringView name) const
{
    // Names are mostly written in lower case already: those are looked up as
    // they stand, without a copy (the key only views the caller's text).
    const bool lower = std::none_of(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x80 || (c >= u'A' && c <= u'Z'); });
    // A name with any character from 0x80 up goes the slower way through toLower(), since the A to
    // Z test says nothing about its case. The raw-data key must not outlive this lookup. An
    // unknown name gives -1 either way.
    if (lower)
        return m_index.value(QString::fromRawData(name.data(), name.size()), -1);
    return m_index.value(name.toString().toLower(), -1);
}

// ---------------------------------------------------------------- functions

void FunctionSet::add(const QString &name, int minArgs, int maxArgs, FunctionBody body)
{
    // Inserting under an existing name replaces that function. The lower-case key is what lets
    // find and remove ignore case.
    m_functions.insert(name.toLower(), Function{minArgs, maxArgs, std::move(body)});
}

void FunctionSet::remove(const QString &name)
{
    m_functions.remove(name.toLower());
}

// The result points into the set's own storage, or is null for an unknown name. Changing the set
// afterwards can leave the pointer dangling.
const Function *FunctionSet::find(QStringView name) const
{
    auto it = m_functions.constFind(name.toString().toLower());
    return it == m_functions.constEnd() ? nullptr : &it.value();
}

// One set for the whole process, created on the first call. parseCall asks it last, after the
// caller's own set and the built-in functions. add, remove and find take no lock, so changes must
// not run at the same time as a compile on another thread.
FunctionSet &FunctionSet::global()
{
    static FunctionSet set;
    return set;
}

// ---------------------------------------------------------------- quoting

QString quote(QStringView text)
{
    QString out;
    // Room for the two quotes only; each escaped character makes the text one longer and may grow
    // the buffer.
    out.reserve(text.size() + 2);
    out += u'\'';
    for (QChar c : text) {
        // Escapes exactly what the lexer treats specially inside single quotes, so the literal
        // reads back as the same text: it's becomes 'it~'s'. The "~" itself must be doubled, or
        // the two characters ~n would come back as a line break. A real line break needs no
        // escape, as the lexer takes it as it stands.
        if (c == u'~' || c == u'\'')
            out += u'~';
        out += c;
    }
    out += u'\'';
    return out;
}

// ---------------------------------------------------------------- parser

namespace {

// Nesting (parentheses, function calls, "not", signs) deeper than this is
// refused, and so is a tree deeper than MaxDepth (a long chain of operators):
// evaluating and freeing the tree recurse once per level.
constexpr int MaxNesting = 256;
constexpr int MaxDepth = 1024;

// Numbers are written with the digits 0 to 9 only.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// For numbers and texts, value holds what was read while text keeps the source spelling, quotes
// included, for error messages. Other kinds leave value at its default.
struct Token {
    enum Kind { End, Number, String, Ident, Op, LParen, RParen, Comma } kind = End;
    QString text;
    Value value;
    qsizetype pos = 0;
};

// A recursive descent parser, used for one text only. Each grammar method handles one level of
// precedence and calls the next tighter one: or, and, not, comparison, + and -, * and /, sign and
// power, primary. A null node means failure, with the reason in m_error, and every caller passes
// it up at once. The text and names are held by reference and must outlive the parser.
class Parser {
public:
    Parser(const QString &text, const Names &names, const FunctionSet *extra)
        : m_text(text), m_names(names), m_extra(extra)
    {
    }

    NodePtr parse(QString *error)
    {
        // The whole text is split into tokens first, so an unreadable character is reported even
        // when an earlier part is already wrong in its grammar.
        if (!lex()) {
            *error = m_error;
            return {};
        }
        NodePtr root = parseOr();
        // parseOr stops at the first token it can't use. In "a b" it returns the tree for a, and
        // the b left over has to be refused here or it would be silently ignored.
        if (root && peek().kind != Token::End)
            fail(QStringLiteral("多余的内容“%1”").arg(peek().text));
        if (!m_error.isEmpty()) {
            *error = m_error;
            return {};
        }
        return root;
    }

    // These three are filled in while the tree is built. After a failed parse they keep whatever
    // was met before the error.
    bool aggregates = false;
    bool position = false;
    std::vector<int> columns;

private:
    // Depth of the trees built so far, by node (leaves are not recorded: 1).
    int depthOf(const Node *n) const
    {
        // Node addresses are usable as keys because a recorded node is freed only when the whole
        // parse fails. The constant that parseUnary folds away is a leaf and was never recorded,
        // so a new node at its address can't pick up an old depth.
        auto it = m_depths.find(n);
        return it == m_depths.end() ? 1 : it->second;
    }
    // Records the depth of a new node over its children; fails when it is
    // too deep.
    NodePtr built(NodePtr n, std::initializer_list<const Node *> children)
    {
        int d = 0;
        for (const Node *c : children)
            d = std::max(d, depthOf(c));
        // A chain such as a + a + a leans to the left and gains one level per operator, without
        // adding to the nesting count. 1023 operators give depth 1024 and pass; one more gives
        // 1025 and fails.
        if (d + 1 > MaxDepth)
            return fail(QStringLiteral("表达式太复杂（超过%1层）").arg(MaxDepth));
        m_depths[n.get()] = d + 1;
        return n;
    }
    // For nodes with a list of children. The caller still owns the list here and moves it into the
    // node afterwards, so the depths are read while the pointers are in place. "more" is a further
    // child outside the list, the left operand of "in". A call without arguments gets depth 1.
    NodePtr built(NodePtr n, const std::vector<NodePtr> &children, const Node *more = nullptr)
    {
        int d = more ? depthOf(more) : 0;
        for (const auto &c : children)
            d = std::max(d, depthOf(c.get()));
        if (d + 1 > MaxDepth)
            return fail(QStringLiteral("表达式太复杂（超过%1层）").arg(MaxDepth));
        m_depths[n.get()] = d + 1;
        return n;
    }
    // Counts one level of nesting while it lives.
    struct Nesting {
        explicit Nesting(Parser &p) : parser(p) { ++parser.m_nesting; }
        // Counting down in the destructor keeps the count right on every way out of a method,
        // including the early returns after an error.
        ~Nesting() { --parser.m_nesting; }
        // Tested after the level has been counted, so 256 levels pass and the 257th fails. Each
        // parenthesis leads to one more parseUnary: a value inside 255 pairs is at level 256.
        bool tooDeep() const { return parser.m_nesting > MaxNesting; }
        Parser &parser;
    };
    NodePtr tooDeep() { return fail(QStringLiteral("表达式嵌套太深（超过%1层）").arg(MaxNesting)); }

    // ---- lexer
    bool lex()
    {
        const QString &s = m_text;
        qsizetype i = 0;
        while (i < s.size()) {
            const QChar c = s[i];
            if (c.isSpace()) {
                ++i;
                continue;
            }
            Token t;
            t.pos = i;
            // A sign is never part of a number, so "5-3" gives three tokens. A point starts a
            // number only when a digit follows, as in ".5".
            if (isAsciiDigit(c) || (c == u'.' && i + 1 < s.size() && isAsciiDigit(s[i + 1]))) {
                qsizetype j = i;
                bool point = false, exponent = false;
                while (j < s.size()) {
                    const QChar d = s[j];
                    if (isAsciiDigit(d)) {
                        ++j;
                    } else if (d == u'.' && !point && !exponent) {
                        // Only one point is taken, and none after an exponent. "1.2.3" becomes 1.2
                        // and .3, and the second number is then refused as surplus.
                        point = true;
                        ++j;
                    } else if ((d == u'e' || d == u'E') && !exponent && j + 1 < s.size() &&
                               (isAsciiDigit(s[j + 1]) || ((s[j + 1] == u'-' || s[j + 1] == u'+') && j + 2 < s.size() &&
                                                           isAsciiDigit(s[j + 2])))) {
                        // An "e" belongs to the number only if a digit, or a sign and a digit,
                        // follows; otherwise it starts a name. Stepping by two passes the "e" and
                        // the character after it, so that in "1e-5" the loop goes on at the 5.
                        exponent = true;
                        j += 2;
                    } else {
                        break;
                    }
                }
                t.kind = Token::Number;
                t.text = s.mid(i, j - i);
                // The exponent is tested first because such a number may have a point as well:
                // "1.5e3" is a real, "1.5" a decimal and "15" an integer.
                if (exponent) {
                    t.value = Value::real(t.text.toDouble());
                } else if (point) {
                    // A number written out is held exactly or not at all: one
                    // beyond the range of decimals is an error, not a nearby real.
                    const auto d = db::Decimal::parse(t.text);
                    if (!d) {
                        m_error = QStringLiteral("数值“%1”超出范围").arg(t.text);
                        return false;
                    }
                    t.value = Value::decimal(*d);
                } else {
                    bool ok = false;
                    const qint64 v = t.text.toLongLong(&ok);
                    // The digits are read without a sign, so the largest whole number that can be
                    // written is 9223372036854775807.
                    if (!ok) {
                        m_error = QStringLiteral("数值“%1”超出范围").arg(t.text);
                        return false;
                    }
                    t.value = Value::integer(v);
                }
                i = j;
            } else if (c == u'\'' || c == u'"') {
                QString lit;
                qsizetype j = i + 1;
                bool closed = false;
                while (j < s.size()) {
                    const QChar d = s[j];
                    // "~" takes the next character as it is, apart from n, t and r, which give
                    // line feed, tab and carriage return. This comes before the test for the
                    // closing quote, so that an escaped quote doesn't end the text. A "~" as the
                    // very last character is kept, and the text then fails as unclosed.
                    if (d == u'~' && j + 1 < s.size()) {
                        const QChar e = s[j + 1];
                        lit += e == u'n' ? QChar(u'\n') : e == u't' ? QChar(u'\t') : e == u'r' ? QChar(u'\r') : e;
                        j += 2;
                        continue;
                    }
                    // Only the kind of quote that opened the text closes it; the other kind can
                    // stand inside unescaped.
                    if (d == c) {
                        closed = true;
                        ++j;
                        break;
                    }
                    lit += d;
                    ++j;
                }
                if (!closed) {
                    m_error = QStringLiteral("文本没有结束的引号");
                    return false;
                }
                t.kind = Token::String;
                t.text = s.mid(i, j - i);
                t.value = Value::string(lit.isNull() ? QStringLiteral("") : lit);
                i = j;
            } else if (c.isLetter() || c == u'_') {
                qsizetype j = i;
                // Letters are meant in the Unicode sense, so Chinese column names work without
                // quoting. Digits, "$" and "#" may follow but not begin a name. Keywords are not
                // told apart here: they are plain names until the grammar asks for them with
                // isWord.
                while (j < s.size() && (s[j].isLetterOrNumber() || s[j] == u'_' || s[j] == u'$' || s[j] == u'#'))
                    ++j;
                t.kind = Token::Ident;
                t.text = s.mid(i, j - i);
                i = j;
            } else if (c == u'(') {
                t.kind = Token::LParen;
                t.text = c;
                ++i;
            } else if (c == u')') {
                t.kind = Token::RParen;
                t.text = c;
                ++i;
            } else if (c == u',') {
                t.kind = Token::Comma;
                t.text = c;
                ++i;
            } else {
                // The two-character operators have to come before the one-character ones. With "<"
                // tried first, "<=" would be split into "<" and "=".
                static const char *ops[] = {"<>", "!=", "<=", ">=", "=", "<", ">", "+", "-", "*", "/", "^"};
                bool found = false;
                for (const char *op : ops) {
                    const QLatin1String o(op);
                    if (QStringView(s).mid(i).startsWith(o)) {
                        t.kind = Token::Op;
                        t.text = o;
                        i += o.size();
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    m_error = QStringLiteral("无法识别的字符“%1”").arg(c);
                    return false;
                }
            }
            m_tokens.push_back(std::move(t));
        }
        // This closing token means the list is never empty after a successful lex, which peek and
        // next rely on.
        Token end;
        end.pos = s.size();
        m_tokens.push_back(end);
        return true;
    }

    const Token &peek(int ahead = 0) const
    {
        // Looking past the end gives the End token again, so callers may look ahead without
        // checking. The reference stays valid for the whole parse, as the tokens don't change once
        // lex is done.
        const size_t k = std::min(m_pos + ahead, m_tokens.size() - 1);
        return m_tokens[k];
    }
    Token next()
    {
        Token t = peek();
        // The position stops at the End token, so taking it repeatedly does no harm.
        if (m_pos < m_tokens.size() - 1)
            ++m_pos;
        return t;
    }
    bool isWord(const Token &t, const char *word) const
    {
        return t.kind == Token::Ident && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isOp(const Token &t, const char *op) const { return t.kind == Token::Op && t.text == QLatin1String(op); }
    NodePtr fail(const QString &message)
    {
        // The first message wins, being nearest to the real cause; later failures on the way out
        // don't replace it. Returning a null node lets callers write "return fail(...)".
        if (m_error.isEmpty())
            m_error = message;
        return {};
    }
    bool expect(Token::Kind kind, const QString &what)
    {
        if (peek().kind != kind) {
            fail(QStringLiteral("缺少%1").arg(what));
            return false;
        }
        next();
        return true;
    }

    // ---- grammar
    NodePtr parseOr()
    {
        NodePtr left = parseAnd();
        while (left && isWord(peek(), "or")) {
            next();
            NodePtr right = parseAnd();
            if (!right)
                return {};
            // The plain pointers are taken before the operands are moved, as left and right are
            // empty afterwards. The nodes themselves stay where they are, so built can still look
            // up their depths. The other methods do the same.
            const Node *l = left.get(), *r = right.get();
            left = built(std::make_unique<Logic>(Logic::Or, std::move(left), std::move(right)), {l, r});
        }
        return left;
    }

    NodePtr parseAnd()
    {
        NodePtr left = parseNot();
        while (left && isWord(peek(), "and")) {
            next();
            NodePtr right = parseNot();
            if (!right)
                return {};
            const Node *l = left.get(), *r = right.get();
            left = built(std::make_unique<Logic>(Logic::And, std::move(left), std::move(right)), {l, r});
        }
        return left;
    }

    NodePtr parseNot()
    {
        // "not" binds looser than a comparison, so "not a = 1" means not (a = 1). The level is
        // held while the operand is parsed, which bounds a run of "not not not ...".
        if (isWord(peek(), "not")) {
            next();
            const Nesting level(*this);
            if (level.tooDeep())
                return tooDeep();
            NodePtr operand = parseNot();
            if (!operand)
                return {};
            const Node *o = operand.get();
            return built(std::make_unique<Not>(std::move(operand)), {o});
        }
        return parseComparison();
    }

    // Takes at most one comparison, "like" or "in". In "a < b < c" the second "<" is left over and
    // the expression fails; parentheses are needed to compare a result again.
    NodePtr parseComparison()
    {
        NodePtr left = parseAdditive();
        if (!left)
            return {};
        // The reference keeps naming this token even after next() has moved on.
        const Token &t = peek();
        if (t.kind == Token::Op) {
            static const std::pair<const char *, CmpOp> ops[] = {{"=", CmpOp::Eq},  {"<>", CmpOp::Ne}, {"!=", CmpOp::Ne},
                                                                 {"<", CmpOp::Lt},  {"<=", CmpOp::Le}, {">", CmpOp::Gt},
                                                                 {">=", CmpOp::Ge}};
            for (const auto &[text, op] : ops) {
                if (t.text == QLatin1String(text)) {
                    next();
                    NodePtr right = parseAdditive();
                    if (!right)
                        return {};
                    const Node *l = left.get(), *r = right.get();
                    return built(std::make_unique<Compare>(op, std::move(left), std::move(right)), {l, r});
                }
            }
            return left;
        }
        bool negate = false;
        // "not" is taken here only with "like" or "in" directly behind it, hence the look at two
        // tokens. Otherwise it is left in place and the caller stops at it.
        if (isWord(t, "not") && (isWord(peek(1), "like") || isWord(peek(1), "in"))) {
            negate = true;
            next();
        }
        if (isWord(peek(), "like")) {
            next();
            NodePtr pattern = parseAdditive();
            if (!pattern)
                return {};
            // Stays the null character when no escape is given. The kind is tested before the
            // value is read, since only a text token is sure to hold a string.
            QChar escape;
            if (isWord(peek(), "escape")) {
                next();
                const Token e = next();
                if (e.kind != Token::String || e.value.stringRef().size() != 1)
                    return fail(QStringLiteral("escape 后应为一个字符的文本"));
                escape = e.value.stringRef().at(0);
            }
            const Node *l = left.get(), *r = pattern.get();
            return built(std::make_unique<Like>(std::move(left), std::move(pattern), negate, escape), {l, r});
        }
        if (isWord(peek(), "in")) {
            next();
            if (!expect(Token::LParen, QStringLiteral("“(”")))
                return {};
            std::vector<NodePtr> list;
            // At least one item is needed: for "in ()" parseAdditive meets the ")" and fails. An
            // item that is itself a comparison or a logical expression must be in parentheses.
            for (;;) {
                NodePtr item = parseAdditive();
                if (!item)
                    return {};
                list.push_back(std::move(item));
                if (peek().kind == Token::Comma) {
                    next();
                    continue;
                }
                break;
            }
            if (!expect(Token::RParen, QStringLiteral("“)”")))
                return {};
            const Node *l = left.get();
            // The node is made with an empty list, so that built can measure the items while they
            // are still in "list". They are moved in only after the depth has passed.
            NodePtr in = std::make_unique<In>(std::move(left), std::vector<NodePtr>(), negate);
            NodePtr checked = built(std::move(in), list, l);
            if (checked)
                static_cast<In *>(checked.get())->list = std::move(list);
            return checked;
        }
        return left;
    }

    NodePtr parseAdditive()
    {
        NodePtr left = parseMultiplicative();
        // The loop groups to the left: 10 - 3 - 2 is (10 - 3) - 2 = 5. Recursing for the right
        // operand instead would give 9.
        while (left && (isOp(peek(), "+") || isOp(peek(), "-"))) {
            const auto op = next().text == u'+' ? Arith::Add : Arith::Sub;
            NodePtr right = parseMultiplicative();
            if (!right)
                return {};
            const Node *l = left.get(), *r = right.get();
            left = built(std::make_unique<Arith>(op, std::move(left), std::move(right)), {l, r});
        }
        return left;
    }

    NodePtr parseMultiplicative()
    {
        NodePtr left = parseUnary();
        while (left && (isOp(peek(), "*") || isOp(peek(), "/"))) {
            const auto op = next().text == u'*' ? Arith::Mul : Arith::Div;
            NodePtr right = parseUnary();
            if (!right)
                return {};
            const Node *l = left.get(), *r = right.get();
            left = built(std::make_unique<Arith>(op, std::move(left), std::move(right)), {l, r});
        }
        return left;
    }

    // Signs and "^". Each operand, parenthesis and function argument comes through here, which
    // makes this the place where nesting is counted.
    NodePtr parseUnary()
    {
        const Nesting level(*this);
        if (level.tooDeep())
            return tooDeep();
        if (isOp(peek(), "-")) {
            next();
            NodePtr operand = parseUnary();
            if (!operand)
                return {};
            // A minus before a number gives a negative constant, which stays a leaf and adds no
            // depth. It also works through parentheses and repeated signs: - -5 becomes 5. In -2 ^
            // 2 the operand is already the power, so a Negate is built and the result is -(2 ^ 2).
            if (auto *c = dynamic_cast<Const *>(operand.get()); c && c->value.isNumber())
                return std::make_unique<Const>(arithmetic(Arith::Sub, Value::integer(0), c->value));
            const Node *o = operand.get();
            return built(std::make_unique<Negate>(std::move(operand)), {o});
        }
        if (isOp(peek(), "+")) {
            next();
            return parseUnary();
        }
        NodePtr base = parsePrimary();
        if (base && isOp(peek(), "^")) {
            next();
            // Calling parseUnary rather than parsePrimary allows a signed exponent, as in 2 ^ -1,
            // and groups to the right: 2 ^ 3 ^ 2 is 2 ^ (3 ^ 2).
            NodePtr exponent = parseUnary();
            if (!exponent)
                return {};
            const Node *l = base.get(), *r = exponent.get();
            return built(std::make_unique<Arith>(Arith::Pow, std::move(base), std::move(exponent)), {l, r});
        }
        return base;
    }

    NodePtr parsePrimary()
    {
        const Token t = next();
        switch (t.kind) {
        case Token::Number:
        case Token::String:
            return std::make_unique<Const>(t.value);
        case Token::LParen: {
            NodePtr inner = parseOr();
            if (!inner)
                return {};
            if (!expect(Token::RParen, QStringLiteral("“)”")))
                return {};
            return inner;
        }
        case Token::Ident:
            // A name followed by "(" is a function call even when a column has the same name.
            if (peek().kind == Token::LParen)
                return parseCall(t);
            return parseName(t);
        case Token::End:
            return fail(QStringLiteral("表达式不完整"));
        default:
            return fail(QStringLiteral("此处不应有“%1”").arg(t.text));
        }
    }

    NodePtr parseName(const Token &t)
    {
        // Columns are looked up before true and false, so a column called "true" hides the
        // constant.
        const int column = m_names.column(t.text);
        if (column >= 0) {
            // Each column is listed once, in the order of first use.
            if (std::find(columns.begin(), columns.end(), column) == columns.end())
                columns.push_back(column);
            return std::make_unique<Column>(column);
        }
        if (isWord(t, "true"))
            return std::make_unique<Const>(Value::boolean(true));
        if (isWord(t, "false"))
            return std::make_unique<Const>(Value::boolean(false));
        return fail(QStringLiteral("未知的列“%1”").arg(t.text));
    }

    NodePtr parseCall(const Token &name)
    {
        next(); // (
        const QString lower = name.text.toLower();
        // Tested before the other functions, so a function registered as "sum" or "count" is not
        // reached under that name.
        static const std::pair<const char *, Aggregate::Kind> aggregateNames[] = {
            {"sum", Aggregate::Sum}, {"count", Aggregate::Count}, {"avg", Aggregate::Avg},
            {"max", Aggregate::Max}, {"min", Aggregate::Min}};
        for (const auto &[text, kind] : aggregateNames) {
            if (lower == QLatin1String(text))
                return parseAggregate(kind);
        }
        std::vector<NodePtr> args;
        // No arguments at all are fine here, but after a comma another one must follow: "f(1,)"
        // fails.
        if (peek().kind != Token::RParen) {
            for (;;) {
                NodePtr a = parseOr();
                if (!a)
                    return {};
                args.push_back(std::move(a));
                if (peek().kind == Token::Comma) {
                    next();
                    continue;
                }
                break;
            }
        }
        if (!expect(Token::RParen, QStringLiteral("“)”")))
            return {};
        const int n = int(args.size());
        if (lower == QLatin1String("if")) {
            if (n != 3)
                return fail(QStringLiteral("if 需要 3 个参数"));
            const Node *c = args[0].get(), *a = args[1].get(), *b = args[2].get();
            return built(std::make_unique<If>(std::move(args[0]), std::move(args[1]), std::move(args[2])), {c, a, b});
        }
        // The caller's own set comes first and can replace a built-in function; the global set is
        // asked only for names neither of them has. Both limits on the argument count are
        // inclusive.
        const Function *f = m_extra ? m_extra->find(lower) : nullptr;
        if (!f)
            f = builtinFunction(lower);
        if (!f)
            f = FunctionSet::global().find(lower);
        if (!f)
            return fail(QStringLiteral("未知的函数“%1”").arg(name.text));
        if (n < f->minArgs || n > f->maxArgs)
            return fail(QStringLiteral("函数“%1”的参数个数不对").arg(name.text));
        // Decided by name alone, whichever set the function came from.
        if (lower == QLatin1String("getrow") || lower == QLatin1String("currentrow"))
            position = true;
        // Made without arguments first, for the same reason as the "in" node.
        NodePtr call = built(std::make_unique<Call>(f, std::vector<NodePtr>()), args);
        if (call)
            static_cast<Call *>(call.get())->args = std::move(args);
        return call;
    }

    // The name and "(" are already taken. Reads one expression, an optional "for all", "for page"
    // or "for group n", and the ")". "count(*)" is refused, as "*" can't begin an expression.
    NodePtr parseAggregate(Aggregate::Kind kind)
    {
        // One flag is enough, as a second level is never entered. It is cleared before a failed
        // operand is handed back.
        if (m_inAggregate)
            return fail(QStringLiteral("汇总函数不能嵌套"));
        m_inAggregate = true;
        NodePtr operand = parseOr();
        m_inAggregate = false;
        if (!operand)
            return {};
        Scope scope;
        if (isWord(peek(), "for")) {
            next();
            const Token w = next();
            if (isWord(w, "all")) {
                scope.kind = Scope::All;
            } else if (isWord(w, "page")) {
                scope.kind = Scope::Page;
            } else if (isWord(w, "group")) {
                const Token n = next();
                // The kind is tested first, then the type, so "1.0" and "1e0" are refused as group
                // numbers as well as 0.
                if (n.kind != Token::Number || n.value.type() != Type::Integer || n.value.toInteger() < 1)
                    return fail(QStringLiteral("分组号应为正整数"));
                scope.kind = Scope::Group;
                scope.group = int(n.value.toInteger());
            } else {
                return fail(QStringLiteral("不认识的汇总范围“%1”").arg(w.text));
            }
            if (isWord(peek(), "distinct"))
                return fail(QStringLiteral("不支持 distinct"));
        }
        if (!expect(Token::RParen, QStringLiteral("“)”")))
            return {};
        aggregates = true;
        const Node *o = operand.get();
        return built(std::make_unique<Aggregate>(kind, std::move(operand), scope), {o});
    }

    const QString &m_text;
    const Names &m_names;
    const FunctionSet *m_extra;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    QString m_error;
    bool m_inAggregate = false;
    int m_nesting = 0;
    std::unordered_map<const Node *, int> m_depths;
};

} // namespace

// ---------------------------------------------------------------- handle

struct Expression::Data {
    QString text;
    QString error;
    NodePtr root;
    bool aggregates = false;
    bool position = false;
    std::vector<int> columns;
};

namespace {
// Gives a default-made Expression something to point at, so that the accessors can follow m_d
// without testing it. The one block is shared by all of them.
const std::shared_ptr<const Expression::Data> &emptyData()
{
    static const std::shared_ptr<const Expression::Data> d = [] {
        auto e = std::make_shared<Expression::Data>();
        e->error = QStringLiteral("空表达式");
        return e;
    }();
    return d;
}
} // namespace

Expression::Expression() : m_d(emptyData()) {}

// Doesn't throw on a faulty text: the result then has no root and carries the message. Once built,
// the data is held as const.
Expression Expression::compile(const QString &text, const Names &names, const FunctionSet *extra)
{
    auto d = std::make_shared<Data>();
    d->text = text;
    if (text.trimmed().isEmpty()) {
        d->error = QStringLiteral("空表达式");
    } else {
        Parser p(text, names, extra);
        d->root = p.parse(&d->error);
        // Copied whether or not parsing succeeded. "sum(a) b" is invalid, yet hasAggregates() is
        // true and columns() lists a, so isValid() should be asked first.
        d->aggregates = p.aggregates;
        d->position = p.position;
        d->columns = std::move(p.columns);
        if (!d->root && d->error.isEmpty())
            d->error = QStringLiteral("表达式错误");
    }
    Expression e;
    e.m_d = std::move(d);
    return e;
}

bool Expression::isValid() const
{
    return m_d->root != nullptr;
}

const QString &Expression::text() const
{
    return m_d->text;
}

const QString &Expression::error() const
{
    return m_d->error;
}

Value Expression::evaluate(const Context &ctx, int row) const
{
    // An expression that didn't compile gives a default Value instead of failing.
    return m_d->root ? m_d->root->eval(ctx, row) : Value();
}

bool Expression::test(const Context &ctx, int row) const
{
    // Only Tri::True passes. Any other outcome gives false, and so does an expression that didn't
    // compile.
    return m_d->root && m_d->root->test(ctx, row) == Tri::True;
}

bool Expression::hasAggregates() const
{
    return m_d->aggregates;
}

bool Expression::dependsOnPosition() const
{
    return m_d->position;
}

const std::vector<int> &Expression::columns() const
{
    return m_d->columns;
}

} // namespace dw
