/*
 * Does fixed-point decimal arithmetic on a qint64 that counts units of 1/One, with Places digits
 * after the point. Text and doubles are read through parseView(); sums, products and quotients are
 * worked out in 128 bits. inRange() then narrows the checked results, turning one that doesn't fit
 * into nullopt, while the operators give a plain Decimal. Parsing, rounded(), products and
 * quotients all round half away from zero.
 */
#include "platform/db/Decimal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace db {

namespace {
constexpr qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Divides rounding half away from zero.
__int128 divRound128(__int128 num, __int128 den)
{
    // The sign moves to the numerator so that the test on the remainder can compare with a
    // positive den. For -7 / 2, q is -3 and r is -1; 2 * 1 >= 2, so q becomes -4.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    __int128 q = num / den;
    __int128 r = num % den;
    if (2 * (r < 0 ? -r : r) >= den)
        q += num < 0 ? -1 : 1;
    return q;
}

qint64 divRound(__int128 num, __int128 den)
{
    return qint64(divRound128(num, den));
}

std::optional<Decimal> inRange(__int128 raw)
{
    // The range is symmetric: the lowest qint64 is refused, so each value accepted here can also
    // be negated.
    if (raw > std::numeric_limits<qint64>::max() || raw < -std::numeric_limits<qint64>::max())
        return std::nullopt;
    return Decimal::fromRaw(qint64(raw));
}
} // namespace

// One reading for UTF-16 text and for Latin-1 bytes (numbers as a server
// sends them).
template <typename View>
std::optional<Decimal> Decimal::parseView(View text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    qsizetype i = 0;
    if (text[0].unicode() == u'-' || text[0].unicode() == u'+') {
        negative = text[0].unicode() == u'-';
        ++i;
    }
    __int128 whole = 0;
    qint64 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    bool anyDigit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        anyDigit = true;
        const int d = c - u'0';
        if (!point) {
            whole = whole * 10 + d;
            // Checked at each digit, not after the loop, so that a very long run of digits can't
            // overflow whole.
            if (whole > std::numeric_limits<qint64>::max() / One)
                return std::nullopt;
        } else if (fracDigits < Places) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else if (fracDigits == Places) {
            // Digits after this one are still checked to be digits but no longer change the value.
            roundUp = d >= 5; // the first digit beyond decides
            ++fracDigits;
        }
    }
    // Refuses a lone sign or point; "5." and ".5" both pass.
    if (!anyDigit)
        return std::nullopt;
    // Pads to the full scale: the 5 of "1.5" must count as five tenths, not five of the smallest
    // units.
    while (fracDigits < Places) {
        frac *= 10;
        ++fracDigits;
    }
    // The whole part alone may be in range while the fraction, or rounding
    // it up, carries past the largest value: check the sum, not the parts.
    const __int128 raw = whole * One + frac + (roundUp ? 1 : 0);
    // The sign comes last, so the rounding above works on the magnitude and goes away from zero on
    // both sides.
    return inRange(negative ? -raw : raw);
}

std::optional<Decimal> Decimal::parse(QStringView text)
{
    return parseView(text);
}

std::optional<Decimal> Decimal::parse(QLatin1StringView text)
{
    return parseView(text);
}

// Gives a default Decimal for whatever checkedFromDouble() refuses; call that one where a refusal
// must be told from a real value.
Decimal Decimal::fromDouble(double value, int places)
{
    return checkedFromDouble(value, places).value_or(Decimal());
}

std::optional<Decimal> Decimal::checkedFromDouble(double value, int places)
{
    places = std::clamp(places, 0, Places);
    // NaN would pass both comparisons, so isfinite() has to catch it.
    if (!std::isfinite(value) || value > 1e15 || value < -1e15)
        return std::nullopt;
    // Go through the shortest decimal text of the double, so 0.1 is 0.1.
    auto d = parse(QString::number(value, 'f', 10));
    if (!d)
        return std::nullopt;
    return d->rounded(places);
}

