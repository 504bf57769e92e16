#pragma once
// The allocation run over plain rows: the checks before a run, then the
// placement of an exam's audited invigilators into the groups and positions
// of its sites, by range plan (each site draws from the units ticked for it)
// or by quota plan (men and women per site and source unit). The draws come
// from an injected RandomSource; the window loads the pool, calls the run and
// stores the changed pool rows.
#include "staffing/allocation/AllocationPlan.h"
#include "platform/db/Transaction.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace platform {
class RandomSource;
}
namespace db {
class Sqlca;
class Transaction;
class ExamHeld;
}

namespace staffing {

// One audited invigilator of the exam. `group` 0 is free; -1 stands for a
// missing group (neither free nor a member).
struct PoolMember {
    qint64 xh = 0;
    QString unit;   // own work unit (gzdw)
    QString gender; // '1' man, '2' woman, empty when missing
    QString site;   // where placed; empty when not placed
    qint64 group = 0;
    qint64 position = 0;
    bool changed = false;
};

struct RunOptions {
    bool quotaMode = false;
    bool clearEarlier = false;    // take back the earlier allocation first
    bool ownUnitPerGroup = false; // range mode: one of the site's own unit per group
    bool avoidOwnUnit = false;    // range mode: keep invigilators away from their own unit
};

struct RunOutcome {
    enum Kind {
        Ready,          // checks passed / placement finished
        NoSites,        // nothing to allocate
        NothingPlanned, // quota mode, the tally counts nothing
        UnitShort,      // quota mode, a unit has fewer audited than counted
        NoUnits,        // no unit takes part
        SiteWithoutUnits, // range mode: a short site has no ticked unit
        Cancelled,
    };
    Kind kind = Ready;
    QString code;          // the short unit, or the site without units
    bool men = true;       // UnitShort: the men are short (else the women)
    qint64 have = 0, want = 0;
};

class AllocationRun {
public:
    AllocationRun(PlanSnapshot plan, RunOptions options, platform::RandomSource &random);

    // The refusals before the pool is loaded, first one wins.
    RunOutcome check() const;
    // The pool in staff-number order.
    void setPool(std::vector<PoolMember> pool);
    // What the progress counts up to (never below 0).
    qint64 progressMaximum() const;
    // Places the pool. `placed(count)` follows every placement; when it
    // returns false the run ends as Cancelled.
    RunOutcome place(const std::function<bool(int)> &placed = {});

    int placedCount() const { return m_placed; }
    const std::vector<PoolMember> &pool() const { return m_pool; }
    // The sites in the order they were served, with their counters.
    const std::vector<PlanSite> &sites() const { return m_sites; }

    // The position of a newcomer to a group with `members` members whose
    // taken positions are `taken` (in pool order), by group size `jky`.
    static qint64 position(int members, qint64 jky, const QString &taken, platform::RandomSource &random);

private:
    // Codes (units and sites share one numbering) and genders are numbered
    // once per run; an empty one is Missing and matches nothing.
    static constexpr int Missing = -1;
    static constexpr int NotGiven = -2;
    using Units = std::vector<int>; // unit numbers, ascending
    struct Step;
    struct Members {
        int count = 0;
        int unit1 = Missing, unit2 = Missing;     // unit numbers
        int gender1 = Missing, gender2 = Missing; // gender numbers (Man, Woman, others)
        QString taken;
    };
    // The union of free lists (each in pool order) a step admits.
    struct Candidates {
        std::vector<const std::vector<int> *> lists;
        int size = 0;
        bool empty() const { return size == 0; }
    };

    int number(const QString &code);
    int genderNumber(const QString &gender);
    Members members(int site, qint64 group) const;
    Candidates candidates(const Step &step) const;
    // The pool row of the candidate at `index` (from 0) in pool order.
    int pick(const Candidates &c, int index);
    // Draws one of `c` into the group: its pool row, -1 when `c` is empty.
    int draw(const Candidates &c, PlanSite &site, int siteNumber, qint64 group, const Members &m);
    void placeQuota();
    RunOutcome placeRange();
    void ownUnitPass();
    // `allowed`: the units ticked for the site; `ordered`: the same in unit order.
    Candidates searchRange(int site, const Units &allowed, const std::vector<int> &ordered, const Members &m) const;
    void take(int row, int siteNumber, const QString &site, qint64 group, qint64 pos);
    static bool needs(const PlanSite &s);

    PlanSnapshot m_plan;
    RunOptions m_options;
    platform::RandomSource &m_random;
    std::vector<PlanSite> m_sites;
    std::vector<PoolMember> m_pool;
    QHash<QString, int> m_numbers;
    std::vector<QString> m_codes;     // by number
    QHash<QString, int> m_genders;    // '1' is 0, '2' is 1
    std::vector<int> m_rowUnit, m_rowGender; // by pool row
    // Free rows by unit and gender (gender number + 1), each list in pool order.
    std::vector<std::vector<std::vector<int>>> m_free;
    // Members by site (number + 1) and group, in pool order.
    std::vector<QHash<qint64, std::vector<int>>> m_groups;
    QHash<int, Units> m_ticked; // range mode: the units ticked per site
    std::vector<int> m_scratch, m_counts;
    int m_placed = 0;
    std::function<bool(int)> m_onPlaced;
    bool m_cancelled = false;
};

// The exam's audited invigilators (post '01') in staff-number order;
// nullopt after a database error (sqlca holds it).
std::optional<std::vector<PoolMember>> loadPool(db::Sqlca &sqlca, qint64 examId);
// What storePool() did. Converts to true only when every changed row was
// written.
struct PoolStore {
    enum Kind { Stored, Withdrawn, Failed } kind = Failed;
    // Withdrawn: the first person placed by the run whose audit pass is gone
    // (or who is no longer an invigilator of the exam).
    qint64 xh = 0;
    QString name;
    explicit operator bool() const { return kind == Stored; }
};
// The refusal of a store whose person was withdrawn meanwhile.
QString withdrawnText(const PoolStore &store);
// Writes site, group and position of every changed row, in the unit `tx`
// that holds the exam's lock (`exam`), all or none of them. The audit
// marks are read again first: a person the run places whose mark is no
// longer '1' refuses the whole store (Withdrawn, nothing written). Failed on
// a database failure (sqlca holds it), also when a row is no longer there;
// the caller rolls back.
PoolStore storePool(db::Transaction &tx, const db::ExamHeld &exam, const std::vector<PoolMember> &pool);

// The run as one write: in one transaction that holds the exam from reading
// the pool until the placements are stored, while the exam is still
// unpublished, it loads the pool (`poolLoaded` hears of it before the first
// placement), places it (`placed` as AllocationRun::place() has it) and
// stores every changed row. Done with `rows` the number placed; NothingToDo
// when the placement ended without a store (`outcome` says why: a site
// without units, or cancelled); Refused with the refusal of a person
// withdrawn meanwhile or of the publication; Busy or Failed (sqlca holds the
// failure). `outcome` holds the placement's end.
core::WriteOutcome runAllocation(db::Sqlca &sqlca, qint64 examId, AllocationRun &engine, RunOutcome *outcome,
                                 const std::function<void()> &poolLoaded = {},
                                 const std::function<bool(int)> &placed = {});

} // namespace staffing
