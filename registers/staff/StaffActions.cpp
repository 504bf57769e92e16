/*
 * Changes a staff row only if it is still the person the operator saw. writeShownPerson() opens a
 * transaction, holds and compares the row, checks the unit for operators limited to their own,
 * then runs the given update and commits. resetStaffPassword() is one such update, and the person
 * texts below explain each refusal. The rest are small helpers for messages, reseeding and a
 * filter.
 */
#include "registers/staff/StaffActions.h"

#include "core/base/ActionUnit.h"
#include "core/login/OperatorState.h"
#include "platform/db/Sqlca.h"

namespace registers {

// The row is found by xh and compared by name and sfzh, so a change by another user to some other
// column doesn't count as a changed person.
core::ShownRow ShownPerson::row() const
{
    return {QStringLiteral("t_gzry"), QStringLiteral("xh"), QVariant(qlonglong(xh)),
            {{QStringLiteral("xm"), xm}, {QStringLiteral("sfzh"), sfzh}}};
}

db::WriteOutcome writeShownPerson(db::Sqlca &sqlca, const core::AppState &app, const ShownPerson &person,
                                  const QString &sql, QVariantList params, const QString &notDone)
{
    // Rolled back when left without a commit; the failure stays for the
    // error box.
    core::ActionUnit tx(sqlca, notDone, app);
    if (!tx.ok())
        return tx.stop();
    // The row is held from here to the commit: a change or delete by
    // another client either came first (and is seen) or waits.
    switch (core::holdShownRow(sqlca, person.row())) {
    case core::RowHold::Same:
        break;
    case core::RowHold::Gone:
        return db::refusedOutcome(PersonGone, personGone(person.xh, person.xm, notDone));
    case core::RowHold::Changed:
        return db::refusedOutcome(PersonChanged, personChanged(person.xh, person.xm, notDone));
    case core::RowHold::Failed:
        return db::failureOutcome(sqlca);
    }
    // The unit is read after the row is held, so it can't change before the update. The error test
    // comes first: otherwise a failed query, which also yields no value, would be reported as a
    // person who moved.
    const StaffScope scope = staffScope(app);
    if (scope.ownUnitOnly) {
        const auto unit = sqlca.scalar(QStringLiteral("SELECT coalesce(gzdwdm, '') FROM t_gzry WHERE xh = ?"),
                                       {qlonglong(person.xh)});
        if (sqlca.sqlcode < 0)
            return db::failureOutcome(sqlca);
        if (!unit || unit->toString().trimmed() != scope.unitCode.trimmed())
            return db::refusedOutcome(PersonMoved, personMoved(person.xh, person.xm, notDone));
    }
    // xh is added last, so the last placeholder in `sql` must be the one for xh.
    params << qlonglong(person.xh);
    if (!sqlca.run(sql, params))
        return db::failureOutcome(sqlca);
    // Anything other than exactly one changed row is reported and left uncommitted.
    if (sqlca.sqlnrows != 1)
        return db::rowsDifferOutcome(1, sqlca.sqlnrows);
    return tx.commit() ? db::doneOutcome(1) : db::failureOutcome(sqlca);
}

db::WriteOutcome resetStaffPassword(db::Sqlca &sqlca, const core::AppState &app, const ShownPerson &person,
                                    const QString &password)
{
    return writeShownPerson(sqlca, app, person, QStringLiteral("UPDATE t_gzry SET ry_password = ? WHERE xh = ?"),
                            {password}, PasswordNotReset);
}

// The name and password are filled in by one arg() call, so a "%3" inside a name is not taken for
// a placeholder.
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

QString personChanged(qint64 xh, const QString &xm, const QString &notDone)
{
    return QStringLiteral("编号为%1的人员“%2”已被其他用户修改（编号现在属于其他人员或姓名、身份证号已改），%3！请刷新后再试。")
        .arg(xh)
        .arg(xm.trimmed(), notDone);
}

QString personMoved(qint64 xh, const QString &xm, const QString &notDone)
{
    return QStringLiteral("编号为%1的人员“%2”已被其他用户调出本单位，%3！请刷新后再试。")
        .arg(xh)
        .arg(xm.trimmed(), notDone);
}

db::WriteOutcome reseedStaffWhenEmpty(db::Sqlca &sqlca)
{
    return reseedWhenEmpty(sqlca, QStringLiteral("t_gzry"));
}

// Takes the four characters of sfzh from the seventh on as a year. With year 2024, "1963" gives 61
// and matches, while "1964" gives 60 and does not. A blank previous filter yields the condition
// alone, without a leading "and".
QString retirementFilter(const QString &previous, int year)
{
    const QString condition = QStringLiteral("cjks='1' and %1-integer(mid(sfzh,7,4))>=61").arg(year);
    if (previous.trimmed().isEmpty())
        return condition;
    return previous + QStringLiteral(" and ") + condition;
}

} // namespace registers
