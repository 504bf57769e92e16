#include "platform/formats/NumberFormat.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <vector>

namespace formats {

namespace {

// The sections of a format code (positive;negative;zero;text), split at
// semicolons outside quoted texts, escapes and brackets.
QStringList sectionsOf(const QString &code)
{
    QStringList out;
    QString current;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? code.size() : end + 1;
            current += code.mid(i, stop - i);
            i = stop - 1;
        } else if ((c == u'\\' || c == u'_' || c == u'*') && i + 1 < code.size()) {
            current += code.mid(i, 2);
            ++i;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            const qsizetype stop = end < 0 ? code.size() : end + 1;
            current += code.mid(i, stop - i);
            i = stop - 1;
        } else if (c == u';') {
            out << current;
            current.clear();
        } else {
            current += c;
        }
    }
    out << current;
    return out;
}

// A format code's date and time letters, outside quoted texts, escaped
// characters and bracketed colours or conditions ([h] and the like count);
// the word General is no letters.
NumberFormat::Kind kindOf(const QString &code)
{
    bool date = false, time = false;
    const QString section = sectionsOf(code).value(0);
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i).toLower();
        if (c == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            i = end < 0 ? section.size() : end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype end = section.indexOf(u']', i + 1);
            const QString inside = section.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            if (!inside.isEmpty() && inside.count(inside.at(0)) == inside.size()
                && (inside.at(0) == u'h' || inside.at(0) == u'm' || inside.at(0) == u's'))
                time = true;
            i = end < 0 ? section.size() : end;
        } else if (c == u'g' && section.mid(i, 7).compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
            i += 6;
        } else if (c == u'y' || c == u'd' || c == u'e') {
            // (E+ and E- of a scientific format are no date.)
            if (c == u'e' && i + 1 < section.size() && (section.at(i + 1) == u'+' || section.at(i + 1) == u'-'))
                ++i;
            else
                date = true;
        } else if (c == u'h' || c == u's') {
            time = true;
        }
    }
    if (date)
        return time ? NumberFormat::DateTime : NumberFormat::Date;
    return time ? NumberFormat::Time : NumberFormat::Pattern;
}

// A number held as the digits it is written with: value = digits ×
// 10^(point - size). Any number of them: a cell shows an account of 19
// digits formatted "0" or 0.00001 formatted "0.00000" digit for digit, which
// no fixed-point number (db::Decimal holds four places and 15 whole digits)
// holds. What a format shows is text; a column of decimals parses it.
struct WrittenNumber {
    bool negative = false;
    QString digits;    // without leading zeros; empty for zero
    qsizetype point = 0; // digits before the point

    static std::optional<WrittenNumber> parse(QStringView text)
    {
        qsizetype invented = 0;
        const auto written = writtenDigits(text.trimmed(), &invented);
        if (!written)
            return std::nullopt;
        WrittenNumber d;
        QStringView w = *written;
        if (w.startsWith(u'-')) {
            d.negative = true;
            w = w.mid(1);
        }
        const qsizetype dot = w.indexOf(u'.');
        QString all = dot < 0 ? w.toString() : w.left(dot).toString() + w.mid(dot + 1).toString();
        d.point = dot < 0 ? w.size() : dot;
        qsizetype lead = 0;
        while (lead < all.size() && all.at(lead) == u'0')
            ++lead;
        d.digits = all.mid(lead);
        d.point -= lead;
        if (d.digits.isEmpty())
            d.negative = false;
        return d;
    }
    bool isZero() const { return digits.isEmpty(); }
    void scale(int powerOfTen) { point += powerOfTen; }
    // Rounded to `places` decimals, halves away from zero.
    void round(qsizetype places)
    {
        const qsizetype keep = point + places; // digits kept
        if (keep >= digits.size())
            return;
        if (keep < 0) {
            digits.clear();
            return;
        }
        const bool up = digits.at(keep) >= u'5';
        digits.truncate(keep);
        if (up) {
            qsizetype i = digits.size() - 1;
            for (; i >= 0; --i) {
                if (digits.at(i) == u'9') {
                    digits[i] = u'0';
                } else {
                    digits[i] = QChar(digits.at(i).unicode() + 1);
                    break;
                }
            }
            if (i < 0) {
                digits.prepend(u'1');
                ++point;
            }
        }
        while (!digits.isEmpty() && digits.back() == u'0' && digits.size() > point)
            digits.chop(1);
        if (digits.isEmpty() || std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == u'0'; }))
            digits.clear();
    }
    // The digits before the point ("" for none) and the first `places` after it.
    QString whole() const
    {
        if (point <= 0)
            return {};
        return point >= digits.size() ? digits + QString(point - digits.size(), u'0') : digits.left(point);
    }
    QString fraction(qsizetype places) const
    {
        QString out;
        for (qsizetype k = 0; k < places; ++k) {
            const qsizetype i = point + k;
            out += i >= 0 && i < digits.size() ? digits.at(i) : QChar(u'0');
        }
        return out;
    }
};

