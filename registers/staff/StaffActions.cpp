#include "registers/staff/StaffActions.h"

#include "platform/db/Sqlca.h"

namespace registers {

db::WriteOutcome writePersonRow(db::Sqlca &sqlca, const QString &sql, const QVariantList &params)
{
    // Rolled back when left without a commit; the failure stays for the
    // error box.
    db::Transaction tx(sqlca);
    if (!tx.ok() || !sqlca.run(sql, params))
        return db::failureOutcome(sqlca);
    // The row is held from the update to the commit: a delete by another
    // client either came first (no row changed) or waits for the commit.
    if (sqlca.sqlnrows == 0)
        return db::refusedOutcome(PersonGone, {});
    return tx.commit() ? db::doneOutcome(1) : db::failureOutcome(sqlca);
}

db::WriteOutcome resetStaffPassword(db::Sqlca &sqlca, qint64 xh, const QString &password)
{
    return writePersonRow(sqlca, QStringLiteral("UPDATE t_gzry SET ry_password = ? WHERE xh = ?"),
                          {password, qlonglong(xh)});
}

QString passwordResetDone(qint64 xh, const QString &xm, const QString &password)
{
    return QStringLiteral("已经将编号:%1,姓名:%2的密码初始化为%3！").arg(xh).arg(xm, password);
}

QString personGone(qint64 xh, const QString &xm, const QString &notDone)
{
    return QStringLiteral("编号为%1的人员“%2”已经不存在（可能已被其他用户删除），%3！请刷新后再试。")
        .arg(xh)
        .arg(xm.trimmed(), notDone);
}

db::WriteOutcome reseedStaffWhenEmpty(db::Sqlca &sqlca)
{
    return reseedWhenEmpty(sqlca, QStringLiteral("t_gzry"));
}

QString retirementFilter(const QString &previous, int year)
{
    const QString condition = QStringLiteral("cjks='1' and %1-integer(mid(sfzh,7,4))>=61").arg(year);
    if (previous.trimmed().isEmpty())
        return condition;
    return previous + QStringLiteral(" and ") + condition;
}

} // namespace registers
