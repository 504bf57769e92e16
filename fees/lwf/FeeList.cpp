/*
 * Defines the grids of a site's fee rows and of the fee standards, reads the exams and sites to
 * choose from, and runs the passes that calculate, fill in and check the amounts. calculateAll and
 * fillAll copy a row into a FeeRow, let the fee rules change it and store it back through
 * storeFeeRowAt, all in memory until the list is saved. The state in lwfsh steers these passes:
 * they work on rows at Entered and skip the others. guardStates belongs between the last edit and
 * the save, because it marks the state of the changed rows for the update.
 */
#include "fees/lwf/FeeList.h"

#include "core/Codes.h"
#include "fees/common/Lists.h"
#include "fees/common/FeeWrites.h"

#include "core/base/GridLook.h"

#include "core/AppState.h"
#include "core/dddw/DropDowns.h"
#include "platform/db/IntegerRows.h"
#include "platform/db/Sqlca.h"

#include <QHash>

namespace fees::lwf {

namespace {

// Selects the same columns in the same order as SiteListColumns and as the column list of
// d_lwf_kd, so a change to one has to be made in all three. The left join keeps a duty row whose
// person has no staff record, with an empty name.
const QString ListColumns = QStringLiteral(
    "SELECT t_ksry.gzgwdm, t_ksry.xh, t_gzry.xm, t_ksry.gzcc, t_ksry.lwf, t_ksry.kk, t_ksry.sflwf, t_ksry.lwfsh, "
    "t_ksry.bz, t_ksry.ks_id, t_ksry.gzdwdm, t_ksry.gzzt, t_ksry.fz, t_ksry.y_e_s "
    "FROM t_ksry LEFT JOIN t_gzry ON t_ksry.xh = t_gzry.xh");

// A site's list takes each name by the person's key, one index probe a row:
// as a join it may be planned as a scan of all the staff once the rows on
// duty have been rewritten often enough since their statistics (the planner
// then counts the table's new pages as rows).
const QString SiteListColumns = QStringLiteral(
    "SELECT t_ksry.gzgwdm, t_ksry.xh, (SELECT t_gzry.xm FROM t_gzry WHERE t_gzry.xh = t_ksry.xh) AS xm, t_ksry.gzcc, "
    "t_ksry.lwf, t_ksry.kk, t_ksry.sflwf, t_ksry.lwfsh, t_ksry.bz, t_ksry.ks_id, t_ksry.gzdwdm, t_ksry.gzzt, t_ksry.fz, "
    "t_ksry.y_e_s FROM t_ksry");

// Typing goes only into rows still at '0' (an empty state counts as not).
const QString NotEntered = QStringLiteral("isnull(lwfsh) or lwfsh<>'0'");

// Spliced into the selects on t_lwfbz, t_ksry and t_kdsz alike. marksOf reads the columns by
// position, so their order and number have to agree with Sessions.
const QString Marks = QStringLiteral("kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10");

// Only the display is translated: the column goes on holding the state code, which countInState
// and enteredAt compare.
std::vector<dw::CodeEntry> stateTexts()
{
    return {{QStringLiteral("未审核"), Entered},
            {QStringLiteral("考点已审核"), Submitted},
            {QStringLiteral("考区已审核"), Audited},
            {QStringLiteral("已转账"), Paid}};
}

// Null stays "no amount" instead of turning into 0, which keeps a fee not yet computed apart from
// a fee of nothing.
Amount amountOf(const dw::Value &v)
{
    if (v.isNull())
        return std::nullopt;
    return v.exactDecimal();
}

dw::Value valueOf(const Amount &a)
{
    return a ? dw::Value::decimal(*a) : dw::Value();
}

// Ten session columns starting at `first` of row `row` read.
std::array<Mark, Sessions> marksOf(const db::IntegerRows &rows, int row, int first)
{
    // Every mark starts value-initialized, and a NULL column leaves it that way.
    std::array<Mark, Sessions> m{};
    for (int i = 0; i < Sessions; ++i)
        if (const auto &v = rows.at(row, first + i))
            m[i] = int(*v);
    return m;
}

} // namespace

dw::GridDef d_lwf_kd()
{
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    dw::GridDef d;
    d.name = QStringLiteral("d_lwf_kd");
    d.select = ListColumns + QStringLiteral(" ORDER BY t_ksry.gzdwdm, t_ksry.gzgwdm, t_ksry.gzzt DESC, t_ksry.fz, "
                                            "t_ksry.y_e_s");
    // The operator types gzcc, kk and bz, and only while the row is at '0'. lwf, sflwf and lwfsh
    // are closed to typing yet updatable, because code sets them through setItem. The hidden ks_id
    // forms the row's key together with xh, so both must stay in the select.
    d.columns = {
        dw::text(QStringLiteral("gzgwdm"), 2).header(QStringLiteral("工作岗位")).tip(QStringLiteral("工作岗位名称"))
            .dropDown(core::dddw::d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")).readOnly(),
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).tip(QStringLiteral("人员编号"))
            .align(Qt::AlignCenter).key().readOnly(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).tip(QStringLiteral("姓名")).readOnly()
            .fitRowsWithinView(),
        dw::decimal(QStringLiteral("gzcc"), 1).header(QStringLiteral("场数/\n天数"))
            .tip(QStringLiteral("参加考试工作的场数")).displayFormat(QStringLiteral("##0.0 ")).align(right)
            .protectWhen(NotEntered).updatable(),
        dw::number(QStringLiteral("lwf")).header(QStringLiteral("应发\n劳务费(元)")).tip(QStringLiteral("劳务费金额"))
            .displayFormat(QStringLiteral("###,##0.00 ")).align(right).readOnly().updatable().fitRowsWithinView(),
        dw::decimal(QStringLiteral("kk"), 2).header(QStringLiteral("代扣\n餐费(元)"))
            .displayFormat(QStringLiteral("###,##0.00 ")).align(right).protectWhen(NotEntered).updatable()
            .fitRowsWithinView(),
        dw::decimal(QStringLiteral("sflwf"), 2).header(QStringLiteral("可发\n劳务费(元)"))
            .displayFormat(QStringLiteral("###,##0.00 ")).align(right).readOnly().updatable().fitRowsWithinView(),
        dw::text(QStringLiteral("lwfsh"), 1).header(QStringLiteral("审核情况")).codeTable(stateTexts()).readOnly()
            .updatable(),
        dw::text(QStringLiteral("bz"), 20).header(QStringLiteral("备注")).limit(20).protectWhen(NotEntered).updatable()
            .fitRowsWithinView(),
        dw::number(QStringLiteral("ks_id")).key().readOnly().hidden(),
        dw::text(QStringLiteral("gzdwdm"), 9).readOnly().hidden(),
        dw::text(QStringLiteral("gzzt"), 1).readOnly().hidden(),
        dw::number(QStringLiteral("fz")).readOnly().hidden(),
        dw::number(QStringLiteral("y_e_s")).readOnly().hidden(),
    };
    // Since xh is never NULL in t_ksry, counting it counts every person listed.
    d.summary = {
        dw::summary(QStringLiteral("t_2"), QString()).under(QStringLiteral("gzgwdm")).label(QStringLiteral("总人数:")),
        dw::summary(QStringLiteral("compute_2"), QStringLiteral("count(xh for all)")).under(QStringLiteral("xh")),
        dw::summary(QStringLiteral("t_1"), QString()).under(QStringLiteral("gzcc")).label(QStringLiteral("合计:")),
        dw::summary(QStringLiteral("compute_1"), QStringLiteral("sum(lwf for all)")).under(QStringLiteral("lwf"))
            .displayFormat(QStringLiteral("###,##0.00 ")),
        dw::summary(QStringLiteral("compute_3"), QStringLiteral("sum(kk for all)")).under(QStringLiteral("kk"))
            .displayFormat(QStringLiteral("###,##0.00 ")),
        dw::summary(QStringLiteral("compute_5"), QStringLiteral("sum(sflwf for all)")).under(QStringLiteral("sflwf"))
            .displayFormat(QStringLiteral("###,##0.00 ")),
    };
    core::standardLook(d);
    // Each changed row is found by its key and the values it changes as
    // read; guardStates() adds its fee state to them.
    d.update = {QStringLiteral("t_ksry"), dw::WhereMode::KeyAndModified};
    return d;
}

dw::GridDef d_lwfbz()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_lwfbz");
    // The order by lb carries meaning: standardsOf takes the first row as the fees and the second
    // as the meal amounts, so another sort would swap them.
    d.select = QStringLiteral("SELECT lb, ") + Marks + QStringLiteral(" FROM t_lwfbz ORDER BY lb");
    d.columns = {dw::text(QStringLiteral("lb"), 10).header(QStringLiteral("类别")).align(Qt::AlignCenter).key()
                     .readOnly().fitRowsWithinView()};
    for (int i = 1; i <= Sessions; ++i)
        d.columns.push_back(dw::number(QStringLiteral("kc%1").arg(i)).header(QStringLiteral("第%1场").arg(i))
                                .displayFormat(QStringLiteral("##0")).align(Qt::AlignCenter).updatable()
                                .fitRowsWithinView());
    core::standardLook(d);
    // Runs after standardLook so that no header tip is left, wherever it came from.
    for (dw::ColumnDef &c : d.columns)
        c.headerTipText.clear();
    // An amount another client changed since it was read is not overwritten.
    d.update = {QStringLiteral("t_lwfbz"), dw::WhereMode::KeyAndModified};
    return d;
}

