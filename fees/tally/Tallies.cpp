/*
 * Builds the SQL, the grid definitions and the printed layouts of two fee tallies and runs their
 * retrievals. The aliases in a select, the grid's columns and the report's column names are the
 * same strings (rs, lwf, kk and so on), so a rename has to be made in all three. Each grid
 * definition starts with a select whose ? is still open; the matching retrieve function sets the
 * select again together with its values and then reads. Deduction and net fee come from shared SQL
 * expressions, so both tallies work them out alike.
 */
#include "fees/tally/Tallies.h"

#include "fees/common/Lists.h"

#include "core/AppState.h"
#include "platform/db/Sqlca.h"
#include "platform/grid/Grid.h"

namespace fees {

namespace {

// Amounts with their cents, so that printed rows add up to printed totals.
const QString MoneyFormat = QStringLiteral("#,##0.00;[RED]($#,##0.00)");

rpt::Font font(double points, bool bold = false)
{
    rpt::Font f;
    f.points = points;
    f.weight = bold ? 700 : 400;
    return f;
}

// The year is the first ? and the plan's dm, present only when restricted, is the second;
// retrieveYearTally fills its values in that order. Both joins are inner, so an exam without staff
// rows gives no row. The four parts go into one arg() call, which replaces %1 to %4 in a single
// pass and does not search the inserted SQL for further markers.
QString yearTallySelect(const db::SqlText &d, bool restricted)
{
    return QStringLiteral("SELECT t_ksry.ks_id, t_ksjh.ksmc, t_ksjh.kksj, count(t_ksry.xh) AS rs, SUM(t_ksry.lwf) AS lwf, "
                          "SUM(%3) AS kk, SUM(%4) AS swlwf FROM t_ksry INNER JOIN t_ksjh "
                          "ON t_ksry.ks_id = t_ksjh.ks_id WHERE %1 = ?%2 "
                          "GROUP BY t_ksry.ks_id, t_ksjh.ksmc, t_ksjh.kksj ORDER BY t_ksry.ks_id")
        .arg(d.yearOf(QStringLiteral("t_ksjh.kksj")), restricted ? QStringLiteral(" AND t_ksjh.dm = ?") : QString(),
             deductionOf(QStringLiteral("t_ksry")), netFeeOf(d, QStringLiteral("t_ksry")));
}

// Rows come in order of ks_id, not of year; the report's yearly subtotals depend on this order.
// The only ? is the person's number, and nd is selected just for the grouping.
QString personTallySelect(const db::SqlText &d)
{
    return QStringLiteral("SELECT t_ksry.xh, t_gzry.xm, t_ksry.ks_id, t_ksjh.ksmc, t_ksjh.kksj, t_ksry.lwf, %2 AS kk, "
                          "%3 AS sflwf, %1 AS nd FROM t_ksry INNER JOIN t_ksjh ON t_ksry.ks_id = t_ksjh.ks_id "
                          "INNER JOIN t_gzry ON t_ksry.xh = t_gzry.xh WHERE t_ksry.xh = ? ORDER BY t_ksry.ks_id")
        .arg(d.yearOf(QStringLiteral("t_ksjh.kksj")), deductionOf(QStringLiteral("t_ksry")),
             netFeeOf(d, QStringLiteral("t_ksry")));
}

// Ruled header cells, one per column: name, two-line heading, x, width.
struct Cell {
    // Both strings are UTF-8 literals, so the Chinese headings must go through fromUtf8. x counts
    // from the left margin of the report, not from the paper's edge.
    const char *name, *head;
    int x, w;
};

} // namespace

// Asked by both tallyYears and retrieveYearTally, so the years on offer and the rows of a chosen
// year follow the same scope.
bool tallyAllPlans(const core::AppState &app)
{
    return app.cz_bh == core::AdministratorCode || app.hasFinanceRight();
}

std::optional<QStringList> tallyYears(db::Sqlca &sqlca, const core::AppState &app)
{
    const QString year = sqlca.sql().yearOf(QStringLiteral("kksj"));
    // Plans without a first session are left out, since their null year would be read as 0 by
    // toLongLong below and offered as a year.
    QString sql = QStringLiteral("SELECT DISTINCT %1 AS nd FROM t_ksjh WHERE kksj IS NOT NULL").arg(year);
    db::Params params;
    // The condition and its value are added together, which keeps the number of ? equal to the
    // number of parameters.
    if (!tallyAllPlans(app)) {
        sql += QStringLiteral(" AND dm = ?");
        params << app.cz_bh;
    }
    db::Rows rows = sqlca.exec(sql + QStringLiteral(" ORDER BY nd"), params);
    // nullopt stands for the failed query only; a scope without dated plans gives an empty list
    // instead.
    if (!rows.ok())
        return std::nullopt;
    QStringList years;
    while (rows.next())
        years << QString::number(rows.value(0).toLongLong());
    return years;
}

dw::GridDef d_lwf_kstj(const db::SqlText &sqlText)
{
    dw::GridDef d;
    d.name = QStringLiteral("d_lwf_kstj");
    // The unrestricted form serves as a start; retrieveYearTally replaces it with the form that
    // fits the user's scope.
    d.select = yearTallySelect(sqlText, false);
    d.columns = {
        dw::number(QStringLiteral("ks_id")).header(QStringLiteral("\n编号")),
        dw::text(QStringLiteral("ksmc"), 40).header(QStringLiteral("\n考试名称")),
        dw::dateTime(QStringLiteral("kksj")).header(QStringLiteral("\n开考日期")).displayFormat(QStringLiteral("yyyy-mm-dd")),
        dw::number(QStringLiteral("rs")).header(QStringLiteral("工作人员\n(人)")).displayFormat(QStringLiteral("###0")),
        // The gross fee is kept in whole yuan.
        dw::number(QStringLiteral("lwf")).header(QStringLiteral("应发劳务费\n(元)")).displayFormat(MoneyFormat),
        dw::decimal(QStringLiteral("kk"), 2).header(QStringLiteral("扣餐费\n(元)")).displayFormat(MoneyFormat),
        dw::decimal(QStringLiteral("swlwf"), 2).header(QStringLiteral("实发劳务费\n(元)")).displayFormat(MoneyFormat),
    };
    // A row here sums many t_ksry rows, so no cell has a single stored value to write back to.
    for (dw::ColumnDef &c : d.columns)
        c.readOnly();
    // The totals carry the same compute names as in d_lwf_kstj_report: compute_4 for the head
    // count, compute_1 to compute_3 for the money.
    d.summary = {
        dw::summary(QStringLiteral("compute_4"), QStringLiteral("sum(rs for all)")).under(QStringLiteral("rs"))
            .displayFormat(QStringLiteral("###0")),
        dw::summary(QStringLiteral("compute_1"), QStringLiteral("sum(lwf for all)")).under(QStringLiteral("lwf"))
            .displayFormat(MoneyFormat),
        dw::summary(QStringLiteral("compute_2"), QStringLiteral("sum(kk for all)")).under(QStringLiteral("kk"))
            .displayFormat(MoneyFormat),
        dw::summary(QStringLiteral("compute_3"), QStringLiteral("sum(swlwf for all)")).under(QStringLiteral("swlwf"))
            .displayFormat(MoneyFormat),
    };
    return d;
}

long retrieveYearTally(dw::Grid &tally, const core::AppState &app, int year)
{
    const bool restricted = !tallyAllPlans(app);
    // The order of the values must follow the ? marks in yearTallySelect: year first, then the
    // user's code.
    db::Params params{year};
    if (restricted)
        params << app.cz_bh;
    // An empty filter is set and applied before the new select, so that a filter made on the old
    // year's rows does not carry over to the new ones.
    tally.setFilter(QString());
    tally.filter();
    tally.setSelect(yearTallySelect(tally.sqlca().sql(), restricted), params);
    return tally.retrieve();
}

QString yearTallyTitle(const QString &year)
{
    return year + QStringLiteral("年考试劳务费统计表");
}

rpt::ReportDef d_lwf_kstj_report(const QString &title)
{
    rpt::ReportDef d;
    // The heading objects carry no column's name with "_t": a click on them
    // sorts nothing.
    // The money columns hold 99,999,999.99 (the year's totals, in bold)
    // whole at their size, larger sums smaller on their line; the exam name
    // of 40 characters goes over three lines.
    const Cell cells[] = {{"gzgwdm_t", "\n编号", 0, 200},        {"xm_t", "\n考试名称", 200, 670},
                          {"t_1", "\n开考日期", 870, 420},       {"t_4", "工作人员\n(人)", 1290, 330},
                          {"t_6", "应发劳务费\n(元)", 1620, 570}, {"t_2", "扣餐费\n(元)", 2190, 570},
                          {"t_3", "实发劳务费\n(元)", 2760, 570}};
    // Runs parallel to cells: columns[i] is printed under the heading cells[i]. A column added to
    // or moved in one array must be changed in the other too.
    const char *columns[] = {"ks_id", "ksmc", "kksj", "rs", "lwf", "kk", "swlwf"};
    // The cell widths fill the full width exactly: 200 + 670 + 420 + 330 + 3 × 570 = 3330.
    const int left = 60, width = 3330, rowH = 100, detailH = 172;
    // The headings start at 190 and are 200 high, so they end at 390 and their boxes meet the
    // first detail row.
    d.header.height = 390;
    d.header.text(QStringLiteral("bt1_t"), title, left, 10, width, 150).withFont(font(22, true)).center();
    for (const Cell &c : cells)
        d.header.text(QString::fromLatin1(c.name), QString::fromUtf8(c.head), left + c.x, 190, c.w, 200)
            .withFont(font(12, true)).center().box();
    d.detail.height = detailH;
    // Style goes by position: number and date (0 and 2) are centred, the exam name (1) is fitted,
    // the head count (3) and the money (4 to 6) stand right.
    for (size_t i = 0; i < std::size(cells); ++i) {
        const QString name = QString::fromLatin1(columns[i]);
        auto &o = d.detail.column(name, left + cells[i].x, 0, cells[i].w, detailH).withFont(font(12)).box();
        if (i == 1)
            o.fitted(); // a long exam name goes smaller, over up to three lines
        if (i == 0 || i == 2)
            o.center();
        else if (i > 2)
            o.right();
        if (i == 2)
            o.withFormat(QStringLiteral("yyyy-mm-dd"));
        else if (i == 3)
            o.withFormat(QStringLiteral("###0"));
        else if (i > 3)
            o.withFormat(MoneyFormat).shrunk(); // sums beyond the column's width go smaller
    }
    d.summary.height = rowH;
    // The label is 1290 wide because the head count column starts there (x of cells[3]); it spans
    // the three columns that have no total.
    d.summary.text(QStringLiteral("zje_t"), QStringLiteral("合    计"), left, 0, 1290, rowH).withFont(font(12, true))
        .center().box();
    const char *sums[][2] = {{"compute_4", "rs"}, {"compute_1", "lwf"}, {"compute_2", "kk"}, {"compute_3", "swlwf"}};
    for (size_t i = 0; i < 4; ++i) {
        // The first three cells have no total, so sums[0] (rs) goes under cells[3] and sums[3]
        // (swlwf) under cells[6].
        const Cell &c = cells[i + 3];
        d.summary.compute(QString::fromLatin1(sums[i][0]), QStringLiteral("sum(%1 for all)").arg(QString::fromLatin1(sums[i][1])),
                          left + c.x, 0, c.w, rowH)
            .withFont(font(12, true)).right().box().withFormat(i == 0 ? QStringLiteral("###0") : MoneyFormat).shrunk();
    }
    d.footer.height = 110;
    d.footer.compute(QStringLiteral("page_1"), QStringLiteral("'第' + page() + '页，共 ' + pageCount()+'页'"), left, 10,
                     width, rowH)
        .withFont(font(12)).center();
    return d;
}

dw::GridDef d_lwf_grmx(const db::SqlText &sqlText)
{
    dw::GridDef d;
    d.name = QStringLiteral("d_lwf_grmx");
    d.select = personTallySelect(sqlText);
    // xh, xm and nd have no heading: the report prints the first two once above the table and uses
    // nd only to group.
    d.columns = {
        dw::number(QStringLiteral("xh")),
        dw::text(QStringLiteral("xm"), 16),
        dw::number(QStringLiteral("ks_id")).header(QStringLiteral("\n编号")),
        dw::text(QStringLiteral("ksmc"), 40).header(QStringLiteral("\n考试名称")),
        dw::dateTime(QStringLiteral("kksj")).header(QStringLiteral("\n开考日期")).displayFormat(QStringLiteral("yyyy-mm-dd")),
        dw::number(QStringLiteral("lwf")).header(QStringLiteral("应发劳务费\n(元)")).displayFormat(MoneyFormat),
        dw::decimal(QStringLiteral("kk"), 2).header(QStringLiteral("扣餐费\n(元)")).displayFormat(MoneyFormat),
        dw::decimal(QStringLiteral("sflwf"), 2).header(QStringLiteral("实发劳务费\n(元)")).displayFormat(MoneyFormat),
        dw::number(QStringLiteral("nd")),
    };
    for (dw::ColumnDef &c : d.columns)
        c.readOnly();
    return d;
}

// The inner joins mean that a person without fee rows gives an empty tally, not a row of blanks.
long retrievePersonTally(dw::Grid &tally, qint64 xh)
{
    tally.setSelect(personTallySelect(tally.sqlca().sql()), {xh});
    return tally.retrieve();
}

rpt::ReportDef d_lwf_grmx_report()
{
    rpt::ReportDef d;
    // The money columns hold 99,999,999.99 (the totals, in bold) whole at
    // their size, larger sums smaller on their line.
    const Cell cells[] = {{"ks_id", "\n编号", 0, 200},          {"ksmc", "\n考试名称", 200, 900},
                          {"kksj", "\n开考日期", 1100, 430},    {"lwf", "应发劳务费\n(元)", 1530, 600},
                          {"kk", "扣餐费\n(元)", 2130, 600},     {"sflwf", "实发劳务费\n(元)", 2730, 600}};
    const int left = 60, width = 3330, rowH = 100;
    d.header.height = 510;
    d.header.text(QStringLiteral("title_t"), QStringLiteral("考试工作人员劳务费统计表"), left, 10, width, 150)
        .withFont(font(22, true)).center();
    d.header.text(QStringLiteral("xh_l"), QStringLiteral("编号："), left, 190, 240, rowH).withFont(font(12, true));
    d.header.column(QStringLiteral("xh"), left + 240, 190, 400, rowH).withFont(font(12));
    d.header.text(QStringLiteral("xm_l"), QStringLiteral("姓名："), left + 700, 190, 240, rowH).withFont(font(12, true));
    // A name of 16 whole at 12 points.
    d.header.column(QStringLiteral("xm"), left + 940, 190, 1400, rowH).withFont(font(12)).fitted();
    for (const Cell &c : cells)
        d.header.text(QString::fromLatin1(c.name) + QStringLiteral("_t"), QString::fromUtf8(c.head), left + c.x, 310,
                      c.w, 200)
            .withFont(font(12, true)).center().box();
    // The exam name of 40 characters goes over two lines.
    const int detailH = 140;
    d.detail.height = detailH;
    for (const Cell &c : cells) {
        const QString name = QString::fromLatin1(c.name);
        auto &o = d.detail.column(name, left + c.x, 0, c.w, detailH).withFont(font(12)).box();
        // 1530 is the x of lwf, the first money column; kk at 2130 and sflwf at 2730 follow. If
        // the columns move, this bound and the label width in sumsInto must move along.
        if (c.x >= 1530)
            o.right().withFormat(MoneyFormat).shrunk();
        else if (name == QLatin1String("ksmc"))
            o.fitted(); // a long exam name goes smaller, over two lines
        else if (name == QLatin1String("kksj"))
            o.center().withFormat(QStringLiteral("yyyy-mm-dd"));
    }
    // Fills a band with a label and three sums, for the yearly subtotal and the grand total alike.
    // With yearLabel set the label is computed from nd and the label argument is not used. Compute
    // names count up from firstCompute: 4 gives compute_4 to compute_6, 1 gives compute_1 to
    // compute_3, so the two bands share no name.
    auto sumsInto = [&](rpt::Band &band, const QString &label, const QString &scope, int firstCompute, bool yearLabel) {
        band.height = rowH;
        if (yearLabel)
            band.compute(QStringLiteral("nd_t"), QStringLiteral("string(nd) + '年小计'"), left, 0, 1530, rowH)
                .withFont(font(12, true)).center().box();
        else
            band.text(QStringLiteral("zje_t"), label, left, 0, 1530, rowH).withFont(font(12, true)).center().box();
        const char *columns[] = {"lwf", "kk", "sflwf"};
        for (int i = 0; i < 3; ++i) {
            const Cell &c = cells[3 + i];
            band.compute(QStringLiteral("compute_%1").arg(firstCompute + i),
                         QStringLiteral("sum(%1 for %2)").arg(QString::fromLatin1(columns[i]), scope), left + c.x, 0,
                         c.w, rowH)
                .withFont(font(12, true)).right().box().withFormat(MoneyFormat).shrunk();
        }
    };
    // A subtotal closes each run of equal nd, not each year as a whole. Exams 11 (2019), 12 (2020)
    // and 13 (2019) would print three subtotals, two of them for 2019.
    rpt::Group &year = d.group({QStringLiteral("nd")});
    sumsInto(year.trailer, QString(), QStringLiteral("group 1"), 4, true);
    sumsInto(d.summary, QStringLiteral("合    计"), QStringLiteral("all"), 1, false);
    d.footer.height = 110;
    d.footer.compute(QStringLiteral("page_1"), QStringLiteral("'第' + page() + '页，共 ' + pageCount()+'页'"), left, 10,
                     width, rowH)
        .withFont(font(12)).center();
    return d;
}

} // namespace fees
