/*
 * Turns a value into display text under a pattern whose sections are separated by ";". The
 * constructor parses the pattern once into a Compiled, and text() and colour() then just read it.
 * Both let sectionFor() choose the section by null and sign; text() goes on to the number, date or
 * text formatter according to the value's type. A blank or [General] pattern skips all this and
 * gives the value's plain text.
 */
#include "platform/grid/DisplayFormat.h"

#include <QHash>
#include <QLocale>
#include <QStringList>
#include <vector>

namespace dw {

namespace {

constexpr QChar CurrencyMark(0xE000); // stands for "$" until a value is written

QString &currencySign()
{
    static QString sign = QStringLiteral("¥");
    return sign;
}

// The numbers hold red in the lowest byte and blue in the third: red is 255, blue is 255 * 65536 =
// 16711680. Case does not matter.
std::optional<qint64> colourByName(const QString &name)
{
    static const QHash<QString, qint64> colours{
        {QStringLiteral("black"), 0},          {QStringLiteral("white"), 16777215},
        {QStringLiteral("red"), 255},          {QStringLiteral("green"), 65280},
        {QStringLiteral("blue"), 16711680},    {QStringLiteral("cyan"), 16776960},
        {QStringLiteral("magenta"), 16711935}, {QStringLiteral("yellow"), 65535},
    };
    auto it = colours.find(name.toLower());
    if (it == colours.end())
        return std::nullopt;
    return it.value();
}

// Splits at ";" outside quotes and brackets.
QStringList splitSections(const QString &pattern)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // An escaped character is copied with its backslash and not examined, so "\;" does not
        // split. Backslashes and quotes stay in the section, because literalAt() needs them later.
        if (c == u'\\' && i + 1 < pattern.size()) {
            cur += c;
            cur += pattern[++i];
            continue;
        }
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'[')
            ++bracket;
        else if (!quoted && c == u']' && bracket > 0)
            --bracket;
        if (c == u';' && !quoted && bracket == 0) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

// The parsed form of a number section. "$#,##0.00" gives a prefix holding the currency mark,
// minInt 1, group on, and maxDec and minDec 2; "0.0#" gives maxDec 2 and minDec 1.
struct NumberForm {
    bool hasDigits = false;
    QString prefix, suffix; // literal text, CurrencyMark for "$"
    int minInt = 0;         // integer digits always written
    bool group = false;
    int maxDec = 0, minDec = 0;
    bool percent = false;
};

// Appends a literal character of a pattern at i (quotes and escapes
// included) to out; returns the index after it.
qsizetype literalAt(const QString &s, qsizetype i, QString &out)
{
    // Moves on by at least one character, which the callers' loops rely on to end. An unclosed
    // quote runs to the end of the pattern, and a lone backslash at the end stands for itself.
    const QChar c = s[i];
    if (c == u'\\' && i + 1 < s.size()) {
        out += s[i + 1];
        return i + 2;
    }
    if (c == u'"') {
        qsizetype j = i + 1;
        while (j < s.size() && s[j] != u'"')
            out += s[j++];
        return j < s.size() ? j + 1 : j;
    }
    out += c == u'$' ? CurrencyMark : c;
    return i + 1;
}

NumberForm parseNumber(const QString &s)
{
    NumberForm f;
    qsizetype i = 0;
    auto isPlace = [](QChar c) { return c == u'#' || c == u'0'; };
    // Prefix up to the first digit place (or a point followed by one).
    while (i < s.size()) {
        const QChar c = s[i];
        if (isPlace(c) || (c == u'.' && i + 1 < s.size() && isPlace(s[i + 1])) || c == u',')
            break;
        // A quoted or escaped "%" is taken whole by literalAt() and does not meet this test, so it
        // is written without scaling the number.
        if (c == u'%')
            f.percent = true;
        i = literalAt(s, i, f.prefix);
    }
    bool point = false;
    bool zeroSeen = false;
    int intZeros = 0;
    int decPos = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'#' || c == u'0') {
            f.hasDigits = true;
            if (!point) {
                // From the first "0" on, the integer places that follow count as required, "#"
                // included: "0#" asks for two digits.
                if (c == u'0')
                    zeroSeen = true;
                if (zeroSeen)
                    ++intZeros;
            } else {
                ++decPos;
                f.maxDec = decPos;
                if (c == u'0')
                    f.minDec = decPos;
            }
        } else if (c == u',' && !point) {
            f.group = true;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
        ++i;
    }
    f.minInt = intZeros;
    while (i < s.size()) {
        if (s[i] == u'%')
            f.percent = true;
        i = literalAt(s, i, f.suffix);
    }
    return f;
}

