#pragma once
// Giving an account its default password back, without widgets: the lists of
// accounts, the operator's own password check and the write, which goes
// through the password helper (hashed) and commits on its own.
#include "core/AppState.h"
#include "platform/db/Sqlca.h"
#include "platform/db/WriteOutcome.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace maintenance {

// User types of the first list: "1" the exam authority's users, "2" units and
// exam sites.
enum class AccountType { Authority = 1, Unit = 2 };

struct Account {
    QString code;
    QString name;
};

// The accounts of a type, in code order (the administrator "00" never among
// the authority's users); nullopt on a database error (sqlca holds it).
std::optional<std::vector<Account>> loadAccounts(db::Sqlca &sqlca, AccountType type);

// The list entries: the code, a blank and the trimmed name.
QString accountEntry(const Account &account);

// The refusals of a password reset.
enum ResetRefusal {
    TooShort = 1,     // fewer than 8 characters typed (blanks around them not counted)
    WrongPassword,    // the operator's own password does not match, or none is stored
    NoAccount,        // no account chosen
    AccountChanged,   // the account is gone, or its name is no longer the one shown
    NotAllowed,       // the operator may not reset this account
    OperatorDisabled, // the operator's own account may no longer log in (t_xskq_gly.zt)
    OperatorGone,     // the operator's own account no longer exists
};

// Checks the operator's own `typedPassword` and writes the default password
// for the account `code` of `type`, shown with the name `shownName`. One
// transaction: the operator's own row is held and read again in it (still
// there, still allowed to log in, the password typed), then the account's
// row (still there under the name shown), then the write. Done with the one
// row written; Refused with a ResetRefusal and its sentence; Busy when
// another client held the rows longer than the bound; Failed after a
// database error (sqlca holds it). Nothing is written unless Done.
db::WriteOutcome resetPassword(db::Sqlca &sqlca, const core::AppState &app, AccountType type, const QString &code,
                               const QString &shownName, const QString &typedPassword);

// The message that tells the operator the password was reset.
QString resetDoneMessage();

} // namespace maintenance
