// What the error codes and texts of each engine mean.
#include "platform/db/DialectErrors.h"

#include <QRegularExpression>

namespace db {

DialectErrors::ErrorKind DialectErrors::errorKind(const QString &sqldbcode) const
{
    if (isSqlite()) {
        // SQLITE_BUSY and SQLITE_LOCKED, with their extended codes.
        bool number = false;
        // SQLite's extended codes keep the primary code in their low byte: 517 is 2 * 256 + 5, so
        // it counts as Busy just like a plain 5. A text that is no number, or a 0, gives Other.
        const int code = sqldbcode.toInt(&number);
        return number && code > 0 && ((code & 0xff) == 5 || (code & 0xff) == 6) ? ErrorKind::Busy : ErrorKind::Other;
    }
    // lock_not_available, deadlock_detected, serialization_failure; the
    // connection exceptions (class 08) and the server's shutdowns.
    static const QStringList busy{QStringLiteral("55P03"), QStringLiteral("40P01"), QStringLiteral("40001")};
    static const QStringList gone{QStringLiteral("57P01"), QStringLiteral("57P02"), QStringLiteral("57P03")};
    if (busy.contains(sqldbcode))
        return ErrorKind::Busy;
    // The prefix takes in the whole class, 08006 as well as 08001. The shutdown codes are compared
    // whole, so another code of class 57 falls through to Other.
    if (sqldbcode.startsWith(QLatin1String("08")) || gone.contains(sqldbcode))
        return ErrorKind::ConnectionLost;
    return ErrorKind::Other;
}

bool DialectErrors::isDuplicateKey(const QString &sqldbcode) const
{
    // PostgreSQL: unique_violation; SQLite: SQLITE_CONSTRAINT_PRIMARYKEY and
    // SQLITE_CONSTRAINT_UNIQUE.
    return isSqlite() ? sqldbcode == QLatin1String("1555") || sqldbcode == QLatin1String("2067")
                      : sqldbcode == QLatin1String("23505");
}

DialectErrors::TakenKey DialectErrors::takenKey(const QString &sqlerrtext) const
{
    TakenKey key;
    if (isSqlite()) {
        // From "t_kdsz.ks_id, t_kdsz.kddm" the split at the comma, the trim and the part after the
        // last dot leave ks_id and kddm. A text without a match leaves both fields empty.
        static const QRegularExpression failed(QStringLiteral("constraint failed: ([^\\n]+)"));
        const auto m = failed.match(sqlerrtext);
        if (m.hasMatch())
            for (const QString &part : m.captured(1).split(u',', Qt::SkipEmptyParts))
                key.columns << part.trimmed().section(u'.', -1);
        return key;
    }
    static const QRegularExpression named(QStringLiteral("unique constraint \"([^\"]+)\""));
    const auto m = named.match(sqlerrtext);
    if (m.hasMatch())
        key.index = m.captured(1);
    return key;
}

// Narrower than errorKind(), as it compares one exact code: a deadlock (40P01) or SQLite's
// extended 517 is Busy there but false here.
bool DialectErrors::isLockTimeout(const QString &sqldbcode) const
{
    // PostgreSQL: lock_not_available; SQLite: SQLITE_BUSY.
    return isSqlite() ? sqldbcode == QLatin1String("5") : sqldbcode == QLatin1String("55P03");
}

// False on SQLite, where countedUpdate() gives no statement.
bool DialectErrors::isRowNotFound(const QString &sqldbcode) const
{
    // countedUpdate's division by zero.
    return isPostgres() && sqldbcode == QLatin1String("22012");
}

} // namespace db
