/*
 * Builds, converts, compares and prints the engine's tagged values. The factories set the type
 * together with the matching storage, and turn a null text, an invalid date or NaN into NULL. The
 * conversions switch on the type and fall back to a neutral result, such as 0 or an invalid date,
 * where nothing fits. Decimals (raw units) and dates (milliseconds) share the integer member with
 * whole numbers, so that member means nothing without the type. parseLiteral() gives typed text
 * its type, and the date conversions use it for strings.
 */
#include "platform/grid/Value.h"

#include <cmath>
#include <limits>
#include <ostream>

namespace dw {

namespace {
constexpr qint64 MsPerDay = 86400000;
// Day number of the time line's zero. Both directions of the conversion must use the same one, or
// stored milliseconds would shift.
const qint64 Epoch = QDate(1, 1, 1).toJulianDay();
} // namespace

qint64 Value::toMsecs(const QDate &d)
{
    // 0001-01-02 lies one day after the epoch and gives 86400000.
    return (d.toJulianDay() - Epoch) * MsPerDay;
}

qint64 Value::toMsecs(const QDateTime &dt)
{
    // Takes the date and the clock time as the QDateTime shows them; its time zone or offset is
    // dropped.
    return toMsecs(dt.date()) + dt.time().msecsSinceStartOfDay();
}

QDateTime Value::fromMsecs(qint64 ms)
{
    qint64 days = ms / MsPerDay;
    qint64 rest = ms % MsPerDay;
    // C++ division cuts toward zero, so a time before the epoch leaves a negative remainder. For
    // -1, days 0 and rest -1 become day -1 and 86399999, the last millisecond of the day before.
    if (rest < 0) {
        rest += MsPerDay;
        --days;
    }
    return QDateTime(QDate::fromJulianDay(days + Epoch), QTime::fromMSecsSinceStartOfDay(int(rest)));
}

Value Value::boolean(bool b)
{
    Value v;
    v.m_type = Type::Bool;
    v.m_u.b = b;
    return v;
}

Value Value::integer(qint64 i)
{
    Value v;
    v.m_type = Type::Integer;
    v.m_u.i = i;
    return v;
}

Value Value::decimal(db::Decimal d)
{
    Value v;
    v.m_type = Type::Decimal;
    v.m_u.i = d.raw();
    return v;
}

Value Value::real(double d)
{
    Value v;
    // Keeping NaN out of Real values matches RowStore, where NaN marks NULL, and lets a Real
    // always equal itself in same().
    if (std::isnan(d))
        return v;
    v.m_type = Type::Real;
    v.m_u.d = d;
    return v;
}

Value Value::string(const QString &s)
{
    Value v;
    if (s.isNull())
        return v;
    v.m_type = Type::String;
    v.m_string = s;
    return v;
}

Value Value::string(QString &&s)
{
    Value v;
    if (s.isNull())
        return v;
    v.m_type = Type::String;
    v.m_string = std::move(s);
    return v;
}

Value Value::date(const QDate &d)
{
    Value v;
    if (!d.isValid())
        return v;
    v.m_type = Type::Date;
    v.m_u.i = toMsecs(d);
    return v;
}

Value Value::dateTime(const QDateTime &dt)
{
    Value v;
    if (!dt.isValid())
        return v;
    v.m_type = Type::DateTime;
    v.m_u.i = toMsecs(dt);
    return v;
}

// Any type but Date gives a DateTime. `ms` is kept as it is: a time of day inside a Date is not
// cut off.
Value Value::temporal(Type type, qint64 ms)
{
    Value v;
    v.m_type = type == Type::Date ? Type::Date : Type::DateTime;
    v.m_u.i = ms;
    return v;
}

Value Value::fromVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return boolean(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return integer(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return real(v.toDouble());
    case QMetaType::QString:
        return string(v.toString());
    case QMetaType::QByteArray:
        return string(QString::fromUtf8(v.toByteArray()));
    case QMetaType::QDate:
        return date(v.toDate());
    case QMetaType::QDateTime:
        return dateTime(v.toDateTime());
    default:
        // The id of a user type is known only at run time, so it cannot be a case label above.
        if (v.userType() == qMetaTypeId<db::Decimal>())
            return decimal(v.value<db::Decimal>());
        return string(v.toString());
    }
}

Value Value::parseLiteral(const QString &text)
{
    const QString t = text.trimmed();
    // Blank text stays a String with its blanks, and a null text gives NULL through string().
    if (t.isEmpty())
        return string(text);
    bool ok = false;
    // The order of the attempts decides the type: whole number first, then exact decimal, and
    // floating point only when both have failed.
    const qint64 i = t.toLongLong(&ok);
    if (ok)
        return integer(i);
    if (auto d = db::Decimal::parse(t))
        return decimal(*d);
    const double r = t.toDouble(&ok);
    if (ok)
        return real(r);
    // Ten is the length of yyyy-MM-dd, so texts of other lengths skip this parse.
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            return date(d);
    }
    for (const char *f : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm", "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz"}) {
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dateTime(dt);
    }
    // Trimming served only the attempts; text that fits none of them keeps its outer blanks.
    return string(text);
}

