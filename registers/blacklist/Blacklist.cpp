/*
 * Supplies the data side of the blacklist window: the definitions of the staff grid and the bar
 * grid, and the class that runs both on one connection. The scope given at construction decides
 * whether the queries cover one unit or all of them. retrieve() builds those queries and fills the
 * grids; chooseUnit() then narrows only the staff rows already loaded. pick() and findBar() read
 * the loaded rows, so their answers are as old as the last retrieve. loadUnits() has to succeed
 * before chooseUnit() can filter by a unit, because the index refers to the entries it stored.
 */
#include "registers/blacklist/Blacklist.h"

#include "core/base/GridLook.h"

#include "core/dddw/DropDowns.h"
#include "platform/db/Sqlca.h"

namespace registers {

namespace {
// Stops before WHERE and ORDER BY so that d_gzry() and both branches of retrieve() can append
// their own ending. The selected columns stand in the same order as the column definitions in
// d_gzry(); keep the two in step.
const QString StaffColumns =
    QStringLiteral("SELECT xh, xm, xbdm, sfzh, gzdwdm, jtdh, cjks, kpgw1, kpgw2, ms, bz FROM t_gzry");
// Name and unit come from the staff table through the join, so a bar shows the person's present
// data. Being an inner join, it returns no row for a bar whose number is missing from t_gzry.
const QString BarColumns =
    QStringLiteral("SELECT t_hmd.xh, t_gzry.xm, t_gzry.gzdwdm, t_hmd.yy, t_hmd.ks_sj, t_hmd.js_sj "
                   "FROM t_hmd JOIN t_gzry ON t_hmd.xh = t_gzry.xh");
} // namespace

dw::GridDef d_gzry()
{
    using namespace core::dddw;
    dw::GridDef d;
    d.name = QStringLiteral("d_gzry");
    d.title = QStringLiteral("工作人员一览表");
    d.select = StaffColumns + QStringLiteral(" ORDER BY xh");
    // The number is the key and an identity column, and it is the one column not marked updatable.
    // The two post columns are protected while cjks is '0', that is, while the hiring box is
    // unticked.
    d.columns = {
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).tip(QStringLiteral("编号（由系统自动生成）"))
            .displayFormat(QStringLiteral("######### ")).key().identity(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).tip(QStringLiteral("填写姓名")).updatable()
            .fitRowsWithinView().validation(QStringLiteral("len(trim(gettext()))>0"), QStringLiteral("请输入姓名！")),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别")).tip(QStringLiteral("选择性别"))
            .dropDown(d_xb_lb(), QStringLiteral("xbdm"), QStringLiteral("dmsm")).updatable(),
        dw::text(QStringLiteral("sfzh"), 18).header(QStringLiteral("身份证号")).tip(QStringLiteral("填写18位身份证号")).updatable()
            .validation(QStringLiteral("len(trim(gettext()))=18"), QStringLiteral("请输入18位的身份证号！")),
        dw::text(QStringLiteral("gzdwdm"), 9).header(QStringLiteral("工作单位")).tip(QStringLiteral("选择工作单位       "))
            .dropDown(d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).updatable().fitRowsWithinView(),
        dw::text(QStringLiteral("jtdh"), 20).header(QStringLiteral("手机号码"))
            .tip(QStringLiteral("填写个人手机号码和家里的座机号码")).updatable(),
        dw::text(QStringLiteral("cjks"), 1).header(QStringLiteral("聘为考试\n工作人员"))
            .tip(QStringLiteral("是否可以聘用为考试工作人员"))
            .checkBox(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("可以")).updatable(),
        dw::text(QStringLiteral("kpgw1"), 2).header(QStringLiteral("可聘\n岗位1")).tip(QStringLiteral("可以聘用到哪个工作岗位"))
            .dropDown(d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc"))
            .protectWhen(QStringLiteral("cjks='0'")).updatable().fitRowsWithinView(),
        dw::text(QStringLiteral("kpgw2"), 2).header(QStringLiteral("可聘\n岗位2")).tip(QStringLiteral("可以聘用到哪个工作岗位"))
            .dropDown(d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc"))
            .protectWhen(QStringLiteral("cjks='0'")).updatable().fitRowsWithinView(),
        dw::text(QStringLiteral("ms"), 1).header(QStringLiteral("聘为\n面试考官"))
            .tip(QStringLiteral("是否可以聘用为教师资格考试面试考官"))
            .checkBox(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("可以")).updatable(),
        dw::text(QStringLiteral("bz"), 50).header(QStringLiteral("备注")).tip(QStringLiteral("填写备注信息")).updatable()
            .narrowToRows(),
    };
    // The second figure counts men by adding 1 for each row with xbdm '1' and 0 for the others:
    // sexes 1, 2, 1 give 2.
    d.summary = {
        dw::summary(QStringLiteral("zrs"), QStringLiteral("count(xh for all)")).under(QStringLiteral("xm")).label(QStringLiteral("总人数: ")),
        dw::summary(QStringLiteral("nan"), QStringLiteral("sum(if(xbdm='1',1,0) for all)"))
            .under(QStringLiteral("sfzh")).label(QStringLiteral("男：")),
    };
    core::standardLook(d);
    d.update = {QStringLiteral("t_gzry"), dw::WhereMode::KeyAndUpdatable};
    return d;
}

dw::GridDef d_hmd()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_hmd");
    d.title = QStringLiteral("黑名单一览表");
    d.select = BarColumns + QStringLiteral(" ORDER BY t_hmd.xh");
    // No column is marked as key or updatable and no update table is set, unlike in d_gzry(): this
    // grid only displays. The window adds and removes bars through recordBar() and removeBar()
    // instead.
    d.columns = {
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).tip(QStringLiteral("人员编号"))
            .displayFormat(QStringLiteral("######### ")),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).tip(QStringLiteral("姓名")).fitRowsWithinView(),
        dw::text(QStringLiteral("gzdwdm"), 9).header(QStringLiteral("工作单位")).tip(QStringLiteral("现在的工作单位"))
            .dropDown(core::dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).fitRowsWithinView(),
        dw::text(QStringLiteral("yy"), 50).header(QStringLiteral("被记入黑名单的原因"))
            .tip(QStringLiteral("因为什么原因被记入黑名单")).fitRowsWithinView().narrowToRows(),
        dw::date(QStringLiteral("ks_sj")).header(QStringLiteral("起始日期"))
            .tip(QStringLiteral("从哪一天起禁止其参与教育考试工作")).displayFormat(QStringLiteral("yyyy-mm-dd")),
        dw::date(QStringLiteral("js_sj")).header(QStringLiteral("结束日期"))
            .tip(QStringLiteral("到哪一天结束其禁止参与教育考试工作")).displayFormat(QStringLiteral("yyyy-mm-dd")),
    };
    d.summary = {
        dw::summary(QStringLiteral("zrs"), QStringLiteral("count(xh for all)")).under(QStringLiteral("xm")).label(QStringLiteral("总人数：")),
    };
    core::standardLook(d);
    return d;
}

