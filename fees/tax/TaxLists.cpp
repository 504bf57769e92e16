/*
 * Defines the grids of the after-tax windows and fills those that depend on a month. Their
 * definitions carry only a base statement; retrieveMonth() and retrievePersonFees() set the final
 * one with its bound values just before reading. Ticks are constants in the SELECT and live in the
 * grid alone. Only the rate table is written back, through saveTaxRates(). genderWords() and
 * filingFilter() work on the filing rows, after the month has been read.
 */
#include "fees/tax/TaxLists.h"

#include "core/Codes.h"
#include "fees/common/FeeWrites.h"
#include "fees/common/Lists.h"

#include "core/base/ActionUnit.h"
#include "core/base/GridLook.h"

#include "platform/grid/Grid.h"

namespace fees {

namespace {

// The deduction and after-tax fee read as the money outputs read them: a
// record stored while its deduction was empty shows none and pays the fee
// less its tax items.
const QString KgsColumns =
    QStringLiteral("SELECT '0' AS kp, t_kgs.ksnd, t_kgs.ksyf, t_kgs.xh, t_gzry.xm, t_kgs.yflwf, %1 AS kk, t_kgs.ks1, "
                   "t_kgs.ks2, t_kgs.ks3, %2 AS sflwf, t_gzry.gzdwdm FROM t_kgs INNER JOIN t_gzry ON t_kgs.xh = t_gzry.xh")
        .arg(deductionOf(QStringLiteral("t_kgs")), taxedNetFeeOf(QStringLiteral("t_kgs")));
// The left join keeps a record whose person has no register row, with name, ID number and unit
// null. KgsColumns joins inner and drops such a record, so the two lists of one month can differ
// in length.
const QString FilingColumns =
    QStringLiteral("SELECT t_kgs.xh, t_gzry.xm, t_gzry.xbdm, t_gzry.sfzh, t_gzry.jtdh, %1 AS sflwf, t_kgs.yflwf, "
                   "t_kgs.ks2, t_gzry.gzdwdm FROM t_kgs LEFT JOIN t_gzry ON t_kgs.xh = t_gzry.xh")
        .arg(taxedNetFeeOf(QStringLiteral("t_kgs")));
// This and ByXh begin with a blank because they are glued straight onto a base statement, the
// condition before the order.
const QString MonthWhere = QStringLiteral(" WHERE t_kgs.ksnd = ? AND t_kgs.ksyf = ?");
const QString ByXh = QStringLiteral(" ORDER BY t_kgs.xh");
// Takes year, month and person, in that order. The year and month are those computeMonth() writes
// to the exam when it is taxed. The inner joins drop a staff row whose unit or post code is not in
// its table.
const QString FeeLines =
    QStringLiteral("SELECT t_ksry.ks_id, t_ksjh.ksmc, t_ksry.lwf, %1 AS kk, t_gzdw.gzdwmc, t_gzgw.gzgwmc FROM t_ksry "
                   "INNER JOIN t_ksjh ON t_ksry.ks_id = t_ksjh.ks_id INNER JOIN t_gzdw ON t_ksry.gzdwdm = t_gzdw.gzdwdm "
                   "INNER JOIN t_gzgw ON t_ksry.gzgwdm = t_gzgw.gzgwdm WHERE t_ksjh.ksnd = ? AND t_ksjh.ksyf = ? "
                   "AND t_ksry.xh = ?")
        .arg(deductionOf(QStringLiteral("t_ksry")));

// The texts arrive as UTF-8 bytes, and the headers are Chinese, hence fromUtf8 throughout.
dw::ColumnDef amount(const char *name, const char *header, const char *format)
{
    return dw::decimal(QString::fromUtf8(name), 4).header(QString::fromUtf8(header))
        .displayFormat(QString::fromUtf8(format)).readOnly();
}

} // namespace

// Only the bound, the tax-free amount and the rate can be changed. loadRates() finds each rate by
// its number '1' to '5', so the number is a read-only key.
dw::GridDef d_sl()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_sl");
    d.title = QStringLiteral("税费代扣明细表");
    d.select = QStringLiteral("SELECT ksbh, ksmc, je, msje, sl FROM t_sl ORDER BY ksbh");
    const QString money = QStringLiteral("###,###0 ");
    // Bounds and tax-free amounts are whole yuan of at most seven digits.
    const QString wholeYuan = QStringLiteral("isnumber(gettext()) and pos(gettext(), '.') = 0 and "
                                             "pos(gettext(), '-') = 0 and len(trim(gettext())) <= 7");
    // wholeYuan looks at the typed text, not the number: "5000000" passes, "800.5" fails on the
    // point, "-100" on the minus sign and "12345678" on its eight characters.
    d.columns = {
        dw::text(QStringLiteral("ksbh"), 1).header(QStringLiteral("\n序号")).align(Qt::AlignHCenter).key().readOnly(),
        dw::text(QStringLiteral("ksmc"), 20).header(QStringLiteral("\n税费名称")).readOnly(),
        dw::decimal(QStringLiteral("je"), 4).header(QStringLiteral("劳务费\n(≤元)")).displayFormat(money)
            .editMask(QStringLiteral("###,###0")).validation(wholeYuan, WholeYuanMessage).updatable(),
        dw::decimal(QStringLiteral("msje"), 4).header(QStringLiteral("免税金额\n(元)")).displayFormat(money)
            .editMask(QStringLiteral("###,###0")).validation(wholeYuan, WholeYuanMessage).updatable(),
        dw::decimal(QStringLiteral("sl"), 4).header(QStringLiteral("\n税率")).displayFormat(QStringLiteral("##0.#0%"))
            .editMask(QStringLiteral("##0.#0%")).align(Qt::AlignHCenter).widthPx(80).updatable(),
    };
    core::standardLook(d);
    // The key and the old values of the changed columns go into the update's condition, so a row
    // whose same column was changed by someone else since the read is not silently overwritten.
    d.update = {QStringLiteral("t_sl"), dw::WhereMode::KeyAndModified};
    return d;
}

