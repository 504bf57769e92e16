#include "maintenance/clear/Clearing.h"

#include "maintenance/Rights.h"

#include "core/base/ActionUnit.h"
#include "core/login/Passwords.h"
#include "platform/db/ExamLock.h"
#include "platform/Settings.h"
#include "platform/db/Transaction.h"

#include <functional>

namespace maintenance {

namespace {

// One step of a clear: a fixed statement, with values only where noted;
// nullopt when it went through, else the outcome that stops the clear.
using Step = std::function<std::optional<db::WriteOutcome>(db::Transaction &)>;

Step statement(const QString &sql, const db::Params &params = {})
{
    return [sql, params](db::Transaction &tx) -> std::optional<db::WriteOutcome> {
        db::Sqlca &sqlca = tx.sqlca();
        if (sqlca.run(sql, params))
            return std::nullopt;
        return db::failureOutcome(sqlca);
    };
}

// A delete of the rows `where` selects, counted against the rows that were
// there under the clear's locks: a row skipped underneath (another
// program's trigger) would stay behind the clear, so the whole clear stops.
Step countedDelete(const char *table, const QString &where = {}, const db::Params &params = {})
{
    const QString from = QLatin1String(table) + where;
    return [from, params](db::Transaction &tx) -> std::optional<db::WriteOutcome> {
        db::Sqlca &sqlca = tx.sqlca();
        db::Rows counted = sqlca.exec(QStringLiteral("SELECT count(*) FROM ") + from, params);
        if (!counted.ok() || !counted.next())
            return db::failureOutcome(sqlca);
        const qint64 asked = counted.value(0).toLongLong();
        if (!sqlca.run(QStringLiteral("DELETE FROM ") + from, params))
            return db::failureOutcome(sqlca);
        if (sqlca.sqlnrows != asked)
            return db::rowsDifferOutcome(asked, sqlca.sqlnrows);
        return std::nullopt;
    };
}

Step deleteAll(const char *table)
{
    return countedDelete(table);
}

Step reseed(const QString &table)
{
    return [table](db::Transaction &tx) -> std::optional<db::WriteOutcome> {
        db::Sqlca &sqlca = tx.sqlca();
        for (const QString &sql : sqlca.sql().reseedIdentity(table)) {
            if (!sqlca.run(sql))
                return db::failureOutcome(sqlca);
        }
        return std::nullopt;
    };
}

// The authority's own record back to its blank state, and the default
// password for every remaining authority user. The record is one row: when
// several are there, one is kept (the key would not take two blank codes).
std::vector<Step> resets(const ResetValues &reset)
{
    return {
        statement(QStringLiteral("DELETE FROM t_xskq WHERE xskqdm <> (SELECT min(xskqdm) FROM t_xskq)")),
        statement(QStringLiteral("UPDATE t_xskq SET xskqdm = '000000', kqmc = '未填写', kq_lxdh = ?"),
                  {db::ValueCodec::bindText(reset.phone.isNull() ? QStringLiteral("") : reset.phone)}),
        statement(QStringLiteral("UPDATE t_xskq_gly SET ry_password = ?"), {reset.passwordHash}),
    };
}

db::WriteOutcome runClear(db::Sqlca &sqlca, const core::AppState &app, const QStringList &locked,
                          const std::vector<Step> &steps)
{
    if (!mayMaintainDatabase(app))
        return db::refusedOutcome(NotAdministrator, {});
    // One unit with one bound: every wait for another client's lock inside
    // it takes what is left of it; waiting too long fails the clear as busy.
    core::ActionUnit tx(sqlca, QStringLiteral("没有清除任何数据"), app);
    if (!tx.ok())
        return tx.stop();
    const QString lock = sqlca.sql().lockTables(locked);
    if (!lock.isEmpty() && !sqlca.run(lock))
        return db::failureOutcome(sqlca);
    for (const Step &step : steps)
        if (const auto stopped = step(tx))
            return *stopped;
    return tx.commit() ? db::doneOutcome(0) : db::failureOutcome(sqlca);
}

} // namespace

ResetValues defaultResetValues()
{
    return {core::passwords::hash(core::passwords::defaultPassword()),
            platform::Settings::text(QString::fromLatin1(DefaultPhoneSetting))};
}

db::WriteOutcome clearDatabase(db::Sqlca &sqlca, const core::AppState &app, const ResetValues &reset)
{
    std::vector<Step> steps;
    for (const char *table : {"t_jky_dp", "t_ksry", "t_ksry_tj", "t_kgs", "t_kdsz", "t_ksjh", "t_hmd", "t_gzry",
                              "t_gzdw"})
        steps.push_back(deleteAll(table));
    steps.push_back(reseed(QStringLiteral("t_ksjh")));
    steps.push_back(reseed(QStringLiteral("t_gzry")));
    steps.push_back(countedDelete("t_xskq_gly", QStringLiteral(" WHERE dm <> '00'")));
    for (Step &s : resets(reset))
        steps.push_back(std::move(s));
    steps.push_back(deleteAll("t_khh"));
    const QStringList locked{"t_jky_dp", "t_ksry", "t_ksry_tj", "t_kgs", "t_kdsz", "t_ksjh", "t_hmd",
                             "t_gzry", "t_gzdw", "t_xskq_gly", "t_xskq", "t_khh"};
    return runClear(sqlca, app, locked, steps);
}

QString staleExamText(const ShownExam &shown)
{
    return QStringLiteral("编号为%1的考试“%2”已被其他用户修改或删除，没有清除任何数据，请刷新后再试！")
        .arg(shown.id)
        .arg(shown.name.trimmed());
}

QString taxedExamText(const QString &name, const QString &year, const QString &month)
{
    return QStringLiteral("考试“%1”的劳务费已计入%2年%3月的税费核算，请先清除该月的税费记录（已发放的须先暂停发放），"
                          "再清除此考试！")
        .arg(name.trimmed(), year.trimmed(), month.trimmed());
}

db::WriteOutcome clearExam(db::Sqlca &sqlca, const core::AppState &app, const ShownExam &shown)
{
    const qint64 examId = shown.id;
    std::vector<Step> steps;
    // The tax month's records first (as the month's own writes take them),
    // then the exam.
    // The exam's lock first: whoever else works on this exam waits for us.
    steps.push_back([examId](db::Transaction &tx) -> std::optional<db::WriteOutcome> {
        if (db::lockExam(tx, examId))
            return std::nullopt;
        return db::failureOutcome(tx.sqlca());
    });
    // Under it, the plan is still the one the list showed: the number alone
    // names another exam once the plans were cleared and numbered anew.
    steps.push_back([&shown](db::Transaction &tx) -> std::optional<db::WriteOutcome> {
        db::Sqlca &s = tx.sqlca();
        db::Rows rows = s.exec(QStringLiteral("SELECT ksmc, kksj, sq, cc, dm FROM t_ksjh WHERE ks_id = ?"), {shown.id});
        if (s.sqlcode < 0)
            return db::failureOutcome(s);
        const bool stale = !rows.next() || rows.text(0) != shown.name ||
                           s.values().readDateTime(rows.value(1)) != shown.start || rows.text(2) != shown.sq ||
                           rows.value(3).toLongLong() != shown.cc || rows.text(4) != shown.dm;
        if (stale)
            return db::refusedOutcome(StaleExam, staleExamText(shown));
        return std::nullopt;
    });
    // Not an exam whose fees a computed month still pays: its records would
    // outlive the fee rows they were summed from.
    steps.push_back([&shown](db::Transaction &tx) -> std::optional<db::WriteOutcome> {
        db::Sqlca &s = tx.sqlca();
        db::Rows rows = s.exec(QStringLiteral("SELECT ksnd, ksyf FROM t_ksjh WHERE ks_id = ? AND EXISTS "
                                              "(SELECT 1 FROM t_kgs WHERE t_kgs.ksnd = t_ksjh.ksnd "
                                              "AND t_kgs.ksyf = t_ksjh.ksyf)"),
                               {shown.id});
        if (s.sqlcode < 0)
            return db::failureOutcome(s);
        if (rows.next())
            return db::refusedOutcome(TaxedExam, taxedExamText(shown.name, rows.text(0), rows.text(1)));
        return std::nullopt;
    });
    for (const char *table : {"t_jky_dp", "t_ksry", "t_ksry_tj", "t_kdsz", "t_ksjh"})
        steps.push_back(countedDelete(table, QStringLiteral(" WHERE ks_id = ?"), {examId}));
    const db::WriteOutcome outcome = runClear(sqlca, app, {QStringLiteral("t_kgs")}, steps);
    return outcome.done() ? db::doneOutcome(1) : outcome;
}

db::WriteOutcome clearKinds(db::Sqlca &sqlca, const core::AppState &app, const Kinds &kinds, const ResetValues &reset)
{
    // The tables of each kind, in the order of the boxes.
    static const std::array<QStringList, 10> tables{{
        {"t_ksry", "t_kgs"},
        {"t_jky_dp"},
        {"t_ksry_tj"},
        {"t_kdsz"},
        {"t_ksjh"},
        {"t_hmd"},
        {"t_gzry"},
        {"t_gzdw"},
        {"t_xskq_gly", "t_xskq"},
        {"t_khh", "t_xskq", "t_xskq_gly"},
    }};
    std::vector<Step> steps;
    QStringList locked;
    for (size_t k = 0; k < kinds.size(); ++k) {
        if (!kinds[k])
            continue;
        for (const QString &t : tables[k]) {
            if (!locked.contains(t))
                locked << t;
        }
        switch (k) {
        case 0:
            steps.push_back(deleteAll("t_ksry"));
            steps.push_back(deleteAll("t_kgs"));
            break;
        case 1: steps.push_back(deleteAll("t_jky_dp")); break;
        case 2: steps.push_back(deleteAll("t_ksry_tj")); break;
        case 3: steps.push_back(deleteAll("t_kdsz")); break;
        case 4:
            steps.push_back(deleteAll("t_ksjh"));
            steps.push_back(reseed(QStringLiteral("t_ksjh")));
            break;
        case 5: steps.push_back(deleteAll("t_hmd")); break;
        case 6:
            steps.push_back(deleteAll("t_gzry"));
            steps.push_back(reseed(QStringLiteral("t_gzry")));
            break;
        case 7: steps.push_back(deleteAll("t_gzdw")); break;
        case 8:
            steps.push_back(countedDelete("t_xskq_gly", QStringLiteral(" WHERE dm <> '00'")));
            for (Step &s : resets(reset))
                steps.push_back(std::move(s));
            break;
        case 9:
            steps.push_back(deleteAll("t_khh"));
            for (Step &s : resets(reset))
                steps.push_back(std::move(s));
            break;
        }
    }
    return runClear(sqlca, app, locked, steps);
}

qint64 examIdOfText(const QString &text)
{
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}

} // namespace maintenance
