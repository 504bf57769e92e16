/*
 * Decides whether an SMS run may start, which staff it concerns and what each message says, for
 * free text, fee and arrangement notices. checkInputs judges the form without the database;
 * notifiableRows then counts what an exam has to tell, and nothingToNotify words the refusal. For
 * a single recipient, feeNotice or arrangementNotice gives a RowMessage that says to send a text,
 * mark the row or report a database error. Database functions look at sqlcode before using a
 * result, so a failed query is not taken for an empty one.
 */
#include "messaging/sms/Notices.h"

#include "core/Codes.h"
#include "core/FeeStates.h"
#include "platform/grid/Expression.h"

namespace messaging::sms {

namespace {

bool blank(const QString &text) { return trimBlanks(text).isEmpty(); }

QString trimmed(const QVariant &v) { return v.isNull() ? QString() : trimBlanks(v.toString()); }

} // namespace

// The first failed check decides the answer, so the order of the checks is the order in which an
// operator meets them. A Refusal holds the message and the name of the control it concerns;
// nullopt means the run may go on.
std::optional<Refusal> checkInputs(NoticeKind kind, const SendInputs &in)
{
    if (blank(in.account))
        return Refusal{QStringLiteral("请输入在乐信短信平台上注册时的手机号或邮箱！"), QStringLiteral("sle_zh")};
    if (blank(in.password))
        return Refusal{QStringLiteral("请输入乐信短信平台账号的密码！"), QStringLiteral("sle_mm")};
    if (blank(in.signature)) {
        const QString example = kind == NoticeKind::FeePaid ? QStringLiteral("枫屿市考试院") : QStringLiteral("栖峦市招生考试局");
        return Refusal{QStringLiteral("请输入经乐信网官方审核通过的签名(如：%1)！").arg(example), QStringLiteral("sle_qm")};
    }
    // Free text needs a message and recipients but no exam, so it returns before the participation
    // and exam checks.
    if (kind == NoticeKind::FreeText) {
        if (blank(in.text))
            return Refusal{QStringLiteral("请输入短信内容！"), QStringLiteral("sle_1")};
        if (in.shownRows <= 0)
            return Refusal{QStringLiteral("没有接收短信的人员！"), QStringLiteral("dw_1")};
        return std::nullopt;
    }
    const QString what = kind == NoticeKind::FeePaid ? QStringLiteral("劳务费发放通知短信") : QStringLiteral("考试调配结果通知短信");
    if (!in.participation)
        return Refusal{QStringLiteral("没有选中“根据参加考试工作情况筛选”不能发送") + what + QStringLiteral("！"),
                       QStringLiteral("cbx_1")};
    if (in.shownRows <= 0)
        return Refusal{QStringLiteral("没有接收短信的人员！"), QStringLiteral("dw_1")};
    // examNumber gives 0 for an entry that does not start with a number and a blank, so such an
    // entry is refused here.
    if (examNumber(in.examEntry) < 1)
        return Refusal{QStringLiteral("没有选定具体的考试任务，不能发送") + what + QStringLiteral("！"), QStringLiteral("dw_1")};
    return std::nullopt;
}

Refusal nothingToNotify(NoticeKind kind)
{
    if (kind == NoticeKind::FeePaid)
        return {QStringLiteral("选定考试任务的劳务费未经考试组织管理机构审核，不能发送劳务费发放的通知短信！"), QStringLiteral("dw_1")};
    return {QStringLiteral("选定的考试任务还没有完成调配工作，不能发送考试调配结果通知短信！"), QStringLiteral("dw_1")};
}

// "12 Spring exam" gives 12. "12" without a blank and "abc exam" both give 0.
qint64 examNumber(const QString &entry)
{
    const qsizetype blankAt = entry.indexOf(u' ');
    if (blankAt < 0)
        return 0;
    bool ok = false;
    const qint64 n = entry.left(blankAt).toLongLong(&ok);
    return ok ? n : 0;
}

// Cuts at the first blank only, so "12 Spring exam" gives "Spring exam" with its inner blank kept.
QString examName(const QString &entry)
{
    const qsizetype blankAt = entry.indexOf(u' ');
    return blankAt < 0 ? entry : entry.mid(blankAt + 1);
}

// nullopt means the query failed, 0 that the exam has nothing to notify; callers must keep the two
// apart.
std::optional<qint64> notifiableRows(db::Sqlca &sqlca, NoticeKind kind, qint64 exam)
{
    // Only the condition from auditedFeeOf is put into the text; the exam number is bound as a
    // parameter.
    const QString sql = kind == NoticeKind::FeePaid
        ? QStringLiteral("SELECT count(xh) FROM t_ksry WHERE ks_id = ? AND lwf > 0 AND %1")
              .arg(core::auditedFeeOf(QStringLiteral("t_ksry"), true))
        : QStringLiteral("SELECT count(xh) FROM t_ksry WHERE ks_id = ?");
    const auto n = sqlca.scalar(sql, {exam});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    return n ? n->toLongLong() : 0;
}

// Works through the reasons not to send in turn: query failed, no audited fee above zero, fee not
// yet paid, no bank account. Only a row that passes them all gets a text.
RowMessage feeNotice(db::Sqlca &sqlca, qint64 exam, const QString &examName, qint64 xh, const QString &name)
{
    // The condition must name the table as this query does, hence "k" here and "t_ksry" in
    // notifiableRows.
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT g.khh, g.yhzh, k.lwf, k.lwfsh FROM t_ksry k JOIN t_gzry g ON g.xh = k.xh "
                                              "WHERE k.ks_id = ? AND k.xh = ? AND k.lwf > 0 AND %1")
                                   .arg(core::auditedFeeOf(QStringLiteral("k"), true)),
                               {exam, xh});
    if (sqlca.sqlcode < 0)
        return {RowMessage::DbError, {}};
    if (!rows.next())
        return {RowMessage::Mark, NoFeeRecord};
    // Audited is not paid: the notice tells of a transfer.
    if (trimmed(rows.value(3)) != QLatin1String("3"))
        return {RowMessage::Mark, FeeNotPaid};
    const QString bank = trimmed(rows.value(0));
    const QString account = trimmed(rows.value(1));
    const qint64 fee = rows.value(2).toLongLong();
    if (account.isEmpty())
        return {RowMessage::Mark, NoBankAccount};
    // Only the last four characters of the account are shown: "62220001" appears as "0001". A
    // shorter account appears whole.
    return {RowMessage::Send, trimBlanks(name) + QStringLiteral("同志,") + examName + QStringLiteral("的劳务费(")
                                  + QString::number(fee) + QStringLiteral("元，含税)已转账到您") + bank
                                  + QStringLiteral("尾号为") + account.right(4) + QStringLiteral("的银行账户,请注意查收.")};
}

