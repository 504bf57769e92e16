#pragma once
// Login passwords of authority users (t_xskq_gly.ry_password) and of work
// units (t_gzdw.gzdw_password). Every writer and reader of these two columns
// goes through here.
//
// Stored form: "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>",
// PBKDF2-HMAC-SHA256 over the UTF-8 bytes of the password with a random salt.
// Values written by older clients (the password enciphered with the settings
// cipher, as upper-case hexadecimal text) still verify; the login replaces
// them by the hashed form. A NULL or empty stored value never matches.
#include <QString>
#include <QVariant>

namespace db {
class Sqlca;
}

namespace core::passwords {

inline constexpr int Iterations = 600000;

// The stored form of `plain` (fresh salt every call).
QString hash(const QString &plain, int iterations = Iterations);

enum class Verdict {
    Mismatch,      // wrong password, or nothing usable stored
    Match,         // matches the hashed form
    MatchLegacy,   // matches an old enciphered value: store hash(plain) in its place
};

// Checks a typed password (as typed: no trimming) against a stored value
// (blanks around it are ignored). A null or empty stored value never matches.
Verdict verify(const QString &plain, const QVariant &stored);

// True when the stored value is in the hashed form.
bool isHashed(const QString &stored);

// The password that new and reset accounts get (setting "default_password").
QString defaultPassword();

// Whose password: the authority's users (t_xskq_gly by dm) or the work units
// (t_gzdw by gzdwdm).
enum class Account { AuthorityUser, Unit };

enum class Check {
    Accepted,
    Refused, // wrong password, no such row, nothing stored
    DbError, // reading failed; sqlca holds the error
};

// Reads the stored password of `code` and checks `plain` against it. A legacy
// value that matches is replaced by the hashed form and committed; when that
// write fails it is rolled back and the login still counts.
Check checkStored(db::Sqlca &sqlca, Account account, const QString &code, const QString &plain);

// Writes hash(plain) as the password of `code`; the caller commits or rolls
// back. Returns the statement's success (sqlca holds the status).
bool store(db::Sqlca &sqlca, Account account, const QString &code, const QString &plain);

// The same only while the stored value is still `stored` (the engine checks
// it again once it holds the row): sqlca.sqlnrows 0 when it is not.
bool replace(db::Sqlca &sqlca, Account account, const QString &code, const QString &plain, const QVariant &stored);

} // namespace core::passwords
