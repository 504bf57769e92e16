/*
 * Defines the plan grid, narrows it to the operator's rows and guards every write to t_ksjh. The
 * guards come in two layers: planDeleteRefusal() and planProblem() look only at the grid, while
 * planSaveCheck() takes the exam locks and reads the database again, because the grid's counts and
 * states may be out of date by then. savePlans() ties that second layer to the grid's writes. The
 * row status decides which rows each check visits.
 */
#include "registers/plans/PlanRegister.h"

#include "core/base/GridLook.h"
#include "registers/common/Reseed.h"
#include "registers/plans/PlanRights.h"

#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include <set>

namespace registers {

namespace {

// Departments and persons of the authority: shows mc, stores dm.
std::shared_ptr<const dw::GridDef> d_gly_lb()
{
    // Built once on first use; every later call shares the same constant definition.
    static const auto d = [] {
        auto g = std::make_shared<dw::GridDef>();
        g->name = QStringLiteral("d_gly_lb");
        g->select = QStringLiteral("SELECT dm, mc FROM t_xskq_gly ORDER BY dm");
        g->columns = {dw::text(QStringLiteral("dm"), 2), dw::text(QStringLiteral("mc"), 10)};
        return g;
    }();
    return d;
}

// Names the ten columns in the order of d_ksjh()'s column list, so change both together. The
// condition becomes part of the SQL text, so values belong in "?" placeholders, as setPlanScope()
// does with the department. A row of t_ksry_tj counts in yp when its gzdwdm is filled and in dp
// when it is null or blank: 3 rows in t_ksry and 4 in t_ksry_tj, one of them blank, give yp 6 and
// dp 1.
QString planSelect(const QString &where)
{
    return QStringLiteral(
               "SELECT ks_id, ksmc, kksj, cc, sq, "
               "(SELECT count(gzdwdm) FROM t_kdsz WHERE t_kdsz.ks_id = t_ksjh.ks_id) AS kds, "
               "(SELECT count(xh) FROM t_ksry WHERE t_ksry.ks_id = t_ksjh.ks_id) + "
               "(SELECT count(xh) FROM t_ksry_tj WHERE t_ksry_tj.ks_id = t_ksjh.ks_id "
               "AND length(rtrim(coalesce(t_ksry_tj.gzdwdm, ''))) > 0) AS yp, "
               "(SELECT count(xh) FROM t_ksry_tj WHERE t_ksry_tj.ks_id = t_ksjh.ks_id "
               "AND length(rtrim(coalesce(t_ksry_tj.gzdwdm, ''))) = 0) AS dp, "
               "dm, gd FROM t_ksjh WHERE ") +
           where + QStringLiteral(" ORDER BY ks_id");
}

// True for rows inserted in the grid and never stored. Such a row has no number in the database,
// so planSaveCheck() has nothing to lock or count when it was deleted again.
bool isNew(dw::RowStatus s)
{
    return s == dw::RowStatus::New || s == dw::RowStatus::NewModified;
}

} // namespace

dw::GridDef d_ksjh()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_ksjh");
    d.title = QStringLiteral("考试任务一览表");
    d.select = planSelect(QStringLiteral("gd = '0'"));
    // The three counts come from subqueries and have no column in t_ksjh, so they are read-only
    // and not marked updatable.
    auto count = [](const char *name, const char *header, const char *tip) {
        return dw::number(QString::fromUtf8(name)).header(QString::fromUtf8(header)).tip(QString::fromUtf8(tip))
            .displayFormat(QStringLiteral("#####0")).readOnly();
    };
    // The number is key and identity, so it is never typed in. dm and gd are read-only for the
    // user but still updatable, because presetNewPlan() sets them in code and they have to reach
    // the table.
    d.columns = {
        dw::number(QStringLiteral("ks_id")).header(QStringLiteral("编号")).tip(QStringLiteral("考试编号(由系统自动生成)"))
            .readOnly().key().identity(),
        dw::text(QStringLiteral("ksmc"), 40).header(QStringLiteral("考试名称")).holds(core::fullWidth(40)).tip(QStringLiteral("填写考试名称"))
            .limit(40).updatable().validation(QStringLiteral("len(trim(gettext()))>0"), PlanNameMessage),
        dw::date(QStringLiteral("kksj")).header(QStringLiteral("开考时间")).tip(QStringLiteral("填写第一场考试开始的日期"))
            .editMask(QStringLiteral("yyyy-mm-dd")).displayFormat(QStringLiteral("yyyy-mm-dd")).widthPx(100).updatable()
            .validation(QStringLiteral("isdate(gettext())"), PlanDateMessage),
        dw::number(QStringLiteral("cc")).header(QStringLiteral("最多场数")).tip(QStringLiteral("填写最多有几场考试"))
            .updatable()
            .validation(QStringLiteral("integer(gettext())>=1 and integer(gettext())<=10"), PlanSessionsMessage),
        dw::text(QStringLiteral("sq"), 1).header(QStringLiteral("个人申请"))
            .tip(QStringLiteral("个人是否可以通过微信小程序申请参加这项考试"))
            .checkBox(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("可以")).updatable(),
        count("kds", "考点数", "设了几个考点"),
        count("yp", "已聘人员", "已经聘用了多少名工作人员"),
        count("dp", "待聘人员", "还有多少名工作人员可以聘用"),
        dw::text(QStringLiteral("dm"), 2).header(QStringLiteral("发布人")).tip(QStringLiteral("以布些项考试的科室(或人员)"))
            .dropDown(d_gly_lb(), QStringLiteral("dm"), QStringLiteral("mc")).holds(core::fullWidth(10)).readOnly().updatable(),
        dw::text(QStringLiteral("gd"), 1).header(QStringLiteral("归档")).tip(QStringLiteral("归档情况"))
            .codeTable({{QStringLiteral("未归档"), QStringLiteral("0")}, {QStringLiteral("归档"), QStringLiteral("1")}})
            .readOnly().updatable(),
    };
    d.summary = {dw::summary(QStringLiteral("kscs"), QStringLiteral("count(ks_id for all)"))
                     .under(QStringLiteral("ksmc")).label(QStringLiteral("考试次数："))};
    core::standardLook(d);
    d.update = {QStringLiteral("t_ksjh"), dw::WhereMode::KeyAndUpdatable};
    return d;
}