struct Token {
    enum Kind { Literal, Pad, Digit, Point, Comma, Percent, Exponent, General } kind;
    QString text; // a literal's text; a digit's placeholder (0, # or ?); an exponent's sign (+ or -)
};

// The tokens of one section; nullopt for what the import does not show.
std::optional<std::vector<Token>> tokensOf(const QString &s)
{
    std::vector<Token> out;
    bool point = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        const char16_t u = c.unicode();
        if (u == u'"') {
            const qsizetype end = s.indexOf(u'"', i + 1);
            out.push_back({Token::Literal, s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1)});
            i = end < 0 ? s.size() : end;
        } else if (u == u'\\' && i + 1 < s.size()) {
            out.push_back({Token::Literal, s.mid(++i, 1)});
        } else if (u == u'_' && i + 1 < s.size()) {
            out.push_back({Token::Pad, QStringLiteral(" ")}); // room as wide as the next character
            ++i;
        } else if (u == u'*' && i + 1 < s.size()) {
            ++i; // a fill to the cell's width: nothing in a copy's text
        } else if (u == u'[') {
            const qsizetype end = s.indexOf(u']', i + 1);
            if (end < 0)
                return std::nullopt;
            const QString inside = s.mid(i + 1, end - i - 1);
            i = end;
            if (inside.startsWith(u'$')) { // a currency and locale: [$¥-804]
                const qsizetype dash = inside.indexOf(u'-');
                out.push_back({Token::Literal, inside.mid(1, dash < 0 ? -1 : dash - 1)});
                continue;
            }
            static const char *const colours[] = {"black", "blue", "cyan", "green", "magenta", "red", "white", "yellow"};
            const QString lower = inside.toLower();
            if (std::none_of(std::begin(colours), std::end(colours), [&](const char *n) { return lower == QLatin1String(n); })
                && !lower.startsWith(QLatin1String("color")))
                return std::nullopt; // a condition ([>100]), an elapsed time, a numeral system
        } else if (u == u'0' || u == u'#' || u == u'?') {
            out.push_back({Token::Digit, QString(c)});
        } else if (u == u'.' && !point) {
            point = true;
            out.push_back({Token::Point, {}});
        } else if (u == u',') {
            out.push_back({Token::Comma, {}});
        } else if (u == u'%') {
            out.push_back({Token::Percent, {}});
        } else if ((u == u'E' || u == u'e') && i + 1 < s.size() && (s.at(i + 1) == u'+' || s.at(i + 1) == u'-')) {
            out.push_back({Token::Exponent, s.mid(++i, 1)});
        } else if ((u == u'G' || u == u'g') && s.mid(i, 7).compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
            out.push_back({Token::General, {}});
            i += 6;
        } else if (u == u'/' || u == u'@' || (u < 0x80 && c.isLetter())) {
            return std::nullopt; // a fraction, a text placeholder, a letter of no meaning
        } else {
            out.push_back({Token::Literal, QString(c)});
        }
    }
    return out;
}

