/*
 * Holds the working plan of one exam in grids: the caller's site list and four of its own, on the
 * same connection. load() must come first, because buildRange() and completeQuota() pair the
 * loaded sites with the loaded tally units. The plan pages then show one site at a time through
 * filters, so code that needs the whole plan walks both the primary and the filtered rows. Quota
 * edits live in memory until saveQuota(); the tally is only adjusted for display, and snapshot()
 * copies the current rows into plain structs for the run.
 */
#include "staffing/allocation/AllocationPlan.h"

#include "staffing/allocation/AllocationGrids.h"

#include "core/base/SaveGuards.h"
#include "platform/db/Sqlca.h"

#include <QSet>

namespace staffing {

namespace {

// Men or women of post '01' audited and placed at the site of the row.
QString placedCount(const QString &xbdm)
{
    // Returns a subquery in brackets tied to the outer t_kdsz row, so it can stand as a column of
    // SiteSelect. The sex code is put into the text directly, which keeps the select at two
    // parameters; callers pass the literals 1 and 2. rtrim removes padding from the stored site
    // code, which would otherwise stop it from matching.
    return QStringLiteral("(SELECT count(t.xh) FROM t_ksry_tj t, t_gzry g, t_ksjh j WHERE j.ks_id = t_kdsz.ks_id "
                          "AND t.xh = g.xh AND t.gzgwdm = '01' AND t.sh = '1' AND t.ks_id = t_kdsz.ks_id "
                          "AND rtrim(t.gzdwdm) = t_kdsz.gzdwdm AND g.xbdm = '%1')")
        .arg(xbdm);
}

// Both question marks take the exam number. A site that already appears in t_ksry for the exam is
// left out. The IS NOT NULL test is essential: with a single NULL in the list, NOT IN is never
// true in SQL and the site list would come back empty.
const QString SiteSelect =
    QStringLiteral("SELECT 1 AS xh, t_gzdw.gzdwmc, t_kdsz.jky, t_kdsz.byjk, 0 AS kcs, 0 AS zrs, ") + placedCount(QStringLiteral("1"))
    + QStringLiteral(" AS rs_l, ") + placedCount(QStringLiteral("2"))
    + QStringLiteral(" AS rs_n, t_kdsz.gzdwdm, t_kdsz.kc1, t_kdsz.kc2, t_kdsz.kc3, t_kdsz.kc4, t_kdsz.kc5, t_kdsz.kc6, "
                     "t_kdsz.kc7, t_kdsz.kc8, t_kdsz.kc9, t_kdsz.kc10, t_kdsz.ks_id FROM t_kdsz, t_gzdw "
                     "WHERE t_kdsz.gzdwdm = t_gzdw.gzdwdm AND t_kdsz.ks_id = ? AND t_kdsz.gzdwdm NOT IN "
                     "(SELECT p.gzdwdm FROM t_ksry p WHERE p.ks_id = ? AND p.gzdwdm IS NOT NULL) "
                     "ORDER BY t_kdsz.ks_id, t_kdsz.gzdwdm");

// Unlike the select in the grid definition, this one keeps post '01' only, so a unit does not get
// a second row for another post.
const QString TallySelect = QStringLiteral("SELECT gzdwdm, rs_l, rs_n, rs_y_l, rs_y_n, ks_id, gzgwdm FROM v_tjry_tjb "
                                           "WHERE ks_id = ? AND gzgwdm = '01' ORDER BY ks_id, gzdwdm, gzgwdm");

const QString QuotaSelect = QStringLiteral("SELECT ks_id, gzdwdm, gzdwdm2, rs_l, rs_n FROM t_jky_dp WHERE ks_id = ? "
                                           "ORDER BY t_jky_dp.ks_id, t_jky_dp.gzdwdm2");

// A condition no row meets. Rows filtered by it move to the filtered buffer and are not deleted.
const QString HideAll = QStringLiteral("1>2");

// Every row of a grid, shown or filtered, as (buffer, row).
template <class F> void eachRow(const dw::Grid &grid, F &&f)
{
    // Rows are numbered from 1 in each buffer separately, so a row number means nothing without
    // its buffer.
    for (int r = 1; r <= grid.rowCount(); ++r)
        f(dw::Buffer::Primary, r);
    for (int r = 1; r <= grid.filteredCount(); ++r)
        f(dw::Buffer::Filtered, r);
}

// Trimming lets codes padded with blanks compare equal to codes that were trimmed elsewhere.
QString code(const dw::Grid &grid, dw::Buffer buffer, int row, QStringView column)
{
    return grid.item(row, column, buffer).toString().trimmed();
}

// Keeps NULL apart from 0: an unknown room count must not be taken for no rooms.
std::optional<qint64> optionalNumber(const dw::Value &v)
{
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toInteger());
}

} // namespace