void setPlanScope(dw::Grid &grid, const core::AppState &app, PlanList list)
{
    // May be null, so it is tested before the department list is narrowed.
    dw::Grid *departments = grid.getChild(u"dm");
    if (list == PlanList::Archived) {
        grid.setSelect(planSelect(QStringLiteral("gd = '1'")));
        return;
    }
    // A unit user gets the empty department here too, and so sees the current plans of every
    // department.
    const QString department = app.isAuthorityUser() ? planDepartment(app) : QString();
    if (department.isEmpty()) {
        grid.setSelect(planSelect(QStringLiteral("gd = '0'")));
        return;
    }
    grid.setSelect(planSelect(QStringLiteral("gd = '0' AND dm = ?")), {department});
    if (departments)
        departments->setSelect(QStringLiteral("SELECT dm, mc FROM t_xskq_gly WHERE dm = ? ORDER BY dm"), {department});
}

void presetNewPlan(dw::Grid &grid, int row, const core::AppState &app)
{
    grid.setItem(row, u"dm", dw::Value::string(app.isAuthorityUser() ? app.cz_bh : core::AdministratorCode));
    grid.setItem(row, u"sq", dw::Value::string(QStringLiteral("0")));
    grid.setItem(row, u"gd", dw::Value::string(QStringLiteral("0")));
}

QString planDeleteRefusal(const dw::Grid &grid, int row)
{
    // Rows count from 1, so a current row of 0, with nothing selected, ends here before any count
    // is read.
    if (row < 1 || row > grid.rowCount())
        return PlanNoRowMessage;
    if (grid.itemInteger(row, u"kds") > 0)
        return PlanHasSitesMessage;
    if (grid.itemInteger(row, u"yp") > 0 || grid.itemInteger(row, u"dp") > 0)
        return PlanHasStaffMessage;
    return {};
}

std::optional<PlanProblem> planProblem(const dw::Grid &grid)
{
    for (int row = 1; row <= grid.rowCount(); ++row) {
        const dw::RowStatus status = grid.rowStatus(row);
        // Rows without entries or changes are passed over, so an old plan that breaks a rule does
        // not block saving the others.
        if (status == dw::RowStatus::NotModified || status == dw::RowStatus::New)
            continue;
        // The column rules test the text being typed, so a field the user never entered would
        // escape them; the finished row is therefore tested here. A name of blanks counts as
        // empty, and for cc 1 and 10 pass while 0, 11 and null stop the save.
        if (grid.itemText(row, u"ksmc").trimmed().isEmpty())
            return PlanProblem{row, QStringLiteral("ksmc"), PlanNameMessage};
        if (grid.item(row, u"kksj").isNull())
            return PlanProblem{row, QStringLiteral("kksj"), PlanDateMessage};
        const dw::Value cc = grid.item(row, u"cc");
        if (cc.isNull() || cc.toInteger() < 1 || cc.toInteger() > 10)
            return PlanProblem{row, QStringLiteral("cc"), PlanSessionsMessage};
    }
    return std::nullopt;
}