// Counts from the right: in 1234567 the commas go in before k 1 and k 4, giving 1,234,567. Zeros
// added to reach minInt are already there and are grouped too.
QString grouped(const QString &digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype k = 0; k < n; ++k) {
        if (k > 0 && (n - k) % 3 == 0)
            out += u',';
        out += digits[k];
    }
    return out;
}

QString withCurrency(QString s)
{
    if (s.contains(CurrencyMark))
        s.replace(CurrencyMark, currencySign());
    return s;
}

QString digitsOf(__int128 n) // n >= 0
{
    char buf[48];
    int i = sizeof buf;
    do {
        buf[--i] = char('0' + int(n % 10));
        n /= 10;
    } while (n > 0);
    return QString::fromLatin1(buf + i, qsizetype(sizeof buf) - i);
}

// The digits of |value| under the form; negative tells whether a nonzero
// negative number remains after rounding.
QString numberDigits(const Value &value, const NumberForm &f, bool *negative)
{
    QString intDigits, fracDigits;
    if (value.type() == Type::Real && (value.toReal() >= 1e14 || value.toReal() <= -1e14)) {
        double d = value.toReal() * (f.percent ? 100 : 1);
        *negative = d < 0;
        const QString t = QString::number(d < 0 ? -d : d, 'f', f.maxDec);
        intDigits = t.section(u'.', 0, 0);
        fracDigits = t.section(u'.', 1);
    } else {
        // In ten-thousandths, 128 bits wide: every whole number, times 100
        // for "%", fits.
        __int128 raw = 0;
        if (value.type() == Type::Integer) {
            raw = __int128(value.toInteger()) * db::Decimal::One;
        } else if (value.type() == Type::Decimal) {
            raw = value.toDecimal().raw();
        } else {
            // Asks for the places finally shown, plus two for "%", which moves the point: "0.0%"
            // asks for 3.
            const int places = std::min(f.maxDec + (f.percent ? 2 : 0), int(db::Decimal::Places));
            raw = db::Decimal::fromDouble(value.toReal(), places).raw();
        }
        // Must come before the rounding: 0.1256 under "0%" becomes 12.56 and then 13.
        if (f.percent)
            raw *= 100;
        if (f.maxDec < db::Decimal::Places) {
            __int128 unit = 1;
            for (int k = f.maxDec; k < db::Decimal::Places; ++k)
                unit *= 10;
            // In C++ the remainder takes the sign of raw, so the subtraction cuts toward zero and
            // the step that may follow goes away from it: under "0", 2.5 becomes 3 and -2.5
            // becomes -3.
            const __int128 rest = raw % unit;
            raw -= rest;
            if (2 * (rest < 0 ? -rest : rest) >= unit)
                raw += rest < 0 ? -unit : unit; // half away from zero
        }
        *negative = raw < 0;
        if (raw < 0)
            raw = -raw;
        const __int128 whole = raw / db::Decimal::One;
        // A zero whole part is left empty and minInt puts back the zeros asked for: 0.5 is ".5"
        // under "#.0" and "0.5" under "0.0".
        intDigits = whole == 0 ? QString() : digitsOf(whole);
        // Padded on the left so that the digits keep their places: 0.05 leaves 500 here, which
        // must read "0500".
        fracDigits = QString::number(qint64(raw % db::Decimal::One)).rightJustified(db::Decimal::Places, u'0');
        if (f.maxDec < db::Decimal::Places)
            fracDigits.truncate(f.maxDec);
        else
            fracDigits = fracDigits.leftJustified(f.maxDec, u'0');
    }
    if (intDigits == QLatin1String("0"))
        intDigits.clear();
    if (intDigits.size() < f.minInt)
        intDigits = intDigits.rightJustified(f.minInt, u'0');
    // Drops zeros from the optional places: under "0.0#" 1.50 is "1.5" and 2 is "2.0". When no
    // decimals are left the point goes too, so 2 under "0.##" is "2".
    while (fracDigits.size() > f.minDec && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);
    QString out = f.group ? grouped(intDigits) : intDigits;
    if (!fracDigits.isEmpty())
        out += u'.' + fracDigits;
    return out;
}

