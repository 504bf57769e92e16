#include "core/login/OperatorState.h"

#include "platform/db/PgPipeline.h"
#include "platform/db/Sqlca.h"

namespace core {

namespace {

QString holdStatement(const AppState &app)
{
    return app.isUnitUser() ? QStringLiteral("UPDATE t_gzdw SET zt = zt WHERE gzdwdm = ?")
                            : QStringLiteral("UPDATE t_xskq_gly SET zt = zt WHERE dm = ?");
}

} // namespace

OperatorState holdOperator(db::Sqlca &sqlca, const AppState &app)
{
    const bool unit = app.isUnitUser();
    const QString hold = holdStatement(app);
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

int addOperatorGuard(db::PgPipeline &pipeline, const AppState &app)
{
    if (app.yh_lx == 0)
        return 0;
    pipeline.add(holdStatement(app), {app.cz_bh});
    pipeline.add(app.isUnitUser()
                     ? QStringLiteral("SELECT 1 / CAST((SELECT count(*) FROM t_gzdw WHERE gzdwdm = ? "
                                      "AND coalesce(zt, '') = '1') = 1 AS integer)")
                     : QStringLiteral("SELECT 1 / CAST((SELECT count(*) FROM t_xskq_gly WHERE dm = ? "
                                      "AND coalesce(zt, '') = '1') = 1 AS integer)"),
                 {app.cz_bh});
    return 2;
}

} // namespace core
