#pragma once
// The three kinds of message of the SMS window: the checks before a run, in
// their fixed order, and what each ticked row gets (free text, the fee-paid
// notice, the arrangement notice), with their database lookups. Plain
// functions over the typed inputs and the connection; the window calls them.
#include "messaging/sms/SendRun.h"

#include "platform/db/Sqlca.h"

#include <QString>
#include <optional>

namespace messaging::sms {

enum class NoticeKind { FreeText, FeePaid, Arrangement };

// What the checks read from the window.
struct SendInputs {
    QString account;   // sle_zh
    QString password;  // sle_mm
    QString signature; // sle_qm
    QString text;      // sle_1
    bool participation = false; // cbx_1 ticked
    int shownRows = 0;          // rows the list shows, ticked or not
    QString examEntry;          // the text of the exam list
};

// A refused send: the message (titled with the system title) and the name of
// the control that gets the focus.
struct Refusal {
    QString message;
    QString focus;
};

// The checks that need no database, in their order.
std::optional<Refusal> checkInputs(NoticeKind kind, const SendInputs &in);
// The exam check's refusal when the exam has nothing to notify: no fee paid
// or audited (fee notice), no published arrangement (arrangement notice).
Refusal nothingToNotify(NoticeKind kind);

// The exam number of an entry "<number> <name>": the part before the first
// blank as a number; 0 when it is none.
qint64 examNumber(const QString &entry);
// The exam name of an entry: the part after the first blank (the whole text
// when it has none).
QString examName(const QString &entry);

// Rows of the exam that a notice can be about (audited or paid fees above 0;
// published arrangement rows); nullopt after a database error.
std::optional<qint64> notifiableRows(db::Sqlca &sqlca, NoticeKind kind, qint64 exam);

// The fee-paid notice of one person: sent only when the person's own fee is
// above 0 and paid; a fee audited but not yet paid is marked FeeNotPaid (the
// notice says the money was transferred).
RowMessage feeNotice(db::Sqlca &sqlca, qint64 exam, const QString &examName, qint64 xh, const QString &name);
// The arrangement notice of one person: site and post of the published
// arrangement, then the free text.
RowMessage arrangementNotice(db::Sqlca &sqlca, qint64 exam, const QString &examName, qint64 xh, const QString &name,
                             const QString &freeText);

inline const QString NoFeeRecord = QStringLiteral("没有发放劳务费的记录！");
inline const QString NoArrangement = QStringLiteral("没有查到调配结果！");
inline const QString NoBankAccount = QStringLiteral("没有银行账户信息，未发送！");
inline const QString FeeNotPaid = QStringLiteral("劳务费已审核但尚未转账，未发送！");

// The person of a row as the list showed him, read again at the send: still
// there, under the name and with the phone number shown. Otherwise the mark
// RecipientChanged (nothing is sent to a number the list no longer shows);
// nullopt when the row may be sent.
std::optional<RowMessage> staleRecipient(db::Sqlca &sqlca, qint64 xh, const QString &name, const QString &phone);
inline const QString RecipientChanged =
    QStringLiteral("姓名或手机号码已被其他用户修改或删除，未发送，请刷新后再试！");

// The closing text of a completed run.
QString closingText(NoticeKind kind, const QString &examName);
// What a run did, for its closing message.
QString countsText(const RunCounts &counts);
// What tells one message of a window from another for "sent before": the
// kind, the exam a notice is about and the free text it carries (a fee
// notice carries none, a free text is about no exam).
QString sentKey(NoticeKind kind, qint64 exam, const QString &text);
// The question before a send that would go again to rows sent before.
QString resendQuestion(int rows);

// ---- recipient filters

// The participation lookup of an exam (0: any), a site code ("---------":
// any) and a post code ("00": any): the statement and its values; nullopt
// when nothing is chosen.
struct Lookup {
    QString sql;
    db::Params params;
};
std::optional<Lookup> participationLookup(qint64 exam, const QString &site, const QString &post);
// The list's filter from the unit code ("---------": any) and the staff
// numbers of the participation condition (nullopt: none).
QString recipientFilter(const QString &unit, const std::optional<QList<qint64>> &staff);

// The code of a list entry "<code> <name>": the part before the first blank.
QString entryCode(const QString &entry);
inline const QString AllEntry = QStringLiteral("--------- 全部");
inline const QString AllCode = QStringLiteral("---------");
inline const QString AnyExamEntry = QStringLiteral("0 参加过任意一项考试");

} // namespace messaging::sms
