// The random recruitment without its window: the checks and their messages,
// who is in the pool, the draw over many seeds, storing all or nothing, and
// runs one after the other.
#include "StaffingFixture.h"

#include "platform/Random.h"
#include "staffing/recruit/Recruitment.h"

#include <QSet>

using namespace stafftest;
using namespace staffing;

namespace {

// Pool rows: `men` men and `women` women of a unit, numbered from `first`.
QList<PoolRow> unitPool(const QString &unit, qint64 first, int men, int women)
{
    // Men come first and numbers run on from `first`. Pools that are joined need starting numbers
    // far enough apart, as xh has to be unique within a pool.
    QList<PoolRow> out;
    for (int i = 0; i < men + women; ++i)
        out.append({first + i, QStringLiteral("人%1").arg(first + i), i < men ? QStringLiteral("1") : QStringLiteral("2"), unit});
    return out;
}

const QString A = QStringLiteral("430102001");
const QString B = QStringLiteral("430102002");

// Answers checkPool's question for a unit's name without a database. Any code other than A yields
// 二中, so a case with a third unit would get the wrong name.
std::optional<QString> names(const QString &code)
{
    return code == A ? QStringLiteral("一中") : QStringLiteral("二中");
}

// Leaves quotaMode at its default, so the run draws from all the units together rather than unit
// by unit.
RecruitRequest counts(int men, int women, QStringList units = {A, B})
{
    RecruitRequest r;
    r.men = men;
    r.women = women;
    r.units = units;
    return r;
}

RecruitRequest quotas(QList<UnitQuota> q)
{
    RecruitRequest r;
    r.quotaMode = true;
    r.quotas = q;
    return r;
}

TEST(RecruitmentChecks, MessagesAndOrder)
{
    // One: 2 men and 1 woman; 二中: 1 man.
    const QList<PoolRow> pool = unitPool(A, 1, 2, 1) + unitPool(B, 10, 1, 0);
    // The two endings differ by one bracket and the texts are compared exactly, so they cannot be
    // merged into one. The first follows the message about the total, the second those about men
    // or women.
    const QString more = QStringLiteral("无法进行随机选聘，请增加学校(单位)或重新分配名额！");
    const QString moreOf = QStringLiteral("无法进行随机选聘，请增加学校(单位))或重新分配名额！");
    // As an empty pool here means the shared one, a case cannot ask for a pool with nobody in it.
    struct Case {
        const char *what;
        RecruitRequest request;
        QString text; // empty: the run goes on
        Refusal::Focus focus = Refusal::None;
        QList<PoolRow> pool = {}; // empty: the pool above
    };
    // The shared pool has 4 people, 3 men and 1 woman. Asking for 3 + 2 = 5 fails on the total, 4
    // + 0 passes the total but not the men, and 0 + 2 fails on the women. The two cases that name
    // a unit ask for 3 men and 1 woman, which the pool as a whole can meet, so only the check of
    // each unit can refuse them. It follows the order of the list: with B first its missing woman
    // is reported, with A first its missing man.
    const std::vector<Case> cases{
        {"nothing asked, no unit", counts(0, 0, {}), QStringLiteral("请先填写需要选聘的人数！"), Refusal::Men},
        {"no unit ticked", counts(1, 0, {}), QStringLiteral("请先选择参加随机选聘的学校(单位)！"), Refusal::Units},
        {"quotas all 0", quotas({{A, 0, 0}, {B, 0, 0}}), QStringLiteral("选聘总人数应>0！"), Refusal::Men},
        {"more than the pool", counts(3, 2), QStringLiteral("需要选聘5人，但候选总人数仅有4人，") + more, Refusal::Units},
        {"exactly the pool", counts(3, 1), {}},
        {"too few men", counts(4, 0), QStringLiteral("需要选聘男性工作人员4人，但候选男性人数仅有3人，") + moreOf,
         Refusal::Units},
        {"too few women", counts(0, 2), QStringLiteral("需要选聘女性工作人员2人，但候选女性人数仅有1人，") + moreOf,
         Refusal::Units},
        {"no man asked, none there, women exactly enough", counts(0, 2, {A}), {}, Refusal::None, unitPool(A, 1, 0, 2)},
        {"quota pool short of women", quotas({{A, 1, 2}, {B, 1, 0}}),
         QStringLiteral("需要选聘女性工作人员2人，但候选女性人数仅有1人，") + moreOf, Refusal::Units},
        {"first failing unit names itself",
         quotas({{B, 0, 1}, {A, 3, 0}}),
         QStringLiteral("需要从二中选聘女性工作人员1人，但候选女性人数仅有0人，无法进行随机选聘，请重新分配名额！"),
         Refusal::Quotas},
        {"unit short of men",
         quotas({{A, 3, 0}, {B, 0, 1}}),
         QStringLiteral("需要从一中选聘男性工作人员3人，但候选男性人数仅有2人，无法进行随机选聘，请重新分配名额！"),
         Refusal::Quotas},
        {"unit with 0 is skipped, no woman asked", quotas({{A, 2, 1}, {B, 1, 0}}), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Refusal> r = checkRequest(c.request);
        // The pool is looked at only when the request itself passed, so the first three cases
        // never get this far.
        if (!r)
            r = checkPool(c.request, c.pool.isEmpty() ? pool : c.pool, names).refusal;
        if (c.text.isEmpty()) {
            EXPECT_FALSE(r) << r->text.toStdString();
            // For a run that may go on there is no refusal to read a text or focus from.
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->text, c.text);
        EXPECT_EQ(r->focus, c.focus);
    }
}

TEST(RecruitmentChecks, UnitNameErrorAndScope)
{
    // An empty optional means that the name could not be read, which is different from a unit
    // without a name.
    const auto failing = [](const QString &) -> std::optional<QString> { return std::nullopt; };
    // One man is wanted and two are there, so nothing would be refused. The failed lookup still
    // has to come back as a database error, without a refusal beside it.
    const PoolCheck check = checkPool(quotas({{A, 1, 0}}), unitPool(A, 1, 2, 0), failing);
    EXPECT_TRUE(check.databaseError);
    EXPECT_FALSE(check.refusal);

    // With true the user is bound to unit A. The last line uses false, where any unit may be asked
    // for.
    const StaffScope own{true, A};
    EXPECT_FALSE(checkScope(counts(1, 0, {A}), own));
    EXPECT_TRUE(checkScope(counts(1, 0, {A, B}), own));
    EXPECT_TRUE(checkScope(quotas({{A, 1, 0}, {B, 0, 1}}), own));
    // B is in the list but with 0 and 0, so nobody is wanted from outside and the request passes.
    EXPECT_FALSE(checkScope(quotas({{A, 1, 0}, {B, 0, 0}}), own));
    EXPECT_FALSE(checkScope(counts(1, 0, {A, B}), StaffScope{false, {}}));
}

// Every pick takes the last candidate in view.
class LastOne : public platform::RandomSource {
public:
    // The top of the allowed range, where an index that is off by one would reach past the
    // candidates left.
    int oneTo(int n) override { return n; }
};

TEST(RecruitmentDraw, InvariantsOverManySeeds)
{
    const QString C = QStringLiteral("430102003");
    // 13 men and 15 women in three units. The numbers start at 1, 100 and 200 so that they never
    // overlap.
    QList<PoolRow> pool = unitPool(A, 1, 6, 5) + unitPool(B, 100, 4, 7) + unitPool(C, 200, 3, 3);
    // A person without a recorded sex is neither man nor woman to the draw and must never come up.
    pool.append({300, QStringLiteral("无性别"), QString(), A});
    QHash<qint64, PoolRow> byXh;
    for (const PoolRow &p : pool)
        byXh.insert(p.xh, p);

    const RecruitRequest count = counts(9, 12, {A, B, C});
    // A is asked for all six of its men. B appears twice, with nothing and then with 4 men, so an
    // entry of 0 must neither draw anyone nor hide the later one.
    const RecruitRequest quota = quotas({{A, 6, 2}, {B, 0, 0}, {C, 1, 3}, {B, 4, 0}});
    QSet<qint64> everDrawn;
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        for (const RecruitRequest *r : {&count, &quota}) {
            // Each request gets its own source from the same seed, so a failing seed can be run
            // again by itself.
            auto random = platform::seededRandom(seed);
            const QList<qint64> drawn = draw(*r, pool, *random);
            ASSERT_EQ(drawn.size(), r->total());
            const QSet<qint64> distinct(drawn.begin(), drawn.end());
            // Nobody may be drawn twice; a repeated number would make the set smaller than the
            // list.
            ASSERT_EQ(distinct.size(), drawn.size()) << "seed " << seed;
            // Indexing a unit not seen yet creates its pair with both counts at 0. Men are counted
            // in the first place, women in the second.
            QHash<QString, std::array<int, 2>> got;
            int men = 0;
            for (const qint64 xh : drawn) {
                ASSERT_TRUE(byXh.contains(xh));
                const PoolRow &p = byXh[xh];
                ASSERT_FALSE(p.xbdm.isEmpty());
                ++got[p.gzdwdm][p.xbdm == QLatin1String("1") ? 0 : 1];
                men += p.xbdm == QLatin1String("1");
                everDrawn.insert(xh);
            }
            if (r->quotaMode) {
                EXPECT_EQ(got[A], (std::array<int, 2>{6, 2}));
                EXPECT_EQ(got[B], (std::array<int, 2>{4, 0}));
                EXPECT_EQ(got[C], (std::array<int, 2>{1, 3}));
            } else {
                EXPECT_EQ(men, 9);
                // Men first, then women.
                for (int i = 0; i < drawn.size(); ++i)
                    EXPECT_EQ(byXh[drawn[i]].xbdm, i < 9 ? QStringLiteral("1") : QStringLiteral("2"));
            }
        }
    }
    // Over the seeds every candidate with a sex was drawn some time.
    EXPECT_EQ(everDrawn.size(), pool.size() - 1);

    // A unit's whole staff asked for: all of them, whatever the numbers.
    LastOne last;
    // B has exactly 4 men and 7 women, so each choice has to shrink down to a single candidate.
    // Taking the last one every time must still give 11 different people.
    const QList<qint64> all = draw(quotas({{B, 4, 7}}), pool, last);
    EXPECT_EQ(QSet<qint64>(all.begin(), all.end()).size(), 11);
}

TEST(RecruitmentDraw, SystemSourceStaysInRange)
{
    auto random = platform::systemRandom();
    // The braces set the three counters to 0; without them they would start with arbitrary values.
    std::array<int, 3> seen{};
    for (int i = 0; i < 3000; ++i) {
        const int r = random->oneTo(3);
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 3);
        ++seen[r - 1];
    }
    // About 1000 of each are to be expected from 3000 picks. The limit of 800 lies several
    // standard deviations below that, so chance alone will practically never fail this.
    for (int n : seen)
        EXPECT_GT(n, 800);
    // With one candidate left there is only one answer.
    EXPECT_EQ(random->oneTo(1), 1);
}

