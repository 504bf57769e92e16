#pragma once
// A person's bank account (t_gzry.yhzh) and telephone (t_gzry.jtdh): one
// rule for typing them into the staff register and importing them.
// Full-width digits (０ … ９, what a Chinese input method gives) are taken as
// their ASCII digits; an account is digits only, at most 19 (what the
// register's edit mask "####-####-####-####-###" lets through, blanks around
// it dropped); a phone at most 20 characters of any kind.
//
//   QString why;
//   if (const auto account = core::takeAccount(text, &why)) store(*account);
//   else refuse(why); // "银行账号只能填写数字"
#include "platform/grid/Value.h"

#include <QString>
#include <optional>

namespace core {

inline constexpr int AccountLength = 19;
inline constexpr int PhoneLength = 20;

// The text with full-width digits as their ASCII digits, the rest as it is
// (for prints of accounts and phones stored before the rule).
QString asciiDigits(const QString &text);
// The same for a print's account or phone cell (rpt::Object::withLookup).
QString printedDigits(const dw::Value &value);

// The value to store, or nullopt with the reason in `refusal` (a sentence
// without a full stop that names the column, not the cell).
std::optional<QString> takeAccount(const QString &text, QString *refusal);
std::optional<QString> takePhone(const QString &text, QString *refusal);

} // namespace core
