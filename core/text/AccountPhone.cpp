/*
 * Brings typed, imported or printed account and phone texts to ASCII digits and checks them
 * against their limits. Both take functions convert first and check afterwards, so full-width
 * digits pass as digits, and they write the refusal only when they return nullopt.
 */
#include "core/text/AccountPhone.h"

#include <QList>

#include <algorithm>

namespace core {

namespace {
bool isFullWidthDigit(QChar c) { return c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19; }
} // namespace

QString asciiDigits(const QString &text)
{
    // Most texts hold none: they are handed back shared, not copied.
    const auto first = std::find_if(text.cbegin(), text.cend(), isFullWidthDigit);
    if (first == text.cend())
        return text;
    QString out = text;
    // Starts at the first hit, as nothing before it needs changing. U+FF15 lies 5 above U+FF10 and
    // becomes "5".
    for (auto c = out.begin() + (first - text.cbegin()); c != out.end(); ++c)
        if (isFullWidthDigit(*c))
            *c = QChar(char16_t(u'0' + (c->unicode() - 0xFF10)));
    return out;
}

QString printedDigits(const dw::Value &value)
{
    return value.isNull() ? QString() : asciiDigits(value.toString());
}

std::optional<QString> takeAccount(const QString &text, QString *refusal)
{
    // Only blanks at the ends are dropped; "12 34" is refused. An empty text passes as an empty
    // account.
    const QString account = asciiDigits(text).trimmed();
    for (const QChar c : account)
        if (c < u'0' || c > u'9') {
            *refusal = QStringLiteral("银行账号只能填写数字");
            return std::nullopt;
        }
    if (account.size() > AccountLength) {
        *refusal = QStringLiteral("银行账号最多%1位").arg(AccountLength);
        return std::nullopt;
    }
    return account;
}

std::optional<QString> takePhone(const QString &text, QString *refusal)
{
    const QString phone = asciiDigits(text);
    // Characters, a pair of surrogates counted as one.
    const qsizetype characters = phone.size() - std::count_if(phone.cbegin(), phone.cend(), [](QChar c) {
                                                      return c.isLowSurrogate();
                                                  });
    if (characters > PhoneLength) {
        *refusal = QStringLiteral("手机号码最多%1个字符").arg(PhoneLength);
        return std::nullopt;
    }
    return phone;
}

} // namespace core