// Groups of three digits separated by commas.
QString grouped(const QString &digits)
{
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u',';
        out += digits.at(i);
    }
    return out;
}

// Where the parts of a section lie: integer placeholders, the point, the
// fraction's, the exponent and its digits; and what its commas and percent
// signs do to the number.
struct Layout {
    std::vector<Token>::const_iterator exponentAt, pointAt;
    std::vector<size_t> integerDigits, fractionDigits, exponentDigits;
    bool grouping = false;          // commas group the thousands
    std::vector<bool> commaIsText;  // by token
    int scale = 0;                  // powers of ten: -3 a dividing comma, +2 a percent sign
};

Layout layoutOf(const std::vector<Token> &tokens)
{
    Layout l;
    l.exponentAt = std::find_if(tokens.begin(), tokens.end(), [](const Token &t) { return t.kind == Token::Exponent; });
    l.pointAt = std::find_if(tokens.begin(), l.exponentAt, [](const Token &t) { return t.kind == Token::Point; });
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind != Token::Digit)
            continue;
        const auto at = tokens.begin() + qsizetype(k);
        (at > l.exponentAt ? l.exponentDigits : at > l.pointAt && l.pointAt != l.exponentAt ? l.fractionDigits : l.integerDigits)
            .push_back(k);
    }
    // Commas: between integer placeholders they group thousands; right after
    // the last placeholder of the number (of its fraction, when it has one)
    // they divide by a thousand each; elsewhere they are text.
    l.commaIsText.assign(tokens.size(), false);
    const size_t lastDigit = !l.fractionDigits.empty() ? l.fractionDigits.back()
                             : !l.integerDigits.empty() ? l.integerDigits.back()
                                                        : tokens.size();
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind == Token::Percent)
            l.scale += 2;
        if (tokens[k].kind != Token::Comma)
            continue;
        const bool before = !l.integerDigits.empty() && l.integerDigits.front() < k;
        const bool after = !l.integerDigits.empty() && l.integerDigits.back() > k;
        if (before && after) {
            l.grouping = true;
        } else if (lastDigit < k && tokens.begin() + qsizetype(k) < l.exponentAt) {
            bool onlyCommas = true;
            for (size_t j = lastDigit + 1; j < k; ++j)
                onlyCommas = onlyCommas && tokens[j].kind == Token::Comma;
            if (onlyCommas)
                l.scale -= 3;
            else
                l.commaIsText[k] = true;
        } else {
            l.commaIsText[k] = true;
        }
    }
    return l;
}

// The number scaled and rounded as the section shows it, with its exponent
// when the section is scientific; false for engineering notation.
bool roundFor(const Layout &l, bool scientific, WrittenNumber &value, int *exponent)
{
    value.scale(l.scale);
    *exponent = 0;
    if (!scientific) {
        value.round(qsizetype(l.fractionDigits.size()));
        return true;
    }
    if (l.integerDigits.size() != 1 || l.exponentDigits.empty())
        return false; // engineering notation
    if (!value.isZero()) {
        *exponent = int(value.point) - 1;
        value.scale(-*exponent);
        value.round(qsizetype(l.fractionDigits.size()));
        if (value.point > 1) { // 9.99 rounded up to 10.0
            value.scale(-1);
            ++*exponent;
        }
    }
    return true;
}

