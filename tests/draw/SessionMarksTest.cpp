// The session marks: every reader's test over every kind of mark, the writers'
// rules, and the participation window's drawn test as SQL on both engines
// agreeing with its C++ form.
#include "draw/marks/SessionMarks.h"

#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

using namespace draw::marks;

namespace {

// Checks how one stored session mark is judged by nine separate predicates and how the writers
// change it. Each Row pairs a mark with the answer expected from every predicate. The Readers
// table built from it feeds the plain C++ checks and also the database test, which stores the same
// marks and compares the rows picked by the SQL condition with the C++ answers. A row added or
// changed there therefore acts on both tests.
struct Row {
    Mark mark;
    bool ticked, drawnParticipation, drawnDraw, inList, clearable, found, drawnDisplay, sheetRoom, worked;
};

// NULL, -1, 999, 0, rooms 1 … 998, rooms from 1000 up, and a value no writer
// stores (-5).
const Row Readers[] = {
    // mark            tick   drawnP drawnD list   clear  found  dispD  sheet  worked
    {std::nullopt,     true,  false, false, true,  false, false, false, false, false},
    {-1,               false, false, false, false, false, false, false, false, false},
    {999,              true,  false, false, true,  true,  false, false, false, false},
    {0,                true,  true,  true,  true,  true,  true,  true,  false, true},
    {1,                true,  true,  true,  true,  true,  true,  true,  true,  true},
    {998,              true,  true,  true,  true,  true,  true,  true,  true,  true},
    {1000,             true,  true,  false, true,  true,  true,  false, true,  true},
    {1987,             true,  true,  false, true,  true,  true,  false, true,  true},
    {-5,               true,  false, false, true,  false, true,  false, false, true},
};

std::string name(Mark m)
{
    return m ? std::to_string(*m) : std::string("NULL");
}

TEST(SessionMarks, EveryReadersTestOverEveryMark)
{
    for (const Row &r : Readers) {
        SCOPED_TRACE(name(r.mark));
        EXPECT_EQ(ticked(r.mark), r.ticked);
        EXPECT_EQ(drawnForParticipation(r.mark), r.drawnParticipation);
        EXPECT_EQ(drawnForDraw(r.mark), r.drawnDraw);
        EXPECT_EQ(inDrawList(r.mark), r.inList);
        EXPECT_EQ(clearable(r.mark), r.clearable);
        EXPECT_EQ(foundByDisplay(r.mark), r.found);
        EXPECT_EQ(drawnForDisplay(r.mark), r.drawnDisplay);
        EXPECT_EQ(roomForSheet(r.mark), r.sheetRoom);
        EXPECT_EQ(worked(r.mark), r.worked);
    }
}

TEST(SessionMarks, WritersRules)
{
    EXPECT_EQ(participationMark(true), 999);
    EXPECT_EQ(participationMark(false), -1);
    // A saved box loads as it was saved.
    EXPECT_TRUE(ticked(participationMark(true)));
    EXPECT_FALSE(ticked(participationMark(false)));

    // The two writers differ on numbers from 0 up: clearing turns 0, 7 and 1200 back into the
    // ticked value 999, while a draw that gives no room changes 999 alone, to 0. NULL and -1 pass
    // through both unchanged.
    const struct {
        Mark before, afterNoRoom, afterClear;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {-1, -1, -1},
        {999, 0, 999},
        {0, 0, 999},
        {7, 7, 999},
        {1200, 1200, 999},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(name(c.before));
        EXPECT_EQ(afterDrawWithoutRoom(c.before), c.afterNoRoom);
        EXPECT_EQ(afterClearing(c.before), c.afterClear);
    }
    EXPECT_EQ(column(1), QStringLiteral("kc1"));
    EXPECT_EQ(column(10), QStringLiteral("kc10"));
}

class SessionMarksSql : public testsupport::DbTest {};

TEST_P(SessionMarksSql, DrawnConditionAgreesWithItsReader)
{
    // Counts up in table order from 1, so the mark at index i is stored under xh i + 1. The
    // expected list below depends on this.
    qint64 xh = 0;
    for (const Row &r : Readers) {
        ++xh;
        // An unset mark is bound as a typed null, so kc7 holds a real NULL and the condition also
        // meets SQL's comparison with NULL.
        db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, fz, y_e_s, kc7) VALUES (1, ?, '430102001', 1, 1, ?)"),
                  {xh, r.mark ? QVariant(*r.mark) : QVariant(QMetaType(QMetaType::LongLong))});
    }
    ASSERT_TRUE(db().commit());
    db::Rows rows = sqlca().exec(QStringLiteral("SELECT xh FROM t_ksry WHERE ") + drawnForParticipationSql(7) +
                                 QStringLiteral(" ORDER BY xh"));
    QList<qint64> passed;
    while (rows.next())
        passed << rows.value(0).toLongLong();
    QList<qint64> expected;
    // With the present table, indexes 3 to 7 (marks 0, 1, 998, 1000 and 1987) pass, which gives 4,
    // 5, 6, 7, 8 in the order the query sorts by.
    for (qint64 i = 0; i < qint64(std::size(Readers)); ++i)
        if (Readers[i].drawnParticipation)
            expected << i + 1;
    EXPECT_EQ(passed, expected);
}

RUVO_DB_TEST_SUITE(SessionMarksSql);

} // namespace