class RecruitmentDbTest : public StaffingTest {
protected:
    void SetUp() override
    {
        StaffingTest::SetUp();
        exam(12, QStringLiteral("春季高考"));
        exam(13, QStringLiteral("成人高考"));
    }
    // Keeps the order in which loadPool returns people, and the tests compare lists, so the order
    // is checked too. A failed load is reported as a failure here and gives an empty list.
    QList<qint64> poolOf(int examId, const QStringList &units)
    {
        const auto pool = loadPool(sqlca(), examId, units);
        EXPECT_TRUE(pool);
        QList<qint64> out;
        for (const PoolRow &p : pool.value_or(QList<PoolRow>{}))
            out << p.xh;
        return out;
    }
};

TEST_P(RecruitmentDbTest, WhoIsInThePool)
{
    // People are created in the order in which they are expected back. Those who belong in the
    // pool are kept in variables for the comparison, the others are there to be left out.
    const qint64 any = person(QStringLiteral("任何岗位"), A, QStringLiteral("1"));
    // The first post is 02 but the second is 01, and one fitting post is enough.
    const qint64 second = person(QStringLiteral("第二岗位"), A, QStringLiteral("2"), QStringLiteral("02"), QStringLiteral("01"));
    // The "0" in the last argument does not keep this person out of the pool.
    const qint64 notTaking = person(QStringLiteral("不参加"), A, QStringLiteral("1"), QStringLiteral("01"), {},
                                    QStringLiteral("0"));
    // No first post and 00 as the second: 00 counts like 01 in either place.
    const qint64 secondAny = person(QStringLiteral("第二任意"), A, QStringLiteral("2"), {}, QStringLiteral("00"));
    person(QStringLiteral("保卫"), A, QStringLiteral("1"), QStringLiteral("02"), QStringLiteral("02"));
    person(QStringLiteral("无岗位"), A, QStringLiteral("1"), {}, {});
    const qint64 otherPost = person(QStringLiteral("已推荐保卫"), A, QStringLiteral("1"));
    // A recommendation for the same exam rules a person out even when it is for another post.
    recommended(12, otherPost, QStringLiteral("02"));
    const qint64 otherExam = person(QStringLiteral("别的考试"), A, QStringLiteral("1"));
    // A recommendation for exam 13 does not matter for exam 12. The last check looks at the same
    // person from the side of exam 13.
    recommended(13, otherExam, QStringLiteral("01"), QStringLiteral("1"));
    const qint64 duty = person(QStringLiteral("已任职"), A, QStringLiteral("2"));
    onDuty(12, duty);
    const qint64 barred = person(QStringLiteral("黑名单"), A, QStringLiteral("1"));
    const qint64 barEnded = person(QStringLiteral("已解除"), A, QStringLiteral("2"));
    // An entry without dates is in force, so this person is out. The next one ran from 1 January
    // to 31 December 2001 and is over, so that person is back in.
    db().exec(QStringLiteral("INSERT INTO t_hmd (xh, yy) VALUES (?, '替考')"), {barred});
    db().exec(QStringLiteral("INSERT INTO t_hmd (xh, yy, ks_sj, js_sj) VALUES (?, '替考', ?, ?)"),
              {barEnded, sqlca().values().bindDateTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0))),
               sqlca().values().bindDateTime(QDateTime(QDate(2001, 12, 31), QTime(0, 0)))});
    db().commit();
    const qint64 otherUnit = person(QStringLiteral("二中人"), B, QStringLiteral("1"));
    const qint64 quote = person(QStringLiteral("三校人"), QStringLiteral("430102003"), QStringLiteral("2"));

    EXPECT_EQ(poolOf(12, {A}), (QList<qint64>{any, second, notTaking, secondAny, otherExam, barEnded}));
    EXPECT_EQ(poolOf(12, {B, QStringLiteral("430102003")}), (QList<qint64>{otherUnit, quote}));
    // A code with a quote is a value like any other.
    EXPECT_EQ(poolOf(12, {QStringLiteral("x' OR '1'='1")}), QList<qint64>{});
    // Exam 13 already has this person, who is at the same time a candidate for exam 12.
    EXPECT_EQ(poolOf(13, {A}).contains(otherExam), false);
}