RowMessage arrangementNotice(db::Sqlca &sqlca, qint64 exam, const QString &examName, qint64 xh, const QString &name,
                             const QString &freeText)
{
    // These are inner joins, so a person whose site or post code has no matching row also counts
    // as having no arrangement.
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT d.gzdwmc, p.gzgwmc FROM t_ksry k "
                                              "JOIN t_gzdw d ON d.gzdwdm = k.gzdwdm "
                                              "JOIN t_gzgw p ON p.gzgwdm = k.gzgwdm "
                                              "WHERE k.ks_id = ? AND k.xh = ?"),
                               {exam, xh});
    if (sqlca.sqlcode < 0)
        return {RowMessage::DbError, {}};
    if (!rows.next())
        return {RowMessage::Mark, NoArrangement};
    // The operator's own text follows the closing full stop; when it is blank nothing is added.
    return {RowMessage::Send, trimBlanks(name) + QStringLiteral("同志,") + examName + QStringLiteral("期间,安排您到")
                                  + trimmed(rows.value(0)) + QStringLiteral("考点担任") + trimmed(rows.value(1))
                                  + QStringLiteral(".") + trimBlanks(freeText)};
}

// Compares the name and phone held for a recipient with the staff table as it is now. nullopt
// means they still agree; a deleted person or a changed name or phone marks the row. Outer blanks
// are ignored on both sides.
std::optional<RowMessage> staleRecipient(db::Sqlca &sqlca, qint64 xh, const QString &name, const QString &phone)
{
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT xm, jtdh FROM t_gzry WHERE xh = ?"), {xh});
    if (sqlca.sqlcode < 0)
        return RowMessage{RowMessage::DbError, {}};
    // rows.next() has to come first, because the comparisons read the row it moves to.
    if (!rows.next() || trimBlanks(rows.text(0)) != trimBlanks(name) || trimBlanks(rows.text(1)) != trimBlanks(phone))
        return RowMessage{RowMessage::Mark, RecipientChanged};
    return std::nullopt;
}

