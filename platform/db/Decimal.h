#pragma once
// Exact decimal numbers for money, tax rates and counts with fractions:
// a 64-bit count of ten-thousandths (four places, enough for the widest
// column, numeric(12,4)), with explicit half-up rounding (halves away from
// zero). No binary floating point is involved anywhere.
#include <QString>
#include <QVariant>
#include <compare>
#include <limits>
#include <optional>

namespace db {

class Decimal {
public:
    static constexpr int Places = 4;
    static constexpr qint64 One = 10000;

    // The largest whole number a Decimal holds: 922,337,203,685,477.
    static constexpr qint64 MaxUnits = std::numeric_limits<qint64>::max() / One;

    constexpr Decimal() = default;
    constexpr Decimal(int units) : m_raw(qint64(units) * One) {}
    // For whole numbers known to be within ±MaxUnits (counts, fixed amounts);
    // a number from outside goes through fromInteger().
    constexpr Decimal(qint64 units) : m_raw(units * One) {}
    // nullopt when |units| > MaxUnits.
    static constexpr std::optional<Decimal> fromInteger(qint64 units)
    {
        if (units > MaxUnits || units < -MaxUnits)
            return std::nullopt;
        return Decimal(units);
    }

    static constexpr Decimal fromRaw(qint64 raw)
    {
        Decimal d;
        d.m_raw = raw;
        return d;
    }
    // "12", "-0.5", "+3.14159" (more places are rounded half-up), " 7 ";
    // nullopt for anything else or a value out of range.
    static std::optional<Decimal> parse(QStringView text);
    static std::optional<Decimal> parse(QLatin1StringView text);
    // Rounded half-up to `places` (at most 4); zero for a value out of range
    // (checkedFromDouble tells).
    static Decimal fromDouble(double value, int places = Places);
    static std::optional<Decimal> checkedFromDouble(double value, int places = Places);
    // Integers, doubles and decimal texts (as the database drivers hand them out);
    // nullopt for NULL, a non-number or a number out of range.
    static std::optional<Decimal> fromVariant(const QVariant &value);

    constexpr qint64 raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / One; }
    // Whole part after rounding half-up.
    qint64 toInteger() const { return rounded(0).m_raw / One; }

    // Rounded half-up (away from zero) to `places` decimal places, 0..4.
    Decimal rounded(int places) const;
    // Cut off after `places` decimal places (toward zero).
    Decimal truncated(int places) const;
    // Plain text: "-1234.5"; places < 0 drops trailing zeros, else exactly
    // `places` places after rounding.
    QString toString(int places = -1) const;
    // The same text put at the end of `out`.
    void appendTo(QString &out, int places = -1) const;
    // The same text written at `out`, which has room for MaxText characters;
    // returns where it ends.
    static constexpr int MaxText = 32;
    char *format(char *out, int places = -1) const;

    constexpr Decimal operator-() const { return fromRaw(-m_raw); }
    Decimal operator+(Decimal o) const { return fromRaw(m_raw + o.m_raw); }
    Decimal operator-(Decimal o) const { return fromRaw(m_raw - o.m_raw); }
    // Products and quotients keep four places, rounded half-up.
    Decimal operator*(Decimal o) const;
    // Division by zero gives zero; callers test for a zero divisor first.
    Decimal operator/(Decimal o) const;
    Decimal &operator+=(Decimal o) { m_raw += o.m_raw; return *this; }
    Decimal &operator-=(Decimal o) { m_raw -= o.m_raw; return *this; }
    // The same operations, nullopt when the result is out of range (or the
    // divisor zero).
    std::optional<Decimal> plus(Decimal o) const;
    std::optional<Decimal> minus(Decimal o) const;
    std::optional<Decimal> times(Decimal o) const;
    std::optional<Decimal> dividedBy(Decimal o) const;
    constexpr auto operator<=>(const Decimal &) const = default;
    constexpr bool isZero() const { return m_raw == 0; }

private:
    template <typename View>
    static std::optional<Decimal> parseView(View text);
    qint64 m_raw = 0;
};

} // namespace db

Q_DECLARE_METATYPE(db::Decimal)