// One digit is enough, before or after the point: "5." and ".5" pass, while "", "+" and "." fail.
// A second point or a sign further in is rejected by the last branch.
bool Value::isNumeral(QStringView text)
{
    text = text.trimmed();
    qsizetype i = !text.isEmpty() && (text[0] == u'-' || text[0] == u'+') ? 1 : 0;
    bool digit = false, point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= u'0' && text[i] <= u'9')
            digit = true;
        else if (text[i] == u'.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

std::optional<QString> Value::typedNumeral(QStringView text)
{
    QString ascii;
    ascii.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The digits are consecutive in both ranges, so an offset does the mapping: 0xFF15 -
        // 0xFF10 is 5, which gives "5".
        if (u >= 0xFF10 && u <= 0xFF19) // full-width digits
            ascii += QChar(u - 0xFF10 + u'0');
        else if (u == 0xFF0E) // full-width full stop
            ascii += u'.';
        else if (u == 0x2212 || u == 0xFF0D) // minus sign, full-width hyphen-minus
            ascii += u'-';
        else if (u == 0xFF0B) // full-width plus
            ascii += u'+';
        else if (u == 0x3000) // ideographic space
            ascii += u' ';
        else
            ascii += c;
    }
    // The test sees the mapped text, so numerals that mix full-width and ASCII characters pass
    // too.
    if (!isNumeral(ascii))
        return std::nullopt;
    return ascii.trimmed();
}

bool Value::toBool() const
{
    switch (m_type) {
    case Type::Bool:
        return m_u.b;
    case Type::Integer:
    case Type::Decimal:
        // Raw decimal units are zero exactly when the decimal is, so Integer and Decimal share
        // this test.
        return m_u.i != 0;
    case Type::Real:
        return m_u.d != 0;
    default:
        return false;
    }
}

qint64 Value::toInteger() const
{
    switch (m_type) {
    case Type::Bool:
        return m_u.b ? 1 : 0;
    case Type::Integer:
        return m_u.i;
    case Type::Decimal:
        // Integer division drops the places toward zero: raw -15000, which is -1.5, gives -1.
        return m_u.i / db::Decimal::One;
    case Type::Real:
        // Converting a double outside the qint64 range is undefined behaviour. The limits lie just
        // inside ±2^63 (about 9.223e18), and values at or past them give 0. NaN cannot get here,
        // as real() makes it NULL.
        if (m_u.d >= 9.2e18 || m_u.d <= -9.2e18)
            return 0;
        return qint64(m_u.d);
    case Type::String: {
        const QString t = m_string.trimmed();
        bool ok = false;
        // Whole numbers are read directly, so they need not fit the decimal range. "12.7" fails
        // here, goes on to the decimal and gives 12.
        const qint64 i = t.toLongLong(&ok);
        if (ok)
            return i;
        if (auto d = db::Decimal::parse(t))
            return d->raw() / db::Decimal::One;
        return 0;
    }
    default:
        return 0;
    }
}

db::Decimal Value::toDecimal() const
{
    switch (m_type) {
    case Type::Bool:
        return db::Decimal(m_u.b ? 1 : 0);
    case Type::Integer:
        return db::Decimal::fromInteger(m_u.i).value_or(db::Decimal());
    case Type::Decimal:
        return db::Decimal::fromRaw(m_u.i);
    case Type::Real:
        return db::Decimal::fromDouble(m_u.d);
    case Type::String:
        return db::Decimal::parse(m_string).value_or(db::Decimal());
    default:
        return {};
    }
}

