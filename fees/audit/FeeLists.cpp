/*
 * Defines the fee list of one site in one exam, its printable bank sheet, and the exam and unit
 * choices that go with them. The fee list holds each staff row of the site and lets only the
 * remark be changed, while the bank sheet holds audited or paid fees only. Both take deduction and
 * net fee from deductionOf and netFeeOf, so their amounts agree. The grid definitions carry
 * selects with open placeholders; retrieveFeeList and retrieveBankSheet set the select again with
 * its values before reading. The report finds its data by the column names of d_lwf_kq.
 */
#include "fees/audit/FeeLists.h"

#include "core/Codes.h"
#include "core/text/AccountPhone.h"
#include "fees/common/Lists.h"

#include "core/base/GridLook.h"

#include "core/AppState.h"
#include "core/dddw/DropDowns.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"
#include "platform/grid/Grid.h"
#include "platform/report/Renderer.h"
#include "platform/report/Report.h"

#include <algorithm>
#include <cmath>

namespace fees {

namespace {

// Shared by both lists, so screen and bank sheet come from the database in the same order. Within
// a site a higher gzzt code comes before a lower one, then follow post, group and position.
const QString SiteOrder = QStringLiteral(
    " ORDER BY t_ksry.gzdwdm, t_ksry.gzzt DESC, t_ksry.gzgwdm, t_ksry.fz, t_ksry.y_e_s");

// The deduction and net fee read as the money outputs read them (only the
// remark is written back).
QString feeListSelect(const db::SqlText &d)
{
    // The placeholders take the exam id, then the site code. The left join keeps a fee whose
    // person has no row in t_gzry, so the totals still include it.
    return QStringLiteral(
               "SELECT t_ksry.lwfsh, t_ksry.gzgwdm, t_ksry.xh, t_gzry.xm, t_ksry.gzcc, t_ksry.lwf, %1 AS kk, %2 AS sflwf, "
               "t_ksry.bz, t_ksry.ks_id, t_ksry.gzdwdm, t_ksry.gzzt, t_ksry.fz, t_ksry.y_e_s FROM t_ksry "
               "LEFT JOIN t_gzry ON t_ksry.xh = t_gzry.xh WHERE t_ksry.ks_id = ? AND t_ksry.gzdwdm = ?")
        .arg(deductionOf(QStringLiteral("t_ksry")), netFeeOf(d, QStringLiteral("t_ksry")));
}

// Only fees that passed the authority's audit (or were paid) are paid out: a
// row entered or submitted after the audit waits for its own.
QString bankSheetSelect(const db::SqlText &d, bool paidOnly)
{
    // The placeholders are filled in the order of the text: agreement number, exam id, site code.
    // paidOnly adds the condition of a fee above 0; the audit condition %5 applies either way. x_h
    // is selected as 0 and numbered after the read. The arguments go into one arg call, which
    // replaces all markers in a single pass.
    return QStringLiteral(
               "SELECT 0 AS x_h, t_ksry.xh, t_gzry.xm, t_gzry.xbdm, t_gzry.sfzh, t_gzry.yhzh, '1' AS hb, t_khh.khh_bh, "
               "'05100' AS ywzl, CAST(? AS VARCHAR(9)) AS xysh, %1 AS khh, %3 AS sflwf, t_ksry.gzcc, t_ksry.bz, "
               "t_gzry.jtdh, t_ksry.lwf, %4 AS kk FROM t_ksry LEFT JOIN t_gzry ON t_ksry.xh = t_gzry.xh "
               "LEFT JOIN t_khh ON t_gzry.khh_xh = t_khh.khh_xh WHERE t_ksry.ks_id = ?%2 AND t_ksry.gzdwdm = ? "
               "AND %5")
               .arg(d.concat(QStringLiteral("rtrim(t_khh.khh_mc)"), QStringLiteral("t_gzry.khh")),
                    paidOnly ? QStringLiteral(" AND t_ksry.lwf > 0") : QString(), netFeeOf(d, QStringLiteral("t_ksry")),
                    deductionOf(QStringLiteral("t_ksry")), auditedFeeOf(QStringLiteral("t_ksry"), true))
        + SiteOrder;
}

// The entries follow the way of a fee: entered, submitted by the site, audited by the authority,
// transferred.
std::vector<dw::CodeEntry> feeStates()
{
    return {{QStringLiteral("考点未审核"), FeeEntered},
            {QStringLiteral("考点已审核"), FeeSubmitted},
            {QStringLiteral("考区已审核"), FeeAudited},
            {QStringLiteral("已转账"), FeePaid}};
}

} // namespace

// applyPostFilter looks only at the first two characters, so each entry has to begin with its
// code. 99 is a choice of this list that stands for every post other than 01.
QStringList postFilterEntries()
{
    return {QStringLiteral("00-全部"), QStringLiteral("01-监考员"), QStringLiteral("99-其他工作人员")};
}

// Example: an entry starting with 99 gives the filter gzgwdm<>'01', and one starting with 01 gives
// gzgwdm='01'. Any other text, an empty one included, keeps 1=1 and shows all rows.
void applyPostFilter(dw::Grid &feeList, const QString &entryText)
{
    const QString code = entryText.left(2);
    QString filter = QStringLiteral("1=1");
    if (code == core::post::Invigilator)
        filter = QStringLiteral("gzgwdm='01'");
    else if (code == QLatin1String("99"))
        filter = QStringLiteral("gzgwdm<>'01'");
    feeList.setFilter(filter);
    feeList.filter();
    // Sorting comes after filtering, so that rows brought back into view also take their proper
    // place.
    feeList.setSort(StandardFeeOrder);
    feeList.sort();
}

// Offers exams that have staff rows and whose kgs is still '0', that is, whose fees are not yet
// taxed into a month; gd must be '0' as well. Everyone but the administrator sees only exams of
// their own code.
std::optional<QStringList> auditExams(db::Sqlca &sqlca, const core::AppState &app)
{
    QString sql = QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE gd = '0' AND kgs = '0' "
                                 "AND ks_id IN (SELECT ks_id FROM t_ksry)");
    db::Params params;
    if (app.cz_bh != core::AdministratorCode) {
        sql += QStringLiteral(" AND dm = ?");
        params << app.cz_bh;
    }
    return loadEntries(sqlca, sql + QStringLiteral(" ORDER BY ks_id"), params);
}

