/*
 * Converts numbers between bases and texts to and from hexadecimal and percent escapes, and adds
 * small text, list, path and widget helpers. encodeText and decodeText form the byte layer;
 * hexencode and hexdecode build on them, and urlencode and urldecode on those. Digits are read by
 * todec, which takes its place weights from power, and written by decto through digitText. Nothing
 * is kept between calls, so the methods can be used in any order.
 */
#include "messaging/text/u_morv_fun.h"

#include "cipher/Cipher.h"
#include "platform/grid/TextCodec.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <cmath>

namespace messaging {

QByteArray encodeText(const QString &text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Ansi:
        return dw::encodeGbk(text);
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        QByteArray out;
        out.reserve(text.size() * 2);
        for (QChar c : text) {
            // Splitting the unit by shifts keeps the byte order independent of the machine's own.
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            if (encoding == Encoding::Utf16LE) {
                out.append(lo);
                out.append(hi);
            } else {
                out.append(hi);
                out.append(lo);
            }
        }
        return out;
    }
    }
    return {};
}

QString decodeText(const QByteArray &bytes, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Ansi:
        return cipher::fromGbk(bytes);
    case Encoding::Utf8:
        return QString::fromUtf8(bytes);
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        QString out;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            const auto a = uchar(bytes[i]), b = uchar(bytes[i + 1]);
            out.append(QChar(encoding == Encoding::Utf16LE ? char16_t(a | (b << 8)) : char16_t((a << 8) | b)));
        }
        return out;
    }
    }
    return {};
}

QString digitText(int value)
{
    if (value >= 0 && value <= 9)
        return QString::number(value);
    // 10 gives code 65, "A", and 35 gives "Z"; 36 goes on with "[", so bases above 36 use
    // characters beyond the capital letters.
    const int code = 55 + value;
    if (code < 0 || code > 0xFFFF)
        return QStringLiteral("?");
    return QString(QChar(char16_t(code)));
}

namespace {

// The weight of one character of a number text.
int characterValue(QChar c)
{
    // The reverse of digitText from 10 up. The characters between "9" and "A" fall in here too:
    // ":" weighs 3.
    if (c > u'9')
        return int(c.unicode()) - 55;
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    return 0;
}

// Divides repeatedly; the remainders come lowest digit first and are therefore prepended: 254 in
// base 16 leaves 14 ("E"), then 15 ("F"), giving "FE". The value must not be negative and the base
// must be at least 2, since base 1 would never shrink the value; decto checks both beforehand.
QString wholeDigits(__int128 value, quint16 base)
{
    if (value < base)
        return digitText(int(value));
    QString out;
    while (value >= base) {
        const int mod = int(value % base);
        out.prepend(digitText(mod));
        value = (value - mod) / base;
    }
    out.prepend(digitText(int(value)));
    return out;
}

bool isUnreserved(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'.'
        || u == u'_' || u == u'~';
}

} // namespace

Number u_morv_fun::power(const Number &base, std::optional<qint16> exponent) const
{
    if (base.isNull() || !exponent)
        return {};
    // Widened to int so that the absolute value of -32768 can be taken.
    const int e = *exponent;
    if (e == 0)
        return Number::whole(1);
    if (base.isZero())
        return Number::whole(0);
    if (base == Number::whole(1))
        return Number::whole(1);
    if (e == 1)
        return base;
    // The logarithm estimates the size of the result before anything is multiplied: 10 to the 40
    // gives 40 and ends as null, 10 to the -40 gives -40 and ends as 0. Zero has been answered
    // above because it has no logarithm.
    const double magnitude = std::log10(std::fabs(base.toDouble())) * e;
    if (magnitude >= 30)
        return {};
    if (magnitude < -30)
        return Number::whole(0);
    // Square-and-multiply on the absolute value: each set bit of the exponent multiplies in the
    // matching square, so 3^5 (binary 101) is 3 * 81. The reciprocal and the sign follow after the
    // loop.
    Number result = Number::whole(1);
    Number square = base.abs();
    for (unsigned n = unsigned(std::abs(e)); n != 0; n >>= 1) {
        if (n & 1)
            result = result * square;
        // No square is taken after the last bit: nothing would use it.
        if (n > 1)
            square = square * square;
        if (result.isNull())
            return {};
    }
    if (e < 0)
        result = result.reciprocal();
    if (base.isNegative() && (std::abs(e) % 2) == 1)
        result = result.negated();
    return result;
}