std::optional<Decimal> Decimal::fromVariant(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return fromInteger(v.toLongLong());
    case QMetaType::ULongLong:
        // Compared while still unsigned: a large value cast to qint64 first would turn negative
        // and slip past the limit.
        if (v.toULongLong() > quint64(MaxUnits))
            return std::nullopt;
        return fromInteger(qint64(v.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return checkedFromDouble(v.toDouble());
    case QMetaType::Bool:
        return Decimal(v.toBool() ? 1 : 0);
    default:
        // A Decimal held in the variant is taken as it is; other types must have a text that
        // parse() can read.
        if (v.userType() == qMetaTypeId<Decimal>())
            return v.value<Decimal>();
        return parse(v.toString());
    }
}

Decimal Decimal::rounded(int places) const
{
    places = std::clamp(places, 0, Places);
    if (places == Places)
        return *this;
    // With two places to drop, unit is 100: raw 12345 gives q 123 and r 45, and as 90 < 100 the
    // result is 12300; raw 12350 gives 12400.
    const qint64 unit = pow10(Places - places);
    // Half away from zero; the remainder is below the unit, so only putting
    // the unit back can leave the range.
    qint64 q = m_raw / unit;
    const qint64 r = m_raw % unit;
    if (2 * (r < 0 ? -r : r) >= unit)
        q += m_raw < 0 ? -1 : 1;
    // At the very ends of the range rounding up has no room: cut instead.
    return inRange(__int128(q) * unit).value_or(truncated(places));
}

// Integer division cuts toward zero, so with a unit of 100 raw -1250 becomes -1200. The magnitude
// can't grow, so no range check is needed.
Decimal Decimal::truncated(int places) const
{
    places = std::clamp(places, 0, Places);
    const qint64 unit = pow10(Places - places);
    return fromRaw(m_raw / unit * unit);
}

// Writes no terminating zero: the text runs from out to the returned pointer, and out needs room
// for MaxText characters. Negative places means as many decimals as the value needs.
char *Decimal::format(char *out, int places) const
{
    const Decimal v = places >= 0 ? rounded(places) : *this;
    // Negated as unsigned, which holds the magnitude even of the lowest qint64. The sign is taken
    // after rounding, so a small negative value that rounds to zero shows no minus.
    const quint64 a = v.m_raw < 0 ? 0 - quint64(v.m_raw) : quint64(v.m_raw);
    char *end = out;
    if (v.m_raw < 0)
        *end++ = '-';
    end = std::to_chars(end, out + MaxText, a / One).ptr;
    quint64 frac = a % One;
    int digits = Places;
    if (places < 0) {
        // Drops trailing zeros; a whole number ends with digits at 0 and gets no point.
        for (; digits > 0 && frac % 10 == 0; --digits)
            frac /= 10;
    } else {
        for (; digits > places; --digits)
            frac /= 10;
    }
    if (digits > 0) {
        *end++ = '.';
        // Filled from the right so that leading zeros stay: frac 5 with three digits gives "005".
        for (int i = digits - 1; i >= 0; --i, frac /= 10)
            end[i] = char('0' + frac % 10);
        end += digits;
    }
    return end;
}

void Decimal::appendTo(QString &out, int places) const
{
    char text[MaxText];
    out.append(QLatin1String(text, format(text, places) - text));
}

QString Decimal::toString(int places) const
{
    QString s;
    appendTo(s, places);
    return s;
}

std::optional<Decimal> Decimal::plus(Decimal o) const
{
    return inRange(__int128(m_raw) + o.m_raw);
}

std::optional<Decimal> Decimal::minus(Decimal o) const
{
    return inRange(__int128(m_raw) - o.m_raw);
}

std::optional<Decimal> Decimal::times(Decimal o) const
{
    // Both factors carry the scale One, so their product carries it twice and one is divided out.
    // Were One 100, 1.50 * 2.00 would be 150 * 200 / 100 = 300, that is 3.00.
    return inRange(divRound128(__int128(m_raw) * o.m_raw, One));
}

std::optional<Decimal> Decimal::dividedBy(Decimal o) const
{
    if (o.m_raw == 0)
        return std::nullopt;
    // Scaled up before dividing, as the scales of the two raw values cancel out.
    return inRange(divRound128(__int128(m_raw) * One, o.m_raw));
}

Decimal Decimal::operator*(Decimal o) const
{
    return fromRaw(divRound(__int128(m_raw) * o.m_raw, One));
}

Decimal Decimal::operator/(Decimal o) const
{
    // A zero divisor gives a default Decimal here, where dividedBy() gives nullopt.
    if (o.m_raw == 0)
        return {};
    return fromRaw(divRound(__int128(m_raw) * One, o.m_raw));
}

} // namespace db
