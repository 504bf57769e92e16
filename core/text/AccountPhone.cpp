#include "core/text/AccountPhone.h"

#include <QList>

namespace core {

QString asciiDigits(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
            c = QChar(char16_t(u'0' + (c.unicode() - 0xFF10)));
    return out;
}

QString printedDigits(const dw::Value &value)
{
    return value.isNull() ? QString() : asciiDigits(value.toString());
}

std::optional<QString> takeAccount(const QString &text, QString *refusal)
{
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
    if (phone.toUcs4().size() > PhoneLength) {
        *refusal = QStringLiteral("手机号码最多%1个字符").arg(PhoneLength);
        return std::nullopt;
    }
    return phone;
}

} // namespace core
