/*
 * Keeps the audit of an exam's recommended staff in step with one borrowed grid. Choosing an exam
 * points that grid at the exam's free rows; filters, bulk marks and pending edits then end in the
 * same count, which rebuilds the tally from the rows shown. Saving hands over a check that runs
 * inside the exam's transaction and compares the changed rows with the allocations now in the
 * database. An exam has to be chosen first, since until then the list's select matches nothing.
 * The export uses a grid of its own and takes the exam id as an argument.
 */
#include "staffing/audit/Audit.h"

#include "core/Codes.h"
#include "staffing/common/Colours.h"
#include "staffing/common/Entries.h"
#include "staffing/common/StaffGrids.h"

#include "core/base/GridLook.h"
#include "core/base/SaveGuards.h"

#include "core/dddw/DropDowns.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include <QHash>
#include <QSet>

namespace staffing {

namespace {

// cs counts the person's t_ksry rows over all exams, while the inner join keeps only people
// recommended for the one exam. A person whose unit or post code has no row in t_gzdw or t_gzgw
// drops out of the result. d_gzry_dc cuts the ks_id condition out by exact match, so its spelling
// and spacing must stay the same in both places.
const QString ExportSelect = QStringLiteral(
    "SELECT t_gzry.xh, t_gzry.xm, t_gzry.xbdm, t_gzry.sfzh, t_gzdw.gzdwmc, t_gzry.jtdh, "
    "(SELECT count(k.xh) FROM t_ksry k WHERE k.xh = t_gzry.xh) AS cs, gz_gw.gzgwmc "
    "FROM t_gzry INNER JOIN t_gzdw ON t_gzry.gzdwdm = t_gzdw.gzdwdm "
    "INNER JOIN (SELECT t_ksry_tj.xh, t_gzgw.gzgwmc FROM t_ksry_tj, t_gzgw "
    "WHERE t_ksry_tj.gzgwdm = t_gzgw.gzgwdm AND t_ksry_tj.ks_id = ?) gz_gw ON gz_gw.xh = t_gzry.xh "
    "ORDER BY t_gzry.gzdwdm, t_gzry.xh");

// The first nine characters of AllUnits; filterText compares exactly that many, so the two must
// change together.
const QString AllUnitsMark = QStringLiteral("---------");
const QString AnyPost = QStringLiteral("00");
const QString ExamClosedMeanwhile =
    QStringLiteral("所选考试已经归档、计税或已被删除，审核情况的修改没有保存！请关闭窗口后重新打开。");

} // namespace

// The counts are selected as literal zeros, so each retrieve also resets them before Audit::count
// writes the real values. Post '00' gets no row, and count has to pass over people who hold it.
dw::GridDef d_ksry_shtj()
{
    const QString count = QStringLiteral("####0 ");
    dw::GridDef d;
    d.name = QStringLiteral("d_ksry_shtj");
    d.select = QStringLiteral("SELECT gzgwdm, 0 AS rs_l, 0 AS rs_n, 0 AS zrs FROM t_gzgw WHERE gzgwdm <> '00' "
                              "ORDER BY gzgwdm");
    // The total is red except on the current row, where its colour comes from get_xzqj().
    d.columns = {
        dw::text(QStringLiteral("gzgwdm"), 2).header(QStringLiteral("工作岗位"))
            .dropDown(core::dddw::d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")).fitRowsWithinView(),
        dw::number(QStringLiteral("rs_l")).header(QStringLiteral("男")).displayFormat(count),
        dw::number(QStringLiteral("rs_n")).header(QStringLiteral("女")).displayFormat(count),
        dw::number(QStringLiteral("zrs")).header(QStringLiteral("合计")).displayFormat(count)
            .colors(QStringLiteral("if(currentrow()=getrow(),get_xzqj(),%1)").arg(Red)),
    };
    d.summary = {
        dw::summary(QStringLiteral("hj_label"), {}).under(QStringLiteral("gzgwdm")).label(QStringLiteral("合计：")),
        dw::summary(QStringLiteral("sum_l"), QStringLiteral("sum(rs_l for all)")).under(QStringLiteral("rs_l")).displayFormat(count),
        dw::summary(QStringLiteral("sum_n"), QStringLiteral("sum(rs_n for all)")).under(QStringLiteral("rs_n")).displayFormat(count),
        dw::summary(QStringLiteral("sum_zrs"), QStringLiteral("sum(zrs for all)")).under(QStringLiteral("zrs"))
            .displayFormat(count).textColor(Red),
    };
    core::standardLook(d);
    return d;
}

dw::GridDef d_gzry_dc()
{
    dw::GridDef d;
    d.name = QStringLiteral("d_gzry_dc");
    // Without the exam condition the definition has no parameter to fill; retrieveExport sets the
    // full select with the exam id before it reads. The columns below keep the order of the select
    // list.
    d.select = QString(ExportSelect).replace(QStringLiteral(" AND t_ksry_tj.ks_id = ?"), QString());
    d.columns = {
        dw::number(QStringLiteral("t_gzry_xh")).header(QStringLiteral("编号")),
        dw::text(QStringLiteral("t_gzry_xm"), 16).header(QStringLiteral("姓名")),
        dw::text(QStringLiteral("t_gzry_xbdm"), 1).header(QStringLiteral("性别"))
            .codeTable({{QStringLiteral("男"), QStringLiteral("1")}, {QStringLiteral("女"), QStringLiteral("2")}}),
        dw::text(QStringLiteral("t_gzry_sfzh"), 18).header(QStringLiteral("身份证号")),
        dw::text(QStringLiteral("t_gzdw_gzdwmc"), 50).header(QStringLiteral("工作单位代码")),
        dw::text(QStringLiteral("t_gzry_jtdh"), 20).header(QStringLiteral("手机号码")),
        dw::number(QStringLiteral("cs")).header(QStringLiteral("参与次数")).displayFormat(QStringLiteral("####0")),
        dw::text(QStringLiteral("gzgwmc"), 10).header(QStringLiteral("工作岗位")),
    };
    return d;
}

Audit::Audit(dw::Grid &list)
    : m_list(list),
      m_tally(std::make_unique<dw::Grid>(d_ksry_shtj())),
      m_export(std::make_unique<dw::Grid>(d_gzry_dc()))
{
    m_tally->setTransObject(&list.sqlca());
    m_export->setTransObject(&list.sqlca());
    m_tally->setReadOnly(true);
    m_export->setReadOnly(true);
    // Until an exam is chosen a re-read of the list finds nothing.
    m_list.setSelect(RecommendedColumns + QStringLiteral(" AND t_ksry_tj.ks_id = ?") + RecommendedOrder, {0});
}

Audit::~Audit() = default;

// The exam id, filter and select change only after the unit query has succeeded, so on false the
// previous exam and its rows stay in place.
bool Audit::chooseExam(int examId)
{
    db::Sqlca &sqlca = m_list.sqlca();
    // The unit is reached through the person's own record, not through t_ksry_tj.gzdwdm: the form
    // of that column is what tells free rows from allocated ones below.
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT DISTINCT d.gzdwdm, d.gzdwmc FROM t_gzdw d "
                                              "JOIN t_gzry g ON g.gzdwdm = d.gzdwdm "
                                              "JOIN t_ksry_tj t ON t.xh = g.xh WHERE t.ks_id = ? ORDER BY d.gzdwdm"),
                               {examId});
    if (sqlca.sqlcode < 0)
        return false;
    m_units = QStringList{AllUnits};
    while (rows.next())
        m_units << rows.text(0) + u' ' + rows.text(1).trimmed();