SaveCheck planSaveCheck(db::Transaction &tx, const dw::Grid &grid, const core::AppState &app, PlanList list)
{
    db::Sqlca &sqlca = tx.sqlca();
    // Tested first, so an operator without the right takes no lock. The archived list needs the
    // administrator, the current list any authority user.
    if (list == PlanList::Archived ? !mayCancelArchive(app) : !mayEditPlans(app))
        return SaveCheck::refused(list == PlanList::Archived ? NoCancelArchiveRight : NoPlanRight);
    const int ksId = grid.columnIndex(u"ks_id");
    // The exams of the deleted and of the changed plans, locked in the order
    // of their numbers before anything is read.
    std::set<qint64> exams;
    // Numbers come from the original values, which name the plan as it was read from the database.
    // The set sorts them: two clients that both save plans 3 and 7 each ask for 3 first, so
    // neither holds one while waiting for the other.
    for (int row = 1; row <= grid.deletedCount(); ++row)
        if (!isNew(grid.rowStatus(row, dw::Buffer::Deleted)))
            exams.insert(grid.originalItem(row, ksId, dw::Buffer::Deleted).toInteger());
    for (int row = 1; row <= grid.rowCount(); ++row)
        if (grid.rowStatus(row) == dw::RowStatus::DataModified)
            exams.insert(grid.originalItem(row, ksId).toInteger());
    for (qint64 id : exams)
        if (!db::lockExam(tx, id))
            return SaveCheck::failed();
    // What the guards read, for every plan at once, in the order of the rows.
    QList<qint64> deleted;
    // A list rather than the set, to keep the order of the rows: the refusal then belongs to the
    // first deleted plan that fails.
    for (int row = 1; row <= grid.deletedCount(); ++row)
        if (!isNew(grid.rowStatus(row, dw::Buffer::Deleted)))
            deleted.append(grid.originalItem(row, ksId, dw::Buffer::Deleted).toInteger());
    if (!deleted.isEmpty()) {
        // Both staff tables are counted whole, without the split into yp and dp, since either kind
        // of row forbids the delete. One statement serves all plans by joining the bound numbers
        // as p, with p.v the number and p.n its place.
        db::Rows rows = sqlca.exec(
            QStringLiteral("SELECT (SELECT count(*) FROM t_kdsz WHERE ks_id = p.v), "
                           "(SELECT count(*) FROM t_ksry WHERE ks_id = p.v) + "
                           "(SELECT count(*) FROM t_ksry_tj WHERE ks_id = p.v) FROM ") +
                sqlca.sql().integerList(QStringLiteral("p")) + QStringLiteral(" ORDER BY p.n"),
            {sqlca.values().bindIntegerList(deleted)});
        if (sqlca.sqlcode < 0)
            return SaveCheck::failed();
        while (rows.next()) {
            if (rows.value(0).toLongLong() > 0)
                return SaveCheck::refused(PlanHasSitesMessage);
            if (rows.value(1).toLongLong() > 0)
                return SaveCheck::refused(PlanHasStaffMessage);
        }
    }
    // A changed plan is still in the list's state (current, or archived for
    // the cancel-archive list): another client's archive, or its cancel, since
    // the list was read stops the save. (A plan deleted meanwhile is left to
    // the save, which finds its row gone.)
    const int listed = list == PlanList::Archived ? 1 : 0;
    QList<int> changedRows;
    QList<qint64> changed;
    for (int row = 1; row <= grid.rowCount(); ++row)
        if (grid.rowStatus(row) == dw::RowStatus::DataModified) {
            // Both lists grow together, so the same index gives a plan's number and its grid row.
            changedRows.append(row);
            changed.append(grid.originalItem(row, ksId).toInteger());
        }
    if (!changed.isEmpty()) {
        db::Rows rows = sqlca.exec(QStringLiteral("SELECT p.n, k.gd FROM ") + sqlca.sql().integerList(QStringLiteral("p")) +
                                       QStringLiteral(" JOIN t_ksjh k ON k.ks_id = p.v ORDER BY p.n"),
                                   {sqlca.values().bindIntegerList(changed)});
        if (sqlca.sqlcode < 0)
            return SaveCheck::failed();
        while (rows.next()) {
            // A null gd is let through. Otherwise the trimmed text is compared as a number: "1" in
            // the current list, where listed is 0, goes on to the refusal.
            if (rows.isNull(1) || rows.text(1).trimmed().toInt() == listed)
                continue;
            // p.n counts from 1 and the list from 0. With rows 2, 5 and 9 changed, p.n 2 gives
            // index 1 and so row 5. The join drops plans that are gone, so counting the result
            // rows instead could name the wrong plan.
            const int row = changedRows.value(int(rows.value(0).toLongLong() - 1));
            // The name shown is the original one, which the user may have overwritten in the grid.
            return SaveCheck::refused((list == PlanList::Archived ? PlanUnarchivedMeanwhileMessage
                                                                  : PlanArchivedMeanwhileMessage)
                                          .arg(grid.originalItem(row, grid.columnIndex(u"ksmc")).toString().trimmed()));
        }
    }
    return SaveCheck::go();
}

core::WriteOutcome savePlans(dw::Grid &grid, const core::AppState &app, PlanList list)
{
    // The check receives the transaction that also carries the writes, so the locks it takes and
    // the states it reads still hold when the grid writes.
    return saveCheckedGrid(grid, [&](db::Transaction &tx) { return planSaveCheck(tx, grid, app, list); });
}

bool reseedPlansIfEmpty(db::Sqlca &sqlca)
{
    // Only Failed counts as an error; any other result returns true.
    return reseedWhenEmpty(sqlca, QStringLiteral("t_ksjh")).result != db::WriteResult::Failed;
}

} // namespace registers
