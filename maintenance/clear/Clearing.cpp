#include "maintenance/clear/Clearing.h"

#include "maintenance/Rights.h"

#include "core/login/Passwords.h"
#include "platform/db/ExamLock.h"
#include "platform/Settings.h"

#include <functional>

namespace maintenance {

namespace {

// One step of a clear: a fixed statement, with values only where noted.
using Step = std::function<bool(db::Sqlca &)>;

Step statement(const QString &sql, const db::Params &params = {})
{
    return [sql, params](db::Sqlca &sqlca) { return sqlca.run(sql, params); };
}

Step deleteAll(const char *table)
{
    return statement(QStringLiteral("DELETE FROM ") + QLatin1String(table));
}

Step reseed(const QString &table)
{
    return [table](db::Sqlca &sqlca) {
        for (const QString &sql : sqlca.dialect().reseedIdentity(table)) {
            if (!sqlca.run(sql))
                return false;
        }
        return true;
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
                  {db::Dialect::bindText(reset.phone.isNull() ? QStringLiteral("") : reset.phone)}),
        statement(QStringLiteral("UPDATE t_xskq_gly SET ry_password = ?"), {reset.passwordHash}),
    };
}

ClearOutcome runClear(db::Sqlca &sqlca, const core::AppState &app, const QStringList &locked,
                      const std::vector<Step> &steps)
{
    if (!mayMaintainDatabase(app))
        return ClearOutcome::Refused;
    // One unit with one bound: every wait for another client's lock inside
    // it takes what is left of it; waiting too long fails the clear as busy.
    db::Transaction tx(sqlca);
    if (!tx.ok())
        return ClearOutcome::Failed;
    const QString lock = sqlca.dialect().lockTables(locked);
    if (!lock.isEmpty() && !sqlca.run(lock))
        return ClearOutcome::Failed;
    for (const Step &step : steps)
        if (!step(sqlca))
            return ClearOutcome::Failed;
    return tx.commit() ? ClearOutcome::Done : ClearOutcome::Failed;
}

} // namespace

ResetValues defaultResetValues()
{
    return {core::passwords::hash(core::passwords::defaultPassword()),
            platform::Settings::text(QString::fromLatin1(DefaultPhoneSetting))};
}

ClearOutcome clearDatabase(db::Sqlca &sqlca, const core::AppState &app, const ResetValues &reset)
{
    std::vector<Step> steps;
    for (const char *table : {"t_jky_dp", "t_ksry", "t_ksry_tj", "t_kgs", "t_kdsz", "t_ksjh", "t_hmd", "t_gzry",
                              "t_gzdw"})
        steps.push_back(deleteAll(table));
    steps.push_back(reseed(QStringLiteral("t_ksjh")));
    steps.push_back(reseed(QStringLiteral("t_gzry")));
    steps.push_back(statement(QStringLiteral("DELETE FROM t_xskq_gly WHERE dm <> '00'")));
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

core::WriteOutcome clearExam(db::Sqlca &sqlca, const core::AppState &app, const ShownExam &shown)
{
    const qint64 examId = shown.id;
    bool stale = false;
    std::vector<Step> steps;
    // The exam's lock first: whoever else works on this exam waits for us.
    steps.push_back([examId](db::Sqlca &s) { return db::lockExam(s, examId); });
    // Under it, the plan is still the one the list showed: the number alone
    // names another exam once the plans were cleared and numbered anew.
    steps.push_back([&shown, &stale](db::Sqlca &s) {
        db::Rows rows = s.exec(QStringLiteral("SELECT ksmc, kksj, sq, cc, dm FROM t_ksjh WHERE ks_id = ?"), {shown.id});
        if (s.sqlcode < 0)
            return false;
        stale = !rows.next() || rows.text(0) != shown.name || s.dialect().readDateTime(rows.value(1)) != shown.start
                || rows.text(2) != shown.sq || rows.value(3).toLongLong() != shown.cc || rows.text(4) != shown.dm;
        return !stale;
    });
    for (const char *table : {"t_jky_dp", "t_ksry", "t_ksry_tj", "t_kdsz", "t_ksjh"})
        steps.push_back(statement(QStringLiteral("DELETE FROM %1 WHERE ks_id = ?").arg(QLatin1String(table)), {examId}));
    switch (runClear(sqlca, app, {}, steps)) {
    case ClearOutcome::Done:
        return core::doneOutcome(1);
    case ClearOutcome::Refused:
        return core::writeOutcome(core::WriteResult::Refused, administratorOnlyText());
    case ClearOutcome::Failed:
        break;
    }
    if (stale)
        return core::writeOutcome(core::WriteResult::Refused, staleExamText(shown));
    return core::failureOutcome(sqlca);
}

ClearOutcome clearKinds(db::Sqlca &sqlca, const core::AppState &app, const Kinds &kinds, const ResetValues &reset)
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
            steps.push_back(statement(QStringLiteral("DELETE FROM t_xskq_gly WHERE dm <> '00'")));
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