QString siteListSelect()
{
    // The parameters are the exam number, then the site code.
    return SiteListColumns + QStringLiteral(" WHERE t_ksry.ks_id = ? AND t_ksry.gzdwdm = ? "
                                        "ORDER BY t_ksry.gzdwdm, t_ksry.gzzt DESC, t_ksry.gzgwdm, t_ksry.fz, "
                                        "t_ksry.y_e_s");
}

std::optional<QStringList> feeExams(db::Sqlca &sqlca, const core::AppState &app)
{
    // An exam whose tax month is computed drops out of the choice here, in line with the guard
    // untaxedExam, which refuses its changes.
    const QString current = QStringLiteral("SELECT ks_id, ksmc FROM t_ksjh WHERE gd = '0' AND kgs = '0' AND ");
    const QString order = QStringLiteral(" ORDER BY ks_id");
    // Asked before the authority role, so an operator who has both gets the exams of all
    // departments.
    if (app.isAdministrator())
        return loadEntries(sqlca, current + QStringLiteral("ks_id IN (SELECT ks_id FROM t_ksry)") + order);
    if (app.isAuthorityUser())
        return loadEntries(sqlca, current + QStringLiteral("dm = ? AND ks_id IN (SELECT ks_id FROM t_ksry)") + order,
                           {app.cz_bh});
    // A site user's exams come from the site's own t_kdsz rows, so an exam shows even before it
    // has staff rows.
    return loadEntries(sqlca, current + QStringLiteral("ks_id IN (SELECT ks_id FROM t_kdsz WHERE gzdwdm = ?)") + order,
                       {app.cz_bh});
}

