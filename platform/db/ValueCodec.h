#pragma once
// How values are bound and how they come back on each engine: the value
// codec of a connection (Sqlca::values()), made for its engine.
//
// Storage rules (both engines hold one logical schema):
// - codes are varchar, trimmed on write; compare them with text ('0', not 0);
// - exact decimals with places (decimal(k), k > 0) are NUMERIC in PostgreSQL
//   and, in SQLite, INTEGER counts of ten-thousandths (Decimal::raw()), so sums
//   in SQL stay exact; always bind and read them through bindDecimal()/
//   readDecimal() (a Decimal passed to Sqlca is bound that way);
// - decimal(0) columns (session marks kc1 … kc10, whole-yuan fees lwf, the
//   fee standards of t_lwfbz) are plain integers on both: bind and read them
//   as integers, never as a Decimal, which SQLite would store scaled;
// - date-times are timestamp in PostgreSQL and "yyyy-MM-dd hh:mm:ss" text in
//   SQLite; bind and read them through bindDateTime()/readDateTime();
// - blobs are bytea / BLOB (QByteArray both ways).
#include "platform/db/Engine.h"

#include "platform/db/Decimal.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <optional>

namespace db {

class ValueCodec {
public:
    explicit ValueCodec(Engine engine) : m_sqlite(engine == Engine::Sqlite) {}

    // ---- values ----
    // True when an exact decimal with places is stored as an integer count
    // of ten-thousandths (SQLite; see above), so the value bound for it is
    // that count.
    bool decimalsScaled() const { return m_sqlite; }
    // True when a column holds whatever type its value was stored with
    // (SQLite's typing by value): a number column may give back a text.
    bool typesByValue() const { return m_sqlite; }
    QVariant bindDecimal(const std::optional<Decimal> &value) const;
    // Where decimals are not scaled, the value as Decimal::fromVariant() reads it.
    std::optional<Decimal> readDecimal(const QVariant &value) const;
    QVariant bindDateTime(const QDateTime &value) const;
    QVariant bindDate(const QDate &value) const; // stored as midnight of that day
    QDateTime readDateTime(const QVariant &value) const;
    QDate readDate(const QVariant &value) const { return readDateTime(value).date(); }
    // A text without trailing blanks (the stored form of codes and names);
    // empty text stays empty, a null QString binds NULL. Only blanks (U+0020)
    // are trimmed: tabs, line breaks and other spaces at the end are text.
    static QVariant bindText(const QString &value);
    // The text as bindText() stores it (a view into `value`).
    static QStringView storedText(QStringView value)
    {
        while (!value.isEmpty() && value.back() == u' ')
            value.chop(1);
        return value;
    }
    // True when bindText() would store the text otherwise than as given.
    static bool trimsOnBind(QStringView value) { return !value.isEmpty() && value.back() == u' '; }

    // ---- the bulk path (db::Bulk) ----
    // The values to bind to a bulk statement of `rows` rows of `width`
    // values each, from `values` (as Sqlca binds them, row by row).
    QVariantList bulkBind(const QVariantList &values, int rows, int width) const;

    // ---- a save in one round trip (dw::Grid::queueUpdate, the fee list's
    // save) and fee amounts in SQL (fees::netFeeOf) ----
    // On PostgreSQL a save that runs its whole unit through a pipeline sends
    // the changed rows of each shape as one statement among its others.
    //
    // The kinds of value such a statement carries, and the SQL type of the
    // array that carries each (PostgreSQL).
    enum class ArrayKind { Text, Integer, Decimal };
    static QString arrayType(ArrayKind kind);
    // Elements of a PostgreSQL array literal ("{…}"): NULL, a whole number
    // as it is, a text in double quotes with backslashes and quotes escaped.
    static void appendArrayNull(QString &array);
    static void appendArrayNumber(QString &array, qint64 number);
    static void appendArrayText(QString &array, QStringView text);
    // A decimal's plain text (Decimal::toString()), as appendArrayText() puts it.
    static void appendArrayDecimal(QString &array, Decimal number);

    // ---- lists bound as one value (see SqlText::integerList()) ----
    // The value that binds `numbers` to SqlText::integerList(): a PostgreSQL
    // array, a JSON array on SQLite.
    QVariant bindIntegerList(const QList<qint64> &numbers) const;
    // The same for texts (SqlText::textList()).
    QVariant bindTextList(const QStringList &texts) const;

private:
    // SQLite's storage rules (above), else PostgreSQL's.
    bool m_sqlite;
};

// A text bound exactly as it is, blanks at its end kept: a value as read
// that a guard compares with the stored one (a key, a column "as read"),
// which an older row or another program may have stored with such blanks.
struct AsRead {
    QString text;
};
// `value` to be bound as read: a text that ends in blanks is wrapped, any
// other value (a NULL among them) stays as it is.
QVariant asRead(const QVariant &value);
// True for a value asRead() wrapped; its text.
bool isAsRead(const QVariant &value);
const QString &asReadText(const QVariant &value);

} // namespace db

Q_DECLARE_METATYPE(db::AsRead)
