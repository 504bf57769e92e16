#include "core/login/OperatorState.h"

#include "platform/db/Sqlca.h"

namespace core {

OperatorState holdOperator(db::Sqlca &sqlca, const AppState &app)
{
    const bool unit = app.isUnitUser();
    const QString hold = unit ? QStringLiteral("UPDATE t_gzdw SET zt = zt WHERE gzdwdm = ?")
                              : QStringLiteral("UPDATE t_xskq_gly SET zt = zt WHERE dm = ?");
    if (!sqlca.run(hold, {app.cz_bh}))
        return OperatorState::Failed;
    const auto zt = sqlca.scalar(unit ? QStringLiteral("SELECT coalesce(zt, '') FROM t_gzdw WHERE gzdwdm = ?")
                                      : QStringLiteral("SELECT coalesce(zt, '') FROM t_xskq_gly WHERE dm = ?"),
                                 {app.cz_bh});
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

std::optional<db::WriteOutcome> operatorStops(db::Sqlca &sqlca, const AppState &app, const QString &what)
{
    const OperatorState state = holdOperator(sqlca, app);
    if (state == OperatorState::Active)
        return std::nullopt;
    if (state == OperatorState::Failed)
        return db::failureOutcome(sqlca);
    return db::refusedOutcome(OperatorStopped, operatorRefusal(state, what));
}

} // namespace core
