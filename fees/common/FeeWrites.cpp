#include "fees/common/FeeWrites.h"

#include "core/base/ActionUnit.h"
#include "platform/db/ExamLock.h"
#include "platform/grid/Grid.h"
#include "platform/db/Transaction.h"

namespace fees {

namespace {

const QString Entered = QStringLiteral("0");
const QString Submitted = QStringLiteral("1");
const QString Audited = QStringLiteral("2");

// The first stored row of the site in `state` whose fee may not go on to be
// paid, as a sentence naming the person in the words of the action; empty
// when every one may; nullopt after a database error.
std::optional<QString> unpayableFee(db::Sqlca &sqlca, qint64 ksId, const QString &site, const QString &state,
                                    bool submission)
{
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT t_ksry.xh, t_gzry.xm, t_ksry.gzcc, t_ksry.lwf, t_ksry.kk, t_ksry.sflwf "
                                              "FROM t_ksry LEFT JOIN t_gzry ON t_ksry.xh = t_gzry.xh "
                                              "WHERE t_ksry.ks_id = ? AND t_ksry.gzdwdm = ? AND t_ksry.lwfsh = ? "
                                              "ORDER BY t_ksry.xh"),
                               {ksId, site, state});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    const db::ValueCodec &d = sqlca.values();
    const db::Decimal zero(0);
    while (rows.next()) {
        const QString who = QStringLiteral("%1（编号 %2）").arg(rows.text(1).trimmed()).arg(rows.value(0).toLongLong());
        // The fee is whole yuan, an integer on both engines.
        const std::optional<db::Decimal> lwf =
            rows.isNull(3) ? std::nullopt : db::Decimal::fromInteger(rows.value(3).toLongLong());
        const auto gzcc = d.readDecimal(rows.value(2)), kk = d.readDecimal(rows.value(4)),
                   sflwf = d.readDecimal(rows.value(5));
        const auto below = [&](const std::optional<db::Decimal> &a) { return a && *a < zero; };
        if (!lwf)
            return who + (submission ? QStringLiteral("的劳务费还没有核算，请先核算劳务费再上报！")
                                     : QStringLiteral("的劳务费还没有核算，不能审核！"));
        const QString negative = submission ? QStringLiteral("的场数或金额小于0，请修改后再上报！")
                                            : QStringLiteral("的场数或金额小于0，不能审核！");
        if (below(gzcc) || below(lwf) || below(kk))
            return who + negative;
        if (kk && *kk > *lwf)
            return who + (submission ? QStringLiteral("的代扣餐费（%1元）大于应发劳务费（%2元），请修改后再上报！")
                                           .arg(kk->toString(2), lwf->toString(2))
                                     : QStringLiteral("的代扣餐费大于应发劳务费，不能审核！"));
        if (below(sflwf))
            return who + negative;
    }
    return QString();
}

} // namespace

FeeGuard untaxedExam(qint64 ksId)
{
    return {QStringLiteral("SELECT count(*) FROM t_ksjh WHERE ks_id = ? AND kgs <> '0'"), {ksId}, 0, TaxedExamText};
}

std::optional<QString> firstFailedGuard(db::Sqlca &sqlca, const std::vector<FeeGuard> &guards)
{
    for (const FeeGuard &g : guards) {
        const auto n = sqlca.scalar(g.sql, g.params);
        if (!n || sqlca.sqlcode < 0)
            return std::nullopt;
        if (n->toLongLong() != g.expected)
            return g.refusal;
    }
    return QString();
}

QString failingGuardStatement(const FeeGuard &guard)
{
    return QStringLiteral("SELECT 1 / CAST((%1) = %2 AS integer)").arg(guard.sql).arg(guard.expected);
}

core::WriteOutcome moveSiteFees(dw::Grid &list, qint64 ksId, const QString &site, FeeMove move)
{
    const QString from = move == FeeMove::Submit ? Entered : move == FeeMove::CancelAudit ? Audited : Submitted;
    const QString to = move == FeeMove::Submit || move == FeeMove::CancelAudit ? Submitted
                       : move == FeeMove::Audit                                 ? Audited
                                                                                : Entered;
    db::Sqlca &sqlca = list.sqlca();
    const dw::KeptShown told({&list}); // the list's error, once the unit has ended
    core::ActionUnit tx(sqlca);
    if (!tx.ok())
        return tx.stop();
    if (!db::lockExamSite(tx, ksId, site))
        return core::failureOutcome(sqlca);
    // Under the lock: the tax month, then what the move itself asks.
    std::vector<FeeGuard> guards{untaxedExam(ksId)};
    if (move == FeeMove::Withdraw)
        guards.push_back({QStringLiteral("SELECT count(*) FROM t_ksry WHERE ks_id = ? AND gzdwdm = ? AND lwfsh = ?"),
                          {ksId, site, Audited}, 0, AuditedAlreadyText});
    const auto refused = firstFailedGuard(sqlca, guards);
    if (!refused)
        return core::failureOutcome(sqlca);
    if (!refused->isEmpty())
        return core::writeOutcome(core::WriteResult::Refused, *refused);
    if (move == FeeMove::Submit || move == FeeMove::Audit) {
        const auto unpayable = unpayableFee(sqlca, ksId, site, from, move == FeeMove::Submit);
        if (!unpayable)
            return core::failureOutcome(sqlca);
        if (!unpayable->isEmpty())
            return core::writeOutcome(core::WriteResult::Refused, *unpayable);
    }
    // The list's own edits first, by the rows' values as read; their marks
    // stay until the commit so that a rollback keeps them pending.
    if (list.update(tx, true, false) != 1) {
        core::WriteOutcome o = core::failureOutcome(sqlca);
        o.shown = true; // the list shows its error after the unit
        return o;
    }
    // Only the rows still in the from-state move: a row withdrawn, audited
    // or paid meanwhile keeps its state.
    if (!sqlca.run(QStringLiteral("UPDATE t_ksry SET lwfsh = ? WHERE ks_id = ? AND gzdwdm = ? AND lwfsh = ?"),
                   {to, ksId, site, from}))
        return core::failureOutcome(sqlca);
    const int moved = int(sqlca.sqlnrows);
    if (moved == 0)
        return core::writeOutcome(core::WriteResult::NothingToDo);
    if (!dw::commitChanges(tx, {&list}))
        return core::failureOutcome(sqlca);
    return core::doneOutcome(moved);
}

core::WriteOutcome commitList(dw::Grid &list, db::Transaction &tx)
{
    db::Sqlca &sqlca = list.sqlca();
    const int rows = list.modifiedCount() + list.deletedCount();
    if (list.update(tx, true, false) != 1)
        return db::shownFailureOutcome(sqlca);
    if (!dw::commitChanges(tx, {&list}))
        return core::failureOutcome(sqlca);
    return core::doneOutcome(rows);
}

core::WriteOutcome saveSiteList(dw::Grid &list, qint64 ksId, const QString &site)
{
    db::Sqlca &sqlca = list.sqlca();
    const dw::KeptShown told({&list});
    core::ActionUnit tx(sqlca);
    if (!tx.ok())
        return tx.stop();
    if (!db::lockExamSite(tx, ksId, site))
        return core::failureOutcome(sqlca);
    return commitList(list, tx);
}

core::WriteOutcome saveFeeStandards(dw::Grid &standards)
{
    const dw::KeptShown told({&standards});
    core::ActionUnit tx(standards.sqlca());
    if (!tx.ok())
        return tx.stop();
    return commitList(standards, tx);
}

} // namespace fees
