// How values are bound and read on each engine: decimals, date-times, texts
// and the arrays of the bulk path.
#include "platform/db/ValueCodec.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>

namespace db {

namespace {
// Appends `text` in double quotes, backslashes and quotes escaped.
void appendQuoted(QString &out, QStringView text)
{
    out += u'"';
    // `from` is the start of the text not yet copied. At a character to escape, the run before it
    // and a backslash go out, and the character itself opens the next run: a"b goes out as a, then
    // \, then "b.
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\\') {
            out += text.mid(from, i - from);
            out += u'\\';
            from = i;
        }
    }
    out += text.mid(from);
    out += u'"';
}

// One element of a PostgreSQL array literal: NULL, or the value's text in
// double quotes with backslashes and quotes escaped.
void appendElement(QString &out, const QVariant &v)
{
    const int type = v.typeId();
    if (type == QMetaType::QString) { // most values: their text as it is held
        const QString &text = *static_cast<const QString *>(v.constData());
        // Only a null text is NULL; an empty one goes as "". The quotes also keep the word NULL,
        // held as a text, from being read as a null.
        if (text.isNull())
            out += QLatin1String("NULL");
        else
            appendQuoted(out, text);
        return;
    }
    const bool null = v.isNull() || !v.isValid() ||
                      (type == QMetaType::QByteArray && static_cast<const QByteArray *>(v.constData())->isNull()) ||
                      (type == QMetaType::QDateTime && !v.toDateTime().isValid()) ||
                      (type == QMetaType::QDate && !v.toDate().isValid());
    if (null) { // as the driver binds such values
        out += QLatin1String("NULL");
        return;
    }
    QString text;
    switch (type) {
    case QMetaType::Bool:
        text = v.toBool() ? QStringLiteral("t") : QStringLiteral("f");
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough for a double to come back as the same double.
        text = QString::number(v.toDouble(), 'g', 17);
        break;
    case QMetaType::QDateTime:
        text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        break;
    case QMetaType::QDate:
        text = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        break;
    case QMetaType::QTime:
        text = v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"));
        break;
    case QMetaType::QByteArray:
        // The hex form of bytea. appendQuoted() doubles the backslash, and the array parser takes
        // one off again, so the server reads \x and the digits.
        text = QStringLiteral("\\x") + QString::fromLatin1(v.toByteArray().toHex());
        break;
    default:
        text = v.toString();
        break;
    }
    appendQuoted(out, text);
}
} // namespace

// The PostgreSQL element type the array's texts are read as.
QString ValueCodec::arrayType(ArrayKind kind)
{
    switch (kind) {
    case ArrayKind::Integer:
        return QStringLiteral("bigint");
    case ArrayKind::Decimal:
        return QStringLiteral("numeric");
    case ArrayKind::Text:
        break;
    }
    return QStringLiteral("text");
}

namespace {
// Plain ASCII put at the end of `out` in place (many small appends make a
// large array literal).
void appendAscii(QString &out, const char *text, qsizetype n)
{
    const qsizetype at = out.size();
    out.resize(at + n);
    // Taken after the resize, which may have moved the buffer.
    char16_t *to = reinterpret_cast<char16_t *>(out.data()) + at;
    for (qsizetype i = 0; i < n; ++i)
        to[i] = char16_t(uchar(text[i]));
}
} // namespace

void ValueCodec::appendArrayNull(QString &array)
{
    // Without quotes, since "NULL" in quotes would be the text. This and the appenders below write
    // one element only; braces and commas are the caller's.
    appendAscii(array, "NULL", 4);
}

void ValueCodec::appendArrayNumber(QString &array, qint64 number)
{
    // The longest qint64 has 20 characters with its sign, so to_chars cannot run out of room. It
    // writes no end mark, hence the length from `end`.
    char text[24];
    const char *end = std::to_chars(text, text + sizeof text, number).ptr;
    appendAscii(array, text, end - text);
}

void ValueCodec::appendArrayDecimal(QString &array, Decimal number)
{
    // Quoted as a text element is: the server reads it as the number.
    char text[Decimal::MaxText + 2];
    text[0] = '"';
    char *end = number.format(text + 1);
    *end++ = '"';
    appendAscii(array, text, end - text);
}

// A null view goes as the empty text; a NULL needs appendArrayNull().
void ValueCodec::appendArrayText(QString &array, QStringView text)
{
    appendQuoted(array, text);
}

// Turns values held row by row into one array literal a column, for a statement that takes whole
// columns: two rows of two values, 1, a, 2, b, become {"1","2"} and {"a","b"}. `values` must hold
// rows times width entries. SQLite binds one row at a time and takes them as they are.
QVariantList ValueCodec::bulkBind(const QVariantList &values, int rows, int width) const
{
    if (m_sqlite || width <= 0)
        return values;
    QVariantList arrays;
    arrays.reserve(width);
    for (int c = 0; c < width; ++c) {
        QString a;
        // A guess of 16 characters a value, to save growing the text step by step; longer values
        // still fit.
        a.reserve(qsizetype(rows) * 16);
        a += u'{';
        for (int r = 0; r < rows; ++r) {
            if (r)
                a += u',';
            appendElement(a, values[qsizetype(r) * width + c]);
        }
        a += u'}';
        arrays << a;
    }
    return arrays;
}