TEST_P(RecruitmentDbTest, RunsStoreAllAndLeaveOutEarlierPeople)
{
    QSet<qint64> men, women;
    for (int i = 0; i < 6; ++i) {
        // Odd numbers go to A and even ones to B, which gives each unit three men and three women.
        men.insert(person(QStringLiteral("男%1").arg(i), i % 2 ? A : B, QStringLiteral("1")));
        women.insert(person(QStringLiteral("女%1").arg(i), i % 2 ? A : B, QStringLiteral("2")));
    }
    QSet<qint64> stored;
    int progressed = 0;
    // Three runs of 2 men and 2 women use up the pool; a fourth is refused.
    for (std::uint64_t seed = 11; seed <= 13; ++seed) {
        const RecruitRequest r = counts(2, 2);
        // The pool is read again before each run, since only that leaves out the people stored by
        // the run before.
        const auto pool = loadPool(sqlca(), 12, r.poolUnits());
        ASSERT_TRUE(pool);
        // 12, then 8, then 4 candidates. The third run finds exactly the 2 men and 2 women it asks
        // for.
        ASSERT_EQ(pool->size(), 12 - stored.size());
        ASSERT_FALSE(checkPool(r, *pool, names).refusal);
        const QList<qint64> drawn = draw(r, *pool, *platform::seededRandom(seed));
        ASSERT_TRUE(storeRecruits(sqlca(), 12, drawn, [&](int n) { progressed = n; }).done());
        // Progress counts the people of the current run, so it ends at 4 each time and not at 8 or
        // 12.
        EXPECT_EQ(progressed, 4);
        for (const qint64 xh : drawn) {
            EXPECT_FALSE(stored.contains(xh));
            stored.insert(xh);
        }
    }
    EXPECT_EQ(stored, men + women);
    // What a fresh recruit looks like: post 01, not audited, not placed at a unit, and the
    // remaining figures at 0.
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND gzgwdm = '01' AND sh = '0' AND gzdwdm IS NULL AND fz = 0 "
                                       "AND y_e_s = 0")),
              12);
    const auto empty = loadPool(sqlca(), 12, {A, B});
    ASSERT_TRUE(empty);
    // Nobody is left, so asking for a single man is already refused.
    EXPECT_TRUE(checkPool(counts(1, 0), *empty, names).refusal);
}

