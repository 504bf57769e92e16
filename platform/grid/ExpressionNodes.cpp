/*
 * Evaluates compiled expression trees for one row at a time. Value nodes answer eval() with a
 * Value, condition nodes answer test() with True, False or Unknown, and both pull their operands
 * recursively from the same Context and row; an aggregate alone switches to other rows.
 * Comparisons of every sort end in compareValues() and calculations in arithmetic(), so the rules
 * for mixed kinds and NULL live in those two. Compare and Like prepare a shortcut in their
 * constructors for a column against a constant text, which reads the stored text without building
 * a Value.
 */
#include "platform/grid/ExpressionNodes.h"

#include <cmath>

namespace dw {

namespace {

// Compares in the kind that numericKind() picks for the pair, so two whole numbers are never
// passed through floating point.
int compareNumbers(const Value &a, const Value &b)
{
    switch (Value::numericKind(a, b)) {
    case Type::Integer: {
        const qint64 x = a.toInteger(), y = b.toInteger();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case Type::Decimal: {
        // in ten-thousandths, wide enough for every whole number
        auto raw = [](const Value &v) {
            // A whole number times the decimal scale can exceed 64 bits, hence the 128-bit type.
            // Comparing 2 with 1.5 becomes 20000 against 15000.
            return v.type() == Type::Decimal ? __int128(v.toDecimal().raw()) : __int128(v.toInteger()) * db::Decimal::One;
        };
        const __int128 x = raw(a), y = raw(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    default: {
        const double x = a.toReal(), y = b.toReal();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
}

// Plain code unit order: case sensitive and independent of the locale. The result is reduced to
// -1, 0 or 1 because compare() promises only a sign.
int compareTexts(QStringView a, QStringView b)
{
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool holds(detail::CmpOp op, int c)
{
    switch (op) {
    case detail::CmpOp::Eq:
        return c == 0;
    case detail::CmpOp::Ne:
        return c != 0;
    case detail::CmpOp::Lt:
        return c < 0;
    case detail::CmpOp::Le:
        return c <= 0;
    case detail::CmpOp::Gt:
        return c > 0;
    case detail::CmpOp::Ge:
        return c >= 0;
    }
    return false;
}

} // namespace

std::optional<int> compareValues(const Value &a, const Value &b)
{
    if (a.isNull() || b.isNull())
        return std::nullopt;
    if (a.isNumber() && b.isNumber())
        return compareNumbers(a, b);
    if (a.isString() && b.isString())
        return compareTexts(a.stringRef(), b.stringRef());
    // Dates and date-times share one time scale in milliseconds, so the two kinds can be compared
    // with each other.
    if (a.isTemporal() && b.isTemporal())
        return a.msecs() < b.msecs() ? -1 : (a.msecs() > b.msecs() ? 1 : 0);
    if (a.type() == Type::Bool && b.type() == Type::Bool)
        return int(a.toBool()) - int(b.toBool());
    // Mixed kinds: a text that reads as the other side's kind is taken as such.
    if (a.isString() || b.isString()) {
        // Two texts were handled above, so exactly one side is a text here; left remembers which,
        // to keep the operands in order.
        const bool left = a.isString();
        const Value parsed = Value::parseLiteral((left ? a : b).stringRef());
        const Value &other = left ? b : a;
        // Only a text that parses to the other side's kind is converted, so the recursion ends
        // after one step. For '10' against 9 the numbers give 1, while as texts '10' would sort
        // before '9'.
        if ((parsed.isNumber() && other.isNumber()) || (parsed.isTemporal() && other.isTemporal())) {
            const auto c = compareValues(left ? parsed : a, left ? b : parsed);
            return c;
        }
    }
    if (a.type() == Type::Bool || b.type() == Type::Bool) {
        // Against a Bool a number counts only as true or false, so both sides shrink to 0 or 1
        // before the subtraction.
        if (a.isNumber() || b.isNumber())
            return int(a.toBool()) - int(b.toBool());
    }
    // Last resort for kinds with nothing in common, such as a date and a text that is no date:
    // their written forms are compared.
    return compareTexts(a.toString(), b.toString());
}

namespace detail {

// Prepares the shortcut used by test(). A constant on the left is moved to the right, so 5 < x is
// stored as x > 5; = and <> need no change when mirrored. Operator and operands must change
// together, or the slow path would give the opposite answer.
Compare::Compare(CmpOp o, NodePtr l, NodePtr r) : op(o), left(std::move(l)), right(std::move(r))
{
    auto *col = dynamic_cast<Column *>(left.get());
    auto *cst = dynamic_cast<Const *>(right.get());
    if (!col) {
        // constant on the left: mirror the operator
        col = dynamic_cast<Column *>(right.get());
        cst = dynamic_cast<Const *>(left.get());
        if (col && cst) {
            switch (op) {
            case CmpOp::Lt: op = CmpOp::Gt; break;
            case CmpOp::Le: op = CmpOp::Ge; break;
            case CmpOp::Gt: op = CmpOp::Lt; break;
            case CmpOp::Ge: op = CmpOp::Le; break;
            default: break;
            }
            std::swap(left, right);
        }
    }
    // Only a text constant qualifies. A number or NULL on the constant side needs the conversions
    // and the NULL rule of compareValues().
    if (col && cst && cst->value.isString()) {
        textColumn = col->column;
        textConst = cst->value.stringRef();
    }
}

Tri Compare::test(const Context &ctx, int row) const
{
    if (textColumn >= 0) {
        // A nullptr means the context offers no stored text for this column, and the general path
        // below takes over. A null QString is a NULL in the column and makes the comparison
        // Unknown.
        if (const QString *s = ctx.text(textColumn, row)) {
            if (s->isNull())
                return Tri::Unknown;
            if (op == CmpOp::Eq)
                return *s == textConst ? Tri::True : Tri::False;
            if (op == CmpOp::Ne)
                return *s != textConst ? Tri::True : Tri::False;
            return holds(op, compareTexts(*s, textConst)) ? Tri::True : Tri::False;
        }
    }
    const auto c = compareValues(left->eval(ctx, row), right->eval(ctx, row));
    if (!c)
        return Tri::Unknown;
    return holds(op, *c) ? Tri::True : Tri::False;
}

// Three-valued and/or. The right side is skipped once the left side decides the result; an Unknown
// left side does not, since "unknown and false" is False and "unknown or true" is True.
Tri Logic::test(const Context &ctx, int row) const
{
    const Tri a = left->test(ctx, row);
    if (kind == And) {
        if (a == Tri::False)
            return Tri::False;
        const Tri b = right->test(ctx, row);
        if (b == Tri::False)
            return Tri::False;
        return a == Tri::True && b == Tri::True ? Tri::True : Tri::Unknown;
    }
    if (a == Tri::True)
        return Tri::True;
    const Tri b = right->test(ctx, row);
    if (b == Tri::True)
        return Tri::True;
    return a == Tri::False && b == Tri::False ? Tri::False : Tri::Unknown;
}

Tri Not::test(const Context &ctx, int row) const
{
    switch (operand->test(ctx, row)) {
    case Tri::True:
        return Tri::False;
    case Tri::False:
        return Tri::True;
    default:
        return Tri::Unknown;
    }
}

// A constant pattern is compiled once here rather than for each row. A NULL constant is left out,
// so test() evaluates it as an ordinary operand and returns Unknown.
Like::Like(NodePtr s, NodePtr p, bool n, QChar e) : subject(std::move(s)), pattern(std::move(p)), negate(n), escape(e)
{
    if (auto *c = dynamic_cast<Const *>(pattern.get()); c && !c->value.isNull()) {
        constPattern = true;
        compiled = LikePattern(c->value.toString(), escape);
    }
    if (auto *col = dynamic_cast<Column *>(subject.get()))
        textColumn = col->column;
}

Tri Like::test(const Context &ctx, int row) const
{
    // Applies "not like" to a definite match only; the Unknown results are returned without it, so
    // a NULL stays Unknown under negation as well.
    auto result = [this](bool m) { return m != negate ? Tri::True : Tri::False; };
    if (constPattern && textColumn >= 0) {
        if (const QString *s = ctx.text(textColumn, row))
            return s->isNull() ? Tri::Unknown : result(compiled.matches(*s));
    }
    const Value s = subject->eval(ctx, row);
    if (s.isNull())
        return Tri::Unknown;
    const QString text = s.toString();
    if (constPattern)
        return result(compiled.matches(text));
    const Value p = pattern->eval(ctx, row);
    if (p.isNull())
        return Tri::Unknown;
    return result(LikePattern(p.toString(), escape).matches(text));
}

// A match decides at once, even after a NULL in the list. Without a match, a NULL leaves the
// answer open: 2 in (1, NULL) is Unknown, and so is 2 not in (1, NULL), which means a filter drops
// that row.
Tri In::test(const Context &ctx, int row) const
{
    const Value s = subject->eval(ctx, row);
    if (s.isNull())
        return Tri::Unknown;
    bool unknown = false;
    for (const auto &n : list) {
        const auto c = compareValues(s, n->eval(ctx, row));
        if (!c)
            unknown = true;
        else if (*c == 0)
            return negate ? Tri::False : Tri::True;
    }
    if (unknown)
        return Tri::Unknown;
    return negate ? Tri::True : Tri::False;
}

// The one place that decides what counts as a number for arithmetic, sums and the number
// functions. A Bool is 1 or 0, a text must read as a typed number, and dates and everything else
// give NULL.
Value numberOf(const Value &v)
{
    if (v.isNumber())
        return v;
    if (v.type() == Type::Bool)
        return Value::integer(v.toBool() ? 1 : 0);
    if (v.isString()) {
        // Read as the grid reads a typed number.
        if (const auto typed = Value::typedNumeral(v.stringRef())) {
            Value n = Value::parseLiteral(*typed);
            if (n.isNumber())
                return n;
        }
    }
    return {};
}

namespace {

// Infinity and NaN become NULL, so an overflowing real never reaches a later calculation.
Value realResult(double r)
{
    return std::isfinite(r) ? Value::real(r) : Value();
}

Value decimalResult(std::optional<db::Decimal> d)
{
    return d ? Value::decimal(*d) : Value();
}

} // namespace

// NULL is tested before anything else, so joining a text with NULL gives NULL too. After the text
// join both sides become numbers and the work is done in their common kind: whole numbers with
// overflow checks, decimals exactly converted, reals last.
Value arithmetic(Arith::Op op, const Value &left, const Value &right)
{
    if (left.isNull() || right.isNull())
        return {};
    if (op == Arith::Add && (left.isString() || right.isString()))
        return Value::string(left.toString() + right.toString());
    const Value a = numberOf(left), b = numberOf(right);
    if (a.isNull() || b.isNull())
        return {}; // a text that is no number, a date
    // Powers are computed as reals whatever the operands are, so this has to come before the
    // choice of a kind.
    if (op == Arith::Pow)
        return realResult(std::pow(a.toReal(), b.toReal()));
    Type kind = Value::numericKind(a, b);
    if (kind == Type::Integer) {
        const qint64 x = a.toInteger(), y = b.toInteger();
        qint64 r = 0;
        switch (op) {
        case Arith::Add:
            return __builtin_add_overflow(x, y, &r) ? Value() : Value::integer(r);
        case Arith::Sub:
            return __builtin_sub_overflow(x, y, &r) ? Value() : Value::integer(r);
        case Arith::Mul:
            return __builtin_mul_overflow(x, y, &r) ? Value() : Value::integer(r);
        case Arith::Div:
            if (y == 0)
                return {};
            // Dividing by -1 is done as 0 - x with an overflow check, and before the % below: the
            // smallest 64-bit number has no positive counterpart, and both / and % would overflow
            // on it.
            if (y == -1)
                return __builtin_sub_overflow(qint64(0), x, &r) ? Value() : Value::integer(r);
            if (x % y == 0)
                return Value::integer(x / y);
            // The division leaves a rest, so it is repeated as a decimal by the block below: 6 / 3
            // stays the whole number 2, while 7 / 2 gives 3.5.
            kind = Type::Decimal;
            break;
        default:
            break;
        }
    }
    if (kind == Type::Decimal) {
        const auto x = a.exactDecimal(), y = b.exactDecimal();
        if (!x || !y)
            return {};
        switch (op) {
        case Arith::Add:
            return decimalResult(x->plus(*y));
        case Arith::Sub:
            return decimalResult(x->minus(*y));
        case Arith::Mul:
            return decimalResult(x->times(*y));
        case Arith::Div:
            return decimalResult(x->dividedBy(*y));
        default:
            return {};
        }
    }
    const double x = a.toReal(), y = b.toReal();
    switch (op) {
    case Arith::Add:
        return realResult(x + y);
    case Arith::Sub:
        return realResult(x - y);
    case Arith::Mul:
        return realResult(x * y);
    case Arith::Div:
        return y == 0 ? Value() : realResult(x / y);
    default:
        return {};
    }
}

Value Arith::eval(const Context &ctx, int row) const
{
    return arithmetic(op, left->eval(ctx, row), right->eval(ctx, row));
}

Value Negate::eval(const Context &ctx, int row) const
{
    const Value v = operand->eval(ctx, row);
    // A real is negated directly, since 0 - x would turn 0.0 into 0.0 instead of -0.0. Other kinds
    // go through arithmetic(), which gives NULL for a date or on overflow.
    if (v.type() == Type::Real)
        return Value::real(-v.toReal());
    return v.isNull() ? Value() : arithmetic(Arith::Sub, Value::integer(0), v);
}

Value Call::eval(const Context &ctx, int row) const
{
    // Up to four arguments live on the stack, which spares a heap allocation per row and call. All
    // arguments are evaluated, in order, before the body runs.
    Value small[4];
    std::vector<Value> large;
    Value *values = small;
    if (args.size() > 4) {
        large.resize(args.size());
        values = large.data();
    }
    for (size_t i = 0; i < args.size(); ++i)
        values[i] = args[i]->eval(ctx, row);
    return function->body(ctx, row, std::span<const Value>(values, args.size()));
}

Value Aggregate::eval(const Context &ctx, int row) const
{
    // The span is read throughout the loops below, so the context must keep its rows valid while
    // the operand is evaluated. An empty span gives 0 for count and sum, and NULL for avg, max and
    // min.
    const std::span<const int> rows = ctx.rows(scope, row);
    qint64 count = 0;
    Value acc;
    switch (kind) {
    case Count:
        for (int r : rows)
            if (!operand->eval(ctx, r).isNull())
                ++count;
        return Value::integer(count);
    case Sum:
    case Avg:
        // Starting from 0 makes the sum of no rows 0. If an addition overflows, acc becomes NULL
        // and stays NULL through the remaining rows, for avg as well.
        acc = Value::integer(0);
        for (int r : rows) {
            const Value v = numberOf(operand->eval(ctx, r));
            if (v.isNull())
                continue; // NULL, or a text that is no number
            ++count;
            acc = arithmetic(Arith::Add, acc, v);
        }
        if (kind == Sum)
            return acc;
        // Divides by the rows that gave a number, not by all rows: 1, NULL and 2 average to 3 / 2
        // = 1.5.
        return count == 0 ? Value() : arithmetic(Arith::Div, acc, Value::integer(count));
    case Max:
    case Min:
        for (int r : rows) {
            const Value v = operand->eval(ctx, r);
            if (v.isNull())
                continue;
            // A NULL acc means no value so far. Later values replace it only when strictly greater
            // or smaller, so the first of equal values is kept.
            if (acc.isNull()) {
                acc = v;
                continue;
            }
            const auto c = compareValues(v, acc);
            if (c && ((kind == Max && *c > 0) || (kind == Min && *c < 0)))
                acc = v;
        }
        return acc;
    }
    return {};
}

} // namespace detail
} // namespace dw
