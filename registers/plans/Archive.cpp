/*
 * Builds the grid of one exam's staff evaluations, supplies the code lists and filter that narrow
 * it, and archives the exam by setting t_ksjh.gd to '1'. The definition from d_ksry_gd() is loaded
 * by retrieveArchiveStaff(), and archiveFilter() writes conditions on its column names.
 * archiveExam() takes just the exam's key and name from the window: it locks the exam, compares
 * the row with what was shown, and then lets one conditional UPDATE decide whether archiving is
 * still allowed.
 */
#include "registers/plans/Archive.h"

#include "core/base/ActionUnit.h"
#include "core/base/GridLook.h"
#include "registers/plans/PlanRights.h"

#include "core/AppState.h"
#include "core/FeeStates.h"
#include "core/dddw/DropDowns.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"
#include "platform/grid/Expression.h"

namespace registers {

namespace {

// Defines a two-column list, code first and text second. The strings pass through fromLatin1, so
// they must stay ASCII; aliases such as "dm AS gzzt" give the selected column the name passed as
// code.
std::shared_ptr<const dw::GridDef> list(const char *name, const char *select, const char *code, int size,
                                        const char *text, int textSize)
{
    auto g = std::make_shared<dw::GridDef>();
    g->name = QString::fromLatin1(name);
    g->select = QString::fromLatin1(select);
    g->columns = {dw::text(QString::fromLatin1(code), size), dw::text(QString::fromLatin1(text), textSize)};
    return g;
}

std::shared_ptr<const dw::GridDef> d_pjdm_lb()
{
    // Built on the first call and shared by later ones, which is why the definition is handed out
    // as const.
    static const auto d = list("d_pjdm_lb", "SELECT pjdm, pjjg FROM t_pjdm ORDER BY pjdm", "pjdm", 2, "pjjg", 10);
    return d;
}

std::shared_ptr<const dw::GridDef> d_gzzt_lb()
{
    static const auto d = list("d_gzzt_lb", "SELECT dm AS gzzt, dmsm FROM t_dmlb WHERE dmlx = 'gzzt' ORDER BY dm",
                               "gzzt", 1, "dmsm", 20);
    return d;
}

std::shared_ptr<const dw::GridDef> d_shdm_lb()
{
    static const auto d = list("d_shdm_lb", "SELECT dm AS sh, dmsm FROM t_dmlb WHERE dmlx = 'shdm' ORDER BY dm", "sh",
                               1, "dmsm", 20);
    return d;
}

// Red text, except on the current row.
const QString RedButCurrent = QStringLiteral("if(currentrow()=getrow(),get_xzqj(),rgb(255,0,0))");

// The staff rows whose person and unit are known (as the list shows them).
const QString StaffJoin = QStringLiteral(
    "FROM t_ksry r INNER JOIN t_gzry g ON r.xh = g.xh INNER JOIN t_gzdw d ON g.gzdwdm = d.gzdwdm "
    "WHERE r.ks_id = t_ksjh.ks_id");

// Runs a query whose first two columns are code and text. A database error gives nullopt, while a
// query without rows gives an empty list, so callers can tell the two apart.
std::optional<QList<CodeEntry>> entries(db::Sqlca &sqlca, const QString &sql, const db::Params &params = {})
{
    db::Rows rows = sqlca.exec(sql, params);
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    QList<CodeEntry> out;
    // The label joins code and trimmed text with a space: code "01" with text "abc  " shows as "01
    // abc".
    while (rows.next())
        out.push_back({rows.text(0), rows.text(0) + u' ' + rows.text(1).trimmed()});
    return out;
}

} // namespace

dw::GridDef d_ksry_gd()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_ksry_gd");
    d.title = QStringLiteral("考试工作人员履职评价一览表");
    // gzdwdm is taken from the staff row, but gzdwmc comes from the person's own unit, so the two
    // can name different units. The inner joins leave out staff rows whose person or unit is
    // missing.
    d.select = QStringLiteral(
        "SELECT t_ksry.xh, t_gzry.xm, t_ksry.gzdwdm, t_ksry.gzgwdm, t_ksry.pjdm, t_ksry.lzqk, t_ksry.gzzt, "
        "t_gzdw.gzdwmc, t_ksry.sh, t_ksry.ks_id FROM t_ksry INNER JOIN t_gzry ON t_ksry.xh = t_gzry.xh "
        "INNER JOIN t_gzdw ON t_gzry.gzdwdm = t_gzdw.gzdwdm WHERE t_ksry.ks_id = ? "
        "ORDER BY t_ksry.gzdwdm, t_ksry.gzgwdm, t_ksry.xh");
    // Current row first, then odd and even rows: row 3 takes get_dhqj(), row 4 get_shqj(). The
    // gzzt column embeds this as its else branch, so a state other than '1' stays red even on the
    // current row, unlike the columns using RedButCurrent.
    const QString rowText = QStringLiteral("if(currentrow()=getrow(),get_xzqj(),if(mod(getrow(),2)=1,get_dhqj(),get_shqj()))");
    d.columns = {
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).tip(QStringLiteral("人员编号")),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).tip(QStringLiteral("姓名")),
        dw::text(QStringLiteral("gzdwdm"), 9).header(QStringLiteral("考点名称"))
            .dropDown(core::dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")),
        dw::text(QStringLiteral("gzgwdm"), 2).header(QStringLiteral("工作岗位")).tip(QStringLiteral("工作岗位名称"))
            .dropDown(core::dddw::d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")),
        dw::text(QStringLiteral("pjdm"), 2).header(QStringLiteral("履职评价")).tip(QStringLiteral("选择履职评价"))
            .dropDown(d_pjdm_lb(), QStringLiteral("pjdm"), QStringLiteral("pjjg")).colors(RedButCurrent),
        dw::text(QStringLiteral("lzqk"), 100).header(QStringLiteral("履职情况(突出表现或失职、渎职情况)"))
            .tip(QStringLiteral("记录履职过程中的突出表现或迟到、考场管理混乱等失职、渎职情况")).colors(RedButCurrent),
        dw::text(QStringLiteral("gzzt"), 1).header(QStringLiteral("工作状态")).tip(QStringLiteral("目前的工作状态"))
            .dropDown(d_gzzt_lb(), QStringLiteral("gzzt"), QStringLiteral("dmsm"))
            .colors(QStringLiteral("if(gzzt<>'1',rgb(255,0,0),") + rowText + u')'),
        dw::text(QStringLiteral("gzdwmc"), 50).header(QStringLiteral("工作单位")).tip(QStringLiteral("所属的学校(单位)")),
        dw::text(QStringLiteral("sh"), 1).header(QStringLiteral("审核")).tip(QStringLiteral("是否同意考点的评价结果"))
            .dropDown(d_shdm_lb(), QStringLiteral("sh"), QStringLiteral("dmsm")).colors(RedButCurrent),
        dw::number(QStringLiteral("ks_id")).hidden(),
    };
    // Each total stands under a column that need not be the one it counts. Rows with sh 0, 1, 1
    // and 2 give 4 in all, 1 under xm, 2 under gzdwdm and 1 under gzgwdm.
    d.summary = {
        dw::summary(QStringLiteral("h_j"), QStringLiteral("count(xh for all)")).under(QStringLiteral("xh")).label(QStringLiteral("合计：")),
        dw::summary(QStringLiteral("wsh"), QStringLiteral("sum(if(sh='0',1,0) for all)")).under(QStringLiteral("xm")).label(QStringLiteral("未审核：")),
        dw::summary(QStringLiteral("ysh"), QStringLiteral("sum(if(sh='1',1,0) for all)")).under(QStringLiteral("gzdwdm")).label(QStringLiteral("合格：")),
        dw::summary(QStringLiteral("compute_1"), QStringLiteral("sum(if(sh='2',1,0) for all)")).under(QStringLiteral("gzgwdm")).label(QStringLiteral("不合格：")),
    };
    core::standardLook(d);
    return d;
}

