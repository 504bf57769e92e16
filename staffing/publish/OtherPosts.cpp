/*
 * Allocates the staff of an exam's other posts to sites in a list grid and tallies the allocations
 * per site and post. chooseExam comes first: it stores the exam id that readTally,
 * allocateToOwnUnits and save use, and fills the post entries that filterText takes apart again.
 * Filtering, allocating and cancelling work on the list grid alone, and their changes wait there
 * for save. The tally is counted from the database, so it shows an allocation only after a save
 * and another readTally.
 */
#include "staffing/publish/OtherPosts.h"

#include "core/Codes.h"
#include "staffing/common/Colours.h"
#include "staffing/publish/ArrangementGrids.h"

#include "core/base/GridLook.h"
#include "core/base/SaveGuards.h"

#include "core/dddw/DropDowns.h"
#include "platform/db/Sqlca.h"

#include <QHash>
#include <QSet>

namespace staffing {

namespace {

// The tables are joined in the WHERE clause, so a working row drops out when its person or that
// person's own unit is not found. gzdwdm2 is the own unit, gzdwdm the site worked at, which may be
// empty.
const QString ListSelect = QStringLiteral(
    "SELECT t_gzdw.gzdwdm AS gzdwdm2, t_ksry_tj.xh, t_gzry.xm, t_gzry.xbdm, t_ksry_tj.ks_id, t_ksry_tj.gzgwdm, "
    "t_ksry_tj.gzdwdm FROM t_ksry_tj, t_gzry, t_gzdw WHERE t_ksry_tj.gzgwdm <> '01' AND t_ksry_tj.ks_id = ? "
    "AND t_ksry_tj.sh = '1' AND t_gzry.xh = t_ksry_tj.xh AND t_gzry.gzdwdm = t_gzdw.gzdwdm "
    "ORDER BY t_gzry.gzdwdm, t_ksry_tj.xh");

// Takes the exam id twice. A site that already has rows in t_ksry for the exam is not offered.
const QString SiteSelect = QStringLiteral(
    "SELECT gzdwdm, gzdwmc FROM t_gzdw WHERE gzdwdm IN (SELECT rtrim(gzdwdm) FROM t_kdsz WHERE ks_id = ?) "
    "AND NOT EXISTS (SELECT 1 FROM t_ksry k WHERE k.ks_id = ? AND rtrim(k.gzdwdm) = t_gzdw.gzdwdm) "
    "ORDER BY gzdwdm");

const QString Count = QStringLiteral("#######0 ");
constexpr qint64 DarkGreen = 32768;

} // namespace

dw::GridDef d_gzry_dp()
{
    const QString allocated = QStringLiteral("len(trim(gzdwdm))>0");
    // The brackets are needed because this text is joined to a sex test with "and", which binds
    // tighter than "or". Without them a woman with a NULL site would count among the men of the
    // unallocated line.
    const QString unallocated = QStringLiteral("(len(trim(gzdwdm))=0 or isnull(gzdwdm))");
    dw::GridDef d;
    d.name = QStringLiteral("d_gzry_dp");
    d.select = ListSelect;
    d.columns = {
        // The names (units, posts, sites) take the room the short columns leave.
        dw::text(QStringLiteral("gzdwdm2"), 9).header(QStringLiteral("工作单位")).readOnly()
            .dropDown(core::dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).fitRowsWithinView(),
        dw::number(QStringLiteral("xh")).header(QStringLiteral("编号")).displayFormat(Count).readOnly().key(),
        dw::text(QStringLiteral("xm"), 16).header(QStringLiteral("姓名")).readOnly().fitRowsWithinView(),
        dw::text(QStringLiteral("xbdm"), 1).header(QStringLiteral("性别")).codeTable(SexCodes).readOnly(),
        dw::number(QStringLiteral("ks_id")).hidden().key(),
        dw::text(QStringLiteral("gzgwdm"), 2).header(QStringLiteral("工作岗位")).readOnly()
            .dropDown(core::dddw::d_gwdm_lb(), QStringLiteral("gzgwdm"), QStringLiteral("gzgwmc")).fitRowsWithinView(),
        dw::text(QStringLiteral("gzdwdm"), 9).header(QStringLiteral("工作的考点名称"))
            .dropDown(core::dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc")).fitRowsWithinView()
            .colors(currentRowOr(false, Red))
            .updatable(),
    };
    // Three lines over the rows shown: all, allocated and unallocated staff,
    // each with its men and women.
    const struct {
        QString name, label, rows;
    } lines[] = {{QStringLiteral("zrs"), QStringLiteral("总人数："), {}},
                 {QStringLiteral("ydp"), QStringLiteral("已调配："), allocated},
                 {QStringLiteral("wdp"), QStringLiteral("未调配："), unallocated}};
    auto count = [](const QString &condition) {
        return condition.isEmpty() ? QStringLiteral("count(xh for all)")
                                   : QStringLiteral("sum(if(%1,1,0) for all)").arg(condition);
    };
    // For the men of the second line this leads to sum(if(xbdm='1' and len(trim(gzdwdm))>0,1,0)
    // for all).
    auto both = [](const QString &a, const QString &b) { return b.isEmpty() ? a : a + QStringLiteral(" and ") + b; };
    for (int l = 0; l < 3; ++l) {
        const auto &line = lines[l];
        d.summary.push_back(dw::summary(line.name, count(line.rows)).under(QStringLiteral("gzdwdm2")).label(line.label)
                                .displayFormat(Count).textColor(Red).onLine(l));
        d.summary.push_back(dw::summary(line.name + QStringLiteral("_l"), count(both(QStringLiteral("xbdm='1'"), line.rows)))
                                .under(QStringLiteral("xm")).label(QStringLiteral("男：")).displayFormat(Count)
                                .textColor(Blue).onLine(l));
        d.summary.push_back(dw::summary(line.name + QStringLiteral("_n"), count(both(QStringLiteral("xbdm='2'"), line.rows)))
                                .under(QStringLiteral("gzgwdm")).label(QStringLiteral("女：")).displayFormat(Count)
                                .textColor(DarkGreen).onLine(l));
    }
    d.update.table = QStringLiteral("t_ksry_tj");
    d.update.where = dw::WhereMode::KeyAndUpdatable;
    d.summaryRule = true;
    core::standardLook(d);
    return d;
}

// The post columns depend on the counts read, so the definition is built anew for each tally. Its
// SELECT can match no row; readTally inserts the rows itself.
dw::GridDef tallyDefinition(const QList<std::pair<QString, QString>> &posts)
{
    const QString format = QStringLiteral("######0 ");
    dw::GridDef d;
    d.name = QStringLiteral("d_ksry_tjb");
    d.title = QStringLiteral("考试工作人员调配情况统计表");
    d.select = QStringLiteral("SELECT gzdwdm FROM t_kdsz WHERE 1 = 0");
    d.columns = {dw::text(QStringLiteral("gzdwdm"), 9).header(QStringLiteral("考点名称"))
                     .dropDown(core::dddw::d_gzdw_lb(), QStringLiteral("gzdwdm"), QStringLiteral("gzdwmc"))
                     .fitRowsWithinView()};
    d.summary = {dw::summary(QStringLiteral("hj_label"), {}).under(QStringLiteral("gzdwdm")).label(QStringLiteral("合计"))};
    QStringList total;
    for (const auto &[code, name] : posts) {
        const QString column = QStringLiteral("p_") + code;
        d.columns.push_back(dw::number(column).header(name).displayFormat(format));
        d.summary.push_back(dw::summary(QStringLiteral("sum_") + column, QStringLiteral("sum(%1 for all)").arg(column))
                                .under(column).displayFormat(format));
        total << column;
    }
    // Posts 02 and 03 give p_02+p_03. Without posts the text is 0, so the computed field and its
    // sum still have an expression.
    const QString rowTotal = total.isEmpty() ? QStringLiteral("0") : total.join(u'+');
    d.computedFields = {dw::computed(QStringLiteral("hj"), rowTotal).header(QStringLiteral("合计")).displayFormat(format)};
    d.summary.push_back(dw::summary(QStringLiteral("sum_hj"), QStringLiteral("sum(%1 for all)").arg(rowTotal))
                            .under(QStringLiteral("hj")).displayFormat(format));
    core::standardLook(d);
    return d;
}

// The tally starts without post columns so that tally() has a grid to return before an exam is
// chosen. The list is bound to exam 0, the value m_examId starts with.
OtherPosts::OtherPosts(dw::Grid &list) : m_list(list), m_tally(std::make_unique<dw::Grid>(tallyDefinition({})))
{
    m_tally->setReadOnly(true);
    m_list.setSelect(ListSelect, {0});
}

OtherPosts::~OtherPosts() = default;

bool OtherPosts::chooseExam(qint64 examId)
{
    db::Sqlca &sqlca = m_list.sqlca();
    db::Rows rows = sqlca.exec(
        QStringLiteral("SELECT gzgwdm, gzgwmc FROM t_gzgw WHERE gzgwdm <> ? ORDER BY gzgwdm"), {core::post::Invigilator});
    // Nothing has been changed yet at this point, so the earlier exam and its post entries stay in
    // place.
    if (sqlca.sqlcode < 0)
        return false;
    m_posts.clear();
    // filterText reads the code back as the first two characters, so the codes must be two
    // characters long.
    while (rows.next())
        m_posts << rows.text(0) + u' ' + rows.text(1).trimmed();
    m_examId = examId;
    if (dw::Grid *sites = m_list.getChild(u"gzdwdm")) {
        sites->setTransObject(&sqlca);
        sites->setSelect(SiteSelect, {examId, examId});
        sites->retrieve();
    }
    // A filter left from the exam shown before would hide rows of the new one.
    m_list.setFilter({});
    m_list.setSelect(ListSelect, {examId});
    m_list.retrieve();
    return readTally();
}

bool OtherPosts::readTally()
{
    db::Sqlca &sqlca = m_list.sqlca();
    // Counts the audited rows that have a site. No post is excluded, so invigilators are tallied
    // although the list leaves them out.
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT rtrim(t.gzdwdm), t.gzgwdm, g.gzgwmc, count(*) FROM t_ksry_tj t "
                                              "JOIN t_gzgw g ON g.gzgwdm = t.gzgwdm WHERE t.ks_id = ? AND t.sh = '1' "
                                              "AND NOT (%1) GROUP BY rtrim(t.gzdwdm), t.gzgwdm, g.gzgwmc ORDER BY 1, 2")
                                   .arg(sqlca.sql().isShortCode(QStringLiteral("t.gzdwdm"), 1)),
                               {m_examId});
    if (sqlca.sqlcode < 0)
        return false;
    struct Cell {
        QString site, post;
        qint64 n;
    };
    QList<Cell> cells;
    // The map holds each post once and sorted by code, which becomes the order of the columns.
    QMap<QString, QString> postNames;
    QStringList sites;
    while (rows.next()) {
        cells.append({rows.text(0), rows.text(1), rows.value(3).toLongLong()});
        postNames.insert(rows.text(1), rows.text(2).trimmed());
        // Comparing with the last site is enough to avoid duplicates, because the query sorts by
        // site first.
        if (sites.isEmpty() || sites.last() != rows.text(0))
            sites << rows.text(0);
    }
    QList<std::pair<QString, QString>> posts;
    for (auto it = postNames.cbegin(); it != postNames.cend(); ++it)
        posts.append({it.key(), it.value()});
    // The old tally lives on until the next read: a view may still show it.
    m_previousTally = std::move(m_tally);
    // The move above frees the grid held as previous until now, so a reference taken from tally()
    // outlasts one further successful read but not two. After a failed query both grids are left
    // alone.
    m_tally = std::make_unique<dw::Grid>(tallyDefinition(posts));
    m_tally->setTransObject(&sqlca);
    QHash<QString, int> rowOfSite;
    for (const QString &site : sites) {
        const int r = m_tally->insertRow(0);
        m_tally->setItem(r, u"gzdwdm", dw::Value::string(site));
        // A site may have no staff in some posts, and the row total adds up every post column, so
        // each starts at 0.
        for (const auto &post : posts)
            m_tally->setItem(r, QString(QStringLiteral("p_") + post.first), dw::Value::integer(0));
        rowOfSite.insert(site, r);
    }
    // If one site has 3 people in post 02 and 1 in post 03, and another has 2 in post 02, the rows
    // read 3, 1, total 4 and 2, 0, total 2. The lookup finds each site because the rows were made
    // from the same result.
    for (const Cell &c : cells)
        m_tally->setItem(rowOfSite.value(c.site), QString(QStringLiteral("p_") + c.post), dw::Value::integer(c.n));
    m_tally->resetUpdate();
    m_tally->setReadOnly(true);
    if (dw::Grid *names = m_tally->getChild(u"gzdwdm")) {
        names->setTransObject(&sqlca);
        names->retrieve();
    }
    return true;
}

