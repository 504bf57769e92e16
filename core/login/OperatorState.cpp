#include "core/login/OperatorState.h"

#include "platform/db/UnitBatch.h"
#include "platform/db/Sqlca.h"

namespace core {

namespace {

// The operator's account row and its state. On PostgreSQL the row is held
// shared for the unit: a client that disables or deletes the account waits
// for the action to end, while two actions of the same account (a unit's
// clerks on one account) pass each other. SQLite's write transaction holds
// every row already.
QString stateOf(const AppState &app, const db::SqlText &sqlText, const char *condition = "")
{
    const QString table = app.isUnitUser() ? QStringLiteral("SELECT coalesce(zt, '') FROM t_gzdw WHERE gzdwdm = ?")
                                           : QStringLiteral("SELECT coalesce(zt, '') FROM t_xskq_gly WHERE dm = ?");
    return table + QLatin1String(condition) + sqlText.holdShared();
}

} // namespace

OperatorState holdOperator(db::Sqlca &sqlca, const AppState &app)
{
    const auto zt = sqlca.scalar(stateOf(app, sqlca.sql()), {app.cz_bh});
    if (sqlca.sqlcode < 0)
        return OperatorState::Failed;
    if (!zt)
        return OperatorState::Gone;
    return zt->toString().trimmed() == QLatin1String("1") ? OperatorState::Active : OperatorState::Disabled;
}

QString operatorRefusal(OperatorState state, const QString &what)
{
    switch (state) {
    case OperatorState::Disabled:
        return QStringLiteral("您的账号已被停用，") + what + QStringLiteral("！");
    case OperatorState::Gone:
        return QStringLiteral("您的账号已被删除，") + what + QStringLiteral("！");
    case OperatorState::Active:
    case OperatorState::Failed:
        break;
    }
    return {};
}

int addOperatorGuard(std::vector<db::AheadStatement> &batch, const AppState &app)
{
    if (app.yh_lx == 0)
        return 0;
    auto [sql, params] = operatorGuardStatement(app);
    batch.push_back({std::move(sql), std::move(params)});
    return 1;
}

std::pair<QString, db::Params> operatorGuardStatement(const AppState &app)
{
    // Fails the batch (a division by zero) unless the account is there and
    // active, holding its row as holdOperator() does.
    return {QStringLiteral("SELECT 1 / CAST((SELECT count(*) FROM (") +
                stateOf(app, db::sqlTextOf(db::Engine::Postgres), " AND coalesce(zt, '') = '1'") +
                QStringLiteral(") a) = 1 AS integer)"),
            {app.cz_bh}};
}

} // namespace core