std::optional<QStringList> feeSites(db::Sqlca &sqlca, const core::AppState &app, int examId)
{
    if (app.isAuthorityUser())
        return loadEntries(sqlca,
                           QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm IN "
                                          "(SELECT gzdwdm FROM t_ksry WHERE ks_id = ?) ORDER BY gzdwdm"),
                           {examId});
    // A site user gets the own unit whatever the exam; examId plays no part. Without a unit row
    // the list holds one blank entry instead of being empty, while nullopt after a database error
    // is passed on.
    auto own = loadEntries(sqlca, QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm = ?"), {app.cz_bh});
    if (own && own->isEmpty())
        own->append(QStringLiteral(" "));
    return own;
}

// Counts over the filtered rows too, so hiding rows does not change the look that lookOf derives
// from the count. A null state matches no code.
int countInState(const dw::Grid &list, const QString &state)
{
    const int column = list.columnIndex(u"lwfsh");
    int n = 0;
    for (dw::Buffer b : {dw::Buffer::Primary, dw::Buffer::Filtered}) {
        const int rows = b == dw::Buffer::Primary ? list.rowCount() : list.filteredCount();
        for (int r = 1; r <= rows; ++r) {
            const dw::Value v = list.item(r, column, b);
            if (!v.isNull() && v.toString() == state)
                ++n;
        }
    }
    return n;
}

// The earliest state present decides: one row at '0' among ten submitted ones makes the list
// Editable. An empty list, or one whose rows are all audited, paid or without a state, is
// ReadOnly.
Look lookOf(const dw::Grid &list)
{
    if (countInState(list, Entered) > 0)
        return Look::Editable;
    if (countInState(list, Submitted) > 0)
        return Look::Submitted;
    return Look::ReadOnly;
}

