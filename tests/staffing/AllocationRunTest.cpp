// The allocation run over plain rows: the checks before a run, the position
// rule, exact picks with scripted draws in both modes, and the invariants of
// runs over many seeds on generated exams.
#include "staffing/allocation/AllocationRun.h"

#include "platform/Random.h"

#include <gtest/gtest.h>

#include <QMap>
#include <algorithm>
#include <deque>
#include <memory>
#include <random>
#include <map>
#include <set>

using namespace staffing;

namespace {

// Hands out the queued numbers in order (each kept within 1 … n), then 1;
// `asked` records every n asked for.
class ScriptedRandom : public platform::RandomSource {
public:
    std::deque<int> next;
    std::deque<int> asked;
    int oneTo(int n) override
    {
        asked.push_back(n);
        int v = 1;
        if (!next.empty()) {
            v = next.front();
            next.pop_front();
        }
        return std::clamp(v, 1, n);
    }
};

// A generator with a fixed seed.
class SeededRandom : public platform::RandomSource {
public:
    explicit SeededRandom(unsigned seed) : m_random(platform::seededRandom(seed)) {}
    int oneTo(int n) override { return m_random->oneTo(n); }

private:
    std::unique_ptr<platform::RandomSource> m_random;
};

PlanSite site(const QString &code, qint64 order, qint64 jky, qint64 rooms, qint64 byjk = 0)
{
    return {code, order, jky, byjk, rooms, (rooms + byjk) * jky, 0, 0};
}

PoolMember person(qint64 xh, const QString &unit, const QString &gender)
{
    return {xh, unit, gender, {}, 0, 0, false};
}

// Every site takes from every unit.
void tickAll(PlanSnapshot &plan)
{
    for (const PlanSite &s : plan.sites)
        for (const PlanUnit &u : plan.units)
            plan.range.push_back({s.site, u.unit, true});
}

QString groupsOf(const AllocationRun &run)
{
    std::map<std::tuple<QString, qint64, qint64>, qint64> at;
    for (const PoolMember &p : run.pool())
        if (p.group > 0)
            at[{p.site, p.group, p.position}] = p.xh;
    QStringList out;
    for (const auto &[k, xh] : at)
        out << QStringLiteral("%1/%2/%3=%4").arg(std::get<0>(k)).arg(std::get<1>(k)).arg(std::get<2>(k)).arg(xh);
    return out.join(u' ');
}

TEST(AllocationRunTest, PositionRule)
{
    struct Case {
        int members;
        qint64 jky;
        QString taken;
        std::vector<int> draws;
        qint64 position;
        size_t drawsUsed;
    };
    const Case cases[] = {
        {0, 3, {}, {3}, 3, 1},     {0, 2, {}, {2}, 2, 1},
        {1, 2, "1", {}, 2, 0},     {1, 2, "2", {}, 1, 0},
        {1, 3, "1", {2}, 2, 1},    {1, 3, "1", {1}, 3, 1},    {1, 3, "1", {3}, 3, 1},
        {1, 3, "2", {2}, 1, 1},    {1, 3, "2", {3}, 3, 1},    {1, 3, "3", {2}, 1, 1},
        {1, 3, "3", {1}, 2, 1},    {2, 3, "12", {}, 3, 0},    {2, 3, "31", {}, 2, 0},
        {2, 3, "32", {}, 1, 0},    {2, 3, "21", {}, 3, 0},
        // A member without a sound position: the first free one.
        {1, 3, "0", {1}, 1, 1},    {2, 3, "11", {}, 2, 0},
    };
    for (const Case &c : cases) {
        ScriptedRandom r;
        r.next.assign(c.draws.begin(), c.draws.end());
        EXPECT_EQ(AllocationRun::position(c.members, c.jky, c.taken, r), c.position)
            << c.members << " " << c.jky << " " << c.taken.toStdString();
        EXPECT_EQ(r.asked.size(), c.drawsUsed);
    }
}

TEST(AllocationRunTest, ChecksBeforeTheRun)
{
    PlanSnapshot plan;
    plan.sites = {site("S1", 1, 2, 1)};
    plan.units = {{"U1", 5, 3, 6, 0}, {"U2", 4, 2, 5, 3}};
    plan.quotas = {{"S1", "U1", 6, 0}, {"S1", "U2", 0, 0}};
    struct Case {
        const char *name;
        std::function<void(PlanSnapshot &, RunOptions &)> change;
        RunOutcome::Kind kind;
        QString code;
        bool men;
        qint64 have, want;
    };
    const Case cases[] = {
        {"no sites", [](PlanSnapshot &p, RunOptions &) { p.sites.clear(); }, RunOutcome::NoSites, {}, true, 0, 0},
        {"first short unit, men first", [](PlanSnapshot &, RunOptions &o) { o.quotaMode = true; },
         RunOutcome::UnitShort, "U1", true, 5, 6},
        {"women short", [](PlanSnapshot &p, RunOptions &o) {
             o.quotaMode = true;
             p.units[0].placedMen = 5;
             p.units[0].placedWomen = 4;
         }, RunOutcome::UnitShort, "U1", false, 3, 4},
        {"a later unit", [](PlanSnapshot &p, RunOptions &o) { o.quotaMode = true; p.units[0].placedMen = 5; },
         RunOutcome::UnitShort, "U2", true, 4, 5},
        {"nothing counted", [](PlanSnapshot &p, RunOptions &o) {
             o.quotaMode = true;
             for (auto &u : p.units)
                 u.placedMen = u.placedWomen = 0;
         }, RunOutcome::NothingPlanned, {}, true, 0, 0},
        {"empty tally", [](PlanSnapshot &p, RunOptions &o) { o.quotaMode = true; p.units.clear(); },
         RunOutcome::NothingPlanned, {}, true, 0, 0},
        {"quota without planned numbers", [](PlanSnapshot &p, RunOptions &o) {
             o.quotaMode = true;
             p.units = {{"U1", 5, 3, 1, 0}};
             p.quotas = {{"S1", "U1", 0, 0}};
         }, RunOutcome::NoUnits, {}, true, 0, 0},
        {"range, nothing ticked", [](PlanSnapshot &p, RunOptions &) { p.range = {{"S1", "U1", false}}; },
         RunOutcome::NoUnits, {}, true, 0, 0},
        {"range, one tick", [](PlanSnapshot &p, RunOptions &) { p.range = {{"S1", "U2", true}}; },
         RunOutcome::Ready, {}, true, 0, 0},
    };
    for (const Case &c : cases) {
        PlanSnapshot p = plan;
        RunOptions o;
        c.change(p, o);
        ScriptedRandom r;
        const RunOutcome out = AllocationRun(p, o, r).check();
        EXPECT_EQ(out.kind, c.kind) << c.name;
        EXPECT_EQ(out.code, c.code) << c.name;
        if (c.kind == RunOutcome::UnitShort) {
            EXPECT_EQ(out.men, c.men) << c.name;
            EXPECT_EQ(out.have, c.have) << c.name;
            EXPECT_EQ(out.want, c.want) << c.name;
        }
    }
}

TEST(AllocationRunTest, ProgressMaximum)
{
    PlanSnapshot plan;
    plan.sites = {site("S1", 1, 2, 3), site("S2", 2, 3, 1)};
    plan.sites[0].placedMen = 2;
    plan.sites[1].placedWomen = 5; // more than the site needs
    plan.quotas = {{"S1", "U1", 2, 1}, {"S2", "U1", 0, 4}};
    ScriptedRandom r;
    EXPECT_EQ(AllocationRun(plan, {false, true}, r).progressMaximum(), 9);
    EXPECT_EQ(AllocationRun(plan, {false, false}, r).progressMaximum(), 2);
    EXPECT_EQ(AllocationRun(plan, {true, false}, r).progressMaximum(), 7);
    plan.sites[0].placedMen = 9;
    EXPECT_EQ(AllocationRun(plan, {false, false}, r).progressMaximum(), 0);
}

// Range mode, scripted draws: breadth-first over the sites in allocation
// order, the unit with most free invigilators first, the other gender and
// another unit for the second member.
TEST(AllocationRunTest, RangeModeExactPicks)
{
    PlanSnapshot plan;
    plan.sites = {site("S2", 5, 2, 1), site("S1", 2, 2, 1)};
    plan.units = {{"UA", 1, 1, 0, 0}, {"UB", 2, 1, 0, 0}};
    tickAll(plan);
    ScriptedRandom r;
    // S1 first (order 2): position draw 2, then candidates of UB (3 free):
    // row 2 of them; S2: position 1, row 1 of UB's two left.
    // Pass 2, S1 (member a UB man at 2): a woman of another unit (UA) at 1;
    // S2 (member a UB man at 1): no woman of another unit left, so anybody
    // of another unit: the UA man, at 2.
    r.next = {2, 2, 1, 1, 1, 1};
    AllocationRun run(plan, {}, r);
    run.setPool({person(1, "UA", "1"), person(2, "UA", "2"), person(3, "UB", "1"), person(4, "UB", "1"),
                 person(5, "UB", "2")});
    ASSERT_EQ(run.place().kind, RunOutcome::Ready);
    EXPECT_EQ(groupsOf(run), QStringLiteral("S1/1/1=2 S1/1/2=4 S2/1/1=3 S2/1/2=1"));
    EXPECT_EQ(run.placedCount(), 4);
    // Draws: S1 position (of 2), row (of 3), S2 position, row (of 2), then
    // two rows of one candidate each (positions follow the rule).
    EXPECT_EQ(r.asked, (std::deque<int>{2, 3, 2, 2, 1, 1}));
}

TEST(AllocationRunTest, RangeModeStopsAtASiteWithoutTicks)
{
    PlanSnapshot plan;
    plan.sites = {site("S1", 1, 2, 1), site("S2", 2, 2, 1), site("S3", 3, 2, 1)};
    plan.units = {{"UA", 4, 0, 0, 0}};
    plan.range = {{"S1", "UA", true}, {"S2", "UA", false}, {"S3", "UA", true}};
    plan.sites[1].placedMen = 0;
    SeededRandom r(1);
    AllocationRun run(plan, {}, r);
    run.setPool({person(1, "UA", "1"), person(2, "UA", "1")});
    const RunOutcome out = run.place();
    EXPECT_EQ(out.kind, RunOutcome::SiteWithoutUnits);
    EXPECT_EQ(out.code, QStringLiteral("S2"));
    // A site that needs nobody is passed over without the check.
    plan.sites[1].placedMen = 2;
    AllocationRun met(plan, {}, r);
    met.setPool({person(1, "UA", "1"), person(2, "UA", "1")});
    EXPECT_EQ(met.place().kind, RunOutcome::Ready);
}

TEST(AllocationRunTest, OwnUnitPassAndAvoidingTheOwnUnit)
{
    PlanSnapshot plan;
    plan.sites = {site("S1", 1, 2, 2)};
    plan.units = {{"S1", 2, 2, 0, 0}, {"UB", 4, 4, 0, 0}, {"UC", 4, 4, 0, 0}};
    tickAll(plan);
    std::vector<PoolMember> pool;
    for (int i = 1; i <= 4; ++i)
        pool.push_back(person(i, "S1", i % 2 ? "1" : "2"));
    for (int i = 5; i <= 20; ++i)
        pool.push_back(person(i, i <= 12 ? "UB" : "UC", i % 2 ? "1" : "2"));
    for (int seed = 0; seed < 50; ++seed) {
        for (bool own : {true, false}) {
            SeededRandom r(seed);
            AllocationRun run(plan, {false, false, own, !own}, r);
            run.setPool(pool);
            ASSERT_EQ(run.place().kind, RunOutcome::Ready);
            std::map<qint64, int> ownPerGroup;
            for (const PoolMember &p : run.pool())
                if (p.group > 0 && p.unit == "S1")
                    ++ownPerGroup[p.group];
            if (own)
                EXPECT_EQ(ownPerGroup, (std::map<qint64, int>{{1, 1}, {2, 1}})) << seed;
            else
                EXPECT_TRUE(ownPerGroup.empty()) << seed;
        }
    }
}

// Quota mode, scripted draws: the unit with the most quota left gives the
// first member, the second comes from the other gender's list.
TEST(AllocationRunTest, QuotaModeExactPicks)
{
    PlanSnapshot plan;
    plan.sites = {site("S1", 1, 2, 2)};
    plan.units = {{"UA", 2, 2, 0, 0}, {"UB", 2, 2, 0, 0}};
    plan.quotas = {{"S1", "UB", 0, 2}, {"S1", "UA", 2, 0}};
    ScriptedRandom r;
    // Pass 1: the maxima tie, the later row (UB) wins: group 1 takes a UB
    // woman (position 1, row 2 of 2), group 2 the other UB woman
    // (position 2); pass 2: men of UA only.
    r.next = {1, 2, 2, 1, 1, 2};
    AllocationRun run(plan, {true}, r);
    run.setPool({person(1, "UA", "1"), person(2, "UA", "1"), person(3, "UB", "1"), person(4, "UB", "2"),
                 person(5, "UB", "2"), person(6, "UA", "2")});
    ASSERT_EQ(run.place().kind, RunOutcome::Ready);
    EXPECT_EQ(groupsOf(run), QStringLiteral("S1/1/1=5 S1/1/2=1 S1/2/1=2 S1/2/2=4"));
    EXPECT_EQ(run.sites()[0].placedMen, 2);
    EXPECT_EQ(run.sites()[0].placedWomen, 2);
}

// Quota mode: two units with equally much left of the total, of the men's
// or of the women's quota; the later row (the higher unit code) is the one
// the steps naming "the unit with the most" take. Each case is one group
// of S1 and the cascade step that decides it; the draws all give 1 (the
// lowest staff number among the candidates).
TEST(AllocationRunTest, QuotaModeTiesGoToTheLaterUnit)
{
    struct Case {
        const char *name;
        qint64 jky;
        std::vector<PlanQuota> quotas;
        std::vector<PoolMember> pool; // members kept from before the run, then the free rows
        qint64 position;              // the newcomer's
        qint64 xh;                    // who takes it
    };
    const auto kept = [](qint64 xh, const QString &unit, const QString &gender, qint64 position) {
        return PoolMember{xh, unit, gender, QStringLiteral("S1"), 1, position, false};
    };
    const Case cases[] = {
        // Men only: no woman anywhere, so a man of the unit with most men.
        {"men's quota, a man's group", 2, {{"S1", "UA", 2, 0}, {"S1", "UB", 2, 0}},
         {kept(1, "UC", "1", 1), person(2, "UA", "1"), person(3, "UB", "1")}, 2, 3},
        // The unit with most in all (UD) gives no men: the man comes from
        // the unit with most men.
        {"men's quota, a woman's group", 2, {{"S1", "UA", 2, 0}, {"S1", "UB", 2, 0}, {"S1", "UD", 0, 5}},
         {kept(1, "UC", "2", 1), person(2, "UA", "1"), person(3, "UB", "1"), person(4, "UD", "2")}, 2, 3},
        {"men's quota, a woman and a man", 3, {{"S1", "UA", 2, 0}, {"S1", "UB", 2, 0}},
         {kept(1, "UC", "2", 1), kept(2, "UE", "1", 2), person(3, "UA", "1"), person(4, "UB", "1")}, 3, 4},
        // The unit with most in all (UD) gives no women.
        {"women's quota, a man's group", 2, {{"S1", "UA", 0, 2}, {"S1", "UB", 0, 2}, {"S1", "UD", 5, 0}},
         {kept(1, "UC", "1", 1), person(2, "UA", "2"), person(3, "UB", "2"), person(4, "UD", "1")}, 2, 3},
        {"total quota, an empty group", 2, {{"S1", "UA", 1, 1}, {"S1", "UB", 0, 2}},
         {person(1, "UA", "1"), person(2, "UA", "2"), person(3, "UB", "2")}, 1, 3},
    };
    for (const Case &c : cases) {
        PlanSnapshot plan;
        plan.sites = {site("S1", 1, c.jky, 1)};
        plan.units = {{"UA", 2, 2, 0, 0}, {"UB", 2, 2, 0, 0}};
        plan.quotas = c.quotas;
        ScriptedRandom r;
        AllocationRun run(plan, {true}, r);
        run.setPool(c.pool);
        ASSERT_EQ(run.place().kind, RunOutcome::Ready) << c.name;
        qint64 at = 0;
        for (const PoolMember &p : run.pool())
            if (p.changed && p.site == QLatin1String("S1") && p.group == 1 && p.position == c.position)
                at = p.xh;
        EXPECT_EQ(at, c.xh) << c.name << ": " << groupsOf(run).toStdString();
    }
}

// ---------------------------------------------------------------- invariants

struct Exam {
    PlanSnapshot plan;
    std::vector<PoolMember> pool;
};

// Sites that are units too, groups of 2 or 3, `perUnit` men and women in
// every unit; some ticks taken away.
Exam generate(std::mt19937 &g, int perUnit, bool untick)
{
    Exam e;
    const int units = 6 + int(g() % 4), sites = 2 + int(g() % 4);
    for (int u = 0; u < units; ++u)
        e.plan.units.push_back({QStringLiteral("U%1").arg(u), perUnit, perUnit, 0, 0});
    for (int s = 0; s < sites; ++s)
        e.plan.sites.push_back(site(QStringLiteral("U%1").arg(s), int(g() % 3), 2 + int(g() % 2), 1 + int(g() % 4),
                                    int(g() % 2)));
    for (const PlanSite &s : e.plan.sites)
        for (const PlanUnit &u : e.plan.units)
            e.plan.range.push_back({s.site, u.unit, !untick || g() % 3 != 0});
    qint64 xh = 1;
    for (const PlanUnit &u : e.plan.units)
        for (int i = 0; i < 2 * perUnit; ++i)
            e.pool.push_back(person(xh++, u.unit, i % 2 ? "2" : "1"));
    return e;
}

// What holds for every run: groups within the site, sizes within jky,
// positions distinct in 1 … jky, the counters match the rows.
void checkGroups(const Exam &e, const AllocationRun &run, const std::string &where)
{
    std::map<std::pair<QString, qint64>, std::set<qint64>> positions;
    std::map<QString, const PlanSite *> sites;
    for (const PlanSite &s : e.plan.sites)
        sites[s.site] = &s;
    std::map<QString, qint64> placed;
    for (const PoolMember &p : run.pool()) {
        if (p.group == 0) {
            EXPECT_TRUE(p.site.isEmpty() || !p.changed) << where;
            continue;
        }
        ASSERT_TRUE(sites.count(p.site)) << where;
        const PlanSite &s = *sites[p.site];
        EXPECT_GE(p.group, 1) << where;
        EXPECT_LE(p.group, *s.rooms + *s.byjk) << where;
        EXPECT_GE(p.position, 1) << where;
        EXPECT_LE(p.position, *s.jky) << where;
        auto &taken = positions[std::make_pair(p.site, p.group)];
        EXPECT_TRUE(taken.insert(p.position).second) << where << " position twice";
        ++placed[p.site];
    }
    for (const PlanSite &s : run.sites())
        EXPECT_EQ(s.placedMen + s.placedWomen, placed[s.site]) << where;
}

TEST(AllocationRunTest, RangeModeInvariantsOverManySeeds)
{
    for (int seed = 0; seed < 300; ++seed) {
        std::mt19937 g(seed);
        const bool ample = seed % 2 == 0;
        Exam e = generate(g, ample ? 40 : 1 + seed % 3, !ample);
        RunOptions o;
        o.ownUnitPerGroup = seed % 4 == 1;
        o.avoidOwnUnit = seed % 4 == 2;
        o.clearEarlier = seed % 3 == 0;
        SeededRandom r(seed);
        AllocationRun run(e.plan, o, r);
        run.setPool(e.pool);
        const RunOutcome out = run.place();
        const std::string where = "seed " + std::to_string(seed);
        if (out.kind == RunOutcome::SiteWithoutUnits)
            continue;
        ASSERT_EQ(out.kind, RunOutcome::Ready) << where;
        checkGroups(e, run, where);
        QSet<QPair<QString, QString>> ticked;
        for (const PlanPair &p : e.plan.range)
            if (p.allowed)
                ticked.insert({p.site, p.unit});
        int placedRows = 0;
        std::map<std::pair<QString, qint64>, std::vector<const PoolMember *>> groups;
        for (const PoolMember &p : run.pool())
            if (p.group > 0) {
                ++placedRows;
                EXPECT_TRUE(ticked.contains(qMakePair(p.site, p.unit))) << where;
                groups[{p.site, p.group}].push_back(&p);
            }
        EXPECT_EQ(run.placedCount(), placedRows) << where;
        if (!ample)
            continue;
        // Ample supply: every group full, mixed, of distinct units, and
        // nobody at the own unit when that is to be avoided.
        for (const PlanSite &s : e.plan.sites)
            for (qint64 grp = 1; grp <= *s.rooms + *s.byjk; ++grp) {
                const auto &m = groups[{s.site, grp}];
                ASSERT_EQ(qint64(m.size()), *s.jky) << where;
                std::set<QString> units;
                int men = 0;
                for (const PoolMember *p : m) {
                    units.insert(p->unit);
                    men += p->gender == "1";
                    if (o.avoidOwnUnit)
                        EXPECT_NE(p->unit, s.site) << where;
                }
                EXPECT_EQ(units.size(), m.size()) << where;
                EXPECT_EQ(men, *s.jky == 2 ? 1 : 2) << where;
            }
    }
}

TEST(AllocationRunTest, OneMemberPerGroupWhenSupplyEqualsTheGroups)
{
    for (int seed = 0; seed < 100; ++seed) {
        std::mt19937 g(seed);
        Exam e = generate(g, 1, false);
        qint64 groups = 0;
        for (const PlanSite &s : e.plan.sites)
            groups += *s.rooms + *s.byjk;
        e.pool.resize(std::min<size_t>(e.pool.size(), size_t(groups)));
        if (qint64(e.pool.size()) < groups)
            continue;
        SeededRandom r(seed);
        AllocationRun run(e.plan, {false, false, false, seed % 2 == 1}, r);
        run.setPool(e.pool);
        ASSERT_EQ(run.place().kind, RunOutcome::Ready);
        std::map<std::pair<QString, qint64>, int> count;
        for (const PoolMember &p : run.pool()) {
            EXPECT_GT(p.group, 0) << seed;
            ++count[{p.site, p.group}];
        }
        EXPECT_EQ(qint64(count.size()), groups) << seed;
    }
}

TEST(AllocationRunTest, QuotaModeInvariantsOverManySeeds)
{
    for (int seed = 0; seed < 300; ++seed) {
        std::mt19937 g(seed);
        const bool ample = seed % 2 == 0;
        Exam e = generate(g, ample ? 40 : 2, false);
        // Quotas per site and unit; with ample supply they add up to the
        // site's positions at most.
        for (const PlanSite &s : e.plan.sites) {
            qint64 left = *s.demand - (ample ? qint64(g() % 3) : 0);
            for (const PlanUnit &u : e.plan.units) {
                const qint64 men = std::min<qint64>(left, g() % 3);
                left -= men;
                const qint64 women = std::min<qint64>(left, g() % 3);
                left -= women;
                e.plan.quotas.push_back({s.site, u.unit, men, women});
            }
        }
        // Keep some earlier placements: a first run, then a second on its result.
        SeededRandom r(seed);
        AllocationRun first(e.plan, {true, true}, r);
        first.setPool(e.pool);
        ASSERT_EQ(first.place().kind, RunOutcome::Ready);
        const std::string where = "seed " + std::to_string(seed);
        checkGroups(e, first, where);
        std::map<std::tuple<QString, QString, QString>, qint64> taken;
        for (const PoolMember &p : first.pool())
            if (p.group > 0)
                ++taken[{p.site, p.unit, p.gender}];
        qint64 planned = 0;
        for (const PlanQuota &q : e.plan.quotas) {
            const qint64 men = taken[{q.site, q.unit, "1"}], women = taken[{q.site, q.unit, "2"}];
            EXPECT_LE(men, q.men) << where;
            EXPECT_LE(women, q.women) << where;
            if (ample) {
                EXPECT_EQ(men, q.men) << where;
                EXPECT_EQ(women, q.women) << where;
            }
            planned += q.men + q.women;
        }
        if (ample)
            EXPECT_EQ(first.placedCount(), planned) << where;
        std::vector<PoolMember> kept = first.pool();
        for (PoolMember &p : kept)
            p.changed = false;
        Exam again = e;
        for (PlanSite &s : again.plan.sites)
            for (const PlanSite &done : first.sites())
                if (done.site == s.site)
                    s.placedMen = done.placedMen, s.placedWomen = done.placedWomen;
        AllocationRun second(again.plan, {true, false}, r);
        second.setPool(kept);
        ASSERT_EQ(second.place().kind, RunOutcome::Ready);
        checkGroups(again, second, where + " (second run)");
        for (size_t i = 0; i < kept.size(); ++i)
            if (kept[i].group > 0) {
                EXPECT_EQ(second.pool()[i].group, kept[i].group) << where;
                EXPECT_FALSE(second.pool()[i].changed) << where;
            }
    }
}

} // namespace