TEST_P(RecruitmentDbTest, AFailedInsertStoresNothing)
{
    QList<qint64> people;
    for (int i = 0; i < 5; ++i)
        people << person(QStringLiteral("人%1").arg(i), A, QStringLiteral("1"));
    // Another client recommends the fourth person after the pool was read.
    otherClient(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (12, ?, '02')"), {people[3]});
    // Keeps the last number reported, that is, how many people were taken before the store
    // stopped.
    int progressed = 0;
    const auto error = storeRecruits(sqlca(), 12, people, [&](int n) { progressed = n; });
    ASSERT_TRUE(error.refused(RecruitNotCandidate));
    EXPECT_TRUE(error.refusal.startsWith(QStringLiteral("编号为%1的人员“人3”已不再是候选人").arg(people[3])))
        << error.refusal.toStdString();
    // Three people passed before the fourth, at index 3, was refused.
    EXPECT_EQ(progressed, 3);
    // The one row is the other client's own. The first three people must not have stayed behind.
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12")), 1);
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND gzgwdm = '01'")), 0);
    // A refusal has to end its transaction, or the locks would be held and the next store would
    // start inside the old one.
    EXPECT_FALSE(sqlca().inTransaction());
}

// Another client archives the exam after the window listed it: the store
// reads the exam under its lock and recruits nobody.
TEST_P(RecruitmentDbTest, AnExamArchivedMeanwhileTakesNoRecruits)
{
    const QList<qint64> people{person(QStringLiteral("人"), A, QStringLiteral("1"))};
    otherClient(QStringLiteral("UPDATE t_ksjh SET gd = '1' WHERE ks_id = 12"));
    // No progress function is passed here; the argument may be left out.
    const auto error = storeRecruits(sqlca(), 12, people);
    // A lost exam has its own code, apart from the one for people who are no longer candidates,
    // and its message names nobody.
    ASSERT_TRUE(error.refused(RecruitExamGone));
    EXPECT_EQ(error.refusal, QStringLiteral("所选考试已经归档或已被删除，没有选聘任何人员！"));
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND gzgwdm = '01'")), 0);
    EXPECT_FALSE(sqlca().inTransaction());
}

// A run large enough to stream its rows (on PostgreSQL through COPY) is
// still all or nothing, and a row taken by another client in the meantime
// is the one the progress stops before.
TEST_P(RecruitmentDbTest, ALargeStoreIsAllOrNothing)
{
    QList<qint64> people;
    for (int i = 0; i < 300; ++i)
        people << person(QStringLiteral("人%1").arg(i), i % 2 ? A : B, QStringLiteral("1"));
    otherClient(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm) VALUES (12, ?, '02')"), {people[217]});
    // Starts at -1 so that a reported 0 can be told from no report at all.
    int progressed = -1;
    const auto error = storeRecruits(sqlca(), 12, people, [&](int n) { progressed = n; });
    ASSERT_FALSE(error.done());
    // 217 people, at indexes 0 to 216, come before the one who was taken.
    EXPECT_EQ(progressed, 217);
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12")), 1);
    EXPECT_FALSE(sqlca().inTransaction());

    // Without that person the same list has to go through, which shows that the failed attempt
    // left neither rows nor locks in the way.
    people.removeAt(217);
    ASSERT_TRUE(storeRecruits(sqlca(), 12, people, [&](int n) { progressed = n; }).done());
    EXPECT_EQ(progressed, 299);
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12 AND gzgwdm = '01' AND sh = '0' AND fz = 0")), 299);
}

// After the pool is read, another client bars one person drawn (valid
// today) and deletes another: the store, under the exam's lock, reads
// everyone's candidacy again and stores nobody, naming the person; a
// person not named meanwhile stores as before.
TEST_P(RecruitmentDbTest, PeopleBarredOrDeletedMeanwhileStopTheStore)
{
    QList<qint64> people;
    for (int i = 0; i < 4; ++i)
        people << person(QStringLiteral("人%1").arg(i), A, QStringLiteral("1"));
    // Shows that all four were candidates at first, so the refusals below can only come from what
    // happens afterwards.
    const auto pool = loadPool(sqlca(), 12, {A});
    ASSERT_TRUE(pool);
    ASSERT_EQ(pool->size(), 4);
    struct Case {
        const char *sql;
        int at;
        QString message;
    };
    // Both messages are built before the loop, from the full list. Once the first case has removed
    // index 1, the person who was at index 2 moves there, which is why the second case also says 1
    // but puts people[2] in its text. A deleted person is given by number alone, as there is no
    // record left to read a name from.
    const Case cases[] = {
        {"INSERT INTO t_hmd (xh, yy) VALUES (?, '违纪')", 1,
         QStringLiteral("编号为%1的人员“人1”已不再是候选人（已列入黑名单，或已被推荐、安排），没有选聘任何人员，请重新选聘！")
             .arg(people[1])},
        // (The second person of the first case is gone from the list by then.)
        {"DELETE FROM t_gzry WHERE xh = ?", 1,
         QStringLiteral("编号为%1的人员已从工作人员库中删除，没有选聘任何人员，请重新选聘！").arg(people[2])},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        otherClient(QString::fromLatin1(c.sql), {people[c.at]});
        int progressed = -1;
        const auto error = storeRecruits(sqlca(), 12, people, [&](int n) { progressed = n; });
        ASSERT_TRUE(error.refused(RecruitNotCandidate));
        EXPECT_EQ(error.refusal, c.message);
        // The number reported equals the index of the person named: one person came before.
        EXPECT_EQ(progressed, c.at);
        EXPECT_EQ(countRows(QStringLiteral("ks_id = 12")), 0);
        EXPECT_FALSE(sqlca().inTransaction());
        // Takes the refused person out so that the next case meets only its own obstacle.
        people.removeAt(c.at);
    }
    ASSERT_TRUE(storeRecruits(sqlca(), 12, people).done());
    // Two of the four are left, and both are stored.
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12")), 2);
}

// Of several people no longer candidates, the one drawn first is named, not
// the one with the lowest number.
TEST_P(RecruitmentDbTest, TheFirstDrawnWhoIsNoLongerACandidateIsNamed)
{
    QList<qint64> people;
    // Each new person goes to the front, so the list runs from the highest number to the lowest:
    // 人3, 人2, 人1, 人0.
    for (int i = 0; i < 4; ++i)
        people.prepend(person(QStringLiteral("人%1").arg(i), A, QStringLiteral("1")));
    ASSERT_LT(people[3], people[1]);
    // Bars 人0 at index 3 first and 人2 at index 1 second. Neither the lowest number nor the
    // earliest entry on the list may decide who is named.
    for (const int at : {3, 1})
        otherClient(QStringLiteral("INSERT INTO t_hmd (xh, yy) VALUES (?, '违纪')"), {people[at]});
    int progressed = -1;
    const auto error = storeRecruits(sqlca(), 12, people, [&](int n) { progressed = n; });
    ASSERT_TRUE(error.refused(RecruitNotCandidate));
    // Only 人3 comes before 人2, the first in drawing order who is barred.
    EXPECT_EQ(progressed, 1);
    EXPECT_TRUE(error.refusal.startsWith(QStringLiteral("编号为%1的人员“人2”").arg(people[1])))
        << error.refusal.toStdString();
    EXPECT_EQ(countRows(QStringLiteral("ks_id = 12")), 0);
}

RUVO_DB_TEST_SUITE(RecruitmentDbTest);

} // namespace
