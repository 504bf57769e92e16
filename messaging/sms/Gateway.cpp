/*
 * Prepares the request of one SMS and interprets the reply, but sends nothing itself. The address
 * comes from gatewayAddress and is judged by addressProblem; requestHead does not check it again.
 * runValues prepares once what a whole run shares, and requestUrl adds the phone and message of
 * each recipient. sendablePhone and statusFromReply turn a stored number and a reply body into the
 * forms the rest works with.
 */
#include "messaging/sms/Gateway.h"

#include "messaging/text/qj_bj.h"
#include "messaging/text/u_morv_fun.h"
#include "messaging/text/u_morv_md5.h"
#include "platform/Settings.h"
#include "platform/formats/text/TextDecoding.h"

#include <QUrl>

namespace messaging::sms {

QString trimBlanks(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == u' ')
        ++from;
    // Stopping at `from` makes a text of blanks alone come out empty.
    while (to > from && text[to - 1] == u' ')
        --to;
    return text.mid(from, to - from);
}

QString gatewayAddress()
{
    QString address = platform::Settings::text(QString::fromLatin1(GatewaySetting)).trimmed();
    // All trailing slashes go, so that requestHead does not produce "//sdk".
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

QString addressProblem(const QString &address)
{
    const QString setting = QString::fromLatin1(GatewaySetting);
    if (address.isEmpty())
        return QStringLiteral("没有设置短信平台的地址（设置项 %1），无法发送短信").arg(setting);
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A query or fragment is refused because requestHead appends its path to the end of the text,
    // where it would become part of either.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return QStringLiteral("短信平台的地址“%1”（设置项 %2）不是以 http:// 或 https:// 开头、带主机名的地址"
                              "（应如 https://sms.example.com 或 http://192.168.1.10:8080），无法发送短信")
            .arg(address, setting);
    return {};
}

QString requestHead(const QString &address) { return address + QStringLiteral("/sdk/send?accName="); }

bool isPlainHttp(const QString &address) { return !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive); }

QString gatewayHost(const QString &address)
{
    const QUrl url(address);
    return url.host().isEmpty() ? address : url.host();
}

RunValues runValues(const QString &head, const QString &account, const QString &password, const QString &signature)
{
    RunValues run;
    run.head = head;
    run.account = trimBlanks(account);
    // The password is digested untrimmed, since a blank typed in it changes the digest.
    u_morv_md5().uf_md5string(password, run.passwordMd5);
    run.signatureCode = u_morv_fun().urlencode(signature, Encoding::Utf8);
    return run;
}

QString requestUrl(const RunValues &run, const QString &phone, const QString &message)
{
    const u_morv_fun fun;
    // The message is made half-width before encoding, as afterwards no full-width characters are
    // left to convert. %e3%80%90 and %e3%80%91 are 【 and 】 already encoded; passing them through
    // urlencode would encode their "%" again.
    return run.head + fun.urlencode(run.account, Encoding::Utf8) + QStringLiteral("&accPwd=") + run.passwordMd5
        + QStringLiteral("&aimcodes=") + fun.urlencode(trimBlanks(phone), Encoding::Utf8) + QStringLiteral("&content=")
        + fun.urlencode(qj_bj(message), Encoding::Utf8) + QStringLiteral("%e3%80%90") + run.signatureCode
        + QStringLiteral("%e3%80%91&dataType=string");
}

QString sendablePhone(const QString &stored)
{
    QString digits;
    for (QChar c : stored) {
        const char16_t u = c.unicode();
        if (u >= 0xFF10 && u <= 0xFF19)
            digits += QChar(char16_t(u'0' + (u - 0xFF10)));
        else if (u == 0xFF0B)
            digits += u'+';
        else if (u == u' ' || u == 0x3000 || u == u'\t' || u == u'-' || u == 0xFF0D)
            continue;
        else
            digits += c;
    }
    // Tested after the clean-up, so a full-width plus or a blank inside the prefix does not
    // matter. A bare 86 stays, which makes 13 digits and is refused below.
    if (digits.startsWith(QLatin1String("+86")))
        digits.remove(0, 3);
    else if (digits.startsWith(QLatin1String("0086")))
        digits.remove(0, 4);
    if (digits.size() != 11 || digits[0] != u'1')
        return {};
    // The loop above lets unknown characters through; this is where letters are turned down.
    for (QChar c : digits)
        if (c < u'0' || c > u'9')
            return {};
    return digits;
}

QString statusFromReply(const QByteArray &body)
{
    // Gateways answer in UTF-8 or, without saying so, in GBK.
    const QString text = formats::decodeGuessed(body).trimmed();
    if (text.isEmpty())
        return SendFailed;
    // "12;ok" gives "12".
    const qsizetype semicolon = text.indexOf(u';');
    return (semicolon < 0 ? text : text.left(semicolon)).trimmed();
}

} // namespace messaging::sms