AllocationPlan::AllocationPlan(dw::Grid &sites)
    : m_sqlca(sites.sqlca()),
      m_sites(sites),
      m_tally(std::make_unique<dw::Grid>(d_tjry_tjb())),
      m_range(std::make_unique<dw::Grid>(d_jky_sjdp())),
      m_quota(std::make_unique<dw::Grid>(d_jky_dp())),
      m_pool(std::make_unique<dw::Grid>(d_ksry_ap()))
{
    for (dw::Grid *g : {m_tally.get(), m_range.get(), m_quota.get(), m_pool.get()})
        g->setTransObject(&m_sqlca);
    m_tally->setReadOnly(true);
    // Until an exam is chosen every re-read finds the rows of no exam.
    m_sites.setSelect(SiteSelect, {0, 0});
    m_tally->setSelect(TallySelect, {0});
    m_quota->setSelect(QuotaSelect, {0});
}

AllocationPlan::~AllocationPlan() = default;

// The selects are switched to the new exam before anything is retrieved, and old filters on the
// sites and the quota plan are cleared so that rows of the new exam are not hidden by a site
// chosen earlier.
void AllocationPlan::load(int examId)
{
    m_examId = examId;
    m_sites.setSelect(SiteSelect, {examId, examId});
    m_tally->setSelect(TallySelect, {examId});
    m_quota->setSelect(QuotaSelect, {examId});
    m_sites.setFilter({});
    m_sites.retrieve();
    m_tally->retrieve();
    m_quota->setFilter({});
    m_quota->filter();
    m_quota->retrieve();
    for (int r = 1; r <= m_sites.rowCount(); ++r) {
        m_sites.setItem(r, u"xh", dw::Value::integer(r));
        computeDemand(m_sites, r);
    }
    // Numbering and demand were set by code, so the change flags are cleared and the rows do not
    // look edited by the user.
    m_sites.resetUpdate();
}

// With kc1 = 10, kc2 = 12, kc3 = NULL and kc4 = 8 the largest count is 12; with byjk = 2 and jky =
// 2 the demand is (12 + 2) × 2 = 28. If kc1 is NULL the loop does not run and both results are
// NULL. A NULL byjk or jky leaves the room count but makes the demand NULL.
void AllocationPlan::computeDemand(dw::Grid &sites, int row)
{
    std::optional<qint64> rooms = optionalNumber(sites.item(row, u"kc1"));
    for (int k = 2; k <= 10 && rooms; ++k) {
        const auto n = optionalNumber(sites.item(row, QStringLiteral("kc%1").arg(k)));
        if (n && *rooms < *n)
            rooms = n;
    }
    const auto byjk = optionalNumber(sites.item(row, u"byjk"));
    const auto jky = optionalNumber(sites.item(row, u"jky"));
    sites.setItem(row, u"kcs", rooms ? dw::Value::integer(*rooms) : dw::Value());
    sites.setItem(row, u"zrs", rooms && byjk && jky ? dw::Value::integer((*rooms + *byjk) * *jky) : dw::Value());
}

// Builds sites times units rows, so 3 sites and 20 units give 60. The old rows and filter go
// first. Earlier ticks are lost, since each new row starts with 1.
void AllocationPlan::buildRange()
{
    m_range->reset();
    m_range->setFilter({});
    m_range->filter();
    QString lines;
    for (int s = 1; s <= m_sites.rowCount(); ++s) {
        const QString site = m_sites.itemText(s, u"gzdwdm").trimmed();
        for (int u = 1; u <= m_tally->rowCount(); ++u)
            lines += QStringLiteral("1\t") + m_tally->itemText(u, u"gzdwdm").trimmed() + u'\t' + site + u'\n';
    }
    if (!lines.isEmpty())
        m_range->importText(lines);
    // The rows are built, not read: the unit names they show are read here.
    if (dw::Grid *units = m_range->getChild(u"gzdwdm"); units && units->rowCount() == 0)
        units->retrieve();
    m_range->resetUpdate();
    m_range->setFilter(HideAll);
    m_range->filter();
}

// Pairs are looked up in shown and filtered rows alike; looking at shown rows only would add
// duplicates for the sites hidden by the filter. With 2 sites, 3 units and 4 existing pairs, 2
// rows are added. The change flags are not reset here, as the new rows have yet to be saved.
int AllocationPlan::completeQuota()
{
    QSet<QString> have;
    eachRow(*m_quota, [&](dw::Buffer b, int r) {
        if (m_quota->item(r, u"ks_id", b).toInteger() == m_examId)
            have.insert(code(*m_quota, b, r, u"gzdwdm") + u'\t' + code(*m_quota, b, r, u"gzdwdm2"));
    });
    QString lines;
    int added = 0;
    for (int s = 1; s <= m_sites.rowCount(); ++s) {
        const QString site = m_sites.itemText(s, u"gzdwdm").trimmed();
        for (int u = 1; u <= m_tally->rowCount(); ++u) {
            const QString pair = site + u'\t' + m_tally->itemText(u, u"gzdwdm").trimmed();
            if (have.contains(pair))
                continue;
            // Remembering the pair at once keeps a repeated site or unit code from producing the
            // same key twice.
            have.insert(pair);
            lines += QString::number(m_examId) + u'\t' + pair + QStringLiteral("\t0\t0\n");
            ++added;
        }
    }
    if (added > 0 && m_quota->importText(lines) < 0)
        return 0; // a unit code too long for the plan: nothing added
    return added;
}

