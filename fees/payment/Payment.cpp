/*
 * Builds, reads and checks the payment sheet of a tax month and lays it out for print or for the
 * bank. The grid definition and retrieveSheet share one select, so a reading fits the columns the
 * grid was made with. The figures taken from a shown sheet are kept by the caller and given to
 * sheetToHandOut, which reads the sheet again under the month's lock and compares. Only after it
 * reports done do numberRows or bankColumns change the rows in place, so each hand-out starts from
 * freshly read rows.
 */
#include "fees/payment/Payment.h"

#include "fees/common/Lists.h"

#include "core/base/ActionUnit.h"
#include "core/base/GridLook.h"
#include "registers/plans/PlanRegister.h"

#include "platform/Settings.h"
#include "platform/db/UnitBatch.h"
#include "platform/grid/Grid.h"

namespace fees {

namespace {

// A person is paid only while every fee row of the month's exams is still
// in a state the month was computed from (audited, or paid): a row moved
// back since waits for the month to be computed again, and the month is not
// paid nor its sheet handed out meanwhile.
QString sheetSelect(const db::SqlText &d)
{
    // The three ? are bound in the order of the text: agreement number, year, month. The left
    // joins keep a record whose person or branch row is missing, with NULL in those columns. x_h
    // is 0 in each row until the rows are numbered.
    return QStringLiteral(
               "SELECT 0 AS x_h, t_kgs.xh, t_gzry.xm, t_gzry.yhzh, '1' AS hb, t_khh.khh_bh, '05100' AS ywzl, "
               "CAST(? AS VARCHAR(9)) AS xysh, %1 AS khh, %2 AS sflwf, t_kgs.yflwf, %3 AS kk, t_kgs.ks1, "
               "t_kgs.ks2, t_kgs.ks3 FROM t_kgs LEFT JOIN t_gzry ON t_kgs.xh = t_gzry.xh "
               "LEFT JOIN t_khh ON t_gzry.khh_xh = t_khh.khh_xh WHERE t_kgs.ksnd = ? AND t_kgs.ksyf = ? "
               "AND NOT %4 ORDER BY t_kgs.xh")
        .arg(d.concat(QStringLiteral("rtrim(t_khh.khh_mc)"), QStringLiteral("t_gzry.khh")),
             taxedNetFeeOf(QStringLiteral("t_kgs")), deductionOf(QStringLiteral("t_kgs")),
             feeLeftAuditOf(QStringLiteral("t_kgs")));
}

// The amounts a sheet row hands out, in the sheet's order.
constexpr const char16_t *SheetAmounts[] = {u"sflwf", u"yflwf", u"kk", u"ks1", u"ks2", u"ks3"};

// A sheet's amount as handed out: empty for none.
QString figureText(const Money &m)
{
    return m ? m->toString() : QString();
}

} // namespace

QString agreementNumber()
{
    // Cut to nine characters, the width xysh has both in the select's CAST and in the grid column.
    return platform::Settings::text(AgreementSetting).left(9);
}

QString excludedUnit()
{
    return platform::Settings::text(ExcludedUnitSetting).trimmed();
}

dw::GridDef d_lwf_sh(const db::SqlText &sqlText)
{
    dw::GridDef d;
    d.name = QStringLiteral("d_lwf_sh");
    d.select = sheetSelect(sqlText);
    auto money = [](const char *name) { return dw::decimal(QString::fromUtf8(name), 4).readOnly(); };
    d.columns = {
        dw::number(QStringLiteral("x_h")).header(QStringLiteral("\n序号")).readOnly(),
        dw::number(QStringLiteral("xh")).readOnly(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("\n姓名")).readOnly(),
        dw::text(QStringLiteral("yhzh"), 19).readOnly(),
        dw::text(QStringLiteral("hb"), 1).readOnly(),
        dw::text(QStringLiteral("khh_bh"), 12).readOnly(),
        dw::text(QStringLiteral("ywzl"), 5).readOnly(),
        dw::text(QStringLiteral("xysh"), 9).readOnly(),
        dw::text(QStringLiteral("khh"), 80).readOnly(),
        money("sflwf"), money("yflwf"), money("kk"), money("ks1"), money("ks2"), money("ks3"),
    };
    return d;
}

dw::GridDef d_ksjh_month()
{
    dw::GridDef d = registers::d_ksjh();
    // The text must match the register's select exactly, since replace changes nothing when it
    // finds no match and the two ? for year and month would then be absent.
    d.select.replace(QStringLiteral("WHERE gd = '0'"), QStringLiteral("WHERE ksnd = ? AND ksyf = ?"));
    d.update = {};
    for (dw::ColumnDef &c : d.columns)
        c.readOnly();
    return d;
}

// The select is set anew on each call, so the agreement number is the one in the settings at that
// moment. A negative result means the read failed; 0 means the month has no rows.
long retrieveSheet(dw::Grid &sheet, const TaxMonth &month)
{
    sheet.setSelect(sheetSelect(sheet.sqlca().sql()), {agreementNumber(), month.year, month.month});
    return sheet.retrieve();
}

// Each row gives seven texts, the staff number and the amounts in the order of SheetAmounts. A
// NULL amount becomes an empty text but keeps its place, so the later amounts do not shift.
SheetFigures sheetFigures(const dw::Grid &sheet)
{
    SheetFigures figures;
    for (int r = 1; r <= sheet.rowCount(); ++r) {
        QStringList line{QString::number(sheet.itemInteger(r, u"xh"))};
        for (const char16_t *column : SheetAmounts) {
            const dw::Value v = sheet.item(r, column);
            line << figureText(v.isNull() ? Money() : Money(v.toDecimal()));
        }
        figures << line;
    }
    return figures;
}

// Must give the same shape as the overload for a grid: r.amounts has to follow the order of
// SheetAmounts and the records the sheet's row order, because the lists are compared position by
// position.
SheetFigures sheetFigures(const std::vector<MonthRecord> &records)
{
    SheetFigures figures;
    for (const MonthRecord &r : records) {
        QStringList line{QString::number(r.xh)};
        for (const Money &m : r.amounts)
            line << figureText(m);
        figures << line;
    }
    return figures;
}

db::WriteOutcome sheetToHandOut(dw::Grid &sheet, const TaxMonth &month, const SheetFigures &shown)
{
    db::Sqlca &sqlca = sheet.sqlca();
    core::ActionUnit tx(sqlca);
    if (!tx.ok())
        return tx.stop();
    // Under the month's lock, read with it: the records standing for exactly
    // the audited fees of the month's exams, and the month paid; then the
    // sheet, read again, as it was shown.
    db::UnitBatch reads(tx);
    // Both reads are only queued here and sent with lockMonth below; their results may be used
    // only after it has returned a value.
    PayableRead payable(reads, month);
    // COALESCE makes a NULL zt count as unpaid; without it the comparison would yield NULL and the
    // row would slip out of the count.
    const int unpaidRead = reads.add(
        QStringLiteral("SELECT count(*) FROM t_kgs WHERE ksnd = ? AND ksyf = ? AND COALESCE(zt, '') <> '1'"),
        {month.year, month.month});
    const auto held = lockMonth(tx, month, reads);
    if (!held)
        return db::failureOutcome(sqlca);
    if (db::WriteOutcome checked = payable.outcome(sqlca.values(), *held); !checked.done())
        return checked;
    const auto notPaid = [] { return db::refusedOutcome(TaxNotPaid, NotPaidText); };
    db::ReadRows unpaid = reads.rows(unpaidRead);
    // A count gives one row even when nothing matches, so a missing row means that the read
    // failed.
    if (!unpaid.next())
        return db::failureOutcome(sqlca);
    if (unpaid.value(0).toLongLong() > 0)
        return notPaid();
    if (retrieveSheet(sheet, month) < 0)
        return db::failureOutcome(sqlca);
    // A month without any records has an unpaid count of 0 and passes the test above, so the empty
    // sheet is refused here.
    if (sheet.rowCount() == 0)
        return notPaid();
    // One amount altered, or a row added or gone, makes the lists differ. The grid already holds
    // the new rows by then, while shown still has the old figures.
    if (sheetFigures(sheet) != shown)
        return db::refusedOutcome(TaxFiguresChanged, FiguresChangedText);
    // Nothing was written: the unit only held the month still for the read.
    return tx.commit() ? db::doneOutcome(0) : db::failureOutcome(sqlca);
}

// Year and month go in the order of the two ? that d_ksjh_month puts into its select, so the grid
// must be made from that definition.
long retrieveMonthExams(dw::Grid &exams, const TaxMonth &month)
{
    return exams.retrieve({month.year, month.month});
}

QString sheetTitle(const QString &authority, const TaxMonth &month)
{
    return authority + month.year + QStringLiteral("年") + month.month + QStringLiteral("月考试劳务费汇总表");
}

void numberRows(dw::Grid &sheet)
{
    for (int r = 1; r <= sheet.rowCount(); ++r)
        sheet.setItem(r, u"x_h", QVariant(r));
}

void bankColumns(dw::Grid &sheet)
{
    const QVariant empty(QString{});
    for (int r = 1; r <= sheet.rowCount(); ++r) {
        sheet.setItem(r, u"x_h", QVariant(r));
        // Only a branch number that is present but blank switches the row to hb "2". A NULL one,
        // as when no branch row was joined, leaves the row with hb "1" and its other columns as
        // read.
        if (!sheet.item(r, u"khh_bh").isNull() && sheet.itemText(r, u"khh_bh").trimmed().isEmpty()) {
            sheet.setItem(r, u"hb", QVariant(QStringLiteral("2")));
            sheet.setItem(r, u"ywzl", empty);
            sheet.setItem(r, u"xysh", empty);
            sheet.setItem(r, u"khh", empty);
        }
        // Tested apart from the branch: a trimmed account of 18 characters loses xysh, one of 19
        // keeps it, and a NULL account is passed over.
        if (!sheet.item(r, u"yhzh").isNull() && sheet.itemText(r, u"yhzh").trimmed().size() < 19)
            sheet.setItem(r, u"xysh", empty);
    }
}

rpt::ReportDef d_lwf_sh_report(const QString &title)
{
    rpt::ReportDef d;
    rpt::Font font;
    font.face = QStringLiteral("宋体");
    font.points = 10;
    // An empty format marks a column that is no amount: it is not right-aligned and gets no total.
    struct Col {
        const char *name, *head;
        int x, w;
        const char *format;
    };
    // The amount columns hold 99,999,999.99 (a month's totals) whole at 10
    // points in the installed CJK serif face, with the cell's insets.
    const Col cols[] = {
        {"x_h", "\n序号", 0, 180, ""},
        {"xm", "\n姓名", 180, 400, ""},
        {"sflwf", "实发\n劳务费(元)", 580, 460, "###,##0.00 "},
        {"yflwf", "劳务费\n总额(元)", 1040, 460, "###,##0.00 "},
        {"kk", "扣餐费\n(元)", 1500, 460, "###,##0.00 "},
        {"ks1", "开票税费\n(元)", 1960, 460, "###,##0.00 "},
        {"ks2", "个人所得税\n(元)", 2420, 460, "###,##0.00 "},
        {"ks3", "其他税费\n(元)", 2880, 460, "###,##0.00 "},
    };
    // The width is the last column's x plus its w, 2880 + 460 = 3340, so title and footer centre
    // over the whole table. The total's label is 580 wide, the 180 + 400 of the first two columns,
    // and ends where the first amount begins. Changing a column means adjusting these too.
    const int left = 40, width = 3340;
    d.header.height = 330;
    rpt::Font titleFont = font;
    titleFont.points = 16;
    titleFont.weight = 700;
    d.header.text(QStringLiteral("t_bt"), title, left, 10, width, 130).withFont(titleFont).center();
    d.detail.height = 80;
    d.summary.height = 80;
    d.footer.height = 90;
    for (const Col &c : cols) {
        const QString name = QString::fromUtf8(c.name);
        d.header.text(name + QStringLiteral("_t"), QString::fromUtf8(c.head), left + c.x, 160, c.w, 170)
            .withFont(font).center().box();
        auto &o = d.detail.column(name, left + c.x, 0, c.w, 80).withFont(font).box();
        if (*c.format) {
            o.right().withFormat(QString::fromUtf8(c.format));
        } else if (name == QLatin1String("x_h")) {
            o.center();
        }
    }
    d.summary.text(QStringLiteral("t_2"), QStringLiteral("合计："), left, 0, 580, 80).withFont(font).center().box();
    // Counts amount columns only, so the totals are named compute_1 for sflwf up to compute_6 for
    // ks3.
    int n = 1;
    for (const Col &c : cols) {
        if (!*c.format)
            continue;
        d.summary
            .compute(QStringLiteral("compute_%1").arg(n++),
                     QStringLiteral("sum(%1 for all)").arg(QString::fromUtf8(c.name)), left + c.x, 0, c.w, 80)
            .withFont(font)
            .right()
            .box()
            .withFormat(QString::fromUtf8(c.format))
            .shrunk(); // totals beyond a month's go smaller, on their line
    }
    d.footer.compute(QStringLiteral("page_1"), QStringLiteral("'第' + page() + '页，共 ' + pageCount() + '页'"), left,
                     10, width, 80)
        .withFont(font).center();
    return d;
}

void fitPaymentSummaryRows(rpt::Report &summary)
{
    rpt::growRowsToFit(summary, {QStringLiteral("xm")});
}

} // namespace fees
