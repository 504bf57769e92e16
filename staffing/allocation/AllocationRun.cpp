/*
 * Fills an exam's invigilation groups from a pool of staff and stores the result. The constructor
 * turns codes into small integers, and setPool() files the rows into free lists by unit and gender
 * and into group lists by site. place() then walks sites and groups in quota or range mode,
 * describing whom it wants as Steps; candidates() finds the matching free lists and draw() moves
 * one row from free to placed, so each search sees the placements before it. setPool() has to come
 * before place(). runAllocation() joins loading, placing and storing under one exam lock and one
 * transaction.
 */
#include "staffing/allocation/AllocationRun.h"

#include "core/Codes.h"
#include "core/base/ActionUnit.h"
#include "core/base/SaveGuards.h"
#include "platform/Random.h"
#include "platform/db/Bulk.h"
#include "platform/db/HandleReads.h"
#include "platform/db/IntegerRows.h"
#include "platform/db/ExamLock.h"
#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <bit>

namespace staffing {

namespace {

// A comparison with a missing value (a negative number) is false.
bool same(int a, int b)
{
    return a >= 0 && b >= 0 && a == b;
}
bool differs(int a, int b)
{
    return a >= 0 && b >= 0 && a != b;
}

// A binary search, so `units` must be ascending by number; the ticked lists and the quota lists
// are kept that way.
bool holds(const std::vector<int> &units, int unit)
{
    return std::binary_search(units.begin(), units.end(), unit);
}

// These equal the numbers the constructor gives the gender codes "1" and "2". They are not the
// values of Step::Man and Step::Woman, which are each one higher.
constexpr int Man = 0, Woman = 1;

// The decimal text of `n`, followed by that of `m` where given; made at
// once where both are single digits, as a group's positions are.
QString numberText(qint64 n, std::optional<qint64> m = {})
{
    // Two numbers are joined without a separator: positions 1 and 3 give "13", the form of key
    // that position() looks up.
    const auto digit = [](qint64 d) { return d >= 0 && d <= 9; };
    if (digit(n) && (!m || digit(*m))) {
        const QChar digits[2] = {QChar(u'0' + int(n)), QChar(u'0' + int(m.value_or(0)))};
        return QString(digits, m ? 2 : 1);
    }
    return m ? QString::number(n) + QString::number(*m) : QString::number(n);
}

// Whether `taken` holds the text of the number `n`.
bool holdsNumber(const QString &taken, qint64 n)
{
    // A substring search: in "13" the number 3 is held and 2 is not.
    return n >= 0 && n <= 9 ? taken.contains(QChar(u'0' + int(n))) : taken.contains(QString::number(n));
}

} // namespace

// One candidate filter over the free rows.
struct AllocationRun::Step {
    // NotGiven switches this filter off, whereas Missing makes candidates() return nobody.
    int unit = NotGiven;                 // the row's unit is this one
    int not1 = NotGiven, not2 = NotGiven; // … and none of these
    enum Sex { Any, Man, Woman, NotSex } sex = Any;
    // With NotSex a row without a gender does not pass, and nobody passes while this is Missing,
    // because differs() is false for negative numbers.
    int notSex = Missing;                // NotSex: the row's gender differs from it
    // The lists are borrowed from the code that builds the step; null switches the filter off.
    const Units *units = nullptr;        // the row's unit is in the list
    // Quota lists: men only from `men`, women only from `women`.
    const Units *men = nullptr, *women = nullptr;
};

// Sites, units, quotas and ticked pairs share one numbering, so a site and a unit with the same
// code get the same number. The own-unit rules rest on that.
AllocationRun::AllocationRun(PlanSnapshot plan, RunOptions options, platform::RandomSource &random)
    : m_plan(std::move(plan)), m_options(options), m_random(random)
{
    // genderNumber() hands out the current size of m_genders, so these two must be in place before
    // it is called; further codes then start at 2.
    m_genders.insert(QStringLiteral("1"), Man);
    m_genders.insert(QStringLiteral("2"), Woman);
    m_sites = m_plan.sites;
    for (const PlanSite &s : m_sites)
        number(s.site);
    for (const PlanUnit &u : m_plan.units)
        number(u.unit);
    for (const PlanQuota &q : m_plan.quotas)
        number(q.site), number(q.unit);
    for (const PlanPair &p : m_plan.range)
        if (p.allowed && !p.unit.isEmpty()) {
            // Each unit goes in once and at its sorted place, because holds() searches these lists
            // by halves.
            Units &units = m_ticked[number(p.site)];
            const int u = number(p.unit);
            if (const auto at = std::lower_bound(units.begin(), units.end(), u); at == units.end() || *at != u)
                units.insert(at, u);
        }
    // Earlier allocation order first; equal orders by site code.
    std::stable_sort(m_sites.begin(), m_sites.end(), [](const PlanSite &a, const PlanSite &b) {
        return a.order != b.order ? a.order < b.order : a.site < b.site;
    });
}

// Returns the code's index in m_codes, adding the code if it is new, so numbers run from 0 without
// gaps and m_codes[n] gives the text back. A table sized by m_codes is too short for a code added
// afterwards.
int AllocationRun::number(const QString &code)
{
    if (code.isEmpty())
        return Missing;
    if (const auto at = m_numbers.constFind(code); at != m_numbers.cend())
        return *at;
    m_numbers.insert(code, int(m_codes.size()));
    m_codes.push_back(code);
    return int(m_codes.size()) - 1;
}

// Gender numbers select a slot in a unit's free lists, shifted up by one: slot 0 takes rows
// without a gender, 1 those of Man, 2 those of Woman, and other codes follow in order of
// appearance.
int AllocationRun::genderNumber(const QString &gender)
{
    if (gender.isEmpty())
        return Missing;
    if (const auto at = m_genders.constFind(gender); at != m_genders.cend())
        return *at;
    const int n = int(m_genders.size());
    m_genders.insert(gender, n);
    return n;
}

// Looks at the plan alone, not at the pool, and reports the first obstacle it meets; an empty
// outcome means there was none.
RunOutcome AllocationRun::check() const
{
    if (m_plan.sites.empty())
        return {RunOutcome::NoSites};
    QSet<QString> taking;
    if (m_options.quotaMode) {
        // The tally must count somebody, and no unit may have fewer men or women than it counts.
        // With 4 men against a placedMen of 5, the outcome carries the unit, true for men, 4 and
        // 5.
        qint64 counted = 0;
        for (const PlanUnit &u : m_plan.units)
            counted += u.placedMen + u.placedWomen;
        if (m_plan.units.empty() || counted == 0)
            return {RunOutcome::NothingPlanned};
        for (const PlanUnit &u : m_plan.units) {
            if (u.men < u.placedMen)
                return {RunOutcome::UnitShort, u.unit, true, u.men, u.placedMen};
            if (u.women < u.placedWomen)
                return {RunOutcome::UnitShort, u.unit, false, u.women, u.placedWomen};
        }
        // A unit can have quotas at several sites, so they are summed first. It supplies people if
        // the sum is above zero and the tally knows the unit.
        QHash<QString, qint64> planned;
        for (const PlanQuota &q : m_plan.quotas)
            planned[q.unit] += q.men + q.women;
        for (const PlanUnit &u : m_plan.units)
            if (planned.value(u.unit) > 0)
                taking.insert(u.unit);
    } else {
        // A ticked unit that the tally lacks does not count as a supplier here.
        QSet<QString> ticked;
        for (const PlanPair &p : m_plan.range)
            if (p.allowed)
                ticked.insert(p.unit);
        for (const PlanUnit &u : m_plan.units)
            if (ticked.contains(u.unit))
                taking.insert(u.unit);
    }
    if (taking.isEmpty())
        return {RunOutcome::NoUnits};
    return {};
}

// Replaces the engine's pool and rebuilds both lookup tables. From here on a person is known by
// the row's index, so the order of m_pool must not change until the run is over.
void AllocationRun::setPool(std::vector<PoolMember> pool)
{
    m_pool = std::move(pool);
    m_rowUnit.resize(m_pool.size());
    m_rowGender.resize(m_pool.size());
    std::vector<int> sites(m_pool.size());
    for (int i = 0; i < int(m_pool.size()); ++i) {
        PoolMember &p = m_pool[i];
        // Rows that held nothing stay unmarked, so storePool() does not write them. A negative
        // group is reset too, which makes such a row free.
        if (m_options.clearEarlier && (!p.site.isEmpty() || p.group != 0 || p.position != 0)) {
            p.site.clear();
            p.group = 0;
            p.position = 0;
            p.changed = true;
        }
        m_rowUnit[i] = number(p.unit);
        m_rowGender[i] = genderNumber(p.gender);
        sites[i] = number(p.site);
    }
    // Sized only now, because numbering the rows may have added codes. m_groups has one entry
    // more, as it is indexed by site number plus one and entry 0 belongs to rows without a site.
    m_free.assign(m_codes.size(), {});
    m_groups.assign(m_codes.size() + 1, {});
    for (int i = 0; i < int(m_pool.size()); ++i) {
        const PoolMember &p = m_pool[i];
        // A row without a unit is never a candidate.
        if (p.group == 0 && m_rowUnit[i] != Missing) {
            auto &byGender = m_free[m_rowUnit[i]];
            // Slots grow on demand, so a unit can have fewer of them than there are genders;
            // candidates() checks the size before reading.
            const size_t slot = size_t(m_rowGender[i] + 1);
            if (byGender.size() <= slot)
                byGender.resize(slot + 1);
            // Rows arrive by ascending index, which leaves each list sorted. take() and pick()
            // depend on it.
            byGender[slot].push_back(i);
        } else if (p.group > 0)
            m_groups[sites[i] + 1][p.group].push_back(i);
    }
}

// A site without a demand needs nobody. A demand of 10 with 4 men and 5 women placed leaves one to
// find.
bool AllocationRun::needs(const PlanSite &s)
{
    return s.demand && *s.demand - s.placedMen - s.placedWomen > 0;
}

// Reads the sites of m_plan, not m_sites, whose counts move during a run. With clearEarlier the
// earlier placements are not subtracted, as they are dropped: a demand of 10 with 4 placed adds
// 10, otherwise 6.
qint64 AllocationRun::progressMaximum() const
{
    qint64 max = 0;
    if (m_options.quotaMode) {
        for (const PlanQuota &q : m_plan.quotas)
            max += q.men + q.women;
    } else {
        for (const PlanSite &s : m_plan.sites)
            if (s.demand)
                max += m_options.clearEarlier ? *s.demand : *s.demand - s.placedMen - s.placedWomen;
    }
    return std::max<qint64>(max, 0);
}

// Proposes a position by the number of members, then checks it and falls back to the lowest free
// one. `taken` is the text made by members(). If 1 to jky are all held, the unusable proposal
// comes back as it is, so the callers skip full groups beforehand.
qint64 AllocationRun::position(int members, qint64 jky, const QString &taken, platform::RandomSource &random)
{
    qint64 pos = 0;
    if (members == 0)
        pos = random.oneTo(int(std::max<qint64>(jky, 1)));
    else if (members == 1 && jky == 2)
        pos = taken == QLatin1String("1") ? 2 : 1;
    else if (members == 1) {
        // The parity of the draw chooses between the two positions left of 1 to 3. With jky 3 and
        // `taken` "1", a draw of 2 gives r = 0 and position 2, and a draw of 3 gives r = 1 and
        // position 3.
        const qint64 r = random.oneTo(int(std::max<qint64>(jky, 1))) % 2;
        if (taken == QLatin1String("1"))
            pos = r == 0 ? 2 : 3;
        else if (taken == QLatin1String("2"))
            pos = r == 0 ? 1 : 3;
        else if (taken == QLatin1String("3"))
            pos = r == 0 ? 1 : 2;
        else
            pos = r;
    } else {
        // Both orders of a pair are listed because `taken` follows the members' row order, not
        // their positions.
        static const QHash<QString, qint64> third = {{QStringLiteral("12"), 3}, {QStringLiteral("21"), 3},
                                                     {QStringLiteral("13"), 2}, {QStringLiteral("31"), 2},
                                                     {QStringLiteral("23"), 1}, {QStringLiteral("32"), 1}};
        pos = third.value(taken, 2);
    }
    // Members at positions outside 1 … 3 never come from a run; should one
    // be there, the newcomer takes the first position nobody holds.
    if (pos >= 1 && pos <= jky && !holdsNumber(taken, pos))
        return pos;
    for (qint64 p = 1; p <= jky; ++p)
        if (!holdsNumber(taken, p))
            return p;
    return pos;
}

// A snapshot of the group for one draw. Units, genders and `taken` are filled in for one or two
// members, in row order; with more only the count is set, and the searches then offer nobody.
AllocationRun::Members AllocationRun::members(int site, qint64 group) const
{
    Members m;
    const auto &groups = m_groups[site + 1];
    const auto g = groups.constFind(group);
    if (g == groups.cend())
        return m;
    m.count = int(g->size());
    if (m.count == 1 || m.count == 2) {
        const int a = (*g)[0];
        m.unit1 = m_rowUnit[a];
        m.gender1 = m_rowGender[a];
        if (m.count == 2) {
            const int b = (*g)[1];
            m.unit2 = m_rowUnit[b];
            m.gender2 = m_rowGender[b];
            m.taken = numberText(m_pool[a].position, m_pool[b].position);
        } else
            m.taken = numberText(m_pool[a].position);
    }
    return m;
}

// Collects pointers to the free lists that pass the step, without copying rows. They point into
// m_free and hold only until the next take(), which is why draw() picks before it takes.
AllocationRun::Candidates AllocationRun::candidates(const Step &step) const
{
    Candidates out;
    // Asking for a Missing unit, or excluding one, finds nobody. A group whose member has no unit
    // is therefore served by the steps that exclude nothing.
    if (step.unit == Missing || step.not1 == Missing || step.not2 == Missing)
        return out;
    // Only the slot of the step's sex, where it names one; each free list
    // is taken whole or not at all, and the draw does not depend on their
    // order.
    const size_t onlySlot = step.sex == Step::Man ? size_t(Man + 1) : step.sex == Step::Woman ? size_t(Woman + 1) : 0;
    // `man`, `woman`: whether the quota lists admit the unit's men, its
    // women (a list not given admits all).
    auto add = [&](int unit, bool man, bool woman) {
        if (unit < 0 || unit == step.not1 || unit == step.not2 || (step.units && !holds(*step.units, unit)))
            return;
        const auto &byGender = m_free[unit];
        // If the unit has no slot for the wanted sex, `end` is not above `first` and the loop does
        // not run.
        const size_t first = onlySlot ? onlySlot : 0,
                     end = onlySlot ? std::min(onlySlot + 1, byGender.size()) : byGender.size();
        for (size_t slot = first; slot < end; ++slot) {
            const std::vector<int> &rows = byGender[slot];
            if (rows.empty())
                continue;
            const int sex = int(slot) - 1;
            if (step.sex == Step::NotSex && !differs(sex, step.notSex))
                continue;
            // With both quota lists a man needs `man` and a woman needs `woman`, so other or
            // absent genders drop out. With a single list the other flag is true, and the listed
            // one decides alone.
            if (step.men && step.women ? !((sex == Man && man) || (sex == Woman && woman)) : !man || !woman)
                continue;
            if (out.lists.empty() && step.unit == NotGiven)
                out.lists.reserve(
                    2 * (step.units ? step.units->size()
                                    : (step.men ? step.men->size() : 0) + (step.women ? step.women->size() : 0)));
            out.lists.push_back(&rows);
            out.size += int(rows.size());
        }
    };
    const auto men = [&](int unit) { return !step.men || holds(*step.men, unit); };
    const auto women = [&](int unit) { return !step.women || holds(*step.women, unit); };
    if (step.unit != NotGiven)
        add(step.unit, men(step.unit), women(step.unit));
    else if (step.units)
        for (int u : *step.units)
            add(u, men(u), women(u));
    else {
        // A unit in both lists must be added once, or its rows would count twice in the draw. The
        // second loop therefore skips units already met, and `!step.men` bars the men of a unit
        // that the men's list lacks.
        if (step.men)
            for (int u : *step.men)
                add(u, true, women(u));
        if (step.women)
            for (int u : *step.women)
                if (!step.men || !holds(*step.men, u))
                    add(u, !step.men, true);
    }
    return out;
}

// Returns the row that stands at `index` in ascending order over the lists together, so the order
// of the lists has no influence. `index` must lie between 0 and c.size - 1.
int AllocationRun::pick(const Candidates &c, int index)
{
    if (c.lists.size() == 1)
        return (*c.lists.front())[size_t(index)];
    m_scratch.clear();
    for (const std::vector<int> *rows : c.lists)
        m_scratch.insert(m_scratch.end(), rows->begin(), rows->end());
    // Many rows (distinct pool rows) are counted first by blocks of a 256th
    // of the pool; only the block that holds the wanted one is sorted out.
    if (m_scratch.size() > 64) {
        // For a pool of 40000 rows the bit width is 16 and the shift 8: a block spans 256 rows and
        // 157 counters suffice. Below 256 rows the shift is 0 and each row is a block of its own.
        const int shift = std::max(0, int(std::bit_width(m_pool.size())) - 8);
        m_counts.assign((m_pool.size() >> shift) + 1, 0);
        for (const int row : m_scratch)
            ++m_counts[size_t(row) >> shift];
        size_t block = 0;
        // Each block passed over takes its rows off `index`, which afterwards counts within the
        // block found. With counts of 5 and 7, index 8 ends in block 1 at index 3.
        for (; index >= m_counts[block]; ++block)
            index -= m_counts[block];
        m_scratch.erase(
            std::remove_if(m_scratch.begin(), m_scratch.end(), [&](int row) { return size_t(row) >> shift != block; }),
            m_scratch.end());
    }
    std::nth_element(m_scratch.begin(), m_scratch.begin() + index, m_scratch.end());
    return m_scratch[size_t(index)];
}

// Moves a row from its free list to its group and keeps both lists ascending. The row must still
// be free: lower_bound does not verify the match, and the erase would then remove someone else.
void AllocationRun::take(int row, int siteNumber, const QString &site, qint64 group, qint64 pos)
{
    PoolMember &p = m_pool[row];
    auto &list = m_free[m_rowUnit[row]][size_t(m_rowGender[row] + 1)];
    list.erase(std::lower_bound(list.begin(), list.end(), row));
    p.site = site;
    p.group = group;
    p.position = pos;
    p.changed = true;
    auto &members = m_groups[siteNumber + 1][group];
    members.insert(std::upper_bound(members.begin(), members.end(), row), row);
}

// Places one person and returns the row, or -1 when there is no candidate, in which case no random
// number is used up. `m` must describe the group as it is before the newcomer.
int AllocationRun::draw(const Candidates &c, PlanSite &site, int siteNumber, qint64 group, const Members &m)
{
    if (c.empty())
        return -1;
    // The position is drawn before the person; the other order would give different results from
    // the same random sequence. oneTo() counts from 1 and pick() from 0, hence the subtraction.
    const qint64 pos = position(m.count, site.jky.value_or(0), m.taken, m_random);
    const int row = pick(c, m_random.oneTo(c.size) - 1);
    take(row, siteNumber, site.site, group, pos);
    ++m_placed;
    // Rows of another or no gender are counted with the women; needs() uses only the sum of the
    // two.
    if (m_rowGender[row] == Man)
        ++site.placedMen;
    else
        ++site.placedWomen;
    // A false from the callback ends the run after this placement, not before it. The placing
    // loops test m_cancelled after each draw.
    if (m_onPlaced && !m_onPlaced(m_placed))
        m_cancelled = true;
    return row;
}

// Changes the pool rows and the site counts in place. In range mode the own-unit pass goes first,
// so that placeRange() completes the groups around the people it placed.
RunOutcome AllocationRun::place(const std::function<bool(int)> &placed)
{
    m_onPlaced = placed;
    m_placed = 0;
    // Keeps both tables as long as the numbering, also when setPool() was not called.
    m_free.resize(m_codes.size());
    m_groups.resize(m_codes.size() + 1);
    m_cancelled = false;
    // setPool() empties the rows under the same option, so the counts have to restart at zero for
    // needs() to agree with them.
    if (m_options.clearEarlier)
        for (PlanSite &s : m_sites)
            s.placedMen = s.placedWomen = 0;
    if (m_options.quotaMode) {
        placeQuota();
        return {m_cancelled ? RunOutcome::Cancelled : RunOutcome::Ready};
    }
    if (m_options.ownUnitPerGroup)
        ownUnitPass();
    if (m_cancelled)
        return {RunOutcome::Cancelled};
    return placeRange();
}

namespace {

// The first step of `steps` that admits someone, else nobody.
template <typename Search, typename Step>
auto firstOf(const Search &search, std::initializer_list<Step> steps)
{
    // Steps are given in order of preference, and later ones are not searched once one admits
    // someone. If none does, the last result is returned, which is empty.
    decltype(search(*steps.begin())) c;
    for (const Step &s : steps)
        if (!(c = search(s)).empty())
            break;
    return c;
}

// Expects a sorted list and ignores a unit that is not in it.
void drop(std::vector<int> &units, int unit)
{
    if (const auto at = std::lower_bound(units.begin(), units.end(), unit); at != units.end() && *at == unit)
        units.erase(at);
}

} // namespace

// ---------------------------------------------------------------- quota mode

void AllocationRun::placeQuota()
{
    // A pass adds at most one person to a group, so the groups of a site fill evenly. Quotas are
    // counted down with each draw and steer the next one.
    struct Quota {
        QString code;
        int unit;
        qint64 men, women;
    };
    QHash<int, std::vector<Quota>> bySite;
    for (const PlanQuota &q : m_plan.quotas)
        bySite[number(q.site)].push_back({q.unit, number(q.unit), q.men, q.women});
    const auto search = [this](const Step &s) { return candidates(s); };
    for (PlanSite &site : m_sites) {
        const int siteNumber = number(site.site);
        // A copy, since its numbers are counted down during the run.
        std::vector<Quota> quotas = bySite.value(siteNumber);
        std::stable_sort(quotas.begin(), quotas.end(), [](const Quota &a, const Quota &b) { return a.code < b.code; });
        // The units with men (women) left to give; kept up to date below.
        Units men, women;
        QHash<int, int> rowOf; // the first row of each unit
        // Walked backwards because insert() overwrites: the index that remains for a unit is its
        // lowest.
        for (int i = int(quotas.size()) - 1; i >= 0; --i)
            rowOf.insert(quotas[i].unit, i);
        for (const Quota &q : quotas) {
            if (q.unit == Missing)
                continue;
            if (q.men > 0)
                men.push_back(q.unit);
            if (q.women > 0)
                women.push_back(q.unit);
        }
        for (Units *units : {&men, &women}) {
            std::sort(units->begin(), units->end());
            units->erase(std::unique(units->begin(), units->end()), units->end());
        }
        bool leave = false;
        for (qint64 pass = 1; site.jky && pass <= *site.jky && !leave; ++pass) {
            int maxAll = Missing, maxMen = Missing, maxWomen = Missing;
            qint64 rsAll = 0, rsMen = 0, rsWomen = 0;
            // The largest quotas are found once per pass. On a tie >= lets the later code win:
            // with A and B both at 3 men, maxMen is B. A unit that runs dry during the pass
            // remains the maximum, but the lists then refuse it and the next step is tried.
            for (const Quota &q : quotas) {
                if (q.men + q.women >= rsAll)
                    maxAll = q.unit, rsAll = q.men + q.women;
                if (q.men >= rsMen)
                    maxMen = q.unit, rsMen = q.men;
                if (q.women >= rsWomen)
                    maxWomen = q.unit, rsWomen = q.women;
            }
            const qint64 groups = site.rooms && site.byjk ? *site.rooms + *site.byjk : 0;
            for (qint64 g = 1; g <= groups; ++g) {
                const Members m = members(siteNumber, g);
                // The step lists below are written for up to two members, so a fuller group is
                // passed over.
                if (m.count >= *site.jky || m.count > 2)
                    continue;
                const int d1 = m.unit1, d2 = m.unit2;
                using S = Step;
                auto either = [&](int unit, int not1 = NotGiven, int not2 = NotGiven) {
                    return S{unit, not1, not2, S::Any, Missing, nullptr, &men, &women};
                };
                auto man = [&](int unit, int not1 = NotGiven, int not2 = NotGiven) {
                    return S{unit, not1, not2, S::Man, Missing, nullptr, &men, nullptr};
                };
                auto woman = [&](int unit, int not1 = NotGiven, int not2 = NotGiven) {
                    return S{unit, not1, not2, S::Woman, Missing, nullptr, nullptr, &women};
                };
                const int any = NotGiven;
                Candidates c;
                // The order of the steps sets the priorities: mixing the sexes, then bringing in
                // another unit, then the largest quota. After a man, even a woman of his own unit
                // comes before another man; after a single member who is not a man, a woman of
                // another unit comes before a man of the same one.
                if (m.count == 0)
                    c = firstOf(search, {either(maxAll), either(any)});
                else if (m.count == 1 && m.gender1 == Man)
                    c = firstOf(search, {woman(maxAll, d1), woman(maxWomen, d1), woman(any, d1), woman(any),
                                         man(maxMen, d1), man(any, d1), man(any)});
                else if (m.count == 1)
                    c = firstOf(search, {man(maxAll, d1), man(maxMen, d1), man(any, d1), woman(maxAll, d1),
                                         woman(maxWomen, d1), woman(any, d1), man(any), woman(any)});
                else if (m.gender1 == Man && m.gender2 == Man)
                    c = firstOf(search, {woman(maxWomen, d2, d1), woman(any, d2, d1), woman(any),
                                         man(maxMen, d2, d1), man(any, d2, d1), man(any)});
                else
                    c = firstOf(search, {man(maxMen, d2, d1), man(any, d2, d1), either(maxAll, d2, d1),
                                         either(any, d2, d1), either(any)});
                // The steps together leave out nobody whom the quotas still admit, so an empty
                // result ends the remaining groups and passes of this site. The run goes on with
                // the next site.
                if (c.empty()) {
                    leave = true;
                    break;
                }
                const int row = draw(c, site, siteNumber, g, m);
                // The quota of the newcomer's unit at this site goes down.
                if (const auto at = rowOf.constFind(m_rowUnit[row]); at != rowOf.cend()) {
                    Quota &q = quotas[*at];
                    const bool isMan = m_rowGender[row] == Man;
                    // At zero the unit leaves the list at once. The steps point to these lists, so
                    // the next group no longer gets anyone of that sex from it.
                    if (--(isMan ? q.men : q.women) <= 0)
                        drop(isMan ? men : women, q.unit);
                }
                if (m_cancelled)
                    return;
            }
        }
    }
}

// ---------------------------------------------------------------- range mode

void AllocationRun::ownUnitPass()
{
    // A site's own unit is the one with the site's code, so `s` serves as site and unit number
    // alike. A group gets at most one person from it here, and a group of one or two that already
    // has one is left alone.
    for (PlanSite &site : m_sites) {
        const int s = number(site.site);
        const auto ticked = m_ticked.constFind(s);
        if (s == Missing || ticked == m_ticked.cend() || !holds(*ticked, s) || !needs(site) || !site.jky)
            continue;
        const auto search = [this](const Step &step) { return candidates(step); };
        const qint64 groups = site.rooms && site.byjk ? *site.rooms + *site.byjk : 0;
        for (qint64 g = 1; g <= groups; ++g) {
            const Members m = members(s, g);
            if (m.count >= *site.jky)
                continue;
            const Step any{s};
            const Step otherSex{s, NotGiven, NotGiven, Step::NotSex, m.gender1};
            // Stays empty when a member's unit is Missing, because differs() is then false; draw()
            // then changes nothing.
            Candidates c;
            if (m.count == 0)
                c = candidates(any);
            else if (m.count == 1 && differs(m.unit1, s))
                c = firstOf(search, {otherSex, any});
            else if (m.count == 2 && differs(m.unit1, s) && differs(m.unit2, s))
                c = differs(m.gender1, m.gender2) ? candidates(any) : firstOf(search, {otherSex, any});
            draw(c, site, s, g, m);
            if (m_cancelled)
                return;
        }
    }
}

// Finds the candidates for one group without changing anything. `ordered` holds the allowed units
// that the tally knows, by rank, and is tried unit by unit; the steps over `allowed` draw from its
// units together, regardless of rank.
AllocationRun::Candidates AllocationRun::searchRange(int s, const Units &allowed, const std::vector<int> &ordered,
                                                     const Members &m) const
{
    const bool avoid = m_options.avoidOwnUnit;
    // Walks the unit order: the units of the list not excluded, each with its
    // filters in turn.
    auto scan = [&](std::initializer_list<int> excluded, auto &&filters) -> Candidates {
        // A Missing unit cannot be excluded, so the scan gives up and leaves the group to a search
        // without exclusions.
        for (int excludedUnit : excluded)
            if (excludedUnit == Missing)
                return {};
        for (int u : ordered) {
            if (std::find(excluded.begin(), excluded.end(), u) != excluded.end())
                continue;
            for (const Step &step : filters(u)) {
                Candidates c = candidates(step);
                if (!c.empty())
                    return c;
            }
        }
        return {};
    };
    auto plain = [](int u) { return std::array<Step, 1>{Step{u}}; };
    Candidates c;
    if (m.count == 0) {
        // The own unit comes last, and even then only if it is ticked, which the `units` filter
        // checks.
        if (avoid) {
            if (!(c = scan({s}, plain)).empty())
                return c;
            Step own{s};
            own.units = &allowed;
            return candidates(own);
        }
        return scan({}, plain);
    }
    if (m.count == 1) {
        auto otherSexFirst = [&](int u) {
            return std::array<Step, 1>{Step{u, NotGiven, NotGiven, Step::NotSex, m.gender1}};
        };
        if (avoid) {
            // The whole order is scanned for the other sex before anyone else is considered, so
            // sex outweighs rank: if the member is a man, a low-ranked unit with a free woman
            // comes before the top unit with men only.
            if (!(c = scan({s, m.unit1}, otherSexFirst)).empty() || !(c = scan({s, m.unit1}, plain)).empty())
                return c;
        } else if (!(c = scan({m.unit1}, otherSexFirst)).empty() || !(c = scan({m.unit1}, plain)).empty())
            return c;
        Step wide;
        wide.units = &allowed;
        const auto search = [this](const Step &step) { return candidates(step); };
        if (avoid) {
            // The own unit is admitted again from here on. The steps loosen in turn: the other sex
            // from another unit than the member's, anyone from another unit, then anyone from a
            // ticked unit.
            Step a = wide, b = wide;
            a.not1 = b.not1 = m.unit1;
            a.sex = Step::NotSex;
            a.notSex = m.gender1;
            return firstOf(search, {a, b, wide});
        }
        Step a = wide;
        a.sex = Step::NotSex;
        a.notSex = m.gender1;
        return firstOf(search, {a, wide});
    }
    if (m.count == 2) {
        const bool samePair = same(m.gender1, m.gender2);
        auto pair = [&](int u) {
            // Both filters of a unit are tried before the next unit, so rank outweighs sex here,
            // unlike with one member. Two members of the same known sex call for the other one;
            // otherwise a man is tried first.
            Step first = samePair ? Step{u, NotGiven, NotGiven, Step::NotSex, m.gender1}
                                  : Step{u, NotGiven, NotGiven, Step::Man};
            return std::array<Step, 2>{first, Step{u}};
        };
        // The exclusions fall away in stages: the own unit and the members' units, then the
        // members' units alone, then none.
        if (avoid && !(c = scan({s, m.unit1, m.unit2}, pair)).empty())
            return c;
        if (!(c = scan({m.unit1, m.unit2}, pair)).empty())
            return c;
        return scan({}, pair);
    }
    return c;
}

RunOutcome AllocationRun::placeRange()
{
    // Units with the most invigilators not yet placed supply first; equal
    // ones in the tally's (code) order.
    std::vector<PlanUnit> units = m_plan.units;
    // A unit with 5 men, 2 of them placed, and 4 women, 1 of them placed, has 6 left. The ranking
    // is made once and does not follow the placements of this run.
    std::stable_sort(units.begin(), units.end(), [](const PlanUnit &a, const PlanUnit &b) {
        return a.men - a.placedMen + a.women - a.placedWomen > b.men - b.placedMen + b.women - b.placedWomen;
    });
    QHash<int, int> rank;
    for (const PlanUnit &u : units)
        rank.insert(number(u.unit), int(rank.size()));
    // A pass adds at most one person to a group, so each group is visited once before any gets a
    // second person. Sites with a smaller jky sit out the later passes, and needs() is asked anew
    // for each site and pass.
    for (int pass = 1; pass <= 3; ++pass) {
        for (PlanSite &site : m_sites) {
            if (!needs(site) || !site.jky || pass > *site.jky)
                continue;
            const int s = number(site.site);
            const auto ticked = m_ticked.constFind(s);
            // This ends the whole run, not just the site. Placements made so far remain in the
            // engine only, since runAllocation() stores nothing unless the outcome is Ready.
            if (ticked == m_ticked.cend() || ticked->empty())
                return {RunOutcome::SiteWithoutUnits, site.site};
            const Units &allowed = *ticked;
            // The ticked units of the tally, in unit order.
            std::vector<std::pair<int, int>> byRank;
            // Ticked units that the tally lacks get no rank; searchRange() can still reach them
            // through `allowed`.
            for (int u : allowed)
                if (const auto r = rank.constFind(u); r != rank.cend())
                    byRank.push_back({*r, u});
            std::sort(byRank.begin(), byRank.end(), [this](const auto &a, const auto &b) {
                return a.first != b.first ? a.first < b.first : m_codes[size_t(a.second)] < m_codes[size_t(b.second)];
            });
            std::vector<int> ordered;
            ordered.reserve(byRank.size());
            for (const auto &r : byRank)
                ordered.push_back(r.second);
            const qint64 groups = site.rooms && site.byjk ? *site.rooms + *site.byjk : 0;
            for (qint64 g = 1; g <= groups; ++g) {
                const Members m = members(s, g);
                if (m.count >= *site.jky)
                    continue;
                // An empty search leaves the group as it is and the walk continues, unlike quota
                // mode, which gives up the site.
                draw(searchRange(s, allowed, ordered, m), site, s, g, m);
                if (m_cancelled)
                    return {RunOutcome::Cancelled};
            }
        }
    }
    return {};
}

// ---------------------------------------------------------------- storing

namespace {

// Both reads in loadPool() go by column position: 1 is the gender, 2 the person's unit, 3 the
// site, 4 the group, 5 the position. The fixed order by xh also lets the same data and random
// sequence give the same run.
const QString PoolSelect = QStringLiteral(
    "SELECT t_ksry_tj.xh, t_gzry.xbdm, t_gzry.gzdwdm, t_ksry_tj.gzdwdm, t_ksry_tj.fz, t_ksry_tj.y_e_s FROM t_ksry_tj "
    "INNER JOIN t_ksjh ON (t_ksry_tj.ks_id = t_ksjh.ks_id AND t_ksry_tj.gzgwdm = '01') "
    "INNER JOIN t_gzry ON (t_ksry_tj.xh = t_gzry.xh) WHERE t_ksry_tj.ks_id = ? AND t_ksry_tj.sh = '1' "
    "ORDER BY t_ksry_tj.ks_id, t_ksry_tj.xh");

} // namespace

// Gives nullopt when the read failed and an empty vector when nobody matches, so the caller can
// tell the two apart.
std::optional<std::vector<PoolMember>> loadPool(db::Sqlca &sqlca, qint64 examId)
{
    std::vector<PoolMember> pool;
    // The pool is read on the engine's handle: tens of thousands of small
    // rows cost QtSql more than the read itself. Should that read fail, the
    // connection reads it again, and then holds the status of the failure.
    // (A gender is one of a few codes: their texts are shared.)
    auto gender = [](QString code) {
        return code == core::gender::Male     ? core::gender::Male
               : code == core::gender::Female ? core::gender::Female
                                              : code;
    };
    if (db::readOnHandle(sqlca, PoolSelect, {examId}, db::HandleRead::Whole, [&](const db::HandleRow &row) {
            // A NULL group becomes -1, which setPool() treats as neither free nor in a group
            // unless earlier placements are cleared.
            pool.push_back({row.integer(0), row.text(2).trimmed(), gender(row.text(1).trimmed()), row.text(3).trimmed(),
                            row.isNull(4) ? -1 : row.integer(4), row.integer(5), false});
            return true;
        }))
        return pool;
    // The failed read may already have added rows, which would otherwise appear twice.
    pool.clear();
    db::Rows rows = sqlca.exec(PoolSelect, {examId});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    while (rows.next())
        pool.push_back({rows.value(0).toLongLong(), rows.text(2).trimmed(), rows.text(1).trimmed(),
                        rows.text(3).trimmed(), rows.isNull(4) ? -1 : rows.value(4).toLongLong(),
                        rows.value(5).toLongLong(), false});
    // next() is also false when fetching breaks off, so the status has to show whether the rows
    // are complete.
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    return pool;
}

QString withdrawnText(const PoolStore &store)
{
    // The name is filled in last, so a percent sign with a digit in it cannot be taken for a place
    // marker.
    return QStringLiteral("编号为 %1 %2 的人员已被其他用户取消审核或改变了岗位，本次调配没有保存，请重新调配！")
        .arg(store.xh)
        .arg(store.name);
}

// Writes the changed rows inside the caller's transaction and leaves the commit to the caller. The
// audit check is finished before the first write. `changed` points into `pool`, which must stay as
// it is until the update is done.
PoolStore storePool(db::Transaction &tx, const db::ExamHeld &exam, const std::vector<PoolMember> &pool)
{
    db::Sqlca &sqlca = tx.sqlca();
    const qint64 examId = exam.ksId();
    std::vector<const PoolMember *> changed;
    for (const PoolMember &p : pool)
        if (p.changed)
            changed.push_back(&p);
    // The audit marks as they stand under the exam's lock: everybody the run
    // places must still be an audited invigilator of the exam.
    db::IntegerRows rows;
    if (!rows.read(sqlca, QStringLiteral("SELECT xh FROM t_ksry_tj WHERE ks_id = ? AND gzgwdm = '01' AND sh = '1'"),
                   {examId}, 1))
        return {};
    std::vector<qint64> audited;
    audited.reserve(size_t(rows.rowCount()));
    for (int r = 0; r < rows.rowCount(); ++r)
        if (const auto &xh = rows.at(r, 0))
            audited.push_back(*xh);
    std::sort(audited.begin(), audited.end());
    for (const PoolMember *p : changed) {
        // A row that was merely cleared has no site and is written without this check, as it
        // places nobody.
        if (p->site.isEmpty() || std::binary_search(audited.begin(), audited.end(), p->xh))
            continue;
        PoolStore refused{PoolStore::Withdrawn, p->xh, {}};
        const auto name = sqlca.scalar(QStringLiteral("SELECT xm FROM t_gzry WHERE xh = ?"), {p->xh});
        // A failed lookup of the name fails the store; a name that is simply absent leaves the
        // text empty.
        if (sqlca.sqlcode < 0)
            return {};
        refused.name = name ? name->toString().trimmed() : QString();
        return refused;
    }
    // The changed rows in bulk, each by its key; a row that is gone fails
    // the whole store.
    // The rows are in hand: on SQLite a second thread would only step the
    // update away from the pages this one has just read.
    db::Bulk bulk(sqlca);
    bulk.setOverlap(false);
    const bool ok = bulk.update(QStringLiteral("t_ksry_tj"),
                                {QStringLiteral("gzdwdm"), QStringLiteral("fz"), QStringLiteral("y_e_s")},
                                {QStringLiteral("ks_id"), QStringLiteral("xh")}, {QStringLiteral("gzgwdm")},
                                int(changed.size()), [&](int row, db::Params &values) {
                                    const PoolMember &p = *changed[size_t(row)];
                                    // The order has to follow the column lists above: the three
                                    // new values, then the keys ks_id and xh, then gzgwdm.
                                    values << p.site << p.group << p.position << examId << p.xh << core::post::Invigilator;
                                });
    return {ok ? PoolStore::Stored : PoolStore::Failed, 0, {}};
}

core::WriteOutcome runAllocation(db::Sqlca &sqlca, qint64 examId, AllocationRun &engine, RunOutcome *outcome,
                                 const std::function<void()> &poolLoaded, const std::function<bool(int)> &placed)
{
    *outcome = RunOutcome{};
    core::ActionUnit tx(sqlca, QStringLiteral("没有调配"));
    if (!tx.ok())
        return tx.stop();
    // The lock is taken before the pool is read, so reading, placing and storing share it. `held`
    // is dereferenced only after the guard is Ok.
    const core::ExamGuarded guarded = core::lockUnpublishedExam(tx, examId);
    if (guarded.guard != core::SaveGuard::Ok)
        return core::guardOutcome(guarded.guard);
    auto pool = loadPool(sqlca, examId);
    if (!pool)
        return core::failureOutcome(sqlca);
    engine.setPool(std::move(*pool));
    if (poolLoaded)
        poolLoaded();
    *outcome = engine.place(placed);
    // A cancelled or halted run returns before anything is written, and `outcome` tells the caller
    // why.
    if (outcome->kind != RunOutcome::Ready)
        return core::writeOutcome(core::WriteResult::NothingToDo);
    const PoolStore stored = storePool(tx, *guarded.held, engine.pool());
    // Tested before the general failure, so that the user gets the message naming the person.
    if (stored.kind == PoolStore::Withdrawn)
        return core::writeOutcome(core::WriteResult::Refused, withdrawnText(stored));
    if (!stored || !tx.commit())
        return core::failureOutcome(sqlca);
    // Reports the people placed in this run, not the rows that were merely cleared.
    return core::doneOutcome(engine.placedCount());
}

} // namespace staffing