long retrieveArchiveStaff(dw::Grid &grid, qint64 ksId)
{
    // Binds the exam to the single placeholder in the definition's SELECT; this has to precede
    // retrieve().
    grid.setSelect(grid.def().select, {ksId});
    return grid.retrieve();
}

// Each argument equal to its "all" constant adds no condition, so three of them give an empty
// string. A chosen site and result with AllPosts give two conditions joined by one " and ".
QString archiveFilter(const QString &site, const QString &post, const QString &result)
{
    QStringList parts;
    if (site != AllSites)
        parts << QStringLiteral("gzdwdm=") + dw::quote(site);
    if (post != AllPosts)
        parts << QStringLiteral("gzgwdm=") + dw::quote(post);
    if (result != AllResults)
        parts << QStringLiteral("pjdm=") + dw::quote(result);
    return parts.join(QStringLiteral(" and "));
}

std::optional<QList<CodeEntry>> loadArchiveSites(db::Sqlca &sqlca, qint64 ksId)
{
    // Offers just the sites that have staff rows in this exam, whereas loadPosts() lists the whole
    // post table.
    return entries(sqlca,
                   QStringLiteral("SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm IN "
                                  "(SELECT gzdwdm FROM t_ksry WHERE ks_id = ?) ORDER BY gzdwdm"),
                   {ksId});
}