Number u_morv_fun::todec(const QString &number, const Number &base) const
{
    if (number.isNull() || base.isNull())
        return Number::whole(0);
    QStringView text = number;
    bool negative = false;
    if (text.startsWith(u'-')) {
        negative = true;
        text = text.mid(1);
    }
    Number total = Number::whole(0);
    const int length = int(text.size());
    // A single character needs no place weight, so its value does not depend on the base.
    if (length == 1) {
        total = Number::whole(characterValue(text[0]));
    } else if (length > 1) {
        const int point = int(text.indexOf(u'.')) + 1; // 0: none
        // The exponent of the first digit. In "1A.8" the point is at position 3, so counting
        // starts at 1 and base 16 gives 1*16 + 10*1 + 8*0.0625 = 26.5.
        int exponent = point == 0 ? length - 1 : point - 2;
        for (int pos = 1; pos <= length; ++pos) {
            // The first point takes up no place. A second one is read as a digit of value 0 and
            // does use up an exponent.
            if (pos == point)
                continue;
            const Number weight = power(base, qint16(exponent));
            // A null weight makes the sum null for good, even where the digit is 0.
            total = total + Number::whole(characterValue(text[pos - 1])) * weight;
            --exponent;
        }
    }
    return negative ? total.negated() : total;
}

QString u_morv_fun::decto(const Number &value, std::optional<quint16> base) const
{
    if (value.isNull() || !base || *base < 2)
        return {};
    if (value.isNegative())
        return QStringLiteral("-") + decto(value.negated(), base);
    const QString text = value.toText();
    const qsizetype point = text.indexOf(u'.');
    // The carried scale decides, not the value: 3 gives "3", while 3.0 goes on below and gives
    // "3.0".
    if (point < 0)
        return wholeDigits(value.floorWhole(), *base);
    QString out = wholeDigits(Number::parse(text.left(point + 1)).floorWhole(), *base) + u'.';
    Number fraction = Number::parse(text.mid(point));
    const Number radix = Number::whole(*base);
    // Multiplying by the base lifts the next digit in front of the point: 0.5 in base 16 becomes
    // 8, which writes "8" and ends the loop. 0.1 in base 2 never comes out even and is cut after
    // ten digits.
    for (int i = 0; i < 10; ++i) {
        fraction = fraction * radix;
        if (fraction.isNull())
            break;
        const __int128 digit = fraction.floorWhole();
        out += digitText(int(digit));
        const Number whole = Number::fromUnits(digit, 0);
        if (fraction == whole)
            break;
        fraction = fraction - whole;
    }
    return out;
}

QString u_morv_fun::hexencode(const QString &text, Encoding encoding) const
{
    if (text.isEmpty())
        return {};
    return QString::fromLatin1(encodeText(text, encoding).toHex().toUpper());
}

QString u_morv_fun::hexdecode(const QString &digits, Encoding encoding) const
{
    if (digits.isEmpty())
        return {};
    QByteArray bytes;
    const Number sixteen = Number::whole(16);
    for (qsizetype i = 0; i + 1 < digits.size(); i += 2) {
        const __int128 n = todec(digits.mid(i, 2), sixteen).roundedWhole();
        // A pair need not be hexadecimal: "-1" reads as -1 and becomes a zero byte, as does a pair
        // of 65536 or more.
        bytes.append(char((n < 0 || n >= 65536) ? 0 : int(n & 0xFF)));
    }
    return decodeText(bytes, encoding);
}

QString u_morv_fun::urlencode(const QString &text, Encoding encoding) const
{
    QString out;
    out.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isUnreserved(c)) {
            out += c;
            continue;
        }
        QString one(c);
        // Half a surrogate pair has no valid UTF-8 form of its own, so both halves are encoded
        // together.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            one += text[++i];
        const QString hex = hexencode(one, encoding);
        for (qsizetype j = 0; j + 1 < hex.size(); j += 2) {
            out += u'%';
            out += hex.mid(j, 2);
        }
    }
    return out;
}

