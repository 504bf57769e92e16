#pragma once
// An exact base-10 number that carries its own count of fractional digits
// (2.50 carries two, 3.0 one, 3 none), or null: the value type of the number
// base helpers. Up to 38 significant digits; results whose magnitude reaches
// 10^30 are out of range (null), fractions are kept to at most 28 places.
#include <QString>
#include <QStringView>

namespace messaging {

class Number {
public:
    Number() = default; // null
    static Number whole(qint64 value);
    // The value of an ordinary decimal text ("-12", "0.50", ".5", "5."); any
    // other text reads as 0.
    static Number parse(QStringView text);

    bool isNull() const { return m_null; }
    int scale() const { return m_scale; }
    bool isNegative() const { return !m_null && m_units < 0; }
    bool isZero() const { return !m_null && m_units == 0; }
    // The decimal text: "-", the whole digits and, only when the value
    // carries fractional digits, "." and exactly those digits; "" for null.
    QString toText() const;
    // The whole part (towards minus infinity) and the value rounded half away
    // from zero, as whole numbers; 0 for null.
    __int128 floorWhole() const;
    __int128 roundedWhole() const;
    double toDouble() const;

    Number abs() const;
    Number negated() const;
    // Null when either side is null or the result is out of range.
    friend Number operator+(const Number &a, const Number &b);
    friend Number operator-(const Number &a, const Number &b);
    friend Number operator*(const Number &a, const Number &b);
    // 1 divided by the value, to at most 28 places; null for 0 or null.
    Number reciprocal() const;
    // Numeric comparison (scale does not count); false when either is null.
    friend bool operator==(const Number &a, const Number &b);
    friend bool operator<(const Number &a, const Number &b);

    static Number fromUnits(__int128 units, int scale);
    __int128 units() const { return m_units; }

private:
    // Drops `digits` fractional digits, rounding half away from zero.
    Number roundedDown(int digits) const;
    // Null when the magnitude is 10^30 or more; scale cut to 28.
    Number checked() const;

    __int128 m_units = 0; // value = m_units / 10^m_scale
    int m_scale = 0;
    bool m_null = true;
};

} // namespace messaging