// The integer digits, filled into the placeholders from the right; the
// first placeholder takes those left over.
std::vector<QString> integerTexts(const std::vector<Token> &tokens, const Layout &l, const QString &whole)
{
    const qsizetype n = qsizetype(l.integerDigits.size());
    std::vector<QString> text(static_cast<size_t>(n));
    if (l.grouping) {
        qsizetype zeros = 0;
        for (size_t k : l.integerDigits)
            zeros += tokens[k].text == u"0" ? 1 : 0;
        QString digits = whole;
        if (digits.size() < zeros)
            digits.prepend(QString(zeros - digits.size(), u'0'));
        if (n > 0)
            text[0] = grouped(digits);
        return text;
    }
    for (qsizetype k = 0; k < n; ++k) {
        const qsizetype fromRight = n - 1 - k;
        const QString &placeholder = tokens[l.integerDigits[size_t(k)]].text;
        if (fromRight < whole.size())
            text[size_t(k)] = k == 0 ? whole.left(whole.size() - fromRight) : QString(whole.at(whole.size() - 1 - fromRight));
        else if (placeholder == u"0")
            text[size_t(k)] = QStringLiteral("0");
        else if (placeholder == u"?")
            text[size_t(k)] = QStringLiteral(" ");
    }
    return text;
}

// The fraction's digits: trailing zeros left out for #, blank for ?.
std::vector<QString> fractionTexts(const std::vector<Token> &tokens, const Layout &l, const QString &fraction)
{
    std::vector<QString> text(l.fractionDigits.size());
    bool trailing = true;
    for (qsizetype k = qsizetype(l.fractionDigits.size()) - 1; k >= 0; --k) {
        const QString &placeholder = tokens[l.fractionDigits[size_t(k)]].text;
        const QChar digit = fraction.at(k);
        if (trailing && digit == u'0' && placeholder != u"0") {
            text[size_t(k)] = placeholder == u"?" ? QStringLiteral(" ") : QString();
        } else {
            trailing = false;
            text[size_t(k)] = QString(digit);
        }
    }
    return text;
}

// The exponent's digits, as many as its placeholders at least, and its sign.
QString exponentText(const Layout &l, int exponent)
{
    QString text = QString::number(std::abs(exponent));
    if (text.size() < qsizetype(l.exponentDigits.size()))
        text.prepend(QString(qsizetype(l.exponentDigits.size()) - text.size(), u'0'));
    text.prepend(exponent < 0 ? QStringLiteral("-") : l.exponentAt->text == u"+" ? QStringLiteral("+") : QString());
    return text;
}

// The section's tokens with the number's parts put in.
struct Parts {
    QString whole;
    std::vector<QString> integers, fractions;
    QString exponent;
    QString general;
};

QString assembled(const std::vector<Token> &tokens, const Layout &l, const Parts &parts)
{
    QString out;
    size_t nextInteger = 0, nextFraction = 0;
    bool exponentShown = false;
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token &t = tokens[k];
        switch (t.kind) {
        case Token::Literal:
            out += t.text;
            break;
        case Token::Pad:
            // Room before anything is shown only aligns the text in its cell.
            if (!out.isEmpty())
                out += t.text;
            break;
        case Token::Percent:
            out += u'%';
            break;
        case Token::Point:
            if (l.integerDigits.empty())
                out += parts.whole; // ".00": the whole digits all the same
            out += u'.';
            break;
        case Token::Comma:
            if (l.commaIsText[k])
                out += u',';
            break;
        case Token::General:
            out += parts.general;
            break;
        case Token::Exponent:
            out += u'E';
            break;
        case Token::Digit:
            if (tokens.begin() + qsizetype(k) > l.exponentAt) {
                if (!exponentShown)
                    out += parts.exponent;
                exponentShown = true;
            } else if (nextInteger < l.integerDigits.size() && l.integerDigits[nextInteger] == k) {
                out += parts.integers[nextInteger++];
            } else if (nextFraction < l.fractionDigits.size() && l.fractionDigits[nextFraction] == k) {
                out += parts.fractions[nextFraction++];
            }
            break;
        }
    }
    return out;
}