// The two rows are the fees and the meal amounts; standardsOf reads no further ones.
bool hasBothStandards(const dw::Grid &standards)
{
    return standards.rowCount() >= 2;
}

// With asRead the result holds the amounts as loaded, leaving out edits not yet saved; otherwise
// it holds what the grid shows now. When a row is missing, the default Standards comes back, with
// no amount set from the grid.
Standards standardsOf(const dw::Grid &standards, bool asRead)
{
    Standards s;
    if (!hasBothStandards(standards))
        return s;
    const auto value = [&](int row, int column) {
        return asRead && standards.isItemModified(row, column) ? standards.originalItem(row, column)
                                                               : standards.item(row, column);
    };
    // Index 0 is column kc1: grid rows and session columns count from 1, the arrays from 0.
    for (int i = 0; i < Sessions; ++i) {
        const int column = standards.columnIndex(QStringLiteral("kc%1").arg(i + 1));
        s.fee[i] = amountOf(value(1, column));
        s.meal[i] = amountOf(value(2, column));
    }
    return s;
}

namespace {
// The columns the fee arithmetic reads and writes, looked up once for a pass
// over the list.
struct FeeColumns {
    explicit FeeColumns(const dw::Grid &list)
        : gzgwdm(list.columnIndex(u"gzgwdm")), xh(list.columnIndex(u"xh")), gzcc(list.columnIndex(u"gzcc")),
          lwf(list.columnIndex(u"lwf")), kk(list.columnIndex(u"kk")), sflwf(list.columnIndex(u"sflwf")),
          lwfsh(list.columnIndex(u"lwfsh"))
    {
    }
    int gzgwdm, xh, gzcc, lwf, kk, sflwf, lwfsh;
};

FeeRow feeRowOf(const dw::Grid &list, int row, const FeeColumns &c)
{
    // The braces fill FeeRow by position, so this order has to follow its members.
    return {amountOf(list.item(row, c.gzcc)), amountOf(list.item(row, c.lwf)), amountOf(list.item(row, c.kk)),
            amountOf(list.item(row, c.sflwf))};
}

bool differs(const dw::Grid &list, int row, int column, const dw::Value &v)
{
    // Null against 0 is a change, null against null is not; the amounts are compared only when
    // both sides hold one.
    const dw::Value now = list.item(row, column);
    return now.isNull() != v.isNull() || (!v.isNull() && now.toDecimal() != v.toDecimal());
}

// A row whose amounts change is written whole: its amounts are one
// calculation, so the save sets them together and finds the row by all of
// them as read (an amount another client changed in between is never left
// beside amounts worked out from the old one). A row whose amounts all stay
// is not written.
void storeFeeRowAt(dw::Grid &list, int row, const FeeRow &fee, bool sessions, const FeeColumns &c)
{
    // The gross fee is whole yuan: the rules round it before it gets here.
    const dw::Value lwf = fee.lwf ? dw::Value::integer(fee.lwf->toInteger()) : dw::Value();
    const dw::Value gzcc = valueOf(fee.gzcc), kk = valueOf(fee.kk), sflwf = valueOf(fee.sflwf);
    // For a row holding 300, 10 and 290, new amounts of 300, 20 and 280 set all three, the equal
    // 300 included; the same calculation run again returns here. Without sessions a different gzcc
    // is neither noticed nor written.
    if (!(sessions && differs(list, row, c.gzcc, gzcc)) && !differs(list, row, c.lwf, lwf)
        && !differs(list, row, c.kk, kk) && !differs(list, row, c.sflwf, sflwf))
        return;
    if (sessions)
        list.setItem(row, c.gzcc, gzcc);
    list.setItem(row, c.lwf, lwf);
    list.setItem(row, c.kk, kk);
    list.setItem(row, c.sflwf, sflwf);
}

bool enteredAt(const dw::Grid &list, int row, const FeeColumns &c)
{
    // An empty state counts as not entered, the same rule by which NotEntered closes the cells to
    // typing.
    const dw::Value v = list.item(row, c.lwfsh);
    return !v.isNull() && v.stringRef() == Entered;
}
} // namespace

FeeRow feeRow(const dw::Grid &list, int row)
{
    // Looks up the columns on each call, which suits a single row; a loop should keep one
    // FeeColumns, as calculateAll does.
    return feeRowOf(list, row, FeeColumns(list));
}