std::optional<QList<CodeEntry>> loadPosts(db::Sqlca &sqlca)
{
    return entries(sqlca, QStringLiteral("SELECT gzgwdm, gzgwmc FROM t_gzgw ORDER BY gzgwdm"));
}

std::optional<QList<CodeEntry>> loadResults(db::Sqlca &sqlca)
{
    return entries(sqlca, QStringLiteral("SELECT dm, dmsm FROM t_dmlb WHERE dmlx = 'pjdm' ORDER BY dm"));
}

// Identifies the exam by ks_id and carries ksmc as the value to compare, so a renamed exam no
// longer counts as the one shown. The name goes in untrimmed; trimming is left to the message
// text.
core::ShownRow ShownPlan::row() const
{
    return {QStringLiteral("t_ksjh"), QStringLiteral("ks_id"), QVariant(qlonglong(ksId)), {{QStringLiteral("ksmc"), ksmc}}};
}

QString stalePlanText(const ShownPlan &shown)
{
    // The number is filled in before the name, so a percent sign in the name is not taken for a
    // placeholder.
    return QStringLiteral("编号为%1的考试“%2”已被其他用户修改或删除，没有归档，请刷新后再试！").arg(shown.ksId).arg(shown.ksmc.trimmed());
}

// Returns done only after the commit; each earlier return leaves the exam unarchived, either as a
// failure built from sqlca or as a refusal with its own message.
core::WriteOutcome archiveExam(db::Sqlca &sqlca, const ShownPlan &shown, const core::AppState &app)
{
    const qint64 ksId = shown.ksId;
    core::ActionUnit tx(sqlca, QStringLiteral("没有归档"), app);
    if (!tx.ok())
        return tx.stop();
    // The lock comes before the row check and the update, so both work on an exam already held.
    if (!db::lockExam(tx, ksId))
        return core::failureOutcome(sqlca);
    // The exam is the one the list showed, held from here to the commit.
    switch (core::holdShownRow(sqlca, shown.row())) {
    case core::RowHold::Same:
        break;
    case core::RowHold::Gone:
    case core::RowHold::Changed:
        return core::refusedOutcome(ArchiveExamChanged, stalePlanText(shown));
    case core::RowHold::Failed:
        return core::failureOutcome(sqlca);
    }
    // The states the window showed are read again by the update itself, under
    // the lock: still current, every fee audited or paid (one without a state
    // is neither), every evaluation audited.
    QString sql = QStringLiteral(
                      "UPDATE t_ksjh SET gd = '1' WHERE ks_id = ? AND gd = '0' "
                      "AND NOT EXISTS (SELECT 1 FROM t_ksry f WHERE f.ks_id = t_ksjh.ks_id AND NOT %1) "
                      "AND EXISTS (SELECT 1 ")
                      .arg(core::auditedFeeOf(QStringLiteral("f"), true)) +
                  StaffJoin + QStringLiteral(") AND NOT EXISTS (SELECT 1 ") + StaffJoin +
                  QStringLiteral(" AND r.sh = '0')");
    // Values follow the order of the placeholders: the exam comes first, and the department is
    // appended together with its condition.
    db::Params params{ksId};
    const QString department = planDepartment(app);
    // An empty department adds no restriction; otherwise an exam whose dm differs is left
    // untouched and ends in the refusal below.
    if (!department.isEmpty()) {
        sql += QStringLiteral(" AND dm = ?");
        params << department;
    }
    if (!sqlca.run(sql, params))
        return core::failureOutcome(sqlca);
    // No updated row is not a database error: the exam was already archived, has no joined staff
    // row, still has an open fee or evaluation, or belongs to another department. The single
    // statement cannot tell which, so one message covers them.
    if (sqlca.sqlnrows < 1)
        return core::writeOutcome(core::WriteResult::Refused, ArchiveChangedMessage);
    if (!tx.commit())
        return core::failureOutcome(sqlca);
    return core::doneOutcome(1);
}

} // namespace registers
