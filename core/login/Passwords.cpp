/*
 * Builds salted password hashes and checks typed passwords against the stored column of either
 * account table. checkStored() reads the row through firstRow() and passes the value to verify(),
 * which picks the checker by the value's form. After a match with the old form it calls replace()
 * in its own transaction, while store() and replace() used on their own leave the commit to the
 * caller. The only state shared between the calls is sqlca, whose status tells a failed read from
 * a missing row.
 */
#include "core/login/Passwords.h"

#include "cipher/Cipher.h"
#include "core/AppState.h"
#include "core/login/FirstRow.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"
#include "platform/Settings.h"

#include <QRandomGenerator>
#include <nettle/memops.h>
#include <nettle/pbkdf2.h>

namespace core::passwords {

namespace {

// Written by hash() and looked for by isHashed() and verifyHashed(). With another text here,
// values already stored would go to verifyLegacy(), which refuses them at the first letter that is
// no hexadecimal digit.
const QLatin1String Scheme("pbkdf2-sha256");
constexpr int SaltBytes = 16;
// Length of new hashes only; verifyHashed() derives as many bytes as the stored hash has.
constexpr int HashBytes = 32;
constexpr int MaxIterations = 10000000; // a stored count above this is refused, not run

QByteArray derive(const QString &plain, const QByteArray &salt, int iterations, int length)
{
    const QByteArray key = plain.toUtf8();
    QByteArray out(length, '\0');
    pbkdf2_hmac_sha256(size_t(key.size()), reinterpret_cast<const uint8_t *>(key.constData()), unsigned(iterations),
                       size_t(salt.size()), reinterpret_cast<const uint8_t *>(salt.constData()), size_t(out.size()),
                       reinterpret_cast<uint8_t *>(out.data()));
    return out;
}

// memeql_sec() takes the same time wherever the first difference lies. It needs equal lengths, so
// these are compared first.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    return memeql_sec(a.constData(), b.constData(), size_t(a.size())) != 0;
}

bool verifyHashed(const QString &plain, const QString &stored)
{
    // The base64 alphabet has no "$", so a well-formed value always splits into exactly four
    // parts: scheme, count, salt and hash.
    const QStringList parts = stored.split(u'$');
    if (parts.size() != 4 || parts[0] != Scheme)
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > MaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto expected = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Empty text decodes without an error, so an empty salt has to be refused separately. A hash
    // outside 16 to 64 bytes is refused before any iteration is run.
    if (!salt || !expected || salt.decoded.isEmpty() || expected.decoded.size() < 16 || expected.decoded.size() > 64)
        return false;
    return sameBytes(derive(plain, salt.decoded, iterations, int(expected.decoded.size())), expected.decoded);
}

// An old value: the password enciphered by the settings cipher, as
// hexadecimal text in whole 8-byte blocks.
bool verifyLegacy(const QString &plain, const QString &stored)
{
    // One 8-byte block is 16 hexadecimal digits: a value of 32 digits goes on, one of 20 is
    // refused.
    if (stored.isEmpty() || stored.size() % 16 != 0)
        return false;
    for (QChar c : stored) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    }
    const auto deciphered = cipher::decipher(app().sys_mm, stored);
    if (!deciphered || deciphered->isEmpty())
        return false;
    return sameBytes(plain.toUtf8(), deciphered->toUtf8());
}

QString selectSql(Account account)
{
    return account == Account::AuthorityUser ? QStringLiteral("SELECT ry_password FROM t_xskq_gly WHERE dm = ?")
                                             : QStringLiteral("SELECT gzdw_password FROM t_gzdw WHERE gzdwdm = ?");
}

QString updateSql(Account account)
{
    return account == Account::AuthorityUser ? QStringLiteral("UPDATE t_xskq_gly SET ry_password = ? WHERE dm = ?")
                                             : QStringLiteral("UPDATE t_gzdw SET gzdw_password = ? WHERE gzdwdm = ?");
}

// The update when the stored value is still the one named last.
QString replaceSql(Account account)
{
    // SQL's "=" is not true for NULL, so a NULL old value updates no row.
    return updateSql(account)
           + (account == Account::AuthorityUser ? QStringLiteral(" AND ry_password = ?")
                                                : QStringLiteral(" AND gzdw_password = ?"));
}

} // namespace

QString hash(const QString &plain, int iterations)
{
    QByteArray salt(SaltBytes, '\0');
    // fillRange() counts 32-bit words, not bytes: 16 / 4 = 4 words fill the whole salt. SaltBytes
    // must stay a multiple of 4, or its last bytes would remain zero.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), SaltBytes / 4);
    const QByteArray digest = derive(plain, salt, iterations, HashBytes);
    return Scheme + u'$' + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toBase64()) + u'$' +
           QString::fromLatin1(digest.toBase64());
}

bool isHashed(const QString &stored)
{
    return stored.trimmed().startsWith(Scheme + u'$');
}

Verdict verify(const QString &plain, const QVariant &stored)
{
    if (stored.isNull())
        return Verdict::Mismatch;
    const QString value = stored.toString().trimmed();
    if (value.isEmpty())
        return Verdict::Mismatch;
    // The prefix alone decides the path. A damaged hashed value is a mismatch and is not tried as
    // an old one.
    if (isHashed(value))
        return verifyHashed(plain, value) ? Verdict::Match : Verdict::Mismatch;
    return verifyLegacy(plain, value) ? Verdict::MatchLegacy : Verdict::Mismatch;
}

QString defaultPassword()
{
    return platform::Settings::text(platform::setting::DefaultPassword, QStringLiteral("90615273"));
}

Check checkStored(db::Sqlca &sqlca, Account account, const QString &code, const QString &plain)
{
    const auto row = firstRow(sqlca, selectSql(account), {code});
    // firstRow() returns nullopt both for an error and for no row, so the status must be read
    // before the row is tested.
    if (sqlca.sqlcode < 0)
        return Check::DbError;
    if (!row)
        return Check::Refused;
    switch (verify(plain, row->at(0))) {
    case Verdict::Mismatch:
        return Check::Refused;
    case Verdict::Match:
        return Check::Accepted;
    case Verdict::MatchLegacy:
        break;
    }
    // Replace the old enciphered value by the hashed form, unless another
    // client has replaced it meanwhile. The password is accepted either way.
    db::Transaction tx(sqlca);
    // No row is updated when another client has changed the value since it was read; the commit is
    // then left out. The value goes in as it was read, not trimmed, because the statement compares
    // it with the column.
    if (tx.ok() && replace(sqlca, account, code, plain, row->at(0)) && sqlca.sqlnrows == 1)
        tx.commit();
    return Check::Accepted;
}

bool store(db::Sqlca &sqlca, Account account, const QString &code, const QString &plain)
{
    return sqlca.run(updateSql(account), {hash(plain), code});
}

bool replace(db::Sqlca &sqlca, Account account, const QString &code, const QString &plain, const QVariant &stored)
{
    // The values follow the order of the question marks: new hash, account code, old value.
    return sqlca.run(replaceSql(account), {hash(plain), code, stored});
}

} // namespace core::passwords
