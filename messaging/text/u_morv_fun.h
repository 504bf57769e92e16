#pragma once
// The text utility object: number bases, hexadecimal and percent encoding in
// a chosen text encoding, and small text, list, path and widget helpers. It
// holds no state: a default-constructed instance is ready to use.
//
//   messaging::u_morv_fun fun;
//   QString v = fun.urlencode(text, messaging::Encoding::Utf8); // "中a" -> "%E4%B8%ADa"
//
// A null QString stands for a missing text. Texts are handled as UTF-16 code
// units, as the widgets hold them.
#include "messaging/text/Number.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

class QWidget;

namespace messaging {

// Text encodings; Ansi is code page 936 (GBK).
enum class Encoding { Ansi, Utf8, Utf16LE, Utf16BE };

// The bytes of a text in an encoding (a character without a GBK form becomes
// "?" in Ansi), and back (bytes that are not valid become U+FFFD; an odd last
// byte of UTF-16 is dropped).
QByteArray encodeText(const QString &text, Encoding encoding);
QString decodeText(const QByteArray &bytes, Encoding encoding);

class u_morv_fun {
public:
    // ---- number bases
    // `base` to the whole power `exponent`: 0^0 = 1, 0^n = 0, negative
    // exponents give the reciprocal; null when either is null or the result
    // reaches 10^30 (a result below 10^-30 gives 0).
    Number power(const Number &base, std::optional<qint16> exponent) const;
    // The value of `number` written in base `base`: a character above "9"
    // weighs its code minus 55 (A-Z 10 to 35, a-z 42 to 67), a digit its
    // value, anything else 0; the first "." separates the fraction; a leading
    // "-" makes the value negative. No digit is compared with the base.
    // Null text or base gives 0.
    Number todec(const QString &number, const Number &base) const;
    // The value written in base `base` (2 or more): digits 0-9, then the
    // characters from code 65 on (A for 10 ...); at most ten fractional
    // digits, the rest dropped. "" for a null value or a base below 2.
    QString decto(const Number &value, std::optional<quint16> base) const;

    // ---- hexadecimal and percent encoding
    // Two upper-case hexadecimal digits for every byte of the encoded text.
    QString hexencode(const QString &text, Encoding encoding) const;
    QString hexstring(const QString &text, Encoding encoding) const { return hexencode(text, encoding); }
    // The text whose encoded bytes the digit pairs give (a last unpaired
    // character is ignored; a pair is read by todec in base 16, low 8 bits).
    QString hexdecode(const QString &digits, Encoding encoding) const;
    // Letters, digits and "-" "." "_" "~" stay; every other character becomes
    // "%XX" for each byte of its encoded form (a surrogate pair as one
    // character).
    QString urlencode(const QString &text, Encoding encoding) const;
    // Runs of "%XX" escapes are decoded as one block; "+" stays "+"; a "%"
    // without two characters after it stays as it is.
    QString urldecode(const QString &text, Encoding encoding) const;

    // ---- text, list, path and widget helpers
    // Every occurrence of `from` replaced by `to`, searching on behind each
    // inserted text; case-sensitive. A null or empty `from` or a null text
    // gives the text unchanged; a null `to` gives null when `from` occurs.
    QString replace(QString text, const QString &from, const QString &to) const;
    // A sorted copy: ascending for exactly "asc", descending otherwise. A null
    // element is never preferred to the current candidate; not stable.
    QVariantList arraysort(QVariantList values, const QString &order) const;
    // The first `count` fields of a list separated by `separator` (0: all);
    // a trailing separator adds no field. Null text, separator or count gives
    // no fields; an empty separator gives the text as its one field.
    QStringList getsep(QString text, const QString &separator, std::optional<quint16> count) const;
    // Creates every missing folder of the path ("\" or "/" separated) and, when
    // the path does not end in a separator, the file as an empty file.
    // "" on success, else the folder or file that could not be created.
    QString createpath(QString path) const;
    // Puts the control's upper-left corner at the pointer, in its parent's
    // coordinates, and raises it over its siblings.
    void move(QWidget *control) const;
    void move(QWidget *control, QPoint pointerInParent) const;
};

// One digit of `value` (0 .. 65535-55) in the digit alphabet of decto.
QString digitText(int value);

} // namespace messaging
