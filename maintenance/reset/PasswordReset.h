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

// The refusals of a reset, each with its sentence (resetRefusal()).
enum ResetRefusal {
    TooShort = 1,  // fewer than 8 characters typed (blanks around them not counted)
    WrongPassword, // the operator's own password does not match, or none is stored
    NoAccount,     // no account chosen, or it no longer exists
    NotAllowed,    // the operator may not reset this account
};

// Checks the operator's own `typedPassword` and writes the default password
// for the account `code` of `type`: Done; Refused with a ResetRefusal; Busy
// or Failed (rolled back; sqlca holds the error).
db::WriteOutcome resetPassword(db::Sqlca &sqlca, const core::AppState &app, AccountType type, const QString &code,
                           const QString &typedPassword);

// The message after a reset.
QString resetDoneText();
// The outcome of a refusal, with its sentence.
db::WriteOutcome resetRefusal(ResetRefusal refusal);

} // namespace maintenance
