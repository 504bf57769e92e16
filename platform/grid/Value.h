#pragma once
// One value of the grid engine: what a cell holds, what an expression
// computes, what a display format shows. NULL is a value of its own.
//
// Numbers come in three kinds: whole numbers (Integer), exact decimals with up
// to four places (Decimal, db::Decimal) and binary floating point (Real, only
// where a column or a function asks for it). Date-times are held as naive
// local times (no time zone), counted in milliseconds.
#include "platform/db/Decimal.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <iosfwd>

namespace dw {

enum class Type : quint8 { Null, Bool, Integer, Decimal, Real, String, Date, DateTime };

class Value {
public:
    Value() = default;
    static Value boolean(bool b);
    static Value integer(qint64 i);
    static Value decimal(db::Decimal d);
    static Value real(double d);
    static Value string(const QString &s); // a null QString gives NULL
    static Value string(QString &&s);
    static Value date(const QDate &d);     // an invalid date gives NULL
    static Value dateTime(const QDateTime &dt);
    // Dates and date-times by their place on the naive time line (msecs()).
    static Value temporal(Type type, qint64 ms);
    // Integers, decimals, doubles, texts, dates; an invalid or null QVariant gives NULL.
    static Value fromVariant(const QVariant &v);
    // Reads typed text: "12" Integer, "1.5" Decimal, "2024-01-31" Date,
    // "2024-01-31 08:00:00" DateTime; anything else String.
    static Value parseLiteral(const QString &text);
    // A number written out: digits with an optional sign and one optional
    // point, blanks around ("12", "-0.5", " +3. "); no exponent.
    static bool isNumeral(QStringView text);
    // A number as typed, the one reading of typed, pasted and imported
    // numbers: isNumeral() after the full-width digits, point and signs
    // (０–９ ． ＋ －) and the minus sign U+2212 are read as their ASCII
    // forms; the plain ASCII numeral, or nullopt for anything else (an
    // exponent, grouping, words).
    static std::optional<QString> typedNumeral(QStringView text);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isNumber() const { return m_type == Type::Integer || m_type == Type::Decimal || m_type == Type::Real; }
    bool isString() const { return m_type == Type::String; }
    bool isTemporal() const { return m_type == Type::Date || m_type == Type::DateTime; }

    bool toBool() const; // Bool as is, numbers: not zero, anything else false
    // Numbers, and texts that read as numbers (anything else is 0).
    qint64 toInteger() const; // decimals and reals cut toward zero
    db::Decimal toDecimal() const; // zero for a number beyond the decimal range
    // Numbers (and Bool) as an exact decimal; nullopt for other types and for
    // numbers beyond the decimal range (toDecimal() would give a wrong value).
    std::optional<db::Decimal> exactDecimal() const;
    double toReal() const;
    // Text in the general format: "12", "1.5", "2024-01-31", "2024-01-31 08:00:00";
    // NULL gives a null QString.
    QString toString() const;
    // The stored text (empty for other types); no copy.
    const QString &stringRef() const { return m_string; }
    // The stored text moved out; the value is NULL after.
    QString takeString()
    {
        m_type = Type::Null;
        return std::move(m_string);
    }
    QDate toDate() const;
    QDateTime toDateTime() const;
    // Milliseconds of a date-time on the engine's naive time line.
    qint64 msecs() const { return m_u.i; }
    QVariant toVariant() const; // Decimal as db::Decimal, dates as QDate/QDateTime

    // Number kinds for arithmetic: Integer < Decimal < Real.
    static Type numericKind(const Value &a, const Value &b);

    // Same type and same contents (NULL equals NULL): for tests and change tracking.
    bool same(const Value &other) const;
    friend bool operator==(const Value &a, const Value &b) { return a.same(b); }

    // Naive time line: milliseconds from 0001-01-01 at midnight.
    static qint64 toMsecs(const QDateTime &dt);
    static qint64 toMsecs(const QDate &d);
    static QDateTime fromMsecs(qint64 ms);

private:
    Type m_type = Type::Null;
    union {
        bool b;
        qint64 i; // Integer, Decimal raw, Date/DateTime msecs
        double d;
    } m_u{};
    QString m_string;
};

// A quick textual form for test failure messages.
void PrintTo(const Value &v, std::ostream *os);

} // namespace dw
