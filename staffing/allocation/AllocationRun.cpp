#include "staffing/allocation/AllocationRun.h"

#include "platform/Random.h"
#include "platform/db/Sqlca.h"

#include <algorithm>

namespace staffing {

namespace {

// A comparison with a missing value is false.
bool same(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && a == b;
}
bool differs(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && a != b;
}

} // namespace

// One candidate filter over the free rows.
struct AllocationRun::Step {
    std::optional<QString> unit;     // the row's unit is this one
    QStringList notUnits;            // … and none of these
    enum Sex { Any, Man, Woman, NotSex } sex = Any;
    QString notSex;                  // NotSex: the row's gender differs from it
    const QSet<QString> *units = nullptr; // the row's unit is in the list
    // Quota lists: men only from `men`, women only from `women`.
    const QSet<QString> *men = nullptr, *women = nullptr;
};

AllocationRun::AllocationRun(PlanSnapshot plan, RunOptions options, platform::RandomSource &random)
    : m_plan(std::move(plan)), m_options(options), m_random(random)
{
    m_sites = m_plan.sites;
    for (const PlanPair &p : m_plan.range)
        if (p.allowed && !p.unit.isEmpty())
            m_ticked[p.site].insert(p.unit);
    // Earlier allocation order first; equal orders by site code.
    std::stable_sort(m_sites.begin(), m_sites.end(), [](const PlanSite &a, const PlanSite &b) {
        return a.order != b.order ? a.order < b.order : a.site < b.site;
    });
}

RunOutcome AllocationRun::check() const
{
    if (m_plan.sites.empty())
        return {RunOutcome::NoSites};
    QSet<QString> taking;
    if (m_options.quotaMode) {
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
        QHash<QString, qint64> planned;
        for (const PlanQuota &q : m_plan.quotas)
            planned[q.unit] += q.men + q.women;
        for (const PlanUnit &u : m_plan.units)
            if (planned.value(u.unit) > 0)
                taking.insert(u.unit);
    } else {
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

void AllocationRun::setPool(std::vector<PoolMember> pool)
{
    m_pool = std::move(pool);
    m_free.clear();
    m_groups.clear();
    for (int i = 0; i < int(m_pool.size()); ++i) {
        PoolMember &p = m_pool[i];
        if (m_options.clearEarlier && (!p.site.isEmpty() || p.group != 0 || p.position != 0)) {
            p.site.clear();
            p.group = 0;
            p.position = 0;
            p.changed = true;
        }
        if (p.group == 0)
            m_free[p.unit][p.gender].push_back(i);
        else if (p.group > 0)
            m_groups[p.site][p.group].push_back(i);
    }
}

bool AllocationRun::needs(const PlanSite &s)
{
    return s.demand && *s.demand - s.placedMen - s.placedWomen > 0;
}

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

qint64 AllocationRun::position(int members, qint64 jky, const QString &taken, platform::RandomSource &random)
{
    qint64 pos = 0;
    if (members == 0)
        pos = random.oneTo(int(std::max<qint64>(jky, 1)));
    else if (members == 1 && jky == 2)
        pos = taken == QLatin1String("1") ? 2 : 1;
    else if (members == 1) {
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
        static const QHash<QString, qint64> third = {{QStringLiteral("12"), 3}, {QStringLiteral("21"), 3},
                                                     {QStringLiteral("13"), 2}, {QStringLiteral("31"), 2},
                                                     {QStringLiteral("23"), 1}, {QStringLiteral("32"), 1}};
        pos = third.value(taken, 2);
    }
    // Members at positions outside 1 … 3 never come from a run; should one
    // be there, the newcomer takes the first position nobody holds.
    if (pos >= 1 && pos <= jky && !taken.contains(QString::number(pos)))
        return pos;
    for (qint64 p = 1; p <= jky; ++p)
        if (!taken.contains(QString::number(p)))
            return p;
    return pos;
}

AllocationRun::Members AllocationRun::members(const QString &site, qint64 group, std::vector<int> *rows) const
{
    Members m;
    const auto s = m_groups.constFind(site);
    if (s == m_groups.cend())
        return m;
    const auto g = s->constFind(group);
    if (g == s->cend())
        return m;
    m.count = int(g->size());
    if (rows)
        *rows = *g;
    if (m.count == 1 || m.count == 2) {
        const PoolMember &a = m_pool[(*g)[0]];
        m.unit1 = a.unit;
        m.gender1 = a.gender;
        m.taken = QString::number(a.position);
        if (m.count == 2) {
            const PoolMember &b = m_pool[(*g)[1]];
            m.unit2 = b.unit;
            m.gender2 = b.gender;
            m.taken += QString::number(b.position);
        }
    }
    return m;
}

AllocationRun::Candidates AllocationRun::candidates(const Step &step) const
{
    if (step.unit && step.unit->isEmpty())
        return {};
    QSet<QString> scan;
    if (step.unit)
        scan.insert(*step.unit);
    else if (step.units)
        scan = *step.units;
    else {
        if (step.men)
            scan.unite(*step.men);
        if (step.women)
            scan.unite(*step.women);
    }
    for (const QString &n : step.notUnits)
        if (n.isEmpty())
            return {};
    Candidates out;
    for (const QString &unit : std::as_const(scan)) {
        if (step.notUnits.contains(unit) || (step.units && !step.units->contains(unit)))
            continue;
        const auto byGender = m_free.constFind(unit);
        if (byGender == m_free.cend() || unit.isEmpty())
            continue;
        for (auto g = byGender->cbegin(); g != byGender->cend(); ++g) {
            const QString &sex = g.key();
            if (step.sex == Step::Man && sex != QLatin1String("1"))
                continue;
            if (step.sex == Step::Woman && sex != QLatin1String("2"))
                continue;
            if (step.sex == Step::NotSex && !differs(sex, step.notSex))
                continue;
            if (step.men && step.women) {
                const bool ok = (sex == QLatin1String("1") && step.men->contains(unit))
                             || (sex == QLatin1String("2") && step.women->contains(unit));
                if (!ok)
                    continue;
            } else if ((step.men && !step.men->contains(unit)) || (step.women && !step.women->contains(unit)))
                continue;
            out.insert(out.end(), g->begin(), g->end());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

void AllocationRun::take(int row, const QString &site, qint64 group, qint64 pos)
{
    PoolMember &p = m_pool[row];
    auto &list = m_free[p.unit][p.gender];
    list.erase(std::lower_bound(list.begin(), list.end(), row));
    p.site = site;
    p.group = group;
    p.position = pos;
    p.changed = true;
    auto &members = m_groups[site][group];
    members.insert(std::upper_bound(members.begin(), members.end(), row), row);
}

int AllocationRun::draw(const Candidates &c, PlanSite &site, qint64 group, const Members &m)
{
    if (c.empty())
        return -1;
    const qint64 pos = position(m.count, site.jky.value_or(0), m.taken, m_random);
    const int row = c[m_random.oneTo(int(c.size())) - 1];
    take(row, site.site, group, pos);
    ++m_placed;
    if (m_pool[row].gender == QLatin1String("1"))
        ++site.placedMen;
    else
        ++site.placedWomen;
    if (m_onPlaced && !m_onPlaced(m_placed))
        m_cancelled = true;
    return row;
}

RunOutcome AllocationRun::place(const std::function<bool(int)> &placed)
{
    m_onPlaced = placed;
    m_placed = 0;
    m_cancelled = false;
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

// ---------------------------------------------------------------- quota mode

void AllocationRun::placeQuota()
{
    struct Quota {
        QString unit;
        qint64 men, women;
    };
    QHash<QString, std::vector<Quota>> bySite;
    for (const PlanQuota &q : m_plan.quotas)
        bySite[q.site].push_back({q.unit, q.men, q.women});
    for (PlanSite &site : m_sites) {
        std::vector<Quota> quotas = bySite.value(site.site);
        std::stable_sort(quotas.begin(), quotas.end(), [](const Quota &a, const Quota &b) { return a.unit < b.unit; });
        // The units with men (women) left to give; kept up to date below.
        QSet<QString> men, women;
        QHash<QString, int> rowOf; // the first row of each unit
        for (int i = int(quotas.size()) - 1; i >= 0; --i)
            rowOf.insert(quotas[i].unit, i);
        for (const Quota &q : quotas) {
            if (q.men > 0)
                men.insert(q.unit);
            if (q.women > 0)
                women.insert(q.unit);
        }
        bool leave = false;
        for (qint64 pass = 1; site.jky && pass <= *site.jky && !leave; ++pass) {
            QString maxAll, maxMen, maxWomen;
            qint64 rsAll = 0, rsMen = 0, rsWomen = 0;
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
                const Members m = members(site.site, g);
                if (m.count >= *site.jky || m.count > 2)
                    continue;
                const QString &d1 = m.unit1, &d2 = m.unit2;
                using S = Step;
                std::vector<Step> steps;
                auto either = [&](std::optional<QString> unit, QStringList not_) {
                    return S{unit, not_, S::Any, {}, nullptr, &men, &women};
                };
                auto man = [&](std::optional<QString> unit, QStringList not_) {
                    return S{unit, not_, S::Man, {}, nullptr, &men, nullptr};
                };
                auto woman = [&](std::optional<QString> unit, QStringList not_) {
                    return S{unit, not_, S::Woman, {}, nullptr, nullptr, &women};
                };
                if (m.count == 0)
                    steps = {either(maxAll, {}), either({}, {})};
                else if (m.count == 1 && m.gender1 == QLatin1String("1"))
                    steps = {woman(maxAll, {d1}), woman(maxWomen, {d1}), woman({}, {d1}), woman({}, {}),
                             man(maxMen, {d1}), man({}, {d1}), man({}, {})};
                else if (m.count == 1)
                    steps = {man(maxAll, {d1}), man(maxMen, {d1}), man({}, {d1}), woman(maxAll, {d1}),
                             woman(maxWomen, {d1}), woman({}, {d1}), man({}, {}), woman({}, {})};
                else if (m.gender1 == QLatin1String("1") && m.gender2 == QLatin1String("1"))
                    steps = {woman(maxWomen, {d2, d1}), woman({}, {d2, d1}), woman({}, {}), man(maxMen, {d2, d1}),
                             man({}, {d2, d1}), man({}, {})};
                else
                    steps = {man(maxMen, {d2, d1}), man({}, {d2, d1}), either(maxAll, {d2, d1}), either({}, {d2, d1}),
                             either({}, {})};
                Candidates c;
                for (const Step &s : steps)
                    if (!(c = candidates(s)).empty())
                        break;
                if (c.empty()) {
                    leave = true;
                    break;
                }
                const PoolMember &p = m_pool[draw(c, site, g, m)];
                // The quota of the newcomer's unit at this site goes down.
                if (const auto at = rowOf.constFind(p.unit); at != rowOf.cend()) {
                    Quota &q = quotas[*at];
                    const bool isMan = p.gender == QLatin1String("1");
                    if (--(isMan ? q.men : q.women) <= 0)
                        (isMan ? men : women).remove(q.unit);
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
    for (PlanSite &site : m_sites) {
        const QString &s = site.site;
        if (!m_ticked.value(s).contains(s) || !needs(site) || !site.jky)
            continue;
        const qint64 groups = site.rooms && site.byjk ? *site.rooms + *site.byjk : 0;
        for (qint64 g = 1; g <= groups; ++g) {
            const Members m = members(s, g);
            if (m.count >= *site.jky)
                continue;
            std::vector<Step> steps;
            const Step any{s};
            const Step otherSex{s, {}, Step::NotSex, m.gender1};
            if (m.count == 0)
                steps = {any};
            else if (m.count == 1 && differs(m.unit1, s))
                steps = {otherSex, any};
            else if (m.count == 2 && differs(m.unit1, s) && differs(m.unit2, s))
                steps = differs(m.gender1, m.gender2) ? std::vector<Step>{any} : std::vector<Step>{otherSex, any};
            Candidates c;
            for (const Step &step : steps)
                if (!(c = candidates(step)).empty())
                    break;
            draw(c, site, g, m);
            if (m_cancelled)
                return;
        }
    }
}

AllocationRun::Candidates AllocationRun::searchRange(const PlanSite &site, const QSet<QString> &allowed,
                                                     const QStringList &ordered, const Members &m) const
{
    const QString &s = site.site;
    const bool avoid = m_options.avoidOwnUnit;
    // Walks the unit order: the units of the list not excluded, each with its
    // filters in turn.
    auto scan = [&](const QStringList &excluded, auto &&filters) -> Candidates {
        for (const QString &excludedUnit : excluded)
            if (excludedUnit.isEmpty())
                return {};
        for (const QString &u : ordered) {
            if (excluded.contains(u))
                continue;
            for (const Step &step : filters(u)) {
                Candidates c = candidates(step);
                if (!c.empty())
                    return c;
            }
        }
        return {};
    };
    auto plain = [](const QString &u) { return std::vector<Step>{Step{u}}; };
    Candidates c;
    if (m.count == 0) {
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
        auto otherSexFirst = [&](const QString &u) {
            return std::vector<Step>{Step{u, {}, Step::NotSex, m.gender1}};
        };
        const QStringList excluded = avoid ? QStringList{s, m.unit1} : QStringList{m.unit1};
        if (!(c = scan(excluded, otherSexFirst)).empty() || !(c = scan(excluded, plain)).empty())
            return c;
        Step wide;
        wide.units = &allowed;
        std::vector<Step> steps;
        if (avoid) {
            Step a = wide, b = wide;
            a.notUnits = b.notUnits = {m.unit1};
            a.sex = Step::NotSex;
            a.notSex = m.gender1;
            steps = {a, b, wide};
        } else {
            Step a = wide;
            a.sex = Step::NotSex;
            a.notSex = m.gender1;
            steps = {a, wide};
        }
        for (const Step &step : steps)
            if (!(c = candidates(step)).empty())
                return c;
        return c;
    }
    if (m.count == 2) {
        const bool samePair = same(m.gender1, m.gender2);
        auto pair = [&](const QString &u) {
            Step first = samePair ? Step{u, {}, Step::NotSex, m.gender1} : Step{u, {}, Step::Man};
            return std::vector<Step>{first, Step{u}};
        };
        std::vector<QStringList> steps;
        if (avoid)
            steps = {{s, m.unit1, m.unit2}, {m.unit1, m.unit2}, {}};
        else
            steps = {{m.unit1, m.unit2}, {}};
        for (const QStringList &excluded : steps)
            if (!(c = scan(excluded, pair)).empty())
                return c;
    }
    return c;
}

RunOutcome AllocationRun::placeRange()
{
    // Units with the most invigilators not yet placed supply first; equal
    // ones in the tally's (code) order.
    std::vector<PlanUnit> units = m_plan.units;
    std::stable_sort(units.begin(), units.end(), [](const PlanUnit &a, const PlanUnit &b) {
        return a.men - a.placedMen + a.women - a.placedWomen > b.men - b.placedMen + b.women - b.placedWomen;
    });
    QHash<QString, int> rank;
    for (const PlanUnit &u : units)
        rank.insert(u.unit, int(rank.size()));
    for (int pass = 1; pass <= 3; ++pass) {
        for (PlanSite &site : m_sites) {
            if (!needs(site) || !site.jky || pass > *site.jky)
                continue;
            const QSet<QString> allowed = m_ticked.value(site.site);
            if (allowed.isEmpty())
                return {RunOutcome::SiteWithoutUnits, site.site};
            // The ticked units of the tally, in unit order.
            std::vector<std::pair<int, QString>> byRank;
            for (const QString &u : allowed)
                if (rank.contains(u))
                    byRank.push_back({rank.value(u), u});
            std::sort(byRank.begin(), byRank.end());
            QStringList ordered;
            for (const auto &r : byRank)
                ordered << r.second;
            const qint64 groups = site.rooms && site.byjk ? *site.rooms + *site.byjk : 0;
            for (qint64 g = 1; g <= groups; ++g) {
                const Members m = members(site.site, g);
                if (m.count >= *site.jky)
                    continue;
                draw(searchRange(site, allowed, ordered, m), site, g, m);
                if (m_cancelled)
                    return {RunOutcome::Cancelled};
            }
        }
    }
    return {};
}

// ---------------------------------------------------------------- storing

namespace {

const QString PoolSelect = QStringLiteral(
    "SELECT t_ksry_tj.xh, t_gzry.xbdm, t_gzry.gzdwdm, t_ksry_tj.gzdwdm, t_ksry_tj.fz, t_ksry_tj.y_e_s FROM t_ksry_tj "
    "INNER JOIN t_ksjh ON (t_ksry_tj.ks_id = t_ksjh.ks_id AND t_ksry_tj.gzgwdm = '01') "
    "INNER JOIN t_gzry ON (t_ksry_tj.xh = t_gzry.xh) WHERE t_ksry_tj.ks_id = ? AND t_ksry_tj.sh = '1' "
    "ORDER BY t_ksry_tj.ks_id, t_ksry_tj.xh");
const QString PoolUpdate =
    QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = ?, fz = ?, y_e_s = ? WHERE ks_id = ? AND xh = ? AND gzgwdm = '01'");

} // namespace

std::optional<std::vector<PoolMember>> loadPool(db::Sqlca &sqlca, qint64 examId)
{
    std::vector<PoolMember> pool;
    db::Rows rows = sqlca.exec(PoolSelect, {examId});
    if (sqlca.sqlcode < 0)
        return std::nullopt;
    while (rows.next())
        pool.push_back({rows.value(0).toLongLong(), rows.text(2).trimmed(), rows.text(1).trimmed(),
                        rows.text(3).trimmed(), rows.isNull(4) ? -1 : rows.value(4).toLongLong(),
                        rows.value(5).toLongLong(), false});
    return pool;
}

bool storePool(db::Sqlca &sqlca, qint64 examId, const std::vector<PoolMember> &pool)
{
    // One prepared statement for every changed row.
    for (const PoolMember &p : pool)
        if (p.changed && !sqlca.run(PoolUpdate, {p.site, p.group, p.position, examId, p.xh}))
            return false;
    return true;
}

} // namespace staffing