// The whole list goes as one bound text: [7,9] for json_each on SQLite, {7,9} as an array literal
// on PostgreSQL. An empty list gives [] or {}, a list without rows and not a NULL.
QVariant ValueCodec::bindIntegerList(const QList<qint64> &numbers) const
{
    const bool sqlite = m_sqlite;
    QString text;
    text.reserve(numbers.size() * 8 + 2);
    text += sqlite ? u'[' : u'{';
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (i)
            text += u',';
        text += QString::number(numbers[i]);
    }
    text += sqlite ? u']' : u'}';
    return text;
}

QVariant ValueCodec::bindTextList(const QStringList &texts) const
{
    // QJsonArray does the escaping that appendElement() does for the array literal below.
    if (m_sqlite) {
        QJsonArray array;
        for (const QString &text : texts)
            array.append(text);
        return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
    QString text = QStringLiteral("{");
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i)
            text += u',';
        appendElement(text, texts[i].isNull() ? QString(QLatin1String("")) : texts[i]); // never NULL
    }
    text += u'}';
    return text;
}

QVariant ValueCodec::bindDecimal(const std::optional<Decimal> &value) const
{
    // A null still carries a type, the one a value would be bound with: an integer on SQLite, a
    // text on PostgreSQL.
    if (!value)
        return m_sqlite ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(QMetaType(QMetaType::QString));
    // SQLite holds the number as whole ten-thousandths, 12.5 as 125000, so sums and comparisons
    // stay exact.
    if (m_sqlite)
        return QVariant(qlonglong(value->raw()));
    return QVariant(value->toString());
}

std::optional<Decimal> ValueCodec::readDecimal(const QVariant &value) const
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    // An integer read from SQLite is already a count of ten-thousandths: 125000 is 12.5.
    if (m_sqlite) {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return Decimal::fromRaw(value.toLongLong());
        // Such a value counts ten-thousandths too, but fromVariant() takes it for whole units and
        // scales it once more. For 125000.0 the raw value is 1250000000; divided by One it is
        // 125000 again, which is 12.5.
        default:
            // A REAL or text that came from elsewhere (an expression): take its value.
            if (auto d = Decimal::fromVariant(value))
                return Decimal::fromRaw(d->raw() / Decimal::One);
            return std::nullopt;
        }
    }
    return Decimal::fromVariant(value);
}

QVariant ValueCodec::bindDateTime(const QDateTime &value) const
{
    if (!value.isValid())
        return m_sqlite ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QMetaType(QMetaType::QDateTime));
    // Milliseconds are dropped here. The fixed width with the year first makes the texts sort in
    // the order of time.
    if (m_sqlite)
        return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return value;
}

QVariant ValueCodec::bindDate(const QDate &value) const
{
    // A date is bound as its midnight, so it has the same form as the date-times it is compared
    // with; an invalid date becomes the null of bindDateTime().
    return bindDateTime(value.isValid() ? QDateTime(value, QTime(0, 0)) : QDateTime());
}

QDateTime ValueCodec::readDateTime(const QVariant &value) const
{
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    const QString s = value.toString().trimmed();
    // A form has to fit the whole text, so a shorter one does not cut off what follows it. The
    // first is the one bindDateTime() writes; a text that fits none gives an invalid date-time.
    for (const char *format : {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-ddThh:mm:ss",
                               "yyyy-MM-ddThh:mm:ss.zzz", "yyyy-MM-dd hh:mm", "yyyy-MM-dd"}) {
        QDateTime dt = QDateTime::fromString(s, QLatin1String(format));
        if (dt.isValid())
            return dt;
    }
    return {};
}

// Wraps a text that binding would shorten, so that it can be told from an ordinary one and its
// full length stays at hand. Other values, and texts that binding leaves alone, come back
// unwrapped.
QVariant asRead(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return value;
    const QString &text = *static_cast<const QString *>(value.constData());
    if (!ValueCodec::trimsOnBind(text))
        return value;
    return QVariant::fromValue(AsRead{text});
}

bool isAsRead(const QVariant &value)
{
    return value.userType() == qMetaTypeId<AsRead>();
}

// Call only when isAsRead() holds, as the cast is not checked. The reference points into `value`
// and must not outlive it.
const QString &asReadText(const QVariant &value)
{
    return static_cast<const AsRead *>(value.constData())->text;
}

QVariant ValueCodec::bindText(const QString &value)
{
    if (value.isNull())
        return QVariant(QMetaType(QMetaType::QString));
    // storedText() gives the part of the text that is kept, from its start: for "ab  " n is 2 of 4
    // and "ab" is bound. When nothing is dropped the value is bound as it is, without building a
    // new text.
    const qsizetype n = storedText(value).size();
    return n == value.size() ? QVariant(value) : QVariant(value.left(n));
}

} // namespace db