core::WriteOutcome AllocationPlan::saveQuota()
{
    // Takes over the number still being typed in the editor, so that it is part of the save.
    m_quota->acceptText();
    return core::saveExamGrid(*m_quota, m_examId, core::ExamGuard::Locked);
}

long AllocationPlan::rereadQuota()
{
    return m_quota->retrieve();
}

std::optional<QHash<QString, std::pair<qint64, qint64>>> AllocationPlan::placedAtSites()
{
    // The map is keyed by the person's own unit, not by the site; first counts men and second
    // women. An empty map means nobody is placed, while nullopt means the query failed.
    QHash<QString, std::pair<qint64, qint64>> out;
    // The parameters follow the question marks in the text: the exam first, then one per site.
    db::Params params{m_examId};
    QStringList marks;
    for (int s = 1; s <= m_sites.rowCount(); ++s) {
        params << m_sites.itemText(s, u"gzdwdm").trimmed();
        marks << QStringLiteral("?");
    }
    // Without sites the list would be IN (), which is not valid standard SQL, so the query is
    // skipped.
    if (marks.isEmpty())
        return out;
    db::Rows rows = m_sqlca.exec(
        QStringLiteral("SELECT g.gzdwdm, g.xbdm, count(*) FROM t_gzry g WHERE g.xbdm IN ('1', '2') AND g.xh IN "
                       "(SELECT t.xh FROM t_ksry_tj t WHERE t.ks_id = ? AND t.gzgwdm = '01' AND rtrim(t.gzdwdm) IN (%1)) "
                       "GROUP BY g.gzdwdm, g.xbdm")
            .arg(marks.join(u',')),
        params);
    if (m_sqlca.sqlcode < 0)
        return std::nullopt;
    while (rows.next()) {
        auto &p = out[rows.text(0).trimmed()];
        (rows.text(1) == QLatin1String("1") ? p.first : p.second) += rows.value(2).toLongLong();
    }
    return out;
}

// The fresh read is what makes repeated previews possible: addPlanToTally() adds to the figures it
// finds, so a second call on the same rows would count the plan twice.
bool AllocationPlan::preview(bool clearEarlier, bool quotaPage)
{
    m_tally->retrieve();
    return addPlanToTally(clearEarlier, quotaPage);
}

// On the quota page a unit with 10 placed, 4 of them at the listed sites, and 6 planned shows 10 -
// 4 + 6 = 12 with clearEarlier and 10 + 6 = 16 without. On the range page no numbers are planned,
// so the figures are either set to 0 or left alone.
bool AllocationPlan::addPlanToTally(bool clearEarlier, bool quotaPage)
{
    if (!quotaPage) {
        if (clearEarlier)
            for (int r = 1; r <= m_tally->rowCount(); ++r) {
                m_tally->setItem(r, u"rs_y_l", dw::Value::integer(0));
                m_tally->setItem(r, u"rs_y_n", dw::Value::integer(0));
            }
        return true;
    }
    QHash<QString, std::pair<qint64, qint64>> placed;
    if (clearEarlier) {
        auto counted = placedAtSites();
        // Leaves before any tally row has been changed, so a failed count does not give a
        // half-adjusted tally.
        if (!counted)
            return false;
        placed = std::move(*counted);
    }
    // Adds up a unit's quotas over the sites, including those filtered out: 2 men for one site and
    // 3 for another make 5.
    QHash<QString, std::pair<qint64, qint64>> planned;
    eachRow(*m_quota, [&](dw::Buffer b, int r) {
        auto &p = planned[code(*m_quota, b, r, u"gzdwdm2")];
        p.first += m_quota->item(r, u"rs_l", b).toInteger();
        p.second += m_quota->item(r, u"rs_n", b).toInteger();
    });
    for (int r = 1; r <= m_tally->rowCount(); ++r) {
        const QString unit = m_tally->itemText(r, u"gzdwdm").trimmed();
        // A unit missing from either map yields a pair of zeros and keeps its figure on that side.
        const auto p = placed.value(unit);
        const auto q = planned.value(unit);
        m_tally->setItem(r, u"rs_y_l", dw::Value::integer(m_tally->itemInteger(r, u"rs_y_l") - p.first + q.first));
        m_tally->setItem(r, u"rs_y_n", dw::Value::integer(m_tally->itemInteger(r, u"rs_y_n") - p.second + q.second));
    }
    return true;
}