void storeFeeRow(dw::Grid &list, int row, const FeeRow &fee, bool sessions)
{
    storeFeeRowAt(list, row, fee, sessions, FeeColumns(list));
}

// Sets the state of each changed row to the value it already has, which marks it modified and so
// brings it into the update's search. If kk was edited on a row read at '0' and another client has
// submitted the row since, the save no longer finds it and cannot overwrite a submitted fee. Rows
// edited after this call go without that protection.
void guardStates(dw::Grid &list)
{
    const int column = list.columnIndex(u"lwfsh");
    for (dw::Buffer b : {dw::Buffer::Primary, dw::Buffer::Filtered}) {
        const int rows = b == dw::Buffer::Primary ? list.rowCount() : list.filteredCount();
        // Unchanged rows are passed over, since setting an item would turn them into rows to save.
        for (int r = 1; r <= rows; ++r)
            if (list.rowStatus(r, b) == dw::RowStatus::DataModified && !list.isItemModified(r, column, b))
                list.setItem(r, column, list.item(r, column, b), b);
    }
}

bool isEntered(const dw::Grid &list, int row)
{
    return enteredAt(list, row, FeeColumns(list));
}

// Returns the refusal for the first row that fails, visible rows before filtered ones, or an empty
// text when all pass. Save and Submission share the tests on amounts; only Submission also demands
// a computed fee, so unfinished work can be saved. moveSiteFees tests the stored rows again under
// the lock, because they may differ from this list.
QString amountRefusal(const dw::Grid &list, AmountCheck check)
{
    const FeeColumns c(list);
    const int name = list.columnIndex(u"xm");
    const QString action = check == AmountCheck::Save ? QStringLiteral("保存") : QStringLiteral("上报");
    const db::Decimal zero(0);
    for (dw::Buffer b : {dw::Buffer::Primary, dw::Buffer::Filtered}) {
        const int rows = b == dw::Buffer::Primary ? list.rowCount() : list.filteredCount();
        for (int r = 1; r <= rows; ++r) {
            const dw::Value state = list.item(r, c.lwfsh, b);
            // Rows past '0' are closed to typing, so an operator could not act on a refusal that
            // names one of them.
            if (state.isNull() || state.stringRef() != Entered)
                continue;
            const Amount gzcc = amountOf(list.item(r, c.gzcc, b)), lwf = amountOf(list.item(r, c.lwf, b)),
                         kk = amountOf(list.item(r, c.kk, b)), sflwf = amountOf(list.item(r, c.sflwf, b));
            // The person named only for a row refused.
            const auto who = [&] {
                const dw::Value xm = list.item(r, name, b);
                return QStringLiteral("%1（编号 %2）")
                    .arg(xm.isNull() ? QString() : xm.toString().trimmed())
                    .arg(list.item(r, c.xh, b).toInteger());
            };
            // A missing amount is not below zero and passes.
            const auto below = [&](const Amount &a) { return a && *a < zero; };
            if (below(gzcc) || below(lwf) || below(kk))
                return who() + QStringLiteral("的场数或金额小于0，请修改后再%1！").arg(action);
            // A deduction of 50 against a fee of 40 is refused; 40 against 40 passes. While the
            // fee is not computed there is nothing to compare with.
            if (lwf && kk && *kk > *lwf)
                return who() + QStringLiteral("的代扣餐费（%1元）大于应发劳务费（%2元），请修改后再%3！")
                                   .arg(kk->toString(2), lwf->toString(2), action);
            // Comes after the comparison above because too large a deduction can also push the net
            // fee below zero, and the sentence with both figures tells the operator more.
            if (below(sflwf))
                return who() + QStringLiteral("的场数或金额小于0，请修改后再%1！").arg(action);
            if (check == AmountCheck::Submission && !lwf)
                return who() + QStringLiteral("的劳务费还没有核算，请先核算劳务费再上报！");
        }
    }
    return {};
}

