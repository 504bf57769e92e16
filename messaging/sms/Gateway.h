#pragma once
// The SMS gateway's side of a send: its address (a setting), the request of
// one message and the status a reply gives.
//
// Request: <address>/sdk/send?accName=<account>&accPwd=<password MD5>
//          &aimcodes=<phone>&content=<message>【<signature>】&dataType=string
// Every value is percent-encoded from its UTF-8 bytes (only letters, digits
// and "-" "." "_" "~" stay), so "&", "=", "#", "%" and "+" stay inside their
// value. The request carries the password digest: it is never logged or shown.
#include <QString>

namespace messaging::sms {

// The text without its leading and trailing blanks (U+0020 only).
QString trimBlanks(const QString &text);

// The settings value holding the gateway's address (scheme and host). There
// is no built-in address: nothing is sent until the authority sets it.
inline constexpr const char *GatewaySetting = "sms_gateway";

// The address from the settings store without a trailing "/"; empty when unset.
QString gatewayAddress();
// What keeps `address` from being a gateway address, without the closing
// mark: unset, or not an http or https address with a host (such as
// "127.0.0.1:8080" or "ftp://…"). Empty when the address can be used.
QString addressProblem(const QString &address);

// The fixed head of every request: the address, "/sdk/send?accName=".
QString requestHead(const QString &address);
// True when the address sends in clear (http, not https).
bool isPlainHttp(const QString &address);
// The host shown in the window's title.
QString gatewayHost(const QString &address);

// Values that stay the same for a whole send run.
struct RunValues {
    QString head;          // requestHead()
    QString account;       // as typed (trimmed here)
    QString passwordMd5;   // MD5 text of the password as typed
    QString signatureCode; // the signature as typed, percent-encoded
};

// Prepares the run values from the typed account, password and signature.
RunValues runValues(const QString &head, const QString &account, const QString &password, const QString &signature);

// The request of one message to one phone number; the message is turned to
// half-width and percent-encoded here.
QString requestUrl(const RunValues &run, const QString &phone, const QString &message);

// The status a reply body gives: the text before its first ";" (the whole
// text when there is none), blanks removed; "发送失败" for an empty reply.
// The body is read as UTF-8 when it is valid UTF-8, else as GBK.
QString statusFromReply(const QByteArray &body);

inline const QString SendFailed = QStringLiteral("发送失败");

// The mobile number a stored phone names, as the gateway takes it: eleven
// ASCII digits beginning with 1. Full-width digits and plus sign count as
// their ASCII forms; blanks (U+0020, U+3000, tabs) and hyphens anywhere, and
// a country code +86 or 0086 in front, are dropped. Empty when what is left
// is no mobile number (a landline, a wrong length, letters).
QString sendablePhone(const QString &stored);
inline const QString BadPhone = QStringLiteral("号码格式不对，未发送");

} // namespace messaging::sms