// The site column is kddm in the range plan but gzdwdm in the quota plan; in the range plan gzdwdm
// is the unit. The filter runs before the sort, so the rows just brought into view are sorted too.
void AllocationPlan::showSite(const QString &site)
{
    m_range->setFilter(QStringLiteral("kddm=") + dw::quote(site));
    m_range->filter();
    m_range->setSort(QStringLiteral("gzdwdm a"));
    m_range->sort();
    m_quota->setFilter(QStringLiteral("gzdwdm=") + dw::quote(site));
    m_quota->filter();
    m_quota->setSort(QStringLiteral("gzdwdm2 a"));
    m_quota->sort();
}

void AllocationPlan::hidePages()
{
    for (dw::Grid *g : {m_range.get(), m_quota.get()}) {
        g->setFilter(HideAll);
        g->filter();
    }
}

// rowCount() covers the shown rows only, so the ticks of other sites stay as they are.
void AllocationPlan::tickShown(bool on)
{
    for (int r = 1; r <= m_range->rowCount(); ++r)
        m_range->setItem(r, u"xp", dw::Value::integer(on ? 1 : 0));
}

// Changes the quota rows only; the tally keeps its figures until it is adjusted again.
void AllocationPlan::clearShown()
{
    for (int r = 1; r <= m_quota->rowCount(); ++r) {
        m_quota->setItem(r, u"rs_l", dw::Value::integer(0));
        m_quota->setItem(r, u"rs_n", dw::Value::integer(0));
    }
}

int AllocationPlan::tallyRowOf(const QString &unit) const
{
    const QString u = unit.trimmed();
    for (int r = 1; r <= m_tally->rowCount(); ++r)
        if (m_tally->itemText(r, u"gzdwdm").trimmed() == u)
            return r;
    return 0;
}

// Must be called while the grid still holds the old number, because the difference is taken from
// it: old 3, new 5 and 20 placed give 20 - 3 + 5 = 22. Once the new value is stored, both are
// equal and nothing happens. Columns other than rs_l and rs_n are ignored, as is a unit without a
// tally row.
void AllocationPlan::quotaEdited(int row, const QString &column, qint64 value)
{
    const bool men = column == QLatin1String("rs_l");
    if (!men && column != QLatin1String("rs_n"))
        return;
    const qint64 present = m_quota->itemInteger(row, column);
    if (value == present)
        return;
    const int t = tallyRowOf(m_quota->itemText(row, u"gzdwdm2"));
    if (t == 0)
        return;
    const QString placed = men ? QStringLiteral("rs_y_l") : QStringLiteral("rs_y_n");
    m_tally->setItem(t, placed, dw::Value::integer(m_tally->itemInteger(t, placed) - present + value));
}

// Range and quota rows are read from both buffers, so the result does not depend on which site is
// on screen. Missing site figures stay empty instead of turning into 0.
PlanSnapshot AllocationPlan::snapshot() const
{
    PlanSnapshot s;
    s.examId = m_examId;
    for (int r = 1; r <= m_sites.rowCount(); ++r)
        s.sites.push_back({m_sites.itemText(r, u"gzdwdm").trimmed(), m_sites.itemInteger(r, u"xh"),
                           optionalNumber(m_sites.item(r, u"jky")), optionalNumber(m_sites.item(r, u"byjk")),
                           optionalNumber(m_sites.item(r, u"kcs")), optionalNumber(m_sites.item(r, u"zrs")),
                           m_sites.itemInteger(r, u"rs_l"), m_sites.itemInteger(r, u"rs_n")});
    for (int r = 1; r <= m_tally->rowCount(); ++r)
        s.units.push_back({m_tally->itemText(r, u"gzdwdm").trimmed(), m_tally->itemInteger(r, u"rs_l"),
                           m_tally->itemInteger(r, u"rs_n"), m_tally->itemInteger(r, u"rs_y_l"),
                           m_tally->itemInteger(r, u"rs_y_n")});
    eachRow(*m_range, [&](dw::Buffer b, int r) {
        s.range.push_back({code(*m_range, b, r, u"kddm"), code(*m_range, b, r, u"gzdwdm"),
                           m_range->item(r, u"xp", b).toInteger() == 1});
    });
    eachRow(*m_quota, [&](dw::Buffer b, int r) {
        s.quotas.push_back({code(*m_quota, b, r, u"gzdwdm"), code(*m_quota, b, r, u"gzdwdm2"),
                            m_quota->item(r, u"rs_l", b).toInteger(), m_quota->item(r, u"rs_n", b).toInteger()});
    });
    return s;
}

} // namespace staffing