// The right is checked before a transaction is begun, so a refusal leaves the database untouched.
core::WriteOutcome saveTaxRates(dw::Grid &rates)
{
    if (!mayHandleTax())
        return core::writeOutcome(core::WriteResult::Refused, NoTaxRight);
    // Declared before the unit because locals are destroyed in reverse order: the unit ends first,
    // then this object. Swapping the two lines would turn that round.
    const dw::KeptShown told({&rates}); // the list's error, once the unit has ended
    core::ActionUnit tx(rates.sqlca());
    if (!tx.ok())
        return tx.stop();
    return commitList(rates, tx);
}

// Lists exams that are untaxed, have staff rows and have no row that is neither audited nor
// without a fee state. An exam with a stateless fee thus still appears, and computeMonth() then
// refuses the month and names the person. That function repeats these conditions under its locks,
// since the list may be out of date by the time it is used.
dw::GridDef d_ksjh_kgs()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_ksjh_kgs");
    d.title = QStringLiteral("劳务费已审核，未扣税费的考试项目");
    d.select = QStringLiteral(
                   "SELECT '0' AS hs, ks_id, ksmc, kksj, mc, kgs, ksnd, ksyf FROM t_ksjh, t_xskq_gly "
                   "WHERE t_ksjh.dm = t_xskq_gly.dm AND kgs = '0' AND ks_id IN (SELECT ks_id FROM t_ksry) "
                   "AND %1 ORDER BY ks_id")
                   .arg(examReadyForTax(QStringLiteral("t_ksjh")));
    d.columns = {
        dw::text(QStringLiteral("hs"), 1).header(QStringLiteral("核算")).checkBox().align(Qt::AlignHCenter),
        dw::number(QStringLiteral("ks_id")).header(QStringLiteral("编号")).tip(QStringLiteral("考试编号(由系统自动生成)"))
            .displayFormat(QStringLiteral("####### ")).key().readOnly(),
        dw::text(QStringLiteral("ksmc"), 40).header(QStringLiteral("考试名称")).tip(QStringLiteral("考试名称")).readOnly(),
        dw::dateTime(QStringLiteral("kksj")).header(QStringLiteral("开考时间")).tip(QStringLiteral("第一场考试开始的日期"))
            .displayFormat(QStringLiteral("yyyy-mm-dd")).readOnly(),
        dw::text(QStringLiteral("mc"), 10).header(QStringLiteral("发布人")).readOnly(),
        dw::text(QStringLiteral("kgs"), 1).readOnly().hidden(),
        dw::text(QStringLiteral("ksnd"), 4).readOnly().hidden(),
        dw::text(QStringLiteral("ksyf"), 2).readOnly().hidden(),
    };
    // Counts the listed exams, ticked or not.
    d.summary = {dw::summary(QStringLiteral("kscs"), QStringLiteral("count(ks_id for all)"))
                     .under(QStringLiteral("ksmc")).label(QStringLiteral("考试次数："))};
    core::standardLook(d);
    return d;
}

