/*
 * Builds the grid of work units and carries its save through one checked transaction. The same
 * select, with or without a unit condition, feeds the definition and the operator's scope, so
 * columns and counts do not depend on who is looking. On a save, saveUnits takes the registers'
 * lock first, then asks unitSaveRefusal about rights, deleted units and changed codes, then looks
 * for vanished unit types. The password step is handed over separately, as it updates rows by
 * their code and so needs them stored first.
 */
#include "registers/units/UnitRegister.h"

#include "core/base/GridLook.h"
#include "registers/common/References.h"
#include "registers/common/Rights.h"
#include "registers/common/SaveCheck.h"

#include "core/dddw/DropDowns.h"
#include "core/login/Passwords.h"
#include "core/text/AccountPhone.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

namespace registers {

namespace {

// The unit's columns and the nine counts of its staff.
QString unitSelect(const QString &where)
{
    // Each count is a subquery tied to the outer unit row, so a unit without staff reads 0 instead
    // of dropping out. The condition is pasted after the WHERE and has to bring its own leading
    // AND: count(" AND g.xbdm = '1'", "rs1") ends in "= t_gzdw.gzdwdm AND g.xbdm = '1') AS rs1".
    // An empty condition counts the whole staff.
    auto count = [](const char *condition, const char *name) {
        return QStringLiteral("(SELECT count(g.xh) FROM t_gzry g WHERE g.gzdwdm = t_gzdw.gzdwdm%1) AS %2")
            .arg(QString::fromLatin1(condition), QString::fromLatin1(name));
    };
    // The result columns stand in the order of the columns in d_gzdw, so both change together. The
    // condition must start with a space and WHERE, or be empty. A person whose xbdm is neither 1
    // nor 2 is in rs but not in rs1 or rs2, so those two need not add up to the total.
    return QStringLiteral("SELECT t_gzdw.gzdwdm, t_gzdw.gzdwmc, t_gzdw.dwlxdm, t_gzdw.lxdh, t_gzdw.ms, t_gzdw.kd, "
                          "t_gzdw.zt, t_gzdw.zc, ") +
           QStringList{count(" AND g.xbdm = '1'", "rs1"),
                       count(" AND g.xbdm = '2'", "rs2"),
                       count("", "rs"),
                       count(" AND g.cjks = '1' AND g.xbdm = '1'", "r_s1"),
                       count(" AND g.cjks = '1' AND g.xbdm = '2'", "r_s2"),
                       count(" AND g.cjks = '1'", "r_s"),
                       count(" AND g.ms = '1' AND g.xbdm = '1'", "r_ms1"),
                       count(" AND g.ms = '1' AND g.xbdm = '2'", "r_ms2"),
                       count(" AND g.ms = '1'", "r_ms")}
               .join(QStringLiteral(", ")) +
           QStringLiteral(" FROM t_gzdw") + where + QStringLiteral(" ORDER BY t_gzdw.dwlxdm, t_gzdw.gzdwdm");
}

// The counts are computed by the select, so they are read-only and not marked updatable. Totals
// get one more digit place than the counts for men or women.
dw::ColumnDef countColumn(const char *name, const QString &header, const QString &tip, bool total)
{
    return dw::number(QString::fromLatin1(name))
        .header(header)
        .tip(tip)
        .displayFormat(total ? QStringLiteral("####0 ") : QStringLiteral("###0 "))
        .readOnly();
}

} // namespace

// The first two columns have to stay the code and the name, because unitSaveRefusal reads them by
// the positions 0 and 1.
dw::GridDef d_gzdw()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_gzdw");
    d.title = QStringLiteral("学校(单位)一览表");
    d.select = unitSelect({});
    const QString unit = QStringLiteral("学校(单位)");
    d.columns = {
        dw::text(QStringLiteral("gzdwdm"), 9).header(QStringLiteral("学校(单位)\n代  码")).limit(9).key().updatable()
            .validation(QStringLiteral("len(trim(gettext()))=9"), QStringLiteral("请输入9位的学校（单位）代码！")).required(),
        dw::text(QStringLiteral("gzdwmc"), 50).header(QStringLiteral("学校(单位)\n名  称")).holds(core::fullWidth(50))
            .tip(QStringLiteral("填写学校(单位)的名称")).limit(50).updatable()
            .validation(QStringLiteral("len(trim(gettext()))>0"), QStringLiteral("请输入学校（单位）的名称！")).required(),
        dw::text(QStringLiteral("dwlxdm"), 1).header(QStringLiteral("单位类型")).tip(QStringLiteral("选择学校(单位)的类型"))
            .dropDown(core::dddw::d_dwlx_lb(), QStringLiteral("dwlxdm"), QStringLiteral("dwlx")).fitRows().updatable(),
        dw::text(QStringLiteral("lxdh"), 50).header(QStringLiteral("值班电话")).holds(QString(50, u'8'))
            .tip(QStringLiteral("填写学校(单位)的值班电话"))
            .limit(50).updatable()
            // Full-width digits as their ASCII digits, as a person's phone.
            .takesTyped([](const QString &text, QString *) -> std::optional<QString> { return core::asciiDigits(text); })
            .validation(QStringLiteral("len(trim(gettext()))>0"), QStringLiteral("请输入学校（单位）的值班电话！")).required(),
        dw::text(QStringLiteral("ms"), 1).header(QStringLiteral("代扣个人\n所得税"))
            .tip(QStringLiteral("是否代扣这个单位人员的个人所得税"))
            .checkBox(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("代扣")).updatable(),
        dw::text(QStringLiteral("kd"), 1).header(QStringLiteral("设为\n考点")).tip(QStringLiteral("是否能设置为考点？"))
            .checkBox(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("考点")).updatable(),
        dw::text(QStringLiteral("zt"), 1).header(QStringLiteral("登录\n本系统")).tip(QStringLiteral("是否允许登录本系统"))
            .checkBox(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("允许")).updatable(),
        // Saved too: a tick that the next read dropped would be lost work.
        dw::text(QStringLiteral("zc"), 1).header(QStringLiteral("微信\n注册"))
            .tip(QStringLiteral("是否允许通过微信小程序注册成为本单位人员"))
            .checkBox(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("允许")).updatable(),
        countColumn("rs1", QStringLiteral("在职人数\n男"), unit + QStringLiteral("男性在职人数"), false),
        countColumn("rs2", QStringLiteral("在职人数\n女"), unit + QStringLiteral("女性在职人数"), false),
        countColumn("rs", QStringLiteral("在职人数\n合计"), unit + QStringLiteral("在职总人数"), true),
        countColumn("r_s1", QStringLiteral("可聘为考试工作人员\n男"), unit + QStringLiteral("可聘为工作人员的男性人数"), false),
        countColumn("r_s2", QStringLiteral("可聘为考试工作人员\n女"), unit + QStringLiteral("可聘为工作人员的女性人数"), false),
        countColumn("r_s", QStringLiteral("可聘为考试工作人员\n合计"), unit + QStringLiteral("可聘为工作人员的总人数"), true),
        countColumn("r_ms1", QStringLiteral("可聘为面试考官\n男"), unit + QStringLiteral("可聘为面试考官的男性人数"), false),
        countColumn("r_ms2", QStringLiteral("可聘为面试考官\n女"), unit + QStringLiteral("可聘为面试考官的女性人数"), false),
        countColumn("r_ms", QStringLiteral("可聘为面试考官\n合计"), unit + QStringLiteral("可聘为面试考官的总人数"), true),
    };
    // The entry hj has no expression and shows just its label. It stands under zc, the last column
    // before the counts, and so introduces the sums to its right.
    d.summary = {
        dw::summary(QStringLiteral("dws"), QStringLiteral("count(gzdwmc for all)"))
            .under(QStringLiteral("gzdwmc")).label(QStringLiteral("学校(单位)数: ")),
        dw::summary(QStringLiteral("hj"), {}).under(QStringLiteral("zc")).label(QStringLiteral("合计：")),
    };
    // Adds one sum beneath each count: rs1 gives sum_rs1 with sum(rs1 for all). A new count column
    // needs its name in this list too.
    for (const char *name : {"rs1", "rs2", "rs", "r_s1", "r_s2", "r_s", "r_ms1", "r_ms2", "r_ms"}) {
        const QString column = QString::fromLatin1(name);
        const bool total = column == QLatin1String("rs") || column == QLatin1String("r_s") || column == QLatin1String("r_ms");
        d.summary.push_back(dw::summary(QStringLiteral("sum_") + column, QStringLiteral("sum(%1 for all)").arg(column))
                                .under(column)
                                .displayFormat(total ? QStringLiteral("####0 ") : QStringLiteral("###0 ")));
    }
    core::standardLook(d);
    d.update = {QStringLiteral("t_gzdw"), dw::WhereMode::KeyAndUpdatable};
    return d;
}