// The text of a section for a number (its sign taken care of by the caller).
std::optional<QString> showSection(const std::vector<Token> &tokens, WrittenNumber value, const QString &general)
{
    const Layout l = layoutOf(tokens);
    const bool scientific = l.exponentAt != tokens.end();
    int exponent = 0;
    if (!roundFor(l, scientific, value, &exponent))
        return std::nullopt;
    Parts parts;
    parts.whole = value.whole();
    parts.integers = integerTexts(tokens, l, parts.whole);
    parts.fractions = fractionTexts(tokens, l, value.fraction(qsizetype(l.fractionDigits.size())));
    if (scientific)
        parts.exponent = exponentText(l, exponent);
    parts.general = general;
    return assembled(tokens, l, parts);
}

} // namespace

NumberFormat NumberFormat::builtin(int id)
{
    // The built-in formats of the Chinese locale.
    switch (id) {
    case 1: return fromCode(QStringLiteral("0"));
    case 2: return fromCode(QStringLiteral("0.00"));
    case 3: return fromCode(QStringLiteral("#,##0"));
    case 4: return fromCode(QStringLiteral("#,##0.00"));
    case 5: return fromCode(QStringLiteral("\"¥\"#,##0;\"¥\"-#,##0"));
    case 6: return fromCode(QStringLiteral("\"¥\"#,##0;[Red]\"¥\"-#,##0"));
    case 7: return fromCode(QStringLiteral("\"¥\"#,##0.00;\"¥\"-#,##0.00"));
    case 8: return fromCode(QStringLiteral("\"¥\"#,##0.00;[Red]\"¥\"-#,##0.00"));
    case 9: return fromCode(QStringLiteral("0%"));
    case 10: return fromCode(QStringLiteral("0.00%"));
    case 11: return fromCode(QStringLiteral("0.00E+00"));
    case 12: return fromCode(QStringLiteral("# ?/?"));
    case 13: return fromCode(QStringLiteral("# ?" "?/?" "?")); // (split: no trigraph)
    case 37: return fromCode(QStringLiteral("#,##0 ;(#,##0)"));
    case 38: return fromCode(QStringLiteral("#,##0 ;[Red](#,##0)"));
    case 39: return fromCode(QStringLiteral("#,##0.00;(#,##0.00)"));
    case 40: return fromCode(QStringLiteral("#,##0.00;[Red](#,##0.00)"));
    // Accounting: the currency and the number aligned apart in the cell, the
    // negative in brackets, zero as a dash.
    case 41: return fromCode(QStringLiteral("_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"));
    case 42: return fromCode(QStringLiteral("_(\"¥\"* #,##0_);_(\"¥\"* \\(#,##0\\);_(\"¥\"* \"-\"_);_(@_)"));
    case 43: return fromCode(QStringLiteral("_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"));
    case 44: return fromCode(QStringLiteral("_(\"¥\"* #,##0.00_);_(\"¥\"* \\(#,##0.00\\);_(\"¥\"* \"-\"??_);_(@_)"));
    case 48: return fromCode(QStringLiteral("##0.0E+0"));
    default: break;
    }
    NumberFormat f;
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 34 || id == 35 || id == 36 || (id >= 50 && id <= 58))
        f.m_kind = Date;
    else if (id == 22)
        f.m_kind = DateTime;
    else if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47))
        f.m_kind = Time;
    return f; // 0 and 49 (text) among others: the number as written
}

NumberFormat NumberFormat::fromCode(const QString &code)
{
    NumberFormat f;
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 || trimmed == u"@")
        return f;
    f.m_kind = kindOf(trimmed);
    if (f.m_kind == Pattern)
        f.m_code = trimmed;
    return f;
}

