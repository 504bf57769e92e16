#include "registers/staff/StaffActions.h"

#include "platform/db/Sqlca.h"

namespace registers {

bool resetStaffPassword(db::Sqlca &sqlca, qint64 xh, const QString &password)
{
    if (!sqlca.run(QStringLiteral("UPDATE t_gzry SET ry_password = ? WHERE xh = ?"), {password, qlonglong(xh)})) {
        sqlca.rollback();
        return false;
    }
    return sqlca.commit();
}

QString passwordResetDone(qint64 xh, const QString &xm, const QString &password)
{
    return QStringLiteral("已经将编号:%1,姓名:%2的密码初始化为%3！").arg(xh).arg(xm, password);
}

ReseedOutcome reseedStaffWhenEmpty(db::Sqlca &sqlca)
{
    const auto count = sqlca.scalar(QStringLiteral("SELECT count(xh) FROM t_gzry"));
    if (!count)
        return ReseedOutcome::Failed;
    if (count->isNull() || count->toLongLong() > 0)
        return ReseedOutcome::NotEmpty;
    for (const QString &statement : sqlca.dialect().reseedIdentity(QStringLiteral("t_gzry"))) {
        if (!sqlca.run(statement)) {
            sqlca.rollback();
            return ReseedOutcome::Failed;
        }
    }
    if (!sqlca.commit())
        return ReseedOutcome::Failed;
    return ReseedOutcome::Reseeded;
}

QString retirementFilter(const QString &previous, int year)
{
    const QString condition = QStringLiteral("cjks='1' and %1-integer(mid(sfzh,7,4))>=61").arg(year);
    if (previous.trimmed().isEmpty())
        return condition;
    return previous + QStringLiteral(" and ") + condition;
}

} // namespace registers