// Date tokens; `next` tells whether an "s" token follows, for "mm".
QString formatDate(const QDateTime &dt, const QString &s)
{
    QString out;
    bool afterHour = false;
    qsizetype i = 0;
    auto run = [&](QChar c) {
        qsizetype j = i;
        while (j < s.size() && s[j].toLower() == c)
            ++j;
        return int(j - i);
    };
    // Looks past punctuation to the next letter: in "mm:ss" that is s, while in "yyyy-mm-dd" the
    // letter after "mm" is d.
    auto secondsFollow = [&](qsizetype from) {
        for (qsizetype j = from; j < s.size(); ++j) {
            const QChar c = s[j].toLower();
            if (c == u's')
                return true;
            if (c.isLetter())
                return false;
        }
        return false;
    };
    const QDate d = dt.date();
    const QTime t = dt.time();
    while (i < s.size()) {
        const QChar c = s[i].toLower();
        int n = 0;
        if (c == u'y') {
            n = run(c);
            out += n >= 3 ? QString::number(d.year()).rightJustified(4, u'0')
                          : QString::number(d.year() % 100).rightJustified(2, u'0');
        } else if (c == u'm') {
            n = run(c);
            // One or two m's are minutes after an hour or before seconds, and the month otherwise;
            // three or more give a month name. In "yyyy-mm-dd hh:mm" the first "mm" is the month
            // and the second the minutes.
            const bool minutes = (afterHour || secondsFollow(i + n)) && n <= 2;
            const int v = minutes ? t.minute() : d.month();
            if (!minutes && n >= 3)
                out += QLocale(QLocale::Chinese).monthName(d.month(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            else
                out += n == 1 ? QString::number(v) : QString::number(v).rightJustified(2, u'0');
            afterHour = false;
        } else if (c == u'd') {
            n = run(c);
            if (n >= 3)
                out += QLocale(QLocale::Chinese).dayName(d.dayOfWeek(), n == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            else
                out += n == 1 ? QString::number(d.day()) : QString::number(d.day()).rightJustified(2, u'0');
        } else if (c == u'h') {
            n = run(c);
            out += n == 1 ? QString::number(t.hour()) : QString::number(t.hour()).rightJustified(2, u'0');
            afterHour = true;
        } else if (c == u's') {
            n = run(c);
            out += n == 1 ? QString::number(t.second()) : QString::number(t.second()).rightJustified(2, u'0');
        } else if (c == u'f') {
            n = run(c);
            out += QString::number(t.msec()).rightJustified(3, u'0').left(n);
        } else {
            i = literalAt(s, i, out);
            continue;
        }
        i += n;
    }
    return withCurrency(out);
}

// Puts the characters into the "@" and "#" places in turn: "1234567" under "@@@-@@@@" is
// "123-4567". Literals wait in `pending` until another place is filled, so "123" comes out without
// the dash. Characters beyond the last place are appended, and a pattern without places leaves the
// text as it is.
QString formatText(const QString &text, const QString &s)
{
    QString out;
    qsizetype k = 0; // next character of the text
    qsizetype i = 0;
    QString pending; // literals after the last filled place
    while (i < s.size() && k < text.size()) {
        const QChar c = s[i];
        if (c == u'@' || c == u'#') {
            out += pending;
            pending.clear();
            out += text[k++];
            ++i;
        } else {
            i = literalAt(s, i, pending);
        }
    }
    if (k == 0 && !text.isEmpty())
        return text; // no places at all
    out += text.mid(k);
    return out;
}

bool isGeneralText(const QString &s)
{
    return s.trimmed().compare(QLatin1String("[general]"), Qt::CaseInsensitive) == 0 || s.trimmed().isEmpty();
}

} // namespace

// A parsed pattern. Its sections stand in the order positive, negative, zero, null; sectionFor()
// decides which one serves when there are fewer.
struct DisplayFormat::Compiled {
    struct Section {
        std::optional<qint64> colour;
        bool general = false;
        QString text; // without the colour
        NumberForm number;
    };
    std::vector<Section> sections;
    bool general = true;
};

DisplayFormat::DisplayFormat() : DisplayFormat(QString()) {}

DisplayFormat::DisplayFormat(const QString &pattern) : m_pattern(pattern)
{
    auto c = std::make_shared<Compiled>();
    c->general = isGeneralText(pattern);
    if (!c->general) {
        for (QString s : splitSections(pattern)) {
            Compiled::Section sec;
            // Leading bracket words: a colour or [General].
            for (;;) {
                const QString t = s.trimmed();
                if (!t.startsWith(u'['))
                    break;
                const qsizetype end = t.indexOf(u']');
                if (end < 0)
                    break;
                const QString word = t.mid(1, end - 1);
                // A word that is neither ends the loop and stays in the section's text, brackets
                // included.
                if (word.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
                    sec.general = true;
                else if (auto col = colourByName(word))
                    sec.colour = col;
                else
                    break;
                s = t.mid(end + 1);
            }
            sec.text = s;
            sec.number = parseNumber(s);
            // An empty first section falls back to the general form, but a later one stays empty
            // and writes nothing: "0;;" shows 5 as "5", and -5 and 0 as blanks.
            if (s.trimmed().isEmpty() && !sec.colour)
                sec.general = sec.general || c->sections.empty();
            c->sections.push_back(std::move(sec));
        }
    }
    m_compiled = std::move(c);
}

bool DisplayFormat::isGeneral() const
{
    return m_compiled->general;
}

namespace {
// `absolute` is set when a negative number gets a section of its own, which then has to show the
// sign itself: "0;(0)" writes -5 as "(5)". With two sections zero uses the first. A null has a
// section just from four sections up, and values that are not numbers take the first.
const DisplayFormat::Compiled::Section *sectionFor(const DisplayFormat::Compiled &c, const Value &v, bool *absolute)
{
    *absolute = false;
    const auto &s = c.sections;
    if (s.empty())
        return nullptr;
    if (v.isNull())
        return s.size() >= 4 ? &s[3] : nullptr;
    if (!v.isNumber())
        return &s[0];
    const int sign = v.type() == Type::Real      ? (v.toReal() > 0) - (v.toReal() < 0)
                     : v.type() == Type::Integer ? (v.toInteger() > 0) - (v.toInteger() < 0)
                                                 : (v.toDecimal().raw() > 0) - (v.toDecimal().raw() < 0);
    const bool zero = sign == 0;
    const bool negative = sign < 0;
    if (zero && s.size() >= 3)
        return &s[2];
    if (negative && s.size() >= 2) {
        *absolute = true;
        return &s[1];
    }
    return &s[0];
}
} // namespace

QString DisplayFormat::text(const Value &value) const
{
    const Compiled &c = *m_compiled;
    if (c.general)
        return value.toString();
    bool absolute = false;
    const auto *sec = sectionFor(c, value, &absolute);
    if (!sec)
        return value.isNull() ? QString() : value.toString();
    if (value.isNull()) {
        QString out;
        for (qsizetype i = 0; i < sec->text.size();)
            i = literalAt(sec->text, i, out);
        return withCurrency(out);
    }
    if (sec->general)
        return value.toString();
    switch (value.type()) {
    case Type::Integer:
    case Type::Decimal:
    case Type::Real: {
        const NumberForm &f = sec->number;
        if (!f.hasDigits)
            return withCurrency(f.prefix + f.suffix);
        bool negative = false;
        const QString digits = numberDigits(value, f, &negative);
        // The minus goes ahead of the prefix, so -5 under "$0" has it before the currency symbol.
        // A number that rounds to zero gets none: -0.004 under "0.00" is "0.00".
        const QString sign = negative && !absolute ? QStringLiteral("-") : QString();
        return sign + withCurrency(f.prefix) + digits + withCurrency(f.suffix);
    }
    case Type::Date:
    case Type::DateTime:
        return formatDate(value.toDateTime(), sec->text);
    case Type::String:
        return formatText(value.stringRef(), sec->text);
    default:
        return value.toString();
    }
}

// Goes by the same section choice as text(), so the colour and the text agree on the sign.
std::optional<qint64> DisplayFormat::colour(const Value &value) const
{
    const Compiled &c = *m_compiled;
    if (c.general)
        return std::nullopt;
    bool absolute = false;
    const auto *sec = sectionFor(c, value, &absolute);
    return sec ? sec->colour : std::nullopt;
}

// Formats built earlier pick up the new symbol too, because withCurrency() puts it in when a value
// is written, not when the pattern is parsed.
void DisplayFormat::setCurrencySymbol(const QString &symbol)
{
    currencySign() = symbol;
}

QString DisplayFormat::currencySymbol()
{
    return currencySign();
}

// Parses the pattern on each call; where many values share a pattern, keeping one DisplayFormat
// saves that work.
QString formatValue(const Value &value, const QString &pattern)
{
    return DisplayFormat(pattern).text(value);
}

} // namespace dw