    m_examId = examId;
    // The old filter goes before the read, since a unit of the former exam could otherwise hide
    // rows of the new one.
    m_list.setFilter({});
    m_list.setSelect(RecommendedColumns + QStringLiteral(" AND (%1) AND t_ksry_tj.ks_id = ?")
                                              .arg(sqlca.sql().isShortCode(QStringLiteral("t_ksry_tj.gzdwdm")))
                         + RecommendedOrder,
                     {examId});
    m_list.retrieve();
    recount();
    return true;
}

// Entries are cut by position: a unit code is taken to fill nine characters, a blank follows, and
// the name starts at index 10. "123456789 A School" with a post entry starting "01" gives a gzdwmc
// term for "A School" and a gzgwdm term for "01", joined by " and ". The all-units entry with "00"
// gives an empty text.
QString Audit::filterText(const QString &unitEntry, const QString &postEntry)
{
    const bool allUnits = unitEntry.left(9) == AllUnitsMark;
    const QString unitName = unitEntry.mid(10).trimmed();
    const QString post = postEntry.left(2);
    QStringList terms;
    if (!allUnits)
        terms << QStringLiteral("gzdwmc=%1").arg(dw::quote(unitName));
    if (post != AnyPost)
        terms << QStringLiteral("gzgwdm=%1").arg(dw::quote(post));
    return terms.join(QStringLiteral(" and "));
}

void Audit::applyFilter(const QString &unitEntry, const QString &postEntry)
{
    m_list.setFilter(filterText(unitEntry, postEntry));
    m_list.filter();
    recount();
}

void Audit::recount()
{
    count(0, {}, {});
}

void Audit::recountEdited(int row, const QString &column, const QString &data)
{
    count(row, column, data);
}

