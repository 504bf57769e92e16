/*
 * Builds the code-and-name lists that grids use as drop-downs. Each public function passes a name,
 * a SELECT and the matching columns to make() on its first call, keeps the result in a local
 * static and returns that same definition from then on. The definitions are const because all
 * users of a list share one object.
 */
#include "core/dddw/DropDowns.h"

namespace core::dddw {

namespace {

// The column definitions repeat the result columns of the SELECT, in the same order and under the
// same names; change both together.
Definition make(const char *name, const char *select, std::vector<dw::ColumnDef> columns)
{
    auto d = std::make_shared<dw::GridDef>();
    d->name = QString::fromLatin1(name);
    d->select = QString::fromLatin1(select);
    d->columns = std::move(columns);
    return d;
}

} // namespace

Definition d_gzdw_lb()
{
    // Sorting starts with dwlxdm, which is not among the selected columns, so units of one type
    // stand together.
    static const Definition d =
        make("d_gzdw_lb", "SELECT t_gzdw.gzdwdm, t_gzdw.gzdwmc FROM t_gzdw ORDER BY dwlxdm, t_gzdw.gzdwdm",
             {dw::text(QStringLiteral("gzdwdm"), 9), dw::text(QStringLiteral("gzdwmc"), 50)});
    return d;
}

Definition d_xb_lb()
{
    // t_dmlb holds more than one list, told apart by dmlx; the alias gives dm the name that the
    // column definition uses.
    static const Definition d =
        make("d_xb_lb", "SELECT dm AS xbdm, dmsm FROM t_dmlb WHERE dmlx = 'xb' ORDER BY dm",
             {dw::text(QStringLiteral("xbdm"), 1), dw::text(QStringLiteral("dmsm"), 20)});
    return d;
}

Definition d_gwdm_lb()
{
    static const Definition d = make("d_gwdm_lb", "SELECT gzgwdm, gzgwmc FROM t_gzgw ORDER BY gzgwdm",
                                     {dw::text(QStringLiteral("gzgwdm"), 2), dw::text(QStringLiteral("gzgwmc"), 10)});
    return d;
}

Definition d_khhdm_lb()
{
    static const Definition d = make("d_khhdm_lb", "SELECT khh_xh, khh_mc FROM t_khh ORDER BY khh_xh",
                                     {dw::text(QStringLiteral("khh_xh"), 2), dw::text(QStringLiteral("khh_mc"), 40)});
    return d;
}

Definition d_dwlx_lb()
{
    static const Definition d = make("d_dwlx_lb", "SELECT dwlxdm, dwlx FROM t_dwlx ORDER BY dwlxdm",
                                     {dw::text(QStringLiteral("dwlxdm"), 1), dw::text(QStringLiteral("dwlx"), 20)});
    return d;
}

Definition d_ksjh_lb()
{
    // ks_id is defined as a number, unlike the text codes of the other lists.
    static const Definition d = make("d_ksjh_lb", "SELECT ks_id, ksmc FROM t_ksjh ORDER BY ks_id",
                                     {dw::number(QStringLiteral("ks_id")), dw::text(QStringLiteral("ksmc"), 40)});
    return d;
}

Definition d_gwdm_lb2()
{
    static const Definition d =
        make("d_gwdm_lb2", "SELECT gzgwdm, gzgwmc FROM t_gzgw WHERE gzgwdm <> '00' ORDER BY gzgwdm",
             {dw::text(QStringLiteral("gzgwdm"), 2), dw::text(QStringLiteral("gzgwmc"), 10)});
    return d;
}

Definition d_shdm_lb()
{
    static const Definition d = make("d_shdm_lb", "SELECT dm AS sh, dmsm FROM t_dmlb WHERE dmlx = 'shdm' ORDER BY dm",
                                     {dw::text(QStringLiteral("sh"), 1), dw::text(QStringLiteral("dmsm"), 20)});
    return d;
}

} // namespace core::dddw