QString countsText(const RunCounts &counts)
{
    QString text = QStringLiteral("短信平台已答复%1条，发送失败%2条，未收到短信平台答复(可能已发送)%3条")
                       .arg(counts.answered)
                       .arg(counts.failed)
                       .arg(counts.unknown);
    // The optional parts bring their own leading comma, and the full stop is added last, so any
    // combination reads as one sentence.
    if (counts.notSent > 0)
        text += QStringLiteral("，未发送%1条").arg(counts.notSent);
    if (counts.skipped > 0)
        text += QStringLiteral("，已发送过、本次未再发送%1条").arg(counts.skipped);
    return text + QStringLiteral("。");
}

// Two sends with the same key count as the same notice. Free text ignores the exam and fee notices
// ignore the text, so a reworded fee notice for exam 12 still has the same key. The recipient is
// not part of the key.
QString sentKey(NoticeKind kind, qint64 exam, const QString &text)
{
    const qint64 about = kind == NoticeKind::FreeText ? 0 : exam;
    const QString carried = kind == NoticeKind::FeePaid ? QString() : text;
    // The separators keep neighbouring numbers apart; without them 1 and 23 would read the same as
    // 12 and 3. The kind enters as its enum value, so renumbering the enum changes the keys.
    return QString::number(int(kind)) + u'\x1f' + QString::number(about) + u'\x1f' + carried;
}

QString resendQuestion(int rows)
{
    return QStringLiteral("勾选的人员中有%1人已经发送过这类短信(或未收到短信平台答复，可能已发送)，是否再次发送给他们？\n"
                          "选择“否”只发送给其余的人员。")
        .arg(rows);
}

QString closingText(NoticeKind kind, const QString &examName)
{
    switch (kind) {
    case NoticeKind::FreeText:
        return QStringLiteral("短信群发完成！");
    case NoticeKind::FeePaid:
        return examName + QStringLiteral("劳务费发放通知短信已群发完成！");
    case NoticeKind::Arrangement:
        return examName + QStringLiteral("调配结果通知短信已群发完成！");
    }
    return {};
}

// Finds the staff who have a row for the chosen exam, site and post in either t_ksry or t_ksry_tj.
// nullopt means nothing was chosen, so there is no participation to search by.
std::optional<Lookup> participationLookup(qint64 exam, const QString &site, const QString &post)
{
    // Starting from a true condition lets each later one begin with " AND ", whichever of them are
    // used.
    QString where = QStringLiteral("1=1");
    db::Params params;
    if (exam > 0) {
        where += QStringLiteral(" AND ks_id = ?");
        params << exam;
    }
    if (site != AllCode) {
        where += QStringLiteral(" AND gzdwdm = ?");
        params << site;
    }
    if (post != core::post::Any) {
        where += QStringLiteral(" AND gzgwdm = ?");
        params << post;
    }
    if (params.isEmpty())
        return std::nullopt;
    Lookup lookup;
    lookup.sql = QStringLiteral("SELECT xh, xm, xbdm, gzdwdm FROM t_gzry WHERE xh IN (SELECT xh FROM t_ksry WHERE ") + where
        + QStringLiteral(" UNION SELECT xh FROM t_ksry_tj WHERE ") + where + QStringLiteral(") ORDER BY t_gzry.xh ASC");
    // The condition stands in both halves of the UNION, so its parameters are needed twice: exam 5
    // and site "01" are bound as 5, "01", 5, "01".
    lookup.params = params + params;
    return lookup;
}

// Without a staff list only the unit limits the rows; an empty list is different and restricts
// them to number 0.
QString recipientFilter(const QString &unit, const std::optional<QList<qint64>> &staff)
{
    QString filter = unit == AllCode ? QStringLiteral("1=1") : QStringLiteral("gzdwdm=") + dw::quote(unit);
    if (staff) {
        // The leading 0 keeps the brackets filled when the list is empty. Staff 5 and 9 give "xh
        // in (0,5,9)".
        QStringList numbers{QStringLiteral("0")};
        for (qint64 xh : *staff)
            numbers << QString::number(xh);
        filter += QStringLiteral(" and xh in (") + numbers.join(u',') + u')';
    }
    return filter;
}

// "03 North school" gives "03". An entry without a blank is taken whole as the code, unlike in
// examNumber, which gives 0 for it.
QString entryCode(const QString &entry)
{
    const qsizetype blankAt = entry.indexOf(u' ');
    return blankAt < 0 ? entry : entry.left(blankAt);
}

} // namespace messaging::sms
