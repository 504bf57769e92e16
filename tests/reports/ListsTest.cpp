// The exam lists of the report windows by role, archive state and window kind.
#include "ReportsFixture.h"

#include "reports/common/Lists.h"

namespace reptest {
namespace {

using regtest::Role;
using reports::UnitExams;

class ExamListTest : public ReportsTest {};

TEST_P(ExamListTest, EachRoleSeesItsPublishedExamsOfTheArchiveState)
{
    struct Case {
        Role role;
        bool archived;
        UnitExams unitExams;
        QStringList expected;
    };
    const Case cases[] = {
        // Unpublished exam 5 never; the name is trimmed, one blank after the number.
        {Role::Administrator, false, UnitExams::OwnStaff, {"1 2021年高考", "2 会考"}},
        {Role::Administrator, false, UnitExams::OwnSite, {"1 2021年高考", "2 会考"}},
        // The administrator's archive runs from the newest exam down.
        {Role::Administrator, true, UnitExams::OwnSite, {"4 旧会考", "3 旧考试"}},
        {Role::Authority, false, UnitExams::OwnStaff, {"2 会考"}},
        {Role::Authority, true, UnitExams::OwnSite, {"4 旧会考"}},
        // 一中's own staff serve in exams 1, 3 and 4; it is a site only in 1 and 4.
        {Role::Unit, false, UnitExams::OwnStaff, {"1 2021年高考"}},
        {Role::Unit, true, UnitExams::OwnStaff, {"3 旧考试", "4 旧会考"}},
        {Role::Unit, true, UnitExams::OwnSite, {"4 旧会考"}},
    };
    for (const Case &c : cases) {
        login(c.role);
        const auto got = reports::loadExamEntries(sqlca(), reports::reportScope(core::app()), c.archived, c.unitExams);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.expected) << int(c.role) << " archived " << c.archived;
    }
    // A unit user whose unit supplies no staff and is no site sees nothing.
    core::app().yh_lx = 0;
    core::app().cz_bh = U3;
    const reports::ReportScope scope = reports::reportScope(core::app());
    EXPECT_EQ(scope.kind, reports::ScopeKind::Unit);
    EXPECT_EQ(*reports::loadExamEntries(sqlca(), scope, true, UnitExams::OwnStaff), QStringList{});
}

TEST_P(ExamListTest, UnitAndSiteListsOfAnExam)
{
    EXPECT_EQ(*reports::loadStaffUnitEntries(sqlca(), 1),
              (QStringList{"430102001 一中", "430102002 二中", "430102003 实验小学"}));
    EXPECT_EQ(*reports::loadStaffUnitEntries(sqlca(), 2), QStringList{"430102002 二中"});
    // Sites come from the site settings: 003 has no staff and is listed; exam 2 has none set up.
    EXPECT_EQ(*reports::loadSiteEntries(sqlca(), 1),
              (QStringList{"430102001 一中", "430102002 二中", "430102003 实验小学"}));
    EXPECT_EQ(*reports::loadSiteEntries(sqlca(), 2), QStringList{});
    EXPECT_EQ(reports::codeOf(reports::AllEntry), QString());
    EXPECT_EQ(reports::codeOf("430102002 二中"), "430102002");
    EXPECT_EQ(reports::examIdOf("40000 大型考试"), 40000);
}

RUVO_DB_TEST_SUITE(ExamListTest);

} // namespace
} // namespace reptest