void setUnitScope(dw::Grid &grid, const core::AppState &app)
{
    if (app.isAuthorityUser())
        grid.setSelect(unitSelect({}));
    else
        grid.setSelect(unitSelect(QStringLiteral(" WHERE t_gzdw.gzdwdm = ?")), {app.cz_bh});
}

void presetNewUnit(dw::Grid &grid, int row)
{
    // Ticks are stored as the strings 1 and 0, as the check boxes of d_gzdw declare, so the preset
    // is a string and not a number.
    grid.setItem(row, QStringLiteral("zt"), dw::Value::string(QStringLiteral("1")));
    grid.setItem(row, QStringLiteral("kd"), dw::Value::string(QStringLiteral("1")));
}

QString unitSaveRefusal(db::Sqlca &sqlca, const dw::Grid &grid, const core::AppState &app)
{
    if (!mayEditUnits(app))
        return QStringLiteral("您没有修改学校(单位)信息的权限！");
    // Row numbers start at 1, and the first unit that may not be deleted ends the check.
    for (int row = 1; row <= grid.deletedCount(); ++row) {
        const dw::RowStatus status = grid.rowStatus(row, dw::Buffer::Deleted);
        // A row added and deleted again before a save was never stored, so it needs no look at
        // references.
        if (status == dw::RowStatus::New || status == dw::RowStatus::NewModified)
            continue;
        // The original value is the code as it was read; an edit made before the delete must not
        // lead the check to another unit.
        const QString code = grid.originalItem(row, 0, dw::Buffer::Deleted).toString();
        const auto kinds = unitReferences(sqlca, code);
        // No value means the read failed, which must not pass for a unit without references. An
        // empty list is the answer that lets the unit go.
        if (!kinds)
            return sqlca.errorMessage();
        if (!kinds->isEmpty())
            return unitRefusal(code, grid.originalItem(row, 1, dw::Buffer::Deleted).toString(), *kinds);
    }
    // A new code would leave the rows that name the old one without their unit.
    std::optional<QString> refusal = changedKeyRefusal(grid, [&](const QString &code, const QString &name) -> std::optional<QString> {
        const auto kinds = unitCodeReferences(sqlca, code);
        if (!kinds)
            return sqlca.errorMessage();
        if (kinds->isEmpty())
            return std::nullopt;
        return unitCodeChangeRefusal(code, name, *kinds);
    });
    if (refusal)
        return *refusal;
    return {};
}