// Takes the post code and the state from the front of the entries. State 1 or an empty state adds
// no condition, so with every post chosen the result is an empty filter.
QString OtherPosts::filterText(const QString &postEntry, const QString &stateEntry)
{
    const QString post = postEntry.left(2);
    const QString state = stateEntry.left(1);
    const QString allocated = QStringLiteral("len(trim(gzdwdm))>0");
    const QString unallocated = QStringLiteral("len(trim(gzdwdm))=0 or isnull(gzdwdm)");
    if (post == core::post::Any) {
        if (state == u'2')
            return allocated;
        if (state == u'3')
            return unallocated;
        return {};
    }
    const QString onPost = QStringLiteral("gzgwdm=%1").arg(dw::quote(post));
    if (state == u'2')
        return onPost + QStringLiteral(" and ") + allocated;
    // Without the brackets the "or" would let in rows of other posts whose site is NULL.
    if (state == u'3')
        return onPost + QStringLiteral(" and (") + unallocated + u')';
    return onPost;
}

void OtherPosts::applyFilter(const QString &postEntry, const QString &stateEntry)
{
    m_list.setFilter(filterText(postEntry, stateEntry));
    m_list.filter();
}

// The sites come from t_kdsz without the exclusion that SiteSelect makes. The only query runs
// before the loop, so when nullopt is returned this call has changed no row.
std::optional<int> OtherPosts::allocateToOwnUnits(const std::function<void(int, int)> &step)
{
    db::Sqlca &sqlca = m_list.sqlca();
    // The exam's sites, read at once: one statement whatever the number of
    // units listed.
    QSet<QString> sites;
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT DISTINCT rtrim(gzdwdm) FROM t_kdsz WHERE ks_id = ?"), {m_examId});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    while (rows.next())
        sites.insert(rows.text(0));
    // Sorted before the loop, which goes by row number; the loop writes gzdwdm and leaves the sort
    // column alone.
    m_list.setSort(QStringLiteral("gzdwdm2 A"));
    m_list.sort();
    int allocated = 0;
    const int count = m_list.rowCount();
    for (int r = 1; r <= count; ++r) {
        if (step)
            step(r, count);
        const QString own = m_list.itemText(r, u"gzdwdm2").trimmed();
        // A row that already has a site keeps it, so a second pass fills only rows that are still
        // empty.
        if (!own.isEmpty() && sites.contains(own) && m_list.itemText(r, u"gzdwdm").trimmed().isEmpty()) {
            m_list.setItem(r, u"gzdwdm", dw::Value::string(own));
            ++allocated;
        }
    }
    return allocated;
}

bool OtherPosts::cancel(int row)
{
    if (row < 1 || row > m_list.rowCount())
        return false;
    // The isnull tests in the summary lines and the filter take this NULL as unallocated.
    m_list.setItem(row, u"gzdwdm", dw::Value());
    return true;
}

core::WriteOutcome OtherPosts::save()
{
    return core::saveExamGrid(m_list, m_examId, core::ExamGuard::Unpublished);
}

} // namespace staffing