// Has three cases: a user outside the authority gets the exams that occur in t_kdsz, a department
// of the authority gets its own, and the administrator gets all. Taxed exams are included here,
// unlike in auditExams, and the highest exam id comes first.
std::optional<QStringList> queryExams(db::Sqlca &sqlca, const core::AppState &app)
{
    QString sql = QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh");
    db::Params params;
    if (!app.isAuthorityUser()) {
        sql += QStringLiteral(" WHERE ks_id IN (SELECT ks_id FROM t_kdsz)");
    } else if (app.cz_bh != core::AdministratorCode) {
        sql += QStringLiteral(" WHERE dm = ?");
        params << app.cz_bh;
    }
    return loadEntries(sqlca, sql + QStringLiteral(" ORDER BY ks_id DESC"), params);
}

// Returns the user's unit as a list, ready for a drop-down. A result without a value is passed on,
// so the caller can tell a failed read from an unknown unit.
std::optional<QStringList> ownUnitEntry(db::Sqlca &sqlca, const QString &unitCode)
{
    auto entries = loadEntries(sqlca, QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm = ?"), {unitCode});
    // An unknown unit code yields one blank entry, so a successful result always has a first
    // entry.
    if (entries && entries->isEmpty())
        entries->append(QStringLiteral(" "));
    return entries;
}

// Cuts at the first blank only, so a name with blanks of its own stays whole: "12 Spring Exam"
// gives "Spring Exam". A text without a blank gives an empty name.
QString examNameOf(const QString &entryText)
{
    const int blank = entryText.indexOf(u' ');
    return blank < 0 ? QString() : entryText.mid(blank + 1);
}

// Differs from examNameOf in keeping the blank in front: "12 Spring Exam" gives " Spring Exam",
// ready to be appended to other text.
QString examPartOf(const QString &entryText)
{
    const int blank = entryText.indexOf(u' ');
    return blank < 0 ? QString() : entryText.mid(blank);
}

// The remark is the one updatable column; state, amounts and sessions are for reading. ks_id is
// hidden but is part of the key, because the same person can have a row in several exams. The
// site, state, group and position columns are carried along hidden.
dw::GridDef d_lwf_kqxs(const db::SqlText &sqlText)
{
    dw::GridDef d;
    d.name = QStringLiteral("d_lwf_kqxs");
    // The exam and site are still open here, so the grid has to be read through retrieveFeeList.
    d.select = feeListSelect(sqlText) + SiteOrder;
    const QString sortTip = QStringLiteral("单击标题栏可以对列表进行排序");
    d.columns = {
        dw::text(QStringLiteral("lwfsh"), 1).header(QStringLiteral("\n审核情况")).tip(QStringLiteral("审核情况"))
            .codeTable(feeStates()).readOnly(),
        dw::text(QStringLiteral("gzgwdm"), 2).header(QStringLiteral("\n工作岗位")).tip(QStringLiteral("所从事的岗位"))
            .dropDown(core::dddw::d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")).readOnly(),
        dw::number(QStringLiteral("xh")).header(QStringLiteral("\n编号")).tip(QStringLiteral("人员编号")).key().readOnly(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("\n姓名")).tip(QStringLiteral("姓名")).readOnly().fitRows(),
        dw::decimal(QStringLiteral("gzcc"), 1).header(QStringLiteral("场数/\n天数")).tip(QStringLiteral("参加了几场考试"))
            .displayFormat(QStringLiteral("###0.0")).readOnly(),
        // One money format for every amount of the list and its totals.
        dw::number(QStringLiteral("lwf")).header(QStringLiteral("应发\n劳务费(元)")).tip(QStringLiteral("应发多少劳务费"))
            .displayFormat(QStringLiteral("###,##0.00")).holds(QStringLiteral("9,999,999.00")).readOnly(),
        dw::decimal(QStringLiteral("kk"), 2).header(QStringLiteral("代扣\n餐费(元)")).displayFormat(QStringLiteral("###,##0.00"))
            .readOnly(),
        dw::decimal(QStringLiteral("sflwf"), 2).header(QStringLiteral("可发\n劳务费(元)"))
            .displayFormat(QStringLiteral("###,##0.00")).holds(QStringLiteral("9,999,999.00")).readOnly(),
        // A remark of 20 full-width characters shows whole.
        dw::text(QStringLiteral("bz"), 20).header(QStringLiteral("\n备注")).limit(20).holds(QString(20, QChar(0x4E2D)))
            .updatable(),
        dw::number(QStringLiteral("ks_id")).key().readOnly().hidden(),
        dw::text(QStringLiteral("gzdwdm"), 9).readOnly().hidden(),
        dw::text(QStringLiteral("gzzt"), 1).readOnly().hidden(),
        dw::number(QStringLiteral("fz")).readOnly().hidden(),
        dw::number(QStringLiteral("y_e_s")).readOnly().hidden(),
    };
    // Done in one loop after the columns are defined, so a column added to the list gets the
    // sorting hint too.
    for (dw::ColumnDef &c : d.columns)
        c.headerTip(sortTip);
    d.summary = {
        dw::summary(QStringLiteral("compute_1"), QStringLiteral("count(xh for all)")).under(QStringLiteral("xh"))
            .label(QStringLiteral("总人数:")),
        dw::summary(QStringLiteral("compute_2"), QStringLiteral("sum(lwf for all)")).under(QStringLiteral("lwf"))
            .label(QStringLiteral("合计:")).displayFormat(QStringLiteral("###,##0.00")),
        dw::summary(QStringLiteral("compute_3"), QStringLiteral("sum(kk for all)")).under(QStringLiteral("kk"))
            .displayFormat(QStringLiteral("###,##0.00")),
        dw::summary(QStringLiteral("compute_5"), QStringLiteral("sum(sflwf for all)")).under(QStringLiteral("sflwf"))
            .displayFormat(QStringLiteral("###,##0.00")),
    };
    core::standardLook(d);
    // An export holds the columns the list shows, under their captions.
    d.exportsShownColumns = true;
    // The remark is written by the row's key and its value as read, so a
    // remark another client changed meanwhile is not overwritten.
    d.update = {QStringLiteral("t_ksry"), dw::WhereMode::KeyAndUpdatable};
    return d;
}

// Reads the list for another exam or site and returns what retrieve returned.
long retrieveFeeList(dw::Grid &feeList, int ksId, const QString &site)
{
    // Removes a filter left by applyPostFilter, which would hide part of the new rows. A caller
    // that wants the post choice kept has to apply it again after the read.
    feeList.setFilter(QString());
    feeList.filter();
    feeList.setSelect(feeListSelect(feeList.sqlca().sql()) + SiteOrder, {ksId, site});
    return feeList.retrieve();
}

// Lists the columns under the names given in bankSheetSelect. lwfbz is not selected but computed
// as gross fee by sessions: 300 for 2.5 sessions gives 120.00. The select set here asks for fees
// above 0, but retrieveBankSheet replaces it according to its scope.
dw::GridDef d_lwf_kq(const db::SqlText &sqlText)
{
    dw::GridDef d;
    d.name = QStringLiteral("d_lwf_kq");
    d.select = bankSheetSelect(sqlText, true);
    d.columns = {
        dw::number(QStringLiteral("x_h")).header(QStringLiteral("序号")),
        // (The columns the printed sheet leaves out carry captions too: an
        // exported file's heading line names every column.)
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别")),
        dw::text(QStringLiteral("sfzh"), 18).header(QStringLiteral("身份证号")),
        dw::text(QStringLiteral("yhzh"), 19).header(QStringLiteral("银行账号")),
        dw::text(QStringLiteral("hb"), 1).header(QStringLiteral("行别")),
        dw::text(QStringLiteral("khh_bh"), 12).header(QStringLiteral("联行号")),
        dw::text(QStringLiteral("ywzl"), 5).header(QStringLiteral("业务种类")),
        dw::text(QStringLiteral("xysh"), 9).header(QStringLiteral("协议书号")),
        dw::text(QStringLiteral("khh"), 80).header(QStringLiteral("开户银行")),
        // Net fee and deduction keep their cents: the bank pays what the
        // site computed.
        dw::decimal(QStringLiteral("sflwf"), 2).header(QStringLiteral("实发\n(元)")),
        dw::decimal(QStringLiteral("gzcc"), 1).header(QStringLiteral("场数/\n天数")).displayFormat(QStringLiteral("##0.0")),
        dw::text(QStringLiteral("bz"), 20).header(QStringLiteral("备注")),
        dw::text(QStringLiteral("jtdh"), 20).header(QStringLiteral("联系电话")),
        dw::number(QStringLiteral("lwf")).header(QStringLiteral("应发\n(元)")),
        dw::decimal(QStringLiteral("kk"), 2).header(QStringLiteral("扣餐费\n(元)")),
    };
    // The sheet is output only: no column can be edited, and no update table is set.
    for (dw::ColumnDef &c : d.columns)
        c.readOnly();
    // Without sessions the quotient is empty.
    d.computedFields = {dw::computed(QStringLiteral("lwfbz"), QStringLiteral("lwf / gzcc"))
                            .header(QStringLiteral("标准\n(元)")).displayFormat(QStringLiteral("###0.00"))};
    return d;
}

long retrieveBankSheet(dw::Grid &sheet, int ksId, const QString &site, const BankSheetScope &scope)
{
    sheet.setFilter(QString());
    sheet.filter();
    // The agreement number is cut to nine characters to fit both the VARCHAR(9) of the select and
    // the width of the xysh column. The values must keep the order of the placeholders.
    sheet.setSelect(bankSheetSelect(sheet.sqlca().sql(), scope.paidOnly), {scope.agreement.left(9), ksId, site});
    const long n = sheet.retrieve();
    // Replaces the 0 from the select by a running number from 1, in the order the rows were read.
    // The loop goes by rowCount and not by n, so the result of retrieve reaches the caller
    // unchanged.
    for (int r = 1; r <= sheet.rowCount(); ++r)
        sheet.setItem(r, u"x_h", QVariant(r));
    return n;
}

rpt::ReportDef d_lwf_kq_report(const QString &title, const QString &siteLine)
{
    rpt::ReportDef d;
    rpt::Font font;
    font.face = QStringLiteral("宋体");
    font.points = 9;
    rpt::Font head = font;
    head.weight = 700;
    struct Col {
        const char *name, *head;
        int x, w;
        const char *format;
    };
    // The account and amount columns hold 19 and 9999999.99 of the font's
    // widest digit whole at 9 points in the installed CJK serif face, with
    // the cell's insets, at the resolutions of office printers; the sheet
    // stays within the margins of A4 upright.
    const Col cols[] = {
        {"x_h", "序号", 0, 150, ""},
        {"xm", "姓名", 150, 300, ""},
        {"jtdh", "联系电话", 450, 400, ""},
        {"lwfbz", "标准\n(元)", 850, 330, "###0.00"},
        {"gzcc", "场数/\n天数", 1180, 200, "##0.0"},
        {"lwf", "应发\n(元)", 1380, 330, "###0.00"},
        {"kk", "扣餐费\n(元)", 1710, 330, "###0.00"},
        {"sflwf", "实发\n(元)", 2040, 330, "###0.00"},
        {"yhzh", "银行账号", 2370, 650, ""},
        {"bz", "备注", 3020, 360, ""},
    };
    // Each column starts where the one before it ends, and the last ends at 3020 + 360 = 3380, the
    // full width. Widening one means moving all that follow and taking the space from another.
    const int left = 20, width = 3380;
    rpt::Font titleFont = font;
    titleFont.points = 16;
    titleFont.weight = 700;
    rpt::Font lineFont = font;
    lineFont.points = 12;
    // Holds three bands: the title from 10 to 130, the site line from 140 to 230, and the captions
    // from 240 to 400.
    d.header.height = 400;
    // An exam name of 40 characters and a site name of 50 go smaller.
    d.header.text(QStringLiteral("bt1_t"), title, left, 10, width, 120).withFont(titleFont).center().fitted();
    d.header.text(QStringLiteral("bt2_t"), siteLine, left, 140, width, 90).withFont(lineFont).center().fitted();
    d.detail.height = 76;
    // Caption and data cell use the same left edge and width, so their boxes form continuous
    // vertical lines.
    for (const Col &c : cols) {
        const QString name = QString::fromUtf8(c.name);
        d.header.text(name + QStringLiteral("_t"), QString::fromUtf8(c.head), left + c.x, 240, c.w, 160)
            .withFont(head).center().box();
        auto &o = d.detail.column(name, left + c.x, 0, c.w, 76).withFont(font).box();
        // A column with a number format is set to the right. Account and phone numbers are digits
        // kept as text, so they take the digit lookup instead, and the running number is centred.
        // Name and remark keep the default.
        if (*c.format)
            o.right().withFormat(QString::fromUtf8(c.format));
        else if (name == QLatin1String("yhzh") || name == QLatin1String("jtdh"))
            o.withLookup(core::printedDigits);
        else if (name == QLatin1String("x_h"))
            o.center();
    }
    d.summary.height = 90;
    const QString money = QStringLiteral("¥###,###,###0.00");
    struct Sum {
        const char *name, *label, *column;
        int x;
    };
    // Each total takes 460 for the label and 620 for the amount, 1080 together, which gives the
    // offsets 0, 1080 and 2160. The last one ends at 3240, within the width of 3380.
    const Sum sums[] = {{"tj_zje", "应发劳务费合计：", "lwf", 0},
                        {"compute_1", "餐费合计：", "kk", 1080},
                        {"compute_2", "实发劳务费合计：", "sflwf", 2160}};
    const int labelWidth = 460; // eight characters in bold
    for (const Sum &s : sums) {
        d.summary.text(QString::fromUtf8(s.name) + QStringLiteral("_l"), QString::fromUtf8(s.label), left + s.x, 10,
                       labelWidth, 76)
            .withFont(head).right();
        // Builds one expression per total; for lwf it sums that column over all rows, formats the
        // sum as money and adds the currency word.
        d.summary.compute(QString::fromUtf8(s.name),
                          QStringLiteral("string(sum(%1 for all), '%2') + '元'").arg(QString::fromUtf8(s.column), money),
                          left + s.x + labelWidth, 10, 620, 76)
            .withFont(font).left().shrunk();
    }
    d.footer.height = 90;
    d.footer.compute(QStringLiteral("page_1"), QStringLiteral("'第' + page() + '页，共 ' + pageCount()+'页'"), left, 10,
                     width, 76)
        .withFont(font).center();
    return d;
}

void fitBankSheetRows(rpt::Report &sheet)
{
    // These three texts can be longer than their narrow columns, so their rows grow. The account
    // number is not named, as its column is already wide enough for 19 digits.
    rpt::growRowsToFit(sheet, {QStringLiteral("xm"), QStringLiteral("jtdh"), QStringLiteral("bz")});
}

} // namespace fees
