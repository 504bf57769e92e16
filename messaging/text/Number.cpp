/*
 * Decimal arithmetic on a 128-bit integer of units and a scale, so that 1.25 is 125 units at scale
 * 2. Operands are brought to one scale by align() or their scales are added, and results pass
 * through checked(), which caps the scale at MaxScale and the size below Limit. When an
 * intermediate value overflows, decimals are rounded away one at a time and the step is retried. A
 * null operand makes arithmetic return a default-constructed Number and makes both comparisons
 * false.
 */
#include "messaging/text/Number.h"

#include <algorithm>

namespace messaging {

namespace {

constexpr int MaxScale = 28;

// Needs n from 0 to 38: 10^38 is the largest power of ten that a signed 128-bit integer holds.
__int128 pow10(int n)
{
    __int128 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

const __int128 Limit = pow10(30);

__int128 absolute(__int128 v) { return v < 0 ? -v : v; }

// Brings both to the same scale, the larger one where it fits, else the
// smaller (rounding the finer one).
bool align(Number &a, Number &b);

} // namespace

Number Number::fromUnits(__int128 units, int scale)
{
    Number n;
    n.m_units = units;
    n.m_scale = scale;
    n.m_null = false;
    return n;
}

Number Number::whole(qint64 value) { return fromUnits(value, 0); }

// Unreadable text gives 0, not null: "12x", "1.2.3" and an empty text all do. The decimals written
// are kept, so "1.50" becomes 150 units at scale 2.
Number Number::parse(QStringView text)
{
    const QStringView t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) {
        negative = t[i] == u'-';
        ++i;
    }
    __int128 units = 0;
    int scale = 0;
    int digits = 0;
    bool point = false;
    bool anyDigit = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'.' && !point) {
            point = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return whole(0);
        // At most 37 significant digits are taken, which keeps units * 10 from overflowing.
        // Leading zeros are not counted, as `digits` grows only once units is nonzero.
        if (digits >= 37)
            return whole(0);
        anyDigit = true;
        units = units * 10 + (c.unicode() - u'0');
        if (units != 0)
            ++digits;
        if (point)
            ++scale;
    }
    if (!anyDigit)
        return whole(0);
    return fromUnits(negative ? -units : units, scale).checked();
}

QString Number::toText() const
{
    if (m_null)
        return {};
    __int128 u = absolute(m_units);
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(u % 10)));
        u /= 10;
    } while (u != 0);
    // Pads until a digit stands before the point: 5 units at scale 2 go from "5" to "005" and then
    // "0.05".
    while (digits.size() <= m_scale)
        digits.prepend(u'0');
    if (m_scale > 0)
        digits.insert(digits.size() - m_scale, u'.');
    if (m_units < 0)
        digits.prepend(u'-');
    return digits;
}

__int128 Number::floorWhole() const
{
    if (m_null)
        return 0;
    const __int128 p = pow10(m_scale);
    __int128 q = m_units / p;
    // Integer division cuts toward zero, so a negative value with a remainder needs one less: -1.5
    // gives -1, then -2, while -2.0 stays -2.
    if (m_units < 0 && q * p != m_units)
        --q;
    return q;
}

__int128 Number::roundedWhole() const
{
    if (m_null)
        return 0;
    return roundedDown(m_scale).m_units;
}

double Number::toDouble() const
{
    if (m_null)
        return 0;
    return double(m_units) / double(pow10(m_scale));
}

Number Number::abs() const { return m_null ? *this : fromUnits(absolute(m_units), m_scale); }
Number Number::negated() const { return m_null ? *this : fromUnits(-m_units, m_scale); }

// Drops `digits` decimals, rounding halves away from zero despite the name: 1.25 less one digit is
// 1.3, and -1.25 is -1.3. Dropping more than the scale stops at a whole number.
Number Number::roundedDown(int digits) const
{
    if (m_null || digits <= 0)
        return *this;
    digits = std::min(digits, m_scale);
    const __int128 p = pow10(digits);
    __int128 q = absolute(m_units) / p;
    if (absolute(m_units) % p * 2 >= p)
        ++q;
    return fromUnits(m_units < 0 ? -q : q, m_scale - digits);
}