// The statement set here has no month condition; retrieveMonth() replaces it. Year, month and
// person together form the key. The kp ticks are what tickedPersons() reads for the invoice
// roster, and the unit code is carried along unseen.
dw::GridDef d_kgs()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_kgs");
    d.title = QStringLiteral("扣税费明细表");
    d.select = KgsColumns + ByXh;
    const char *cents = "####0.00 ";
    d.columns = {
        dw::text(QStringLiteral("kp"), 1).header(QStringLiteral("申请\n开票")).checkBox().align(Qt::AlignHCenter),
        dw::text(QStringLiteral("ksnd"), 4).header(QStringLiteral("扣税\n年度")).align(Qt::AlignHCenter).key().readOnly(),
        dw::text(QStringLiteral("ksyf"), 2).header(QStringLiteral("扣税\n月份")).align(Qt::AlignHCenter).key().readOnly(),
        dw::number(QStringLiteral("xh")).header(QStringLiteral("\n编号")).align(Qt::AlignHCenter).key().readOnly(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("\n姓名")).readOnly(),
        amount("yflwf", "劳务费\n总额(元)", cents),
        amount("kk", "扣餐费\n(元)", cents),
        amount("ks1", "开票\n税费(元)", cents),
        amount("ks2", "个税\n(元)", cents),
        amount("ks3", "其他\n税费(元)", cents),
        amount("sflwf", "实发\n劳务费(元)", cents),
        dw::text(QStringLiteral("gzdwdm"), 9).readOnly().hidden(),
    };
    const QString totalCents = QStringLiteral("##,###,##0.00 ");
    // sum("kk") makes a summary named sum_kk with the expression "sum(kk for all)", placed under
    // column kk. The argument must be the exact name of a column of this grid.
    auto sum = [](const char *column) {
        return dw::summary(QStringLiteral("sum_") + QString::fromUtf8(column),
                           QStringLiteral("sum(%1 for all)").arg(QString::fromUtf8(column)))
            .under(QString::fromUtf8(column));
    };
    // kp_zrs adds 1 for each ticked row, while rs counts them all: five records with two ticked
    // show 2 and 5. hj has no expression and only carries the label of the total row.
    d.summary = {
        dw::summary(QStringLiteral("kp_zrs"), QStringLiteral("sum(if(kp='1',1,0) for all)")).under(QStringLiteral("kp")),
        dw::summary(QStringLiteral("rs"), QStringLiteral("count(xh for all)")).under(QStringLiteral("xh"))
            .label(QStringLiteral("人数:")),
        dw::summary(QStringLiteral("hj"), {}).under(QStringLiteral("xm")).label(QStringLiteral("合计:")),
        sum("yflwf").displayFormat(totalCents),
        sum("kk").displayFormat(totalCents),
        sum("ks1").displayFormat(totalCents),
        sum("ks2").displayFormat(totalCents),
        sum("ks3").displayFormat(totalCents),
        sum("sflwf").displayFormat(totalCents),
    };
    core::standardLook(d);
    return d;
}