// Keeps a reference to the caller's bar grid, which must therefore outlive this object, but
// creates and owns the staff grid. Nothing is read yet.
Blacklist::Blacklist(dw::Grid &bars, const StaffScope &scope)
    : m_bars(bars), m_staff(std::make_unique<dw::Grid>(d_gzry())), m_scope(scope)
{
    // The staff grid uses the connection of the bar grid, so a database error of either is found
    // in the same sqlca.
    m_staff->setTransObject(&bars.sqlca());
}

Blacklist::~Blacklist() = default;

bool Blacklist::loadUnits()
{
    auto units = loadUnitEntries(m_bars.sqlca(), m_scope.ownUnitOnly, m_scope.unitCode);
    // On failure the entries of an earlier load stay in place, since m_units is assigned only
    // after this test.
    if (!units)
        return false;
    m_units = *units;
    return true;
}

void Blacklist::retrieve()
{
    // The drop-down list behind the unit column, which turns unit codes into names. It can be
    // null, hence the checks before each use.
    dw::Grid *unitNames = m_staff->getChild(u"gzdwdm");
    if (m_scope.ownUnitOnly) {
        // The unit code is passed as a bound argument, not built into the SQL text. With a
        // restricted scope all three queries carry the same condition, so the drop-down offers no
        // unit outside it.
        m_staff->setSelect(StaffColumns + QStringLiteral(" WHERE gzdwdm = ? ORDER BY xh"), {m_scope.unitCode});
        m_bars.setSelect(BarColumns + QStringLiteral(" WHERE t_gzry.gzdwdm = ? ORDER BY t_hmd.xh"), {m_scope.unitCode});
        if (unitNames)
            unitNames->setSelect(QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm = ?"), {m_scope.unitCode});
    } else {
        // The unrestricted queries are set in full too, so each call fixes the statements anew and
        // does not depend on what was set before.
        m_staff->setSelect(StaffColumns + QStringLiteral(" ORDER BY xh"));
        m_bars.setSelect(BarColumns + QStringLiteral(" ORDER BY t_hmd.xh"));
        if (unitNames)
            unitNames->setSelect(QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw ORDER BY gzdwdm"));
    }
    m_bars.retrieve();
    m_staff->retrieve();
}

void Blacklist::chooseUnit(int index)
{
    QString filter;
    // An index out of range or an entry with an empty code leaves the filter text empty, which
    // shows all loaded rows. For a unit with code 0101 the expression compares gzdwdm with that
    // code as a quoted literal, since the column is text.
    if (index >= 0 && index < m_units.size() && !m_units.at(index).code.isEmpty())
        filter = QStringLiteral("gzdwdm=%1").arg(dw::quote(m_units.at(index).code));
    m_staff->setFilter(filter);
    m_staff->filter();
    m_staff->sort();
}

std::optional<Blacklist::Pick> Blacklist::pick(int row) const
{
    // Grid rows count from 1, so 0 and anything past the last row mean that no person was hit.
    if (row < 1 || row > m_staff->rowCount())
        return std::nullopt;
    return Pick{m_staff->itemText(row, u"xh").trimmed(), m_staff->itemText(row, u"xm"), m_staff->itemText(row, u"sfzh")};
}

int Blacklist::findBar(qint64 xh) const
{
    // Compares numbers rather than text, so padding or display format cannot spoil the match. The
    // first hit wins, and 0 is free to mean "none" because rows start at 1. Only rows now in the
    // grid are searched, not the table.
    for (int row = 1; row <= m_bars.rowCount(); ++row)
        if (m_bars.itemInteger(row, u"xh") == xh)
            return row;
    return 0;
}

} // namespace registers