Number Number::checked() const
{
    if (m_null)
        return *this;
    // Rounding comes before the size test, so a value that rounds up to the limit is refused too.
    Number n = m_scale > MaxScale ? roundedDown(m_scale - MaxScale) : *this;
    if (n.m_scale <= 38 && absolute(n.m_units) / pow10(n.m_scale) >= Limit)
        return {};
    return n;
}

namespace {

bool align(Number &a, Number &b)
{
    while (a.scale() != b.scale()) {
        Number &fine = a.scale() > b.scale() ? a : b;
        Number &coarse = a.scale() > b.scale() ? b : a;
        __int128 up;
        const __int128 factor = pow10(fine.scale() - coarse.scale());
        // Raising the coarser scale is exact: for 1.5 and 0.25, 15 units become 150 at scale 2.
        // Only when that overflows does the finer number lose a digit, and the scales draw closer
        // each round until they meet.
        if (!__builtin_mul_overflow(coarse.units(), factor, &up)) {
            coarse = Number::fromUnits(up, fine.scale());
            return true;
        }
        // Round the finer one by a digit and try again.
        const __int128 p = 10;
        __int128 q = absolute(fine.units()) / p;
        if (absolute(fine.units()) % p * 2 >= p)
            ++q;
        fine = Number::fromUnits(fine.units() < 0 ? -q : q, fine.scale() - 1);
    }
    return true;
}

} // namespace

Number operator+(const Number &x, const Number &y)
{
    if (x.isNull() || y.isNull())
        return {};
    Number a = x, b = y;
    for (;;) {
        align(a, b);
        __int128 sum;
        if (!__builtin_add_overflow(a.units(), b.units(), &sum))
            return Number::fromUnits(sum, a.scale()).checked();
        // Both scales are equal after align(), so at 0 no decimals are left to give up and the sum
        // cannot be held.
        if (a.scale() == 0)
            return {};
        a = a.roundedDown(1);
        b = b.roundedDown(1);
    }
}

Number operator-(const Number &a, const Number &b) { return a + b.negated(); }

Number operator*(const Number &x, const Number &y)
{
    if (x.isNull() || y.isNull())
        return {};
    Number a = x, b = y;
    for (;;) {
        __int128 product;
        // Units multiply and scales add: 1.5 * 0.25 is 15 * 25 = 375 at scale 3, or 0.375. On
        // overflow the operand with more decimals gives one up.
        if (!__builtin_mul_overflow(a.units(), b.units(), &product))
            return Number::fromUnits(product, a.scale() + b.scale()).checked();
        if (a.scale() == 0 && b.scale() == 0)
            return {};
        if (a.scale() >= b.scale())
            a = a.roundedDown(1);
        else
            b = b.roundedDown(1);
    }
}

Number Number::reciprocal() const
{
    if (m_null || m_units == 0)
        return {};
    const __int128 d = absolute(m_units);
    __int128 numerator = pow10(m_scale); // 1 = 10^scale / 10^scale
    __int128 q = numerator / d;
    __int128 rem = numerator % d;
    int scale = 0;
    // Long division, one decimal per round: for 8 the quotient goes 0, 1, 12, 125 and the
    // remainder reaches 0 at scale 3, giving 0.125. An endless fraction stops at MaxScale or
    // before an overflow, and the remainder then decides the rounding.
    while (rem != 0 && scale < MaxScale) {
        __int128 next, shifted;
        if (__builtin_mul_overflow(q, __int128(10), &next) || __builtin_mul_overflow(rem, __int128(10), &shifted))
            break;
        q = next + shifted / d;
        rem = shifted % d;
        ++scale;
    }
    if (rem * 2 >= d && rem != 0)
        ++q;
    return fromUnits(m_units < 0 ? -q : q, scale).checked();
}

// Compares by value, so 1.5 equals 1.50. A null is not equal even to another null.
bool operator==(const Number &x, const Number &y)
{
    if (x.isNull() || y.isNull())
        return false;
    Number a = x, b = y;
    align(a, b);
    return a.units() == b.units();
}

bool operator<(const Number &x, const Number &y)
{
    if (x.isNull() || y.isNull())
        return false;
    Number a = x, b = y;
    // Where the scales cannot meet exactly, align() rounds the finer number first, so the
    // comparison is then between rounded values.
    align(a, b);
    return a.units() < b.units();
}

} // namespace messaging