QString u_morv_fun::urldecode(const QString &text, Encoding encoding) const
{
    // Holds the digits of consecutive escapes. One character may span several of them: "%E4%B8%AD"
    // has to reach hexdecode as "E4B8AD", because its single bytes are not valid UTF-8.
    QString out, pending;
    auto flush = [&] {
        if (!pending.isEmpty()) {
            out += hexdecode(pending, encoding);
            pending.clear();
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The two characters are not tested for being hexadecimal digits; hexdecode weighs
        // whatever stands there.
        if (text[i] == u'%' && i + 2 < text.size()) {
            pending += text.mid(i + 1, 2);
            i += 2;
            continue;
        }
        flush();
        out += text[i];
    }
    // A run at the end of the text has no ordinary character behind it to flush it.
    flush();
    return out;
}

QString u_morv_fun::replace(QString text, const QString &from, const QString &to) const
{
    if (text.isNull() || from.isEmpty())
        return text;
    qsizetype pos = text.indexOf(from);
    if (pos < 0)
        return text;
    if (to.isNull())
        return QString();
    while (pos >= 0) {
        text.replace(pos, from.size(), to);
        // Going on behind the inserted text lets "a" be replaced by "aa" without finding its own
        // output again.
        pos = text.indexOf(from, pos + to.size());
    }
    return text;
}

// Selection sort: each pass picks the best of the elements from i on and appends it to the result.
QVariantList u_morv_fun::arraysort(QVariantList a, const QString &order) const
{
    const bool ascending = order == QLatin1String("asc");
    QVariantList c;
    c.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        qsizetype m = i;
        for (qsizetype n = i + 1; n < a.size(); ++n) {
            const QPartialOrdering o = QVariant::compare(a[m], a[n]);
            // Values that cannot be ordered against each other compare as Unordered, which leaves
            // the candidate in place.
            if (ascending ? o == QPartialOrdering::Greater : o == QPartialOrdering::Less)
                m = n;
        }
        c.append(a[m]);
        // The next pass starts at i + 1, so the element at i moves into the slot just emptied or
        // it would be lost. For 3, 1, 2 ascending, 1 is taken and 3 takes its place.
        a[m] = a[i];
    }
    return c;
}

QStringList u_morv_fun::getsep(QString text, const QString &separator, std::optional<quint16> count) const
{
    if (text.isNull() || separator.isNull() || !count)
        return {};
    if (separator.isEmpty())
        return {text};
    // Makes the last field end like the others, so "a,b" and "a,b," both give two fields. An empty
    // text gives one empty field.
    if (!text.endsWith(separator))
        text += separator;
    // 0 is carried out as a limit of 65535 fields.
    const int wanted = *count == 0 ? 65535 : *count;
    QStringList fields;
    qsizetype start = 0;
    qsizetype found = text.indexOf(separator, start);
    while (found >= 0 && fields.size() < wanted) {
        fields.append(text.mid(start, found - start));
        start = found + separator.size();
        found = text.indexOf(separator, start);
    }
    return fields;
}

QString u_morv_fun::createpath(QString path) const
{
    path = path.trimmed();
    if (path.isEmpty())
        return {};
    auto isSeparator = [](QChar c) { return c == u'\\' || c == u'/'; };
    qsizetype from = 0;
    if (path.size() > 1 && path[1] == u':')
        from = 3; // a drive's root is never created
    // The test for 0 ends this after one step, and keeps it from running at all behind a drive.
    while (from < path.size() && isSeparator(path[from]) && from == 0)
        ++from; // nor the file system's root
    for (qsizetype i = from; i < path.size(); ++i) {
        if (!isSeparator(path[i]))
            continue;
        // Each separator closes one folder: "C:\a\b\f.txt" tries "C:\a", then "C:\a\b". Parents
        // have to come first because mkdir creates a single level. Folders already made stay when
        // a later one fails.
        const QString dir = path.left(i);
        if (dir.isEmpty() || QFileInfo(dir).isDir())
            continue;
        if (!QDir().mkdir(dir))
            return dir;
    }
    if (isSeparator(path.back()))
        return {};
    // Opening for writing would empty an existing file, so the method ends here and leaves it
    // alone.
    if (QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return path;
    file.close();
    return {};
}

void u_morv_fun::move(QWidget *control) const
{
    if (!control || !control->parentWidget())
        return;
    // A child widget's position counts from its parent's corner, while the cursor reports screen
    // coordinates.
    move(control, control->parentWidget()->mapFromGlobal(QCursor::pos()));
}

void u_morv_fun::move(QWidget *control, QPoint pointerInParent) const
{
    if (!control)
        return;
    control->raise();
    control->move(pointerInParent);
}

} // namespace messaging
