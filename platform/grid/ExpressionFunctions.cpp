// The built-in functions of the expression language. Every function gives
// NULL for a NULL argument unless it says otherwise (isnull, if).
#include "platform/grid/DisplayFormat.h"
#include "platform/grid/ExpressionNodes.h"
#include "platform/AppClock.h"

#include <QHash>
#include <cmath>

namespace dw::detail {

namespace {

using Args = std::span<const Value>;

// An empty argument list holds no NULL, so today() or getrow() gets past this check.
bool anyNull(Args a)
{
    for (const auto &v : a)
        if (v.isNull())
            return true;
    return false;
}

// A number argument: numbers, Bool, a text that reads as a number; NULL for
// anything else, and then the function gives NULL (as arithmetic does).
Value asNumber(const Value &v)
{
    return numberOf(v);
}

// The argument of a conversion function (integer, long, int, dec, real,
// number): a text that is no number reads as 0.
Value converted(const Value &v)
{
    const Value n = numberOf(v);
    // Only a text falls back to 0. NULL stays NULL, and so does a date, which has no number.
    return n.isNull() && v.isString() ? Value::integer(0) : n;
}

// A whole number of a real, nullopt when it is beyond 64 bits.
std::optional<qint64> wholeOf(double d)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // upper bound is exclusive because 2^63 itself does not fit in a qint64, while -2^63 does;
    // casting a double outside the range would be undefined.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return std::nullopt;
    return qint64(d);
}

// A number argument as a whole number (cut toward zero); nullopt when it is
// no number or beyond 64 bits.
std::optional<qint64> wholeArg(const Value &v)
{
    const Value n = asNumber(v);
    if (n.isNull())
        return std::nullopt;
    // A real can lie far beyond 64 bits, so it goes through the range check of wholeOf() instead
    // of a plain conversion.
    if (n.type() == Type::Real)
        return wholeOf(std::trunc(n.toReal()));
    return n.toInteger();
}

// Shared by round() and truncate(). The result keeps the kind of the number: a whole number comes
// back as it is, a real is scaled in floating point, and a decimal is cut or rounded by its own
// exact methods.
Value roundTo(const Value &v, const Value &placesArg, bool truncate)
{
    const Value x = asNumber(v);
    const auto p = wholeArg(placesArg);
    if (x.isNull() || !p)
        return {};
    // The number of places is forced into 0..Places, so a negative count acts as 0 and never
    // rounds to tens or hundreds. Clamping before the cast also keeps a huge count from wrapping
    // in int.
    const int n = int(std::clamp<qint64>(*p, 0, db::Decimal::Places));
    if (x.type() == Type::Integer)
        return x;
    if (x.type() == Type::Real) {
        // Shift the wanted digits before the point, cut or round, and shift back: truncating 2.37
        // to one place goes 23.7, 23, 2.3.
        const double f = std::pow(10.0, n);
        const double y = truncate ? std::trunc(x.toReal() * f) / f : std::round(x.toReal() * f) / f;
        // Scaling a very large real can overflow to infinity. A real of that size has no digits
        // after the point, so the number itself is the answer.
        return std::isfinite(y) ? Value::real(y) : x;
    }
    return Value::decimal(truncate ? x.toDecimal().truncated(n) : x.toDecimal().rounded(n));
}

// Characters of a text, from 1.
QString midOf(const QString &s, qint64 start, qint64 length)
{
    // A start below 1 is moved to 1 without shortening the length, so mid('abc', 0, 2) gives 'ab'.
    if (start < 1)
        start = 1;
    if (start > s.size() || length <= 0)
        return QStringLiteral("");
    return s.mid(start - 1, qsizetype(std::min<qint64>(length, s.size())));
}

// Despite the name, this never passes a null QString on: it becomes the empty text. A null QString
// means NULL in Context::text(), and a text function that ends up with no characters should give
// '' and not NULL.
Value textOrNull(const QString &s)
{
    return Value::string(s.isNull() ? QStringLiteral("") : s);
}

// The date behind a value, shared by date(), isdate(), year(), month() and day(). A date and time
// loses its time, a text counts when it parses as a date or a date and time, and anything else,
// numbers included, gives NULL.
Value toDateValue(const Value &v)
{
    if (v.type() == Type::Date)
        return v;
    if (v.type() == Type::DateTime)
        return Value::date(v.toDate());
    if (v.isString()) {
        const Value p = Value::parseLiteral(v.stringRef());
        if (p.isTemporal())
            return Value::date(p.toDate());
    }
    return {};
}

using Table = QHash<QString, Function>;

// Registers one built-in. With nullIn set, the body is wrapped so that a NULL argument gives NULL
// before the body runs; the bodies below therefore don't test their arguments for NULL. Names must
// be given in lower case, because builtinFunction() looks them up exactly as stored.
void add(Table &t, const char *name, int minArgs, int maxArgs, FunctionBody body, bool nullIn = true)
{
    FunctionBody wrapped = nullIn ? FunctionBody([body](const Context &c, int r, Args a) {
        return anyNull(a) ? Value() : body(c, r, a);
    })
                                  : std::move(body);
    t.insert(QLatin1String(name), Function{minArgs, maxArgs, std::move(wrapped)});
}

// Builds the whole table. The bodies index their arguments without checking the count, so minArgs
// and maxArgs must match what each body reads; an argument that is optional is tested through
// a.size().
Table makeTable()
{
    Table t;
    // ---- values and numbers
    add(
        t, "isnull", 1, 1, [](const Context &, int, Args a) { return Value::boolean(a[0].isNull()); }, false);
    // The remainder takes the sign of the first argument in each kind, as % and fmod do: mod(-7,
    // 3) is -1. A zero divisor gives NULL.
    add(t, "mod", 2, 2, [](const Context &, int, Args a) -> Value {
        const Value x = asNumber(a[0]), y = asNumber(a[1]);
        if (x.isNull() || y.isNull())
            return {};
        const Type kind = Value::numericKind(x, y);
        if (kind == Type::Integer) {
            const qint64 d = y.toInteger();
            if (d == 0)
                return {};
            // The smallest 64-bit number % -1 overflows and can trap the processor. The remainder
            // by -1 is 0 for every whole number, so the division is skipped.
            return Value::integer(d == -1 ? 0 : x.toInteger() % d);
        }
        if (kind == Type::Real) {
            const double d = y.toReal();
            return d == 0 ? Value() : Value::real(std::fmod(x.toReal(), d));
        }
        const auto dx = x.exactDecimal(), dy = y.exactDecimal();
        // exactDecimal() comes back empty when a whole number is too large to be held as a
        // decimal; the result is then NULL.
        if (!dx || !dy || dy->isZero())
            return {};
        // The same overflow guard as for whole numbers, on the raw ten-thousandths.
        if (dy->raw() == -1)
            return Value::decimal(db::Decimal());
        // Both raw values have the same scale, so their remainder has it too: mod(7.5, 2) is 75000
        // % 20000 = 15000, which is 1.5.
        return Value::decimal(db::Decimal::fromRaw(dx->raw() % dy->raw()));
    });
    add(t, "abs", 1, 1, [](const Context &, int, Args a) -> Value {
        const Value x = asNumber(a[0]);
        if (x.isNull())
            return {};
        // Negating through arithmetic() keeps the kind and catches overflow: abs() of the smallest
        // 64-bit number gives NULL, since its positive counterpart does not fit.
        return compareValues(x, Value::integer(0)).value_or(0) < 0 ? arithmetic(Arith::Sub, Value::integer(0), x) : x;
    });
    add(t, "sign", 1, 1, [](const Context &, int, Args a) -> Value {
        const Value x = asNumber(a[0]);
        if (x.isNull())
            return {};
        // For two numbers compareValues() gives exactly -1, 0 or 1, which is already the sign.
        return Value::integer(compareValues(x, Value::integer(0)).value_or(0));
    });
    add(t, "round", 2, 2, [](const Context &, int, Args a) { return roundTo(a[0], a[1], false); });
    add(t, "truncate", 2, 2, [](const Context &, int, Args a) { return roundTo(a[0], a[1], true); });
    // ceiling: toward +inf; int: toward -inf; integer, long: toward zero.
    // The conversions (all but ceiling) read a text that is no number as 0.
    enum Toward { Up, Down, Zero };
    // Makes the body for one rounding direction, so the four functions below share their handling
    // of each number kind.
    auto wholeBy = [](Toward toward) {
        return [toward](const Context &, int, Args a) -> Value {
            const Value x = toward == Up ? asNumber(a[0]) : converted(a[0]);
            if (x.isNull() || x.type() == Type::Integer)
                return x;
            if (x.type() == Type::Decimal) {
                // Integer division cuts toward zero, so only a rest on the wanted side needs a
                // step. For -2.5 raw is -25000, rest -5000 and w -2: Down moves on to -3, while Up
                // and Zero stay at -2.
                const qint64 raw = x.toDecimal().raw();
                const qint64 rest = raw % db::Decimal::One;
                qint64 w = raw / db::Decimal::One;
                if (toward == Up && rest > 0)
                    ++w;
                else if (toward == Down && rest < 0)
                    --w;
                return Value::integer(w);
            }
            const double d = x.toReal();
            // Round first, then check the range; a real whose whole part is beyond 64 bits gives
            // NULL.
            const auto w = wholeOf(toward == Up ? std::ceil(d) : toward == Down ? std::floor(d) : std::trunc(d));
            return w ? Value::integer(*w) : Value();
        };
    };
    add(t, "ceiling", 1, 1, wholeBy(Up));
    add(t, "int", 1, 1, wholeBy(Down));
    add(t, "integer", 1, 1, wholeBy(Zero));
    add(t, "long", 1, 1, wholeBy(Zero));
    add(t, "dec", 1, 1, [](const Context &, int, Args a) -> Value {
        const Value x = converted(a[0]);
        if (x.isNull() || x.type() == Type::Real)
            return x;
        // A whole number too large for a decimal gives NULL here rather than a wrapped value.
        const auto d = x.exactDecimal();
        return d ? Value::decimal(*d) : Value();
    });
    add(t, "number", 1, 1, [](const Context &, int, Args a) { return converted(a[0]); });
    add(t, "real", 1, 1, [](const Context &, int, Args a) -> Value {
        const Value x = converted(a[0]);
        return x.isNull() ? x : Value::real(x.toReal());
    });
    // A Bool is not a number here, although arithmetic reads it as 0 or 1. The NULL check in add()
    // comes first, so isnumber(NULL) is NULL and not false.
    add(t, "isnumber", 1, 1, [](const Context &, int, Args a) {
        return Value::boolean(a[0].isNumber() || (a[0].isString() && Value::typedNumeral(a[0].stringRef())));
    });
    add(t, "rgb", 3, 3, [](const Context &, int, Args a) -> Value {
        const auto r = wholeArg(a[0]), g = wholeArg(a[1]), b = wholeArg(a[2]);
        if (!r || !g || !b)
            return {};
        auto part = [](qint64 v) { return std::clamp<qint64>(v, 0, 255); };
        // Red sits in the lowest byte and blue in the highest: rgb(255, 128, 0) is 255 + 256 * 128
        // = 33023. Parts outside 0..255 are clamped first, so one colour cannot spill into the
        // next.
        return Value::integer(part(*r) + 256 * part(*g) + 65536 * part(*b));
    });

    // ---- texts
    add(t, "string", 1, 2, [](const Context &, int, Args a) {
        if (a.size() == 1)
            return textOrNull(a[0].toString());
        // Patterns are few and fixed: keep them compiled.
        static QHash<QString, DisplayFormat> formats;
        const QString pattern = a[1].toString();
        auto it = formats.find(pattern);
        if (it == formats.end()) {
            // A pattern may be computed from row data, so the cache must not grow without limit.
            // Clearing it makes the iterator invalid, which is why insert() sets it again.
            if (formats.size() > 256)
                formats.clear();
            it = formats.insert(pattern, DisplayFormat(pattern));
        }
        return textOrNull(it->text(a[0]));
    });
    add(t, "mid", 2, 3, [](const Context &, int, Args a) -> Value {
        const QString s = a[0].toString();
        const auto start = wholeArg(a[1]);
        // Without a length the size of the whole text is used, which reaches the end from any
        // start.
        const auto n = a.size() > 2 ? wholeArg(a[2]) : std::optional<qint64>(s.size());
        if (!start || !n)
            return {};
        return textOrNull(midOf(s, *start, *n));
    });
    add(t, "left", 2, 2, [](const Context &, int, Args a) -> Value {
        const auto n = wholeArg(a[1]);
        return n ? textOrNull(midOf(a[0].toString(), 1, *n)) : Value();
    });
    add(t, "right", 2, 2, [](const Context &, int, Args a) -> Value {
        const QString s = a[0].toString();
        const auto n = wholeArg(a[1]);
        if (!n)
            return {};
        // The clamp matters for negative counts: QString::right() would return the whole text for
        // them, while here they give ''.
        return textOrNull(s.right(qsizetype(std::clamp<qint64>(*n, 0, s.size()))));
    });
    // Counts UTF-16 units, so a character outside the basic plane counts as two. The positions in
    // mid(), pos() and replace() use the same units.
    add(t, "len", 1, 1, [](const Context &, int, Args a) { return Value::integer(a[0].toString().size()); });
    add(t, "trim", 1, 1, [](const Context &, int, Args a) { return textOrNull(a[0].toString().trimmed()); });
    auto ltrim = [](const Context &, int, Args a) {
        const QString s = a[0].toString();
        qsizetype i = 0;
        while (i < s.size() && s[i].isSpace())
            ++i;
        return textOrNull(s.mid(i));
    };
    auto rtrim = [](const Context &, int, Args a) {
        QString s = a[0].toString();
        qsizetype n = s.size();
        while (n > 0 && s[n - 1].isSpace())
            --n;
        s.truncate(n);
        return textOrNull(s);
    };
    add(t, "lefttrim", 1, 1, ltrim);
    add(t, "ltrim", 1, 1, ltrim);
    add(t, "righttrim", 1, 1, rtrim);
    add(t, "rtrim", 1, 1, rtrim);
    add(t, "upper", 1, 1, [](const Context &, int, Args a) { return textOrNull(a[0].toString().toUpper()); });
    add(t, "lower", 1, 1, [](const Context &, int, Args a) { return textOrNull(a[0].toString().toLower()); });
    add(t, "pos", 2, 3, [](const Context &, int, Args a) -> Value {
        const QString s = a[0].toString(), sub = a[1].toString();
        const auto start = a.size() > 2 ? wholeArg(a[2]) : std::optional<qint64>(1);
        if (!start)
            return {};
        const qint64 from = std::max<qint64>(1, *start);
        if (sub.isEmpty() || from > s.size())
            return Value::integer(0);
        // indexOf() counts from 0 and gives -1 for no match; adding 1 turns that into a position
        // from 1, or 0 for not found. pos('banana', 'an', 3) searches from index 2, finds index 3
        // and gives 4.
        return Value::integer(s.indexOf(sub, qsizetype(from - 1)) + 1);
    });
    add(t, "replace", 4, 4, [](const Context &, int, Args a) -> Value {
        QString s = a[0].toString();
        const auto startArg = wholeArg(a[1]), nArg = wholeArg(a[2]);
        if (!startArg || !nArg)
            return {};
        const qint64 start = std::max<qint64>(1, *startArg);
        const qint64 n = std::max<qint64>(0, *nArg);
        // A start behind the end appends the new text directly, without filling the gap.
        if (start > s.size())
            return textOrNull(s + a[3].toString());
        // replace('abcdef', 2, 3, 'X') takes out 'bcd' and gives 'aXef'; a count of 0 only
        // inserts.
        s.replace(qsizetype(start - 1), qsizetype(std::min<qint64>(n, s.size())), a[3].toString());
        return textOrNull(s);
    });
    add(t, "fill", 2, 2, [](const Context &, int, Args a) -> Value {
        const QString s = a[0].toString();
        const auto count = wholeArg(a[1]);
        if (!count)
            return {};
        // At most 1048576 characters, so that a wrong count in a row cannot use up the memory.
        // Negative counts give ''.
        const qint64 n = std::clamp<qint64>(*count, 0, 1 << 20);
        QString out;
        // An empty text would never reach the wanted length, so it has to skip the loop. Whole
        // copies may overshoot and are cut afterwards: fill('ab', 5) grows to 'ababab' and ends as
        // 'ababa'.
        while (!s.isEmpty() && out.size() < n)
            out += s;
        out.truncate(qsizetype(n));
        return textOrNull(out);
    });
    add(t, "space", 1, 1, [](const Context &, int, Args a) -> Value {
        const auto n = wholeArg(a[0]);
        return n ? textOrNull(QString(qsizetype(std::clamp<qint64>(*n, 0, 1 << 20)), u' ')) : Value();
    });

    // ---- dates
    add(t, "isdate", 1, 1, [](const Context &, int, Args a) {
        return Value::boolean(a[0].isTemporal() || toDateValue(a[0]).type() == Type::Date);
    });
    add(t, "date", 1, 3, [](const Context &, int, Args a) -> Value {
        if (a.size() == 3) {
            const auto y = wholeArg(a[0]), m = wholeArg(a[1]), d = wholeArg(a[2]);
            // Checked before the casts to int below, where a larger number would wrap into some
            // other, possibly valid, year, month or day.
            auto fits = [](const std::optional<qint64> &v) { return v && *v >= -99999 && *v <= 99999; };
            if (!fits(y) || !fits(m) || !fits(d))
                return {};
            return Value::date(QDate(int(*y), int(*m), int(*d)));
        }
        // The allowed range of 1 to 3 arguments also admits two, which have no meaning and give
        // NULL.
        if (a.size() != 1)
            return {};
        return toDateValue(a[0]);
    });
    add(t, "datetime", 1, 2, [](const Context &, int, Args a) -> Value {
        const Value d = a[0].isString() ? Value::parseLiteral(a[0].stringRef()) : a[0];
        if (!d.isTemporal())
            return {};
        QDateTime dt = d.toDateTime();
        if (a.size() > 1) {
            // The second argument replaces the time of the first. It may be a temporal value, of
            // which only the time is used, or a text in the form hh:mm:ss; a time that does not
            // parse makes the whole result NULL.
            const QTime time = a[1].isTemporal() ? a[1].toDateTime().time()
                                                 : QTime::fromString(a[1].toString().trimmed(), QStringLiteral("hh:mm:ss"));
            if (!time.isValid())
                return {};
            dt.setTime(time);
        }
        return Value::dateTime(dt);
    });
    auto part = [](int which) {
        return [which](const Context &, int, Args a) -> Value {
            const Value d = toDateValue(a[0]);
            if (d.isNull())
                return {};
            const QDate x = d.toDate();
            return Value::integer(which == 0 ? x.year() : which == 1 ? x.month() : x.day());
        };
    };
    add(t, "year", 1, 1, part(0));
    add(t, "month", 1, 1, part(1));
    add(t, "day", 1, 1, part(2));
    // The clock is asked at each call; nothing is fixed when the expression is compiled.
    add(t, "today", 0, 0, [](const Context &, int, Args) { return Value::date(platform::AppClock::today()); });
    add(t, "now", 0, 0, [](const Context &, int, Args) { return Value::dateTime(platform::AppClock::now()); });

    // ---- rows
    add(t, "getrow", 0, 0, [](const Context &c, int r, Args) { return Value::integer(c.rowNumber(r)); });
    add(t, "currentrow", 0, 0, [](const Context &c, int, Args) { return Value::integer(c.currentRow()); });
    add(t, "gettext", 0, 0, [](const Context &c, int, Args) { return textOrNull(c.editText()); });
    return t;
}

} // namespace

// Expects a name already in lower case. The table is built on the first call and never changes
// afterwards, so the returned pointer stays valid while the program runs and a compiled tree may
// keep it.
const Function *builtinFunction(QStringView lowerName)
{
    static const Table table = makeTable();
    auto it = table.constFind(lowerName.toString());
    return it == table.constEnd() ? nullptr : &it.value();
}

} // namespace dw::detail