// A unit added here can log in with the default password at once: each new
// row gets its own salted hash in the unit that stores it.
core::WriteOutcome giveNewUnitsThePassword(db::Transaction &tx, const dw::Grid &grid)
{
    db::Sqlca &sqlca = tx.sqlca();
    const QString password = core::passwords::defaultPassword();
    // New rows are told by their status, so this has to run while the rows just stored still count
    // as new.
    for (int row = 1; row <= grid.rowCount(); ++row) {
        const dw::RowStatus status = grid.rowStatus(row);
        if (status != dw::RowStatus::New && status != dw::RowStatus::NewModified)
            continue;
        const QString code = grid.item(row, u"gzdwdm").toString();
        // The password is no column of the grid, so the grid's own insert does not set it. The IS
        // NULL test keeps a hash that is already there, and a failed update ends the loop.
        if (!sqlca.run(QStringLiteral("UPDATE t_gzdw SET gzdw_password = ? WHERE gzdwdm = ? AND gzdw_password IS NULL"),
                       {core::passwords::hash(password), code}))
            return core::failureOutcome(sqlca);
    }
    return core::writeOutcome(core::WriteResult::Done);
}

core::WriteOutcome saveUnits(dw::Grid &grid, const core::AppState &app)
{
    return saveCheckedGrid(grid, [&](db::Transaction &tx) {
        db::Sqlca &sqlca = tx.sqlca();
        // The lock comes before the checks, so that what they read still holds when the grid is
        // written. An operator without the right skips the lock and is turned away by
        // unitSaveRefusal just below.
        if (mayEditUnits(app) && !lockRegistersFor(tx, grid))
            return SaveCheck::failed();
        const QString refusal = unitSaveRefusal(sqlca, grid, app);
        if (!refusal.isEmpty())
            return SaveCheck::refused(refusal);
        // The unit types the rows name are there still (a delete of one
        // waits for the registers' lock, or came first and is seen).
        const auto gone = missingCodeRefusal(sqlca, grid, {{"dwlxdm", "t_dwlx", "dwlxdm", "单位类型"}}, "gzdwmc");
        // No value is a failed read, an empty text means that no type is missing, and any other
        // text is the refusal to show.
        if (!gone)
            return SaveCheck::failed();
        return gone->isEmpty() ? SaveCheck::go() : SaveCheck::refused(*gone);
    }, [&](db::Transaction &tx) { return giveNewUnitsThePassword(tx, grid); });
}

} // namespace registers
