// What the error codes and texts of each engine mean.
#include "platform/db/ErrorKinds.h"

#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

namespace db {

ErrorKind errorKind(Engine engine, const QString &sqldbcode)
{
    if (engine == Engine::Sqlite) {
        // SQLITE_BUSY and SQLITE_LOCKED, with their extended codes.
        bool number = false;
        const int code = sqldbcode.toInt(&number);
        // The low byte of an extended code is its primary code: 261 & 0xff is 5, so Busy, while
        // 1555 & 0xff is 19, so Other. Text that is no number also gives Other.
        return number && code > 0 && ((code & 0xff) == 5 || (code & 0xff) == 6) ? ErrorKind::Busy : ErrorKind::Other;
    }
    // lock_not_available, deadlock_detected, serialization_failure; the
    // connection exceptions (class 08) and the server's shutdowns.
    static const QStringList busy{QStringLiteral("55P03"), QStringLiteral("40P01"), QStringLiteral("40001")};
    static const QStringList gone{QStringLiteral("57P01"), QStringLiteral("57P02"), QStringLiteral("57P03")};
    if (busy.contains(sqldbcode))
        return ErrorKind::Busy;
    if (sqldbcode.startsWith(QLatin1String("08")) || gone.contains(sqldbcode))
        return ErrorKind::ConnectionLost;
    return ErrorKind::Other;
}

bool isDuplicateKey(Engine engine, const QString &sqldbcode)
{
    // PostgreSQL: unique_violation; SQLite: SQLITE_CONSTRAINT_PRIMARYKEY and
    // SQLITE_CONSTRAINT_UNIQUE.
    return engine == Engine::Sqlite ? sqldbcode == QLatin1String("1555") || sqldbcode == QLatin1String("2067")
                      : sqldbcode == QLatin1String("23505");
}

// Fills at most one field: columns for SQLite, whose text names them, or index for PostgreSQL,
// whose text names the constraint. Both stay empty when the text doesn't match, so callers must
// expect an empty key.
TakenKey takenKey(Engine engine, const QString &sqlerrtext)
{
    TakenKey key;
    if (engine == Engine::Sqlite) {
        static const QRegularExpression failed(QStringLiteral("constraint failed: ([^\\n]+)"));
        const auto m = failed.match(sqlerrtext);
        // "constraint failed: t.a, t.b" gives a and b: split at the commas, then only what follows
        // the last point is kept.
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

// Compares the plain code only: an extended one such as 261 is Busy to errorKind() but no lock
// timeout here.
bool isLockTimeout(Engine engine, const QString &sqldbcode)
{
    // PostgreSQL: lock_not_available; SQLite: SQLITE_BUSY.
    return engine == Engine::Sqlite ? sqldbcode == QLatin1String("5") : sqldbcode == QLatin1String("55P03");
}

// countedUpdate() divides 1 by the outcome of comparing the updated rows with the expected count.
// With 2 rows updated and 3 expected the divisor is 0 and the server reports 22012. The answer has
// this meaning only for that statement.
bool isRowNotFound(Engine engine, const QString &sqldbcode)
{
    // countedUpdate's division by zero.
    return engine == Engine::Postgres && sqldbcode == QLatin1String("22012");
}

// Goes by the text of the message, and the first group that matches wins, so the order of the
// tests matters.
ConnectFailure connectFailure(Engine engine, const QString &sqlerrtext)
{
    if (engine == Engine::Sqlite)
        return ConnectFailure::Other;
    // Lower-cased once, so the phrases below must be written in lower case.
    const QString said = sqlerrtext.toLower();
    const auto saidAny = [&](std::initializer_list<const char *> phrases) {
        return std::any_of(phrases.begin(), phrases.end(), [&](const char *p) { return said.contains(QLatin1String(p)); });
    };
    if (saidAny({"too many clients", "too many connections", "remaining connection slots"}))
        return ConnectFailure::ServerFull;
    if (saidAny({"password authentication failed", "no password supplied", "authentication failed"}) ||
        (said.contains(QLatin1String("role \"")) && said.contains(QLatin1String("does not exist"))))
        return ConnectFailure::AccountRefused;
    // Needs both parts: a message about pg_hba.conf may also name a database, and has to reach the
    // next test.
    if (said.contains(QLatin1String("database \"")) && said.contains(QLatin1String("does not exist")))
        return ConnectFailure::NoDatabase;
    if (saidAny({"pg_hba.conf", "not permitted to log in", "permission denied"}))
        return ConnectFailure::NotAllowed;
    if (saidAny({"starting up", "shutting down", "in recovery mode", "not yet accepting connections"}))
        return ConnectFailure::ServerStarting;
    // The general phrases come last: "could not connect" may stand in front of a more exact
    // reason, such as "starting up", which the tests above have then already picked.
    if (saidAny({"connection refused", "timeout expired", "timed out", "could not translate host name",
                 "name or service not known", "no route to host", "network is unreachable", "could not connect",
                 "server closed the connection", "host is down"}))
        return ConnectFailure::NoAnswer;
    return ConnectFailure::Other;
}

} // namespace db