// Recalculates the visible rows at '0' from the stored session marks and the given basis. It
// returns false only when the read fails, before any row has been touched, so a failure leaves the
// list as it was.
bool calculateAll(dw::Grid &list, db::Sqlca &sqlca, int examId, const QString &site, const FeeBasis &basis)
{
    // Session marks are whole numbers: read as such. The site's row (its
    // session count for the other posts) and the marks of everyone on duty
    // there come in one statement, the site's row the one without a staff
    // number (xh is never NULL in t_ksry).
    db::IntegerRows rows;
    // Exam and site are bound twice, once for each half of the union. Each row has Sessions + 1
    // columns: the staff number, then the marks, which is why marksOf starts at column 1.
    if (!rows.read(sqlca,
                   QStringLiteral("SELECT xh, ") + Marks
                       + QStringLiteral(" FROM t_ksry WHERE ks_id = ? AND gzdwdm = ? UNION ALL SELECT NULL, ") + Marks
                       + QStringLiteral(" FROM t_kdsz WHERE ks_id = ? AND gzdwdm = ?"),
                   {examId, site, examId, site}, Sessions + 1))
        return false;
    // Stays 0 when the exam has no t_kdsz row for the site; the other posts are then calculated
    // with no sessions.
    int siteSessions = 0;
    bool siteRead = false;
    QHash<qint64, std::array<Mark, Sessions>> marks;
    marks.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (const auto &xh = rows.at(r, 0))
            marks.insert(*xh, marksOf(rows, r, 1));
        else if (!siteRead) {
            // Only the first site row counts; siteRead keeps a further one from replacing it.
            siteSessions = siteSessionCount(marksOf(rows, r, 1));
            siteRead = true;
        }
    }

    const FeeColumns c(list);
    for (int r = 1; r <= list.rowCount(); ++r) {
        if (!enteredAt(list, r, c))
            continue;
        FeeRow fee = feeRowOf(list, r, c);
        const dw::Value post = list.item(r, c.gzgwdm);
        // A row without a post is calculated like the other posts.
        if (!post.isNull() && post.stringRef() == core::post::Invigilator) {
            // The list may have been read earlier than the marks, so a person can be missing here.
            // The rules then get nullopt, which differs from a person found with empty marks.
            const auto found = marks.constFind(list.item(r, c.xh).toInteger());
            calculateInvigilator(fee, found == marks.cend() ? std::nullopt : std::optional(*found), basis);
        } else {
            calculateOtherPost(fee, siteSessions, basis);
        }
        // The session count is part of the result here, hence true; fillAll passes false and
        // leaves gzcc alone.
        storeFeeRowAt(list, r, fee, true, c);
    }
    return true;
}

// Enters one deduction in whole yuan on the visible rows at '0' and returns the people it left
// out. With a standard of 20, a fee of 15 is left out and keeps its former deduction, while a fee
// of exactly 20 and a fee not yet computed both take it.
QStringList fillAll(dw::Grid &list, int standard)
{
    const FeeColumns c(list);
    const int name = list.columnIndex(u"xm");
    const db::Decimal deduction(standard);
    QStringList leftOut;
    for (int r = 1; r <= list.rowCount(); ++r) {
        if (!enteredAt(list, r, c))
            continue;
        FeeRow fee = feeRowOf(list, r, c);
        // A fee below the deduction could not pay it: the save would refuse
        // the row. A fee not yet computed takes it (the calculation in
        // uniform mode subtracts what the row holds).
        if (fee.lwf && *fee.lwf < deduction) {
            const dw::Value xm = list.item(r, name);
            leftOut << QStringLiteral("%1（编号 %2）")
                           .arg(xm.isNull() ? QString() : xm.toString().trimmed())
                           .arg(list.item(r, c.xh).toInteger());
            continue;
        }
        fillMealDeduction(fee, standard);
        storeFeeRowAt(list, r, fee, false, c);
    }
    return leftOut;
}

// Names at most ten people but gives the full count: with 12 left out, ten names and "等" follow
// the number 12.
QString fillDoneText(const QStringList &leftOut, int standard)
{
    const QString done = QStringLiteral("代扣餐费填入完成！");
    if (leftOut.isEmpty())
        return done;
    const qsizetype named = 10;
    QString names = leftOut.mid(0, named).join(u'、');
    if (leftOut.size() > named)
        names += QStringLiteral("等");
    // The names are put in last, so a percent sign in one of them is not taken for a placeholder.
    return done + QStringLiteral("\n以下%1人的应发劳务费不足%2元，没有填入代扣餐费：%3")
                      .arg(leftOut.size())
                      .arg(standard)
                      .arg(names);
}

} // namespace fees::lwf
