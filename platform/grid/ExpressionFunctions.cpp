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

bool anyNull(Args a)
{
    for (const auto &v : a)
        if (v.isNull())
            return true;
    return false;
}

// A text or a number as a number; a text that is no number reads 0.
Value asNumber(const Value &v)
{
    if (v.isNumber())
        return v;
    if (v.type() == Type::Bool)
        return Value::integer(v.toBool() ? 1 : 0);
    if (v.isString()) {
        const Value n = Value::parseLiteral(v.stringRef());
        return n.isNumber() ? n : Value::integer(0);
    }
    return Value::integer(0);
}

int places(const Value &v)
{
    return int(std::clamp<qint64>(v.toInteger(), 0, db::Decimal::Places));
}

Value roundTo(const Value &v, int n, bool truncate)
{
    const Value x = asNumber(v);
    if (x.type() == Type::Integer)
        return x;
    if (x.type() == Type::Real) {
        const double p = std::pow(10.0, n);
        const double y = truncate ? std::trunc(x.toReal() * p) / p : std::round(x.toReal() * p) / p;
        return Value::real(y);
    }
    return Value::decimal(truncate ? x.toDecimal().truncated(n) : x.toDecimal().rounded(n));
}

// Characters of a text, from 1.
QString midOf(const QString &s, qint64 start, qint64 length)
{
    if (start < 1)
        start = 1;
    if (start > s.size() || length <= 0)
        return QStringLiteral("");
    return s.mid(start - 1, qsizetype(std::min<qint64>(length, s.size())));
}

Value textOrNull(const QString &s)
{
    return Value::string(s.isNull() ? QStringLiteral("") : s);
}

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

void add(Table &t, const char *name, int minArgs, int maxArgs, FunctionBody body, bool nullIn = true)
{
    FunctionBody wrapped = nullIn ? FunctionBody([body](const Context &c, int r, Args a) {
        return anyNull(a) ? Value() : body(c, r, a);
    })
                                  : std::move(body);
    t.insert(QLatin1String(name), Function{minArgs, maxArgs, std::move(wrapped)});
}

