/*
 * Defines the grid of an exam's sites and the rules for editing and saving it, without any widget.
 * A caller reads the session count, fits the layout to it, points the grid at the exam with
 * setSiteExam(), retrieves, and then zeroes the sessions the exam lacks. The two refusal functions
 * answer at once from the staff count ry loaded with the rows. siteSaveCheck() counts the staff
 * again under the exam's lock, because the loaded figure may be out of date by the time
 * saveSites() runs.
 */
#include "registers/sites/SiteGrid.h"

#include "core/base/GridLook.h"
#include "registers/plans/PlanRights.h"

#include "core/dddw/DropDowns.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include <set>

namespace registers {

namespace {

// Staff are kept in two tables, t_ksry and t_ksry_tj, and a site counts as staffed if either has a
// row for it. siteSaveCheck() adds up the same two tables, so a change here belongs there too.
const QString StaffCount = QStringLiteral(
    "(SELECT count(xh) FROM t_ksry WHERE t_ksry.ks_id = t_kdsz.ks_id AND t_ksry.gzdwdm = t_kdsz.gzdwdm) + "
    "(SELECT count(xh) FROM t_ksry_tj WHERE t_ksry_tj.ks_id = t_kdsz.ks_id AND t_ksry_tj.gzdwdm = t_kdsz.gzdwdm)");

QString siteSelect()
{
    return QStringLiteral("SELECT gzdwdm, jky, byjk, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10, ks_id, ") +
           StaffCount + QStringLiteral(" AS ry FROM t_kdsz WHERE ks_id = ? ORDER BY ks_id, gzdwdm");
}

const QString Green = QStringLiteral("rgb(0,255,0)");
const QString Red = QStringLiteral("rgb(255,0,0)");

} // namespace

dw::GridDef d_kskc()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_kskc");
    d.title = QStringLiteral("考点考场数统计表");
    d.select = siteSelect();
    d.columns = {
        dw::text(QStringLiteral("gzdwdm"), 12).header(QStringLiteral("\n考点名称")).tip(QStringLiteral("考点名称"))
            .dropDown(core::dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).key().updatable()
            .fitRowsWithinView()
            .validation(QStringLiteral("integer(gettext())>=0"), SiteMessage).required(),
        dw::number(QStringLiteral("jky")).header(QStringLiteral("监考员配备\n人/考场"))
            .headingOver(2, QStringLiteral("监考员配备\n人/考场 备用"))
            .tip(QStringLiteral("每个考场几名监考员(默认为2名)")).limit(1).displayFormat(QStringLiteral("0")).updatable()
            .validation(QStringLiteral("integer(gettext())<=3 and integer(gettext())>=2"), InvigilatorsMessage)
            .colors(Red, Green),
        dw::number(QStringLiteral("byjk")).header(QStringLiteral("监考员配备\n备用"))
            .tip(QStringLiteral("安排几组备用的监考员(默认为0组)")).limit(2).displayFormat(QStringLiteral("0")).updatable()
            .validation(QStringLiteral("integer(gettext())>=0"), ReserveMessage)
            .colors(QStringLiteral("rgb(255,255,255)"), QStringLiteral("rgb(0,0,255)")),
    };
    for (int n = 1; n <= Sessions; ++n) {
        dw::ColumnDef c = dw::number(QStringLiteral("kc%1").arg(n)).header(QStringLiteral("\n第%1场").arg(n))
                              .tip(QStringLiteral("第%1场考试有几个考场").arg(n)).limit(3)
                              .displayFormat(QStringLiteral("##0")).updatable()
                              .validation(QStringLiteral("integer(gettext())>=0 and integer(gettext())<999"), RoomsMessage);
        if (n % 2 == 1)
            c.colors(Red, Green);
        d.columns.push_back(c);
    }
    d.columns.push_back(dw::number(QStringLiteral("ks_id")).key().updatable().hidden());
    // ry is calculated by the select and is neither key nor updatable, unlike the hidden ks_id
    // before it, which is half of the key and must be set on every inserted row.
    d.columns.push_back(dw::number(QStringLiteral("ry")).header(QStringLiteral("已聘\n人员"))
                            .tip(QStringLiteral("该考点已经选聘工作人员的人数")).displayFormat(QStringLiteral("#####0"))
                            .readOnly());
    d.summary = {
        dw::summary(QStringLiteral("compute_1"), QStringLiteral("count(gzdwdm for all)"))
            .under(QStringLiteral("gzdwdm")).label(QStringLiteral("考点数：")),
        dw::summary(QStringLiteral("t_3"), {}).under(QStringLiteral("jky")).label(QStringLiteral("合计：")),
        dw::summary(QStringLiteral("compute_2"), QStringLiteral("sum(byjk for all)"))
            .under(QStringLiteral("byjk")).displayFormat(QStringLiteral("0")),
    };
    // The total of column kc1 is named kc_1, and so on up to kc_10. The window hides a column and
    // its total by these two names.
    for (int n = 1; n <= Sessions; ++n)
        d.summary.push_back(dw::summary(QStringLiteral("kc_%1").arg(n), QStringLiteral("sum(kc%1 for all)").arg(n))
                                .under(QStringLiteral("kc%1").arg(n)).displayFormat(QStringLiteral("##0")));
    d.summary.push_back(dw::summary(QStringLiteral("r_y"), QStringLiteral("sum(ry for all)"))
                            .under(QStringLiteral("ry")).displayFormat(QStringLiteral("#####0")));
    core::standardLook(d);
    d.update = {QStringLiteral("t_kdsz"), dw::WhereMode::KeyAndUpdatable};
    return d;
}

