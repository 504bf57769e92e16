#pragma once
// The allocation plan of one exam without widgets: the exams ready for
// allocation, the site demand list, the unit tally, the allowed units of every
// site (range plan), the quota plan of t_jky_dp with its completion, save,
// refresh and clear, and the tally preview. The window holds one and drives
// it; the allocation run reads the plan through snapshot().
#include "core/base/WriteOutcome.h"
#include "platform/grid/Grid.h"

#include <QHash>
#include <memory>
#include <optional>
#include <vector>

namespace staffing {

// The plan as the run reads it, taken from the window's rows (unsaved edits
// included).
struct PlanSite {
    QString site;
    qint64 order = 0;                // xh: smaller is served first
    std::optional<qint64> jky, byjk; // invigilators per room, reserve groups
    std::optional<qint64> rooms;     // kcs
    std::optional<qint64> demand;    // zrs
    qint64 placedMen = 0, placedWomen = 0;
};
struct PlanUnit {
    QString unit;
    qint64 men = 0, women = 0;             // recruited
    qint64 placedMen = 0, placedWomen = 0; // as the tally shows them
};
struct PlanPair {
    QString site, unit;
    bool allowed = true; // range plan: the tick
};
struct PlanQuota {
    QString site, unit;
    qint64 men = 0, women = 0;
};
struct PlanSnapshot {
    int examId = 0;
    std::vector<PlanSite> sites;   // in the list's order
    std::vector<PlanUnit> units;   // in the tally's order
    std::vector<PlanPair> range;   // every site and unit
    std::vector<PlanQuota> quotas; // every plan row of the exam
};

class AllocationPlan {
public:
    // `sites` is the window's grid of d_kskc_xq_sj (not owned); the other
    // grids share its connection.
    explicit AllocationPlan(dw::Grid &sites);
    ~AllocationPlan();

    dw::Grid &sites() { return m_sites; }
    dw::Grid &tally() { return *m_tally; }
    dw::Grid &range() { return *m_range; }
    dw::Grid &quota() { return *m_quota; }
    dw::Grid &pool() { return *m_pool; }
    int examId() const { return m_examId; }

    // Reads the exam's sites (numbered 1 … n, rooms and demand computed),
    // its tally and its plan rows (no filter). Database errors are shown by
    // the grids, which then hold what they could read.
    void load(int examId);
    // The demand of a site row: the largest room count of kc1 … kc10 (a NULL
    // kc1 keeps it NULL, a later NULL is passed over) and (kcs + byjk) × jky.
    static void computeDemand(dw::Grid &sites, int row);
    // Rebuilds the range plan: every site with every unit of the tally,
    // ticked, all hidden.
    void buildRange();
    // Appends a plan row of 0 men and 0 women for every site and unit that
    // has none; the number of rows added.
    int completeQuota();
    // Writes the plan rows (shown and filtered) under the exam's lock and
    // commits; the grid's flags are reset only once the commit held. Failed
    // with `shown` when the grid has shown its error.
    core::WriteOutcome saveQuota();
    // Reads the plan rows again, keeping the filter.
    long rereadQuota();

    // Re-reads the tally and adjusts it: on the quota page each unit's placed
    // men and women grow by its planned ones; with `clearEarlier` the
    // placements at the listed sites are taken away first (range page: all
    // placed figures become 0). False after a database error (sqlca holds it).
    bool preview(bool clearEarlier, bool quotaPage);
    // The same without re-reading the tally (just read by load()).
    bool addPlanToTally(bool clearEarlier, bool quotaPage);

    // Shows one site's rows on both plan pages, sorted by unit.
    void showSite(const QString &site);
    // Shows no row on the plan pages.
    void hidePages();
    // Ticks (or unticks) every range row shown.
    void tickShown(bool on);
    // Sets the planned men and women of every quota row shown to 0.
    void clearShown();
    // A quota row's men (rs_l) or women (rs_n) change to `value`: the tally
    // row of its unit takes the difference.
    void quotaEdited(int row, const QString &column, qint64 value);
    // The tally row of a unit; 0 when there is none.
    int tallyRowOf(const QString &unit) const;

    PlanSnapshot snapshot() const;

private:
    // Men and women of each unit placed at the listed sites.
    std::optional<QHash<QString, std::pair<qint64, qint64>>> placedAtSites();

    db::Sqlca &m_sqlca;
    dw::Grid &m_sites;
    std::unique_ptr<dw::Grid> m_tally, m_range, m_quota, m_pool;
    int m_examId = 0;
};

} // namespace staffing