Table makeTable()
{
    Table t;
    // ---- values and numbers
    add(
        t, "isnull", 1, 1, [](const Context &, int, Args a) { return Value::boolean(a[0].isNull()); }, false);
    add(t, "mod", 2, 2, [](const Context &, int, Args a) -> Value {
        const Value x = asNumber(a[0]), y = asNumber(a[1]);
        if (Value::numericKind(x, y) == Type::Integer) {
            if (y.toInteger() == 0)
                return {};
            return Value::integer(x.toInteger() % y.toInteger());
        }
        const db::Decimal dx = x.toDecimal(), dy = y.toDecimal();
        if (dy.isZero())
            return {};
        return Value::decimal(db::Decimal::fromRaw(dx.raw() % dy.raw()));
    });
    add(t, "abs", 1, 1, [](const Context &, int, Args a) -> Value {
        const Value x = asNumber(a[0]);
        return compareValues(x, Value::integer(0)).value_or(0) < 0 ? arithmetic(Arith::Sub, Value::integer(0), x) : x;
    });
    add(t, "sign", 1, 1, [](const Context &, int, Args a) {
        return Value::integer(compareValues(asNumber(a[0]), Value::integer(0)).value_or(0));
    });
    add(t, "round", 2, 2, [](const Context &, int, Args a) { return roundTo(a[0], places(a[1]), false); });
    add(t, "truncate", 2, 2, [](const Context &, int, Args a) { return roundTo(a[0], places(a[1]), true); });
    add(t, "ceiling", 1, 1, [](const Context &, int, Args a) -> Value {
        const Value x = asNumber(a[0]);
        if (x.type() == Type::Integer)
            return x;
        return Value::integer(qint64(std::ceil(x.toReal())));
    });
    auto whole = [](const Context &, int, Args a) { return Value::integer(asNumber(a[0]).toInteger()); };
    add(t, "integer", 1, 1, whole);
    add(t, "long", 1, 1, whole);
    add(t, "int", 1, 1, [](const Context &, int, Args a) -> Value {
        const Value x = asNumber(a[0]);
        if (x.type() == Type::Integer)
            return x;
        return Value::integer(qint64(std::floor(x.toReal())));
    });
    auto exact = [](const Context &, int, Args a) {
        const Value x = asNumber(a[0]);
        return x.type() == Type::Real ? x : Value::decimal(x.toDecimal());
    };
    add(t, "dec", 1, 1, exact);
    add(t, "number", 1, 1, [](const Context &, int, Args a) { return asNumber(a[0]); });
    add(t, "real", 1, 1, [](const Context &, int, Args a) { return Value::real(asNumber(a[0]).toReal()); });
    add(t, "isnumber", 1, 1, [](const Context &, int, Args a) {
        return Value::boolean(a[0].isNumber() || (a[0].isString() && Value::parseLiteral(a[0].stringRef()).isNumber()));
    });
    add(t, "rgb", 3, 3, [](const Context &, int, Args a) {
        auto part = [](const Value &v) { return std::clamp<qint64>(asNumber(v).toInteger(), 0, 255); };
        return Value::integer(part(a[0]) + 256 * part(a[1]) + 65536 * part(a[2]));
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
            if (formats.size() > 256)
                formats.clear();
            it = formats.insert(pattern, DisplayFormat(pattern));
        }
        return textOrNull(it->text(a[0]));
    });
    add(t, "mid", 2, 3, [](const Context &, int, Args a) {
        const QString s = a[0].toString();
        return textOrNull(midOf(s, a[1].toInteger(), a.size() > 2 ? asNumber(a[2]).toInteger() : s.size()));
    });
    add(t, "left", 2, 2, [](const Context &, int, Args a) {
        return textOrNull(midOf(a[0].toString(), 1, asNumber(a[1]).toInteger()));
    });
    add(t, "right", 2, 2, [](const Context &, int, Args a) {
        const QString s = a[0].toString();
        const qint64 n = std::clamp<qint64>(asNumber(a[1]).toInteger(), 0, s.size());
        return textOrNull(s.right(qsizetype(n)));
    });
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
    add(t, "pos", 2, 3, [](const Context &, int, Args a) {
        const QString s = a[0].toString(), sub = a[1].toString();
        const qint64 from = a.size() > 2 ? std::max<qint64>(1, asNumber(a[2]).toInteger()) : 1;
        if (sub.isEmpty() || from > s.size())
            return Value::integer(0);
        return Value::integer(s.indexOf(sub, qsizetype(from - 1)) + 1);
    });
    add(t, "replace", 4, 4, [](const Context &, int, Args a) {
        QString s = a[0].toString();
        const qint64 start = std::max<qint64>(1, asNumber(a[1]).toInteger());
        const qint64 n = std::max<qint64>(0, asNumber(a[2]).toInteger());
        if (start > s.size())
            return textOrNull(s + a[3].toString());
        s.replace(qsizetype(start - 1), qsizetype(std::min<qint64>(n, s.size())), a[3].toString());
        return textOrNull(s);
    });
    add(t, "fill", 2, 2, [](const Context &, int, Args a) {
        const QString s = a[0].toString();
        const qint64 n = std::clamp<qint64>(asNumber(a[1]).toInteger(), 0, 1 << 20);
        QString out;
        while (!s.isEmpty() && out.size() < n)
            out += s;
        out.truncate(qsizetype(n));
        return textOrNull(out);
    });
    add(t, "space", 1, 1, [](const Context &, int, Args a) {
        return textOrNull(QString(qsizetype(std::clamp<qint64>(asNumber(a[0]).toInteger(), 0, 1 << 20)), u' '));
    });

    // ---- dates
    add(t, "isdate", 1, 1, [](const Context &, int, Args a) {
        return Value::boolean(a[0].isTemporal() || toDateValue(a[0]).type() == Type::Date);
    });
    add(t, "date", 1, 3, [](const Context &, int, Args a) -> Value {
        if (a.size() == 3)
            return Value::date(QDate(int(asNumber(a[0]).toInteger()), int(asNumber(a[1]).toInteger()),
                                     int(asNumber(a[2]).toInteger())));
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
    add(t, "today", 0, 0, [](const Context &, int, Args) { return Value::date(platform::AppClock::today()); });
    add(t, "now", 0, 0, [](const Context &, int, Args) { return Value::dateTime(platform::AppClock::now()); });

    // ---- rows
    add(t, "getrow", 0, 0, [](const Context &c, int r, Args) { return Value::integer(c.rowNumber(r)); });
    add(t, "currentrow", 0, 0, [](const Context &c, int, Args) { return Value::integer(c.currentRow()); });
    add(t, "gettext", 0, 0, [](const Context &c, int, Args) { return textOrNull(c.editText()); });
    return t;
}

} // namespace

const Function *builtinFunction(QStringView lowerName)
{
    static const Table table = makeTable();
    auto it = table.constFind(lowerName.toString());
    return it == table.constEnd() ? nullptr : &it.value();
}

} // namespace dw::detail