std::optional<QString> NumberFormat::show(QStringView number) const
{
    const auto value = WrittenNumber::parse(number);
    if (!value)
        return number.toString();
    const QStringList sections = sectionsOf(m_code);
    // Positive; negative; zero; text: a negative number in a section of its
    // own shows without its sign.
    QString section = sections.at(0);
    bool sign = value->negative;
    if (value->isZero() && sections.size() >= 3) {
        section = sections.at(2);
    } else if (value->negative && sections.size() >= 2) {
        section = sections.at(1);
        sign = false;
    }
    // (A spreadsheet takes format codes of up to 255 characters.)
    const auto tokens = m_code.size() <= 255 ? tokensOf(section) : std::nullopt;
    if (!tokens)
        return std::nullopt;
    WrittenNumber magnitude = *value;
    magnitude.negative = false;
    QString general = number.trimmed().toString();
    if (general.startsWith(u'-') && !sign)
        general.remove(0, 1);
    auto text = showSection(*tokens, magnitude, general);
    if (text && sign)
        text->prepend(u'-');
    return text;
}

QString dayText(double value, NumberFormat::Kind shown, bool date1904)
{
    if (!(value >= 0) || value > 2958465.99999)
        return {};
    qint64 days = qint64(std::floor(value));
    qint64 seconds = qint64(std::llround((value - double(days)) * 86400.0));
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    if (shown == NumberFormat::Time)
        return time.toString(QStringLiteral("hh:mm:ss"));
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days >= 1 && days < 60)
        date = QDate(1899, 12, 31).addDays(days);
    else if (days > 60)
        date = QDate(1899, 12, 30).addDays(days); // the calendar counts a 29 February 1900
    if (!date.isValid())
        return {};
    const QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    return shown == NumberFormat::DateTime ? text + u' ' + time.toString(QStringLiteral("hh:mm:ss")) : text;
}

std::optional<QString> writtenDigits(QStringView v, qsizetype *invented)
{
    qsizetype i = 0;
    const qsizetype n = v.size();
    bool negative = false;
    if (i < n && (v[i] == u'+' || v[i] == u'-'))
        negative = v[i++] == u'-';
    QString digits; // every digit written, the point left out
    qsizetype point = -1; // digits before the point
    for (; i < n; ++i) {
        if (v[i] >= u'0' && v[i] <= u'9')
            digits += v[i];
        else if (v[i] == u'.' && point < 0)
            point = digits.size();
        else
            break;
    }
    if (digits.isEmpty())
        return std::nullopt;
    if (point < 0)
        point = digits.size();
    if (i < n) {
        if (v[i] != u'e' && v[i] != u'E')
            return std::nullopt;
        ++i;
        bool below = false;
        if (i < n && (v[i] == u'+' || v[i] == u'-'))
            below = v[i++] == u'-';
        if (i == n)
            return std::nullopt;
        int exponent = 0;
        for (; i < n; ++i) {
            if (v[i] < u'0' || v[i] > u'9')
                return std::nullopt;
            exponent = exponent * 10 + (v[i].unicode() - u'0');
            if (exponent > 40)
                return std::nullopt;
        }
        point += below ? -exponent : exponent;
    }
    // Leading zeros: the point moves with them.
    qsizetype lead = 0;
    while (lead < digits.size() && digits[lead] == u'0')
        ++lead;
    digits.remove(0, lead);
    point -= lead;
    *invented = std::max<qsizetype>(0, point - digits.size());
    // Trailing zeros after the point.
    qsizetype keep = digits.size();
    while (keep > std::max<qsizetype>(point, 0) && digits[keep - 1] == u'0')
        --keep;
    digits.truncate(keep);
    if (digits.isEmpty())
        return QStringLiteral("0");
    QString out;
    if (negative)
        out += u'-';
    if (point <= 0)
        out += QStringLiteral("0.") + QString(-point, u'0') + digits;
    else if (point >= digits.size())
        out += digits + QString(point - digits.size(), u'0');
    else
        out += digits.left(point) + u'.' + digits.mid(point);
    return out;
}

QString fifteenDigits(double value)
{
    qsizetype invented = 0;
    return writtenDigits(QString::number(value, 'g', 15), &invented).value_or(QString::number(value, 'g', 15));
}

} // namespace formats