// Only units with kd = '1' are offered as sites. Both selects are merely set here, so the caller
// has to retrieve the site list and the grid afterwards.
void setSiteExam(dw::Grid &grid, qint64 ksId)
{
    if (dw::Grid *sites = grid.getChild(u"gzdwdm"))
        sites->setSelect(QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE kd = '1' ORDER BY gzdwdm"));
    grid.setSelect(siteSelect(), {ksId});
}

SessionLayout designLayout()
{
    SessionLayout layout;
    layout.visible.fill(true);
    return layout;
}

// Columns are 224 units apart: session 1 stands at 1353, session 2 at 1577 and session 10 at 3369.
int sessionX(int n)
{
    return 1353 + 224 * (n - 1);
}

// With 4 sessions, sessions 2 to 4 show and 5 to 10 are hidden; the staff count moves to
// sessionX(5) = 2249 and the rule ends at 2249 + 261 = 2510. Session 1 is left as it was, since
// any valid count includes it. With all 10 sessions the staff count takes its design place 3639,
// not sessionX(11), which would be 3593.
SessionLayout fitSessions(const SessionLayout &current, std::optional<qint64> cc)
{
    SessionLayout layout = current;
    if (cc && *cc >= 1 && *cc <= Sessions) {
        for (int n = 2; n <= Sessions; ++n)
            layout.visible[size_t(n - 1)] = n <= *cc;
        layout.ryX = *cc < Sessions ? sessionX(int(*cc) + 1) : 3639;
    }
    layout.lineX2 = layout.ryX + 261;
    return layout;
}

std::optional<qint64> readSessionCount(db::Sqlca &sqlca, qint64 ksId, bool *ok)
{
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT cc FROM t_ksjh WHERE ks_id = ?"), {ksId});
    *ok = sqlca.sqlcode >= 0;
    if (!*ok || !rows.next() || rows.isNull(0))
        return std::nullopt;
    return rows.value(0).toLongLong();
}

// For an exam of 7 sessions, kc8, kc9 and kc10 become 0 in each row. A count of 10 leaves nothing
// to clear, and a missing or out-of-range count must not wipe rooms that may be in use.
void zeroUnusedSessions(dw::Grid &grid, std::optional<qint64> cc)
{
    if (!cc || *cc < 1 || *cc > Sessions - 1)
        return;
    for (int row = 1; row <= grid.rowCount(); ++row)
        for (int n = int(*cc) + 1; n <= Sessions; ++n)
            grid.setItem(row, QStringLiteral("kc%1").arg(n), dw::Value::integer(0));
}

QString siteDeleteRefusal(const dw::Grid &grid, int row)
{
    if (row < 1 || row > grid.rowCount())
        return SiteNoRowMessage;
    if (grid.itemInteger(row, u"ry") > 0)
        return SiteHasStaffMessage;
    return {};
}

// The comparison is with the value as loaded, not the one now shown. If a stored row went from
// unit A to B, going back to A is allowed even with staff placed there. Codes are compared
// trimmed, so padding doesn't count as a change.
QString siteUnitChangeRefusal(const dw::Grid &grid, int row, const QString &data)
{
    if (row < 1 || row > grid.rowCount())
        return {};
    const dw::RowStatus status = grid.rowStatus(row);
    if (status == dw::RowStatus::New || status == dw::RowStatus::NewModified)
        return {};
    const dw::Value original = grid.originalItem(row, grid.columnIndex(u"gzdwdm"));
    if (!original.isNull() && original.toString().trimmed() == data.trimmed())
        return {};
    return grid.itemInteger(row, u"ry") > 0 ? SiteUnitHasStaffMessage : QString();
}

// The cheap refusals come first: the right and a missing site need no query. Then the locks are
// taken, and only then are staff counted, so the counts are made while the exams are held. A
// nullopt count means the query failed and gives failed(), not refused().
SaveCheck siteSaveCheck(db::Transaction &tx, const dw::Grid &grid, const core::AppState &app)
{
    db::Sqlca &sqlca = tx.sqlca();
    if (!mayEditSites(app))
        return SaveCheck::refused(NoSiteRight);
    const int ksIdColumn = grid.columnIndex(u"ks_id");
    const int siteColumn = grid.columnIndex(u"gzdwdm");
    // A row without its site cannot be stored (the site is half its key).
    for (int row = 1; row <= grid.rowCount(); ++row)
        if (grid.rowStatus(row) != dw::RowStatus::NotModified && grid.itemText(row, u"gzdwdm").trimmed().isEmpty())
            return SaveCheck::refused(SiteMessage);
    // Every exam the changes touch is locked before anything is read.
    std::set<qint64> exams;
    for (int row = 1; row <= grid.rowCount(); ++row)
        if (grid.rowStatus(row) != dw::RowStatus::NotModified)
            exams.insert(grid.item(row, ksIdColumn).toInteger());
    for (int row = 1; row <= grid.deletedCount(); ++row)
        exams.insert(grid.originalItem(row, ksIdColumn, dw::Buffer::Deleted).toInteger());
    // The set holds each exam once and in ascending order, so two saves touching the same exams
    // ask for the locks in the same order and don't block each other crosswise.
    for (qint64 id : exams)
        if (!db::lockExam(tx, id))
            return SaveCheck::failed();
    // The staff of a site are read again under the lock; they keep the site
    // as it is stored.
    auto staffAt = [&](const QVariant &id, const QString &site) -> std::optional<qint64> {
        const auto n = sqlca.scalar(QStringLiteral("SELECT (SELECT count(*) FROM t_ksry WHERE ks_id = ? AND gzdwdm = ?) + "
                                                   "(SELECT count(*) FROM t_ksry_tj WHERE ks_id = ? AND gzdwdm = ?)"),
                                    {id, site, id, site});
        if (!n)
            return std::nullopt;
        return n->toLongLong();
    };
    for (int row = 1; row <= grid.rowCount(); ++row) {
        // Only stored rows with changes matter here: a new row has no earlier site whose staff
        // could be left behind.
        if (grid.rowStatus(row) != dw::RowStatus::DataModified)
            continue;
        // The stored code goes to the query as it was loaded; trimming serves only the comparison.
        const QString was = grid.originalItem(row, siteColumn).toString();
        if (was.trimmed() == grid.itemText(row, u"gzdwdm").trimmed())
            continue;
        const auto staff = staffAt(grid.originalItem(row, ksIdColumn).toVariant(), was);
        if (!staff)
            return SaveCheck::failed();
        if (*staff > 0)
            return SaveCheck::refused(SiteUnitHasStaffMessage);
    }
    for (int row = 1; row <= grid.deletedCount(); ++row) {
        // A row added and deleted again before a save was never in the table, so there is no site
        // to check.
        const dw::RowStatus status = grid.rowStatus(row, dw::Buffer::Deleted);
        if (status == dw::RowStatus::New || status == dw::RowStatus::NewModified)
            continue;
        const auto staff = staffAt(grid.originalItem(row, ksIdColumn, dw::Buffer::Deleted).toVariant(),
                                   grid.originalItem(row, siteColumn, dw::Buffer::Deleted).toString());
        if (!staff)
            return SaveCheck::failed();
        if (*staff > 0)
            return SaveCheck::refused(SiteHasStaffMessage);
    }
    return SaveCheck::go();
}

core::WriteOutcome saveSites(dw::Grid &grid, const core::AppState &app)
{
    return saveCheckedGrid(grid, [&](db::Transaction &tx) { return siteSaveCheck(tx, grid, app); });
}

} // namespace registers