// The statement needs three bound values, so the grid is to be filled through
// retrievePersonFees(). The totals add up the staff rows themselves, not the amounts stored in the
// month's tax record.
dw::GridDef d_kp_lwf()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_kp_lwf");
    d.title = QStringLiteral("劳务费明细表");
    d.select = FeeLines;
    d.columns = {
        dw::number(QStringLiteral("ks_id")).header(QStringLiteral("编号")).readOnly(),
        dw::text(QStringLiteral("ksmc"), 40).header(QStringLiteral("考试名称")).readOnly(),
        dw::number(QStringLiteral("lwf")).header(QStringLiteral("劳务费(元)")).displayFormat(QStringLiteral("####0.00 "))
            .readOnly(),
        dw::decimal(QStringLiteral("kk"), 2).header(QStringLiteral("扣餐费(元)")).displayFormat(QStringLiteral("####0.00 "))
            .readOnly(),
        dw::text(QStringLiteral("gzdwmc"), 50).header(QStringLiteral("考点名称")).readOnly(),
        dw::text(QStringLiteral("gzgwmc"), 10).header(QStringLiteral("工作岗位")).readOnly(),
    };
    d.summary = {
        dw::summary(QStringLiteral("compute_1"), QStringLiteral("sum(lwf for all)")).under(QStringLiteral("lwf"))
            .displayFormat(QStringLiteral("####0.00 ")),
        dw::summary(QStringLiteral("compute_2"), QStringLiteral("sum(kk for all)")).under(QStringLiteral("kk"))
            .displayFormat(QStringLiteral("####0.00 ")),
    };
    core::standardLook(d);
    return d;
}

// Plain data columns in the order of FilingColumns, without headers or look. The name matters:
// retrieveMonth() recognises the filing list by it. One character is enough for xbdm even after
// genderWords() has put the word in place of the code.
dw::GridDef d_lwf_bs()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_lwf_bs");
    d.select = FilingColumns + ByXh;
    d.columns = {
        dw::number(QStringLiteral("xh")),
        dw::text(QStringLiteral("xm"), 16),
        dw::text(QStringLiteral("xbdm"), 1),
        dw::text(QStringLiteral("sfzh"), 18),
        dw::text(QStringLiteral("jtdh"), 20),
        dw::decimal(QStringLiteral("sflwf"), 4),
        dw::decimal(QStringLiteral("yflwf"), 4),
        dw::decimal(QStringLiteral("ks2"), 4),
        dw::text(QStringLiteral("gzdwdm"), 9),
    };
    return d;
}

// Chooses the statement by the grid's definition name: d_lwf_bs gets the filing columns, any other
// name those of d_kgs. Only grids made from these two definitions belong here, and renaming
// d_lwf_bs means changing this test too.
long retrieveMonth(dw::Grid &list, const TaxMonth &month)
{
    const QString base = list.def().name == QLatin1String("d_lwf_bs") ? FilingColumns : KgsColumns;
    list.setSelect(base + MonthWhere + ByXh, {month.year, month.month});
    return list.retrieve();
}

// The values are bound by position, so their order has to stay that of the marks in FeeLines.
long retrievePersonFees(dw::Grid &detail, const TaxMonth &month, qint64 xh)
{
    detail.setSelect(FeeLines, {month.year, month.month, QVariant(qlonglong(xh))});
    return detail.retrieve();
}

// Overwrites the codes in the grid, so it must run exactly once after each read. On a second run
// "男" would no longer match the code and every row would become "女". An empty code becomes "女"
// too.
void genderWords(dw::Grid &filing)
{
    for (int r = 1; r <= filing.rowCount(); ++r)
        filing.setItem(r, u"xbdm",
                       QVariant(filing.itemText(r, u"xbdm") == core::gender::Male ? QStringLiteral("男")
                                                                                   : QStringLiteral("女")));
}

QString filingFilter(QChar option)
{
    // Split by what the month withheld, so that the two files together hold
    // every person of the month once, whatever unit the person is in now.
    if (option == u'2')
        return QStringLiteral("ks2 > 0");
    // The null test is needed because a comparison with null is not true either way, so such a row
    // would fall out of both files. A withheld 12.50 goes to '2', while 0 or null goes to '3'.
    if (option == u'3')
        return QStringLiteral("isnull(ks2) or ks2 <= 0");
    // Option '1', like any other character, sets no condition and keeps all rows.
    return {};
}

} // namespace fees