// Lets a caller tell an overflow from a true zero, which toDecimal() reports alike. Strings are
// refused even when they read as numbers.
std::optional<db::Decimal> Value::exactDecimal() const
{
    switch (m_type) {
    case Type::Bool:
        return db::Decimal(m_u.b ? 1 : 0);
    case Type::Integer:
        return db::Decimal::fromInteger(m_u.i);
    case Type::Decimal:
        return db::Decimal::fromRaw(m_u.i);
    case Type::Real:
        return db::Decimal::checkedFromDouble(m_u.d);
    default:
        return std::nullopt;
    }
}

double Value::toReal() const
{
    switch (m_type) {
    case Type::Bool:
        return m_u.b ? 1 : 0;
    case Type::Integer:
        return double(m_u.i);
    case Type::Decimal:
        // The raw units become a double before the division, as dividing integers would lose the
        // decimal places.
        return double(m_u.i) / db::Decimal::One;
    case Type::Real:
        return m_u.d;
    case Type::String:
        return m_string.trimmed().toDouble();
    default:
        return 0;
    }
}

QString Value::toString() const
{
    switch (m_type) {
    case Type::Null:
        return {};
    case Type::Bool:
        return m_u.b ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Integer:
        return QString::number(m_u.i);
    case Type::Decimal:
        return db::Decimal::fromRaw(m_u.i).toString();
    case Type::Real:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3. The text may
        // therefore not read back as exactly the same double.
        return QString::number(m_u.d, 'g', 15);
    case Type::String:
        return m_string;
    case Type::Date:
        return toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case Type::DateTime:
        // The text ends at the seconds, so milliseconds held by the value are lost in it.
        return toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    return {};
}

QDate Value::toDate() const
{
    if (isTemporal())
        return fromMsecs(m_u.i).date();
    if (m_type == Type::String) {
        // The nested call cannot recurse further: it is made only on a temporal value, which
        // returns at the top. A string that reads as a number or as plain text gives an invalid
        // date.
        const Value v = parseLiteral(m_string);
        return v.isTemporal() ? v.toDate() : QDate();
    }
    return {};
}

QDateTime Value::toDateTime() const
{
    if (isTemporal())
        return fromMsecs(m_u.i);
    if (m_type == Type::String) {
        const Value v = parseLiteral(m_string);
        return v.isTemporal() ? v.toDateTime() : QDateTime();
    }
    return {};
}

QVariant Value::toVariant() const
{
    switch (m_type) {
    case Type::Null:
        return {};
    case Type::Bool:
        return m_u.b;
    case Type::Integer:
        return QVariant(qlonglong(m_u.i));
    case Type::Decimal:
        return QVariant::fromValue(db::Decimal::fromRaw(m_u.i));
    case Type::Real:
        return m_u.d;
    case Type::String:
        return m_string;
    case Type::Date:
        return toDate();
    case Type::DateTime:
        return toDateTime();
    }
    return {};
}

// The types are not checked: whatever is neither Real nor Decimal, even a String or NULL, counts
// as Integer. Callers that may hold such values need isNumber() first.
Type Value::numericKind(const Value &a, const Value &b)
{
    if (a.m_type == Type::Real || b.m_type == Type::Real)
        return Type::Real;
    if (a.m_type == Type::Decimal || b.m_type == Type::Decimal)
        return Type::Decimal;
    return Type::Integer;
}

bool Value::same(const Value &o) const
{
    // No conversion takes place, so Integer 1 and Real 1.0 are not the same.
    if (m_type != o.m_type)
        return false;
    switch (m_type) {
    case Type::Null:
        return true;
    case Type::Bool:
        return m_u.b == o.m_u.b;
    case Type::Real:
        return m_u.d == o.m_u.d;
    case Type::String:
        return m_string == o.m_string;
    default:
        return m_u.i == o.m_u.i;
    }
}

void PrintTo(const Value &v, std::ostream *os)
{
    // Indexed by the enum's number, so the names must stay in the order of Type.
    static const char *names[] = {"Null", "Bool", "Integer", "Decimal", "Real", "String", "Date", "DateTime"};
    *os << names[int(v.type())];
    if (!v.isNull())
        *os << '(' << v.toString().toStdString() << ')';
}

} // namespace dw