// An editedRow of 0 means that no edit is pending, because grid rows are numbered from 1 and none
// can match it.
void Audit::count(int editedRow, const QString &column, const QString &data)
{
    m_tally->retrieve();
    QHash<QString, int> rowOfPost;
    for (int r = 1; r <= m_tally->rowCount(); ++r)
        rowOfPost.insert(m_tally->itemText(r, u"gzgwdm"), r);
    // Slot 0 stays unused so that a tally row number serves directly as the index.
    std::vector<std::pair<qint64, qint64>> counts(m_tally->rowCount() + 1, {0, 0});
    for (int r = 1; r <= m_list.rowCount(); ++r) {
        QString mark = m_list.itemText(r, u"sh");
        QString post = m_list.itemText(r, u"gzgwdm");
        // The grid still holds the old value here, so data stands in for it. If row 5 is passed
        // with post 01 and its post is being changed to 02, it already counts under 02; if its
        // mark is being changed to anything but Passed, it is skipped.
        if (r == editedRow) {
            if (column == QLatin1String("sh"))
                mark = data;
            else if (column == QLatin1String("gzgwdm"))
                post = data;
        }
        if (mark != core::audit::Passed)
            continue;
        const int t = rowOfPost.value(post, 0);
        if (t == 0)
            continue; // a post without a tally row ('00', none, or no longer registered)
        // Every sex code other than Male goes to the second figure, an empty one included.
        if (m_list.itemText(r, u"xbdm") == core::gender::Male)
            ++counts[t].first;
        else
            ++counts[t].second;
    }
    // The slots match the row numbers noted after the retrieve, so sorting has to wait until all
    // rows are filled; sorted earlier, counts would land beside the wrong posts.
    for (int r = 1; r <= m_tally->rowCount(); ++r) {
        m_tally->setItem(r, u"rs_l", dw::Value::integer(counts[r].first));
        m_tally->setItem(r, u"rs_n", dw::Value::integer(counts[r].second));
        m_tally->setItem(r, u"zrs", dw::Value::integer(counts[r].first + counts[r].second));
    }
    // The order the user clicked stays.
    if (!m_tally->sortText().isEmpty())
        m_tally->sort();
}

void Audit::markAll(const QString &mark)
{
    // Rows hidden by the filter are not reached: with 3 of 10 rows shown, 3 marks are set and 7
    // stay as they were.
    for (int r = 1; r <= m_list.rowCount(); ++r)
        m_list.setItem(r, u"sh", dw::Value::string(mark));
    recount();
}

// nullopt is returned both when nobody is affected and after a database error, so the caller must
// look at ok first.
std::optional<QString> Audit::allocatedSinceRead(bool *ok)
{
    *ok = true;
    db::Sqlca &sqlca = m_list.sqlca();
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT xh FROM t_ksry_tj WHERE ks_id = ? AND NOT (%1)")
                                   .arg(sqlca.sql().isShortCode(QStringLiteral("gzdwdm"))),
                               {m_examId});
    if (sqlca.sqlcode < 0) {
        *ok = false;
        return std::nullopt;
    }
    QSet<qint64> allocated;
    while (rows.next())
        allocated.insert(rows.value(0).toLongLong());
    if (allocated.isEmpty())
        return std::nullopt;
    // A row edited before the filter was changed may now sit in the filtered buffer with its
    // change still pending, so both buffers are searched.
    for (dw::Buffer buffer : {dw::Buffer::Primary, dw::Buffer::Filtered}) {
        const int count = buffer == dw::Buffer::Primary ? m_list.rowCount() : m_list.filteredCount();
        for (int r = 1; r <= count; ++r) {
            // Unchanged rows do not matter even if their person has been allocated, as there is
            // nothing of theirs to store.
            if (m_list.rowStatus(r, buffer) != dw::RowStatus::DataModified)
                continue;
            const qint64 xh = m_list.item(r, u"xh", buffer).toInteger();
            if (allocated.contains(xh))
                return QStringLiteral("%1 %2").arg(xh).arg(m_list.item(r, u"xm", buffer).toString().trimmed());
        }
    }
    return std::nullopt;
}

core::WriteOutcome Audit::save()
{
    db::Sqlca &sqlca = m_list.sqlca();
    return core::saveExamGrid(
        m_list, m_examId, core::ExamGuard::Locked, [&](db::Transaction &tx, const db::ExamHeld &exam) {
            // The exam's own state is tested first; any result but Done leaves the check at once
            // with that outcome.
            if (const auto open = examCurrentGuard(tx, exam, true, ExamClosedMeanwhile);
                open.result != core::WriteResult::Done)
                return open;
            bool ok = false;
            const auto allocated = allocatedSinceRead(&ok);
            if (!ok)
                return core::failureOutcome(sqlca);
            // One allocated person among the changed rows refuses the whole save, and the message
            // names that person.
            if (allocated)
                return core::writeOutcome(core::WriteResult::Refused,
                                          QStringLiteral("编号为 %1 的人员已经调配到考点，不能再修改其审核情况或岗位，"
                                                         "请刷新后重新审核！")
                                              .arg(*allocated));
            return core::writeOutcome(core::WriteResult::Done);
        });
}

// Independent of m_examId and of the filters on the list, and it includes people already
// allocated. The caller takes a negative result as failure.
long Audit::retrieveExport(int examId)
{
    m_export->setSelect(ExportSelect, {examId});
    return m_export->retrieve();
}

} // namespace staffing
