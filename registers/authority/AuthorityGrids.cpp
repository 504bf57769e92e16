/*
 * Builds the definitions of two editable grids, each with its SELECT, its columns with their entry
 * checks, and the table its changes go to. The statistics of d_xskq() are subqueries inside the
 * SELECT, shown in read-only columns beside the three that can be edited. Both grids are written
 * through saveAuthorityGrid(), which puts the question of the user's right in front of the save.
 */
#include "registers/authority/AuthorityGrids.h"

#include "core/base/GridLook.h"
#include "registers/common/Rights.h"
#include "registers/common/SaveCheck.h"
#include "platform/db/Transaction.h"

#include <QStringList>

namespace registers {

namespace {

// A column for one of the counted values. The name has to equal the alias the SELECT gives the
// count. It is read-only and not marked updatable(), since the value is computed by a subquery and
// has no column in t_xskq to go back to.
dw::ColumnDef countColumn(const char *name, const QString &header, const QString &tip)
{
    return dw::number(QString::fromLatin1(name)).header(header).tip(tip).displayFormat(QStringLiteral("####0")).readOnly();
}

} // namespace

dw::GridDef d_xskq()
{
    // Staff count only when their unit is registered.
    auto staff = [](const char *condition, const char *name) {
        // The condition has to start with " AND " or be empty, because it is appended straight
        // after the IN test. For example, " AND g.xbdm = '1'" with "rs1" ends the subquery in "...
        // FROM t_gzdw) AND g.xbdm = '1') AS rs1", while "" counts the staff of all registered
        // units.
        return QStringLiteral("(SELECT count(g.xh) FROM t_gzry g WHERE g.gzdwdm IN (SELECT gzdwdm FROM t_gzdw)%1) AS %2")
            .arg(QString::fromLatin1(condition), QString::fromLatin1(name));
    };
    dw::GridDef d;
    d.name = QStringLiteral("d_xskq");
    d.title = QStringLiteral("考试管理机构信息一览表");
    // The subqueries do not refer to the outer t_xskq row, so the counts cover the whole of t_gzdw
    // and t_gzry and come out the same on each row. The aliases follow the same order as the
    // columns below.
    d.select = QStringLiteral("SELECT xskqdm, kqmc, kq_lxdh, (SELECT count(*) FROM t_gzdw) AS xxs, "
                              "(SELECT count(*) FROM t_gzdw WHERE kd = '1') AS kds, ") +
               QStringList{staff(" AND g.xbdm = '1'", "rs1"),
                           staff(" AND g.xbdm = '2'", "rs2"),
                           staff("", "rs"),
                           staff(" AND g.cjks = '1' AND g.xbdm = '1'", "r_s1"),
                           staff(" AND g.cjks = '1' AND g.xbdm = '2'", "r_s2"),
                           staff(" AND g.cjks = '1'", "r_s"),
                           staff(" AND g.ms = '1' AND g.xbdm = '1'", "r_ms1"),
                           staff(" AND g.ms = '1' AND g.xbdm = '2'", "r_ms2"),
                           staff(" AND g.ms = '1'", "r_ms")}
                   .join(QStringLiteral(", ")) +
               QStringLiteral(" FROM t_xskq ORDER BY xskqdm");
    // The first three columns are the record itself. Their validations measure the entered text
    // after trimming, so blanks alone are refused, and a code such as "9901" padded with two
    // blanks has length 4 and fails the test for 6.
    d.columns = {
        dw::text(QStringLiteral("xskqdm"), 6).header(QStringLiteral("单位代码")).tip(QStringLiteral("自己设定一个6位的单位代码"))
            .limit(6).key().updatable()
            .validation(QStringLiteral("len(trim(gettext()))=6"),
                        QStringLiteral("请输入6位的县(市、区)行政区划代码（如：澄溪市青柳区990102）！")).required(),
        dw::text(QStringLiteral("kqmc"), 20).header(QStringLiteral("考区名称\n或单位名称")).holds(core::fullWidth(20))
            .tip(QStringLiteral("填写考区名称或单位名称（如：澄溪市直、澄溪市招生考试局等）")).limit(20).updatable()
            .validation(QStringLiteral("len(trim(gettext()))>0"), QStringLiteral("请输入县(市、区)名称！")).required(),
        dw::text(QStringLiteral("kq_lxdh"), 20).header(QStringLiteral("联系电话")).tip(QStringLiteral("填写联系电话"))
            .limit(20).updatable()
            .validation(QStringLiteral("len(trim(gettext()))>0"), QStringLiteral("请输入县(市、区)考试机构值班电话！")).required(),
        countColumn("xxs", QStringLiteral("学校\n(单位)"), QStringLiteral("已经添加的学校(单位)个数")),
        countColumn("kds", QStringLiteral("可设\n考点"), QStringLiteral("已经添加的学校(单位)中可以设置考点的学校(单位)个数")),
        countColumn("rs1", QStringLiteral("在职人数\n男"), QStringLiteral("男性在职人数")),
        countColumn("rs2", QStringLiteral("在职人数\n女"), QStringLiteral("女性在职人数")),
        countColumn("rs", QStringLiteral("在职人数\n合计"), QStringLiteral("在职人员总人数")),
        countColumn("r_s1", QStringLiteral("可聘为考试工作人员\n男"), QStringLiteral("可聘为工作人员的男性人数")),
        countColumn("r_s2", QStringLiteral("可聘为考试工作人员\n女"), QStringLiteral("可聘为工作人员的女性人数")),
        countColumn("r_s", QStringLiteral("可聘为考试工作人员\n合计"), QStringLiteral("可聘为工作人员的总人数")),
        countColumn("r_ms1", QStringLiteral("可聘为面试考官\n男"), QStringLiteral("可聘为面试考官的男性人数")),
        countColumn("r_ms2", QStringLiteral("可聘为面试考官\n女"), QStringLiteral("可聘为面试考官的女性人数")),
        countColumn("r_ms", QStringLiteral("可聘为面试考官\n合计"), QStringLiteral("可聘为面试考官的总人数")),
    };
    // Index 5 is rs1, after three entry columns and the counts xxs and kds. The nine staff counts
    // (5 to 13) get the narrower format, and the two unit counts keep "####0" from countColumn().
    // A column inserted before rs1 shifts this start.
    for (int i = 5; i < int(d.columns.size()); ++i)
        d.columns[size_t(i)].displayFormat(QStringLiteral("###0"));
    core::standardLook(d);
    d.update = {QStringLiteral("t_xskq"), dw::WhereMode::KeyAndUpdatable};
    return d;
}

// The list of departments and users. Row '00' is left out by the SELECT itself, so it never
// reaches the grid and cannot be edited or deleted there. The code dm is the key and yet
// updatable, as it is typed in by the user for a new row.
dw::GridDef d_xskq_gly()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_xskq_gly");
    d.title = QStringLiteral("业务科室(人员)一览表");
    d.select = QStringLiteral("SELECT dm, mc, zt, cw FROM t_xskq_gly WHERE dm <> '00' ORDER BY dm");
    // zt and cw are text columns, not numbers: their check boxes stand for the strings "1" and
    // "0".
    d.columns = {
        dw::text(QStringLiteral("dm"), 2).header(QStringLiteral("代码")).tip(QStringLiteral("填写2位的代码(如：01、A1)"))
            .limit(2).key().updatable()
            .validation(QStringLiteral("len(trim(gettext()))=2"), QStringLiteral("请输入2位的代码（如：01、02）！")).required(),
        dw::text(QStringLiteral("mc"), 10).header(QStringLiteral("科室名称\n(或姓名)")).holds(core::fullWidth(10))
            .tip(QStringLiteral("填写业务科室名称或人员姓名（如：高考科、张三）")).limit(10).updatable()
            .validation(QStringLiteral("len(trim(gettext()))>0"),
                        QStringLiteral("请填写业务科室名称或人员姓名（如：高考科、张三）")).required(),
        dw::text(QStringLiteral("zt"), 1).header(QStringLiteral("登录\n系统")).tip(QStringLiteral("是否可以使用本系统"))
            .checkBox(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("可以")).updatable(),
        dw::text(QStringLiteral("cw"), 1).header(QStringLiteral("核算\n税费")).tip(QStringLiteral("是否可以使用本系统中核算税费的功能"))
            .checkBox(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("可以")).updatable(),
    };
    core::standardLook(d);
    d.update = {QStringLiteral("t_xskq_gly"), dw::WhereMode::KeyAndUpdatable};
    return d;
}

// The right is asked in the check handed to saveCheckedGrid(), so it holds whatever state the
// window left the grid in. The check needs only the application state and therefore leaves its
// transaction argument unnamed.
core::WriteOutcome saveAuthorityGrid(dw::Grid &grid, const core::AppState &app)
{
    return saveCheckedGrid(grid, [&](db::Transaction &) {
        return mayEditAuthority(app) ? SaveCheck::go()
                                     : SaveCheck::refused(QStringLiteral("只有系统管理员才能修改考试管理机构的信息！"));
    });
}

} // namespace registers
