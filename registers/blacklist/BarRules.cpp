/*
 * Checks a new blacklist entry and writes or removes it in t_hmd. checkBar() judges only the
 * entered text and a caller's lookup; recordBar() and removeBar() then compare what the user saw
 * with what the database holds now, inside one transaction with the write. A mismatch gives a
 * Refused outcome with a text for the user, a database error gives core::failureOutcome(), and
 * Done is returned only after the commit succeeded.
 */
#include "registers/blacklist/BarRules.h"

#include "registers/common/Rights.h"

#include "core/base/ActionUnit.h"
#include "core/login/OperatorState.h"
#include "platform/db/DuplicateKey.h"
#include "platform/db/Sqlca.h"

#include <QRegularExpression>

namespace registers {

// Tells an untouched date box from a half-filled one. "    -  -  " is blank, but "2024-  -  " is
// not; as parseDay() rejects it too, checkBar() reports a wrong date instead of taking it for no
// date.
bool isBlankDate(const QString &text)
{
    // The zero date is tested before the hyphens go, because "00000000" would no longer count as
    // blank.
    QString t = text.trimmed();
    if (t == QLatin1String("0000-00-00"))
        return true;
    t.remove(u'-');
    return t.trimmed().isEmpty();
}

// The pattern accepts one-digit months and days, so "2024-2-5" is read as 5 February. It does not
// know the calendar: "2024-02-30" matches and is turned down by isValid().
std::optional<QDate> parseDay(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<BarRefusal> checkBar(const BarInput &input, const std::function<bool(qint64 xh)> &listed)
{
    if (input.xh.trimmed().isEmpty())
        return BarRefusal{QStringLiteral("请选择记入黑名单的工作人员！"), BarField::StaffList};
    if (input.reason.trimmed().isEmpty())
        return BarRefusal{QStringLiteral("请输入该名工作人员被记入黑名单的原因！"), BarField::Reason};
    // Each box is blank, valid or wrong. Parsing alone cannot separate blank from wrong, as both
    // give nullopt, hence the two extra flags. One blank date is allowed and leaves that end open;
    // two are refused.
    const bool firstBlank = isBlankDate(input.firstDay);
    const bool lastBlank = isBlankDate(input.lastDay);
    const auto first = parseDay(input.firstDay);
    const auto last = parseDay(input.lastDay);
    if (!firstBlank && !first)
        return BarRefusal{QStringLiteral("请输入正确的起始日期！"), BarField::FirstDay};
    if (!lastBlank && !last)
        return BarRefusal{QStringLiteral("请输入正确的结束日期！"), BarField::LastDay};
    if (firstBlank && lastBlank)
        return BarRefusal{QStringLiteral("请输入该名工作人员禁止参与教育考试工作的起止日期！"), BarField::FirstDay};
    // Only an end before the start is refused. The same day in both boxes passes as a bar of one
    // day.
    if (first && last && *last < *first)
        return BarRefusal{QStringLiteral("请输入正确的起止日期，结束日期应大于起始日期！"), BarField::FirstDay};
    bool ok = false;
    // The lookup is skipped when the number does not parse or no function was given. This is only
    // an early answer, since recordBar() asks t_hmd again in its transaction.
    const qint64 xh = input.xh.trimmed().toLongLong(&ok);
    if (ok && listed && listed(xh))
        return BarRefusal{QStringLiteral("请名工作人员已经记入了黑名单，如需要修改黑名单记录，请先删除原有的记录，再添加新记录！"),
                          BarField::None};
    return std::nullopt;
}

namespace {

// Text that does not parse is bound as a null date, whether blank or wrong. The caller must
// therefore have passed checkBar() first, or a mistyped date would be stored as no date.
QVariant dayValue(const db::ValueCodec &codec, const QString &text)
{
    const auto day = parseDay(text);
    if (!day)
        return codec.bindDateTime(QDateTime());
    return codec.bindDate(*day);
}
} // namespace

QString stalePersonText(const QString &xh, const QString &xm)
{
    return QStringLiteral("编号为%1的工作人员“%2”已被其他用户修改或删除，没有记入黑名单，请刷新后再试！")
        .arg(xh.trimmed(), xm.trimmed());
}

QString barredMeanwhileText(const QString &xh, const QString &xm)
{
    return QStringLiteral("编号为%1的工作人员“%2”已被其他用户记入黑名单，请刷新后再试！").arg(xh.trimmed(), xm.trimmed());
}

QString staleBarText(const ShownBar &shown)
{
    // The name is filled in last, so a "%1" inside it cannot be taken for a placeholder by a later
    // arg().
    return QStringLiteral("编号为%1的“%2”的黑名单记录已被其他用户修改或删除，没有删除任何记录，请刷新后再试！")
        .arg(shown.xh)
        .arg(shown.xm.trimmed());
}

namespace {

// The operator's right, asked again at the write (his account is read
// again by the write's unit).
core::WriteOutcome rightGuard(const core::AppState &app, const QString &noRight)
{
    if (!mayChangeBlacklist(app))
        return core::writeOutcome(core::WriteResult::Refused, noRight);
    // Done with 0 rows means "go on" here, not a finished write; both callers test only the
    // result.
    return core::doneOutcome(0);
}

} // namespace

core::WriteOutcome recordBar(db::Sqlca &sqlca, const core::AppState &app, const BarInput &input)
{
    bool ok = false;
    const qint64 xh = input.xh.trimmed().toLongLong(&ok);
    // A number that does not parse is bound as the trimmed text, so the queries below still look
    // for what was entered.
    const QVariant number = ok ? QVariant(qlonglong(xh)) : QVariant(input.xh.trimmed());
    const auto refused = [](const QString &text) { return core::writeOutcome(core::WriteResult::Refused, text); };
    if (const core::WriteOutcome guard = rightGuard(app, NoRecordRight); guard.result != core::WriteResult::Done)
        return guard;
    core::ActionUnit tx(sqlca, QStringLiteral("没有记入黑名单"), app);
    if (!tx.ok())
        return tx.stop();
    // The number names the person the list showed only while the name and
    // the identity card are the same: emptied and imported again, the staff
    // are numbered from 1 anew.
    db::Rows person = sqlca.exec(QStringLiteral("SELECT xm, sfzh FROM t_gzry WHERE xh = ?"), {number});
    // Tested before next(), so that a failed query is reported as a database error and not as a
    // person who is gone.
    if (sqlca.sqlcode < 0)
        return core::failureOutcome(sqlca);
    if (!person.next() || person.text(0).trimmed() != input.xm.trimmed()
        || person.text(1).trimmed() != input.sfzh.trimmed())
        return refused(stalePersonText(input.xh, input.xm));
    // The count catches a bar that is already there. One stored by another client after this
    // reading is caught by the insert below.
    const auto listed = sqlca.scalar(QStringLiteral("SELECT count(*) FROM t_hmd WHERE xh = ?"), {number});
    if (sqlca.sqlcode < 0)
        return core::failureOutcome(sqlca);
    if (listed && listed->toLongLong() > 0)
        return refused(barredMeanwhileText(input.xh, input.xm));
    if (!sqlca.run(QStringLiteral("INSERT INTO t_hmd (xh, yy, ks_sj, js_sj) VALUES (?, ?, ?, ?)"),
                   {number, input.reason.trimmed(), dayValue(sqlca.values(), input.firstDay),
                    dayValue(sqlca.values(), input.lastDay)})) {
        // The outcome, the duplicate test and the code are all taken from sqlca before the
        // rollback, which works on the same connection and could replace them.
        const core::WriteOutcome failed = core::failureOutcome(sqlca);
        const bool taken = db::isDuplicateKey(sqlca);
        const QString code = sqlca.sqldbcode;
        tx.rollback();
        // Another client's bar or delete that came between the reading and
        // the insert: the table's keys refuse it.
        if (taken)
            return refused(barredMeanwhileText(input.xh, input.xm));
        // Either of these codes is answered as a person changed or gone; any other keeps the
        // database failure taken above.
        if (code == QLatin1String("23503") || code == QLatin1String("787"))
            return refused(stalePersonText(input.xh, input.xm));
        return failed;
    }
    // A bar another program's trigger skipped would be told as recorded.
    if (sqlca.sqlnrows != 1)
        return db::rowsDifferOutcome(1, sqlca.sqlnrows);
    if (!tx.commit())
        return core::failureOutcome(sqlca);
    return core::doneOutcome(1);
}

core::WriteOutcome removeBar(db::Sqlca &sqlca, const core::AppState &app, const ShownBar &shown)
{
    if (const core::WriteOutcome guard = rightGuard(app, NoDeleteRight); guard.result != core::WriteResult::Done)
        return guard;
    core::ActionUnit tx(sqlca, QStringLiteral("没有删除黑名单记录"), app);
    if (!tx.ok())
        return tx.stop();
    // Hold the bar first (an update that changes nothing), so that no other
    // client replaces it between the comparison and the delete.
    if (!sqlca.run(QStringLiteral("UPDATE t_hmd SET yy = yy WHERE xh = ?"), {qlonglong(shown.xh)}))
        return core::failureOutcome(sqlca);
    // The update's row count is not looked at: a bar that is gone shows here as an empty result.
    // The inner join gives no row either when the person is missing, and both cases end in
    // staleBarText().
    db::Rows bar = sqlca.exec(QStringLiteral("SELECT t_hmd.yy, t_hmd.ks_sj, t_hmd.js_sj, t_gzry.xm FROM t_hmd "
                                             "JOIN t_gzry ON t_gzry.xh = t_hmd.xh WHERE t_hmd.xh = ?"),
                              {qlonglong(shown.xh)});
    if (sqlca.sqlcode < 0)
        return core::failureOutcome(sqlca);
    const db::ValueCodec &codec = sqlca.values();
    // A stored null becomes a null QDate, which equals the null date ShownBar uses for an open
    // end.
    const auto day = [&codec](const QVariant &v) { return v.isNull() ? QDate() : codec.readDate(v); };
    // The reason is compared exactly, while the name is trimmed on both sides. ShownBar must
    // therefore carry the reason as it was read, blanks included.
    if (!bar.next() || bar.text(0) != shown.reason || day(bar.value(1)) != shown.firstDay
        || day(bar.value(2)) != shown.lastDay || bar.text(3).trimmed() != shown.xm.trimmed())
        return core::writeOutcome(core::WriteResult::Refused, staleBarText(shown));
    if (!sqlca.run(QStringLiteral("DELETE FROM t_hmd WHERE xh = ?"), {qlonglong(shown.xh)}))
        return core::failureOutcome(sqlca);
    // Read before the commit, which could overwrite the row count of the delete.
    const int removed = int(sqlca.sqlnrows);
    if (!tx.commit())
        return core::failureOutcome(sqlca);
    return core::doneOutcome(removed);
}

QString confirmRemoval(qint64 xh, const QString &xm)
{
    return QStringLiteral("确实要将编号为%1的“%2”从黑名单中删除吗？").arg(xh).arg(xm.trimmed());
}

} // namespace registers
