// The fee arithmetic of the fee list: edits, automatic calculation, fill.
#include "fees/lwf/FeeRules.h"

#include <gtest/gtest.h>

using namespace fees::lwf;
using db::Decimal;

namespace {

// Amounts are written as text so that values such as 382.5 or 443.66 are exact decimals and never
// pass through a binary double.
Amount dec(const char *text) { return Decimal::parse(QString::fromLatin1(text)); }
const Amount Empty = std::nullopt;

// Gives the ten sessions one fee and one meal standard, so an expected amount is a plain product:
// flat(100, 10) over three sessions is 300 less 30.
Standards flat(int fee, int meal)
{
    Standards s;
    s.fee.fill(Decimal(fee));
    s.meal.fill(Decimal(meal));
    return s;
}

// The fee falls from session to session, so a sum tells which sessions were taken: the first three
// give 150 + 150 + 120 = 420, with meals of 60. Sessions six to ten hold zero, not an empty
// standard; the two differ, since an empty one empties the sum it enters.
Standards stepped()
{
    Standards s;
    const int fees[Sessions] = {150, 150, 120, 120, 100, 0, 0, 0, 0, 0};
    const int meals[Sessions] = {20, 20, 20, 20, 20, 0, 0, 0, 0, 0};
    for (int i = 0; i < Sessions; ++i) {
        s.fee[i] = Decimal(fees[i]);
        s.meal[i] = Decimal(meals[i]);
    }
    return s;
}

// The standards stay empty here. A uniform case that read them by mistake would end with empty
// amounts and fail.
FeeBasis uniform(int fee) { return FeeBasis{Mode::Uniform, fee, {}}; }
// The uniform fee of 152 is set although table mode must not use it: three stepped sessions would
// then give 456 instead of 420.
FeeBasis table(Standards s) { return FeeBasis{Mode::Table, 152, s}; }

// A FeeRow lists sessions, fee, meal deduction and net fee in that order: {3, 456, 20, 436} is 3 x
// 152 less 20.
struct EditCase {
    const char *name;
    FeeBasis basis;
    FeeRow before;
    FeeRow after;
};

} // namespace

// Uniform mode multiplies sessions by the fee, rounds a half yuan up (2.5 x 153 = 382.5 becomes
// 383) and keeps the deduction. Table mode adds up the standards of the whole sessions, at most
// ten, and replaces the deduction as well, so 3.5 sessions pay the same as 3.
TEST(FeeRules, SessionsEditRecomputesRow)
{
    // The third fee standard is empty. Three sessions reach it, so fee and net become empty while
    // the meals still add up to 30; two sessions stop before it and give 200 less 20.
    Standards withHole = flat(100, 10);
    withHole.fee[2] = Empty;
    // An empty meal standard weighs less than an empty fee standard: the deduction becomes empty,
    // counts as none, and the net is the whole fee of 300.
    Standards mealHole = flat(100, 10);
    mealHole.meal[1] = Empty;
    const EditCase cases[] = {
        {"uniform whole", uniform(152), {dec("3"), Empty, dec("20"), Empty},
         {dec("3"), dec("456"), dec("20"), dec("436")}},
        {"uniform half session", uniform(152), {dec("2.5"), Empty, dec("0"), Empty},
         {dec("2.5"), dec("380"), dec("0"), dec("380")}},
        {"uniform half yuan rounds up", uniform(153), {dec("2.5"), Empty, dec("0.5"), Empty},
         {dec("2.5"), dec("383"), dec("0.5"), dec("382.5")}},
        {"uniform empty sessions", uniform(152), {Empty, dec("1"), dec("20"), dec("1")},
         {Empty, Empty, dec("20"), Empty}},
        // A deduction never entered is none: the whole fee is paid.
        {"uniform empty deduction", uniform(152), {dec("1"), Empty, Empty, dec("9")},
         {dec("1"), dec("152"), Empty, dec("152")}},
        {"table three", table(stepped()), {dec("3"), Empty, dec("35"), Empty},
         {dec("3"), dec("420"), dec("60"), dec("360")}},
        {"table part session earns nothing", table(stepped()), {dec("3.5"), Empty, Empty, Empty},
         {dec("3.5"), dec("420"), dec("60"), dec("360")}},
        {"table half only", table(stepped()), {dec("0.5"), dec("9"), dec("9"), dec("9")},
         {dec("0.5"), dec("0"), dec("0"), dec("0")}},
        {"table empty sessions", table(stepped()), {Empty, dec("9"), dec("9"), dec("9")},
         {Empty, dec("0"), dec("0"), dec("0")}},
        {"table 9.5", table(flat(100, 10)), {dec("9.5"), Empty, Empty, Empty},
         {dec("9.5"), dec("900"), dec("90"), dec("810")}},
        {"table ten", table(flat(100, 10)), {dec("10"), Empty, Empty, Empty},
         {dec("10"), dec("1000"), dec("100"), dec("900")}},
        {"table beyond ten", table(flat(100, 10)), {dec("12"), Empty, Empty, Empty},
         {dec("12"), dec("1000"), dec("100"), dec("900")}},
        {"table no 16-bit wrap", table(flat(5000, 0)), {dec("10"), Empty, Empty, Empty},
         {dec("10"), dec("50000"), dec("0"), dec("50000")}},
        {"table empty standard counted", table(withHole), {dec("3"), Empty, Empty, Empty},
         {dec("3"), Empty, dec("30"), Empty}},
        {"table empty standard not counted", table(withHole), {dec("2"), Empty, Empty, Empty},
         {dec("2"), dec("200"), dec("20"), dec("180")}},
        {"table empty meal standard counted", table(mealHole), {dec("3"), Empty, Empty, Empty},
         {dec("3"), dec("300"), Empty, dec("300")}},
        {"table missing standards rows", table(Standards{}), {dec("1"), Empty, Empty, Empty},
         {dec("1"), Empty, Empty, Empty}},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The call changes the row in place, so it works on a copy of the constant case.
        FeeRow row = c.before;
        recomputeOnSessionsEdit(row, c.basis);
        // The whole row is compared, so an amount that should have been left alone also fails the
        // case when it changes.
        EXPECT_EQ(row, c.after);
    }
}

// The call gets no FeeBasis: the net comes from the fee already in the row, whatever the sessions
// say. It is rounded to cents, so 456 - 12.345 = 443.655 becomes 443.66, and it may fall below
// zero. An empty fee clears an old net, whereas an empty deduction counts as none.
TEST(FeeRules, DeductionEditKeepsFee)
{
    const struct {
        FeeRow before;
        FeeRow after;
    } cases[] = {
        {{dec("3"), dec("456"), dec("30"), dec("436")}, {dec("3"), dec("456"), dec("30"), dec("426")}},
        {{dec("3"), dec("456"), dec("12.345"), Empty}, {dec("3"), dec("456"), dec("12.345"), dec("443.66")}},
        {{dec("3"), dec("0"), dec("20"), Empty}, {dec("3"), dec("0"), dec("20"), dec("-20")}},
        {{dec("3"), Empty, dec("20"), dec("1")}, {dec("3"), Empty, dec("20"), Empty}},
        {{dec("3"), dec("456"), Empty, dec("1")}, {dec("3"), dec("456"), Empty, dec("456")}},
    };
    for (const auto &c : cases) {
        FeeRow row = c.before;
        recomputeOnDeductionEdit(row);
        EXPECT_EQ(row, c.after);
    }
}

TEST(FeeRules, SiteSessionsAndMarks)
{
    using Rooms = std::array<Mark, Sessions>;
    EXPECT_EQ(siteSessionCount(Rooms{}), 0);
    EXPECT_EQ(siteSessionCount(Rooms{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 10);
    // Only numbers above zero count as a session of the site, here the 4 and the 7; zero, empty
    // and -3 do not.
    EXPECT_EQ(siteSessionCount(Rooms{0, std::nullopt, -3, 4, 0, 0, 7, 0, 0, 0}), 2);

    // Marks follow another rule than the site's numbers: empty, -1 and 999 do not count, but 0
    // does, and so does -2. Testing for a positive mark would therefore be wrong.
    const struct {
        Mark mark;
        bool counts;
    } marks[] = {{std::nullopt, false}, {-1, false}, {999, false}, {0, true},
                 {1, true},            {12, true},  {998, true},  {-2, true}};
    for (const auto &m : marks)
        EXPECT_EQ(markCounts(m.mark), m.counts) << (m.mark ? *m.mark : -9999);
}

// Invigilators are paid by the marks that count, other posts by the site's number of sessions.
// Four counted sessions at 152 make 608; uniform mode takes off the 20 already in the row (588),
// table mode 4 x 20 (528).
TEST(FeeRules, AutomaticCalculation)
{
    using Marks = std::array<Mark, Sessions>;
    const Marks mixed{-1, 999, 0, 12, std::nullopt, 999, 0, -1, 5, 999}; // sessions 3, 4, 7, 9
    const Marks late{999, 999, 3, 999, 999, 999, 1, 999, 2, 0};           // 3, 7, 9, 10
    // Marks are present but none counts. This differs from having no marks: the uniform deduction
    // of 20 stays and the net is -20.
    const Marks none{-1, 999, std::nullopt, -1, 999, 999, 999, 999, 999, 999};
    // The ones are old values that the calculation must overwrite; the 20 is the deduction uniform
    // mode must keep.
    const FeeRow withKk{dec("1"), dec("1"), dec("20"), dec("1")};
    // Expected for an invigilator without marks: even the deduction of 20 becomes 0, in both
    // modes.
    const FeeRow zero{dec("0"), dec("0"), dec("0"), dec("0")};

    struct Case {
        const char *name;
        bool invigilator;
        std::optional<Marks> marks;
        // Used for other posts only. The invigilator case with 2 here still gets four sessions,
        // because the marks alone decide.
        int siteSessions;
        FeeBasis basis;
        FeeRow after;
    };
    const Case cases[] = {
        {"invigilator uniform", true, mixed, 6, uniform(152),
         {dec("4"), dec("608"), dec("20"), dec("588")}},
        {"invigilator table", true, late, 6, table(flat(152, 20)),
         {dec("4"), dec("608"), dec("80"), dec("528")}},
        {"invigilator counted session beyond site", true, late, 2, uniform(100),
         {dec("4"), dec("400"), dec("20"), dec("380")}},
        {"invigilator nothing counted", true, none, 6, uniform(152),
         {dec("0"), dec("0"), dec("20"), dec("-20")}},
        {"invigilator without marks uniform", true, std::nullopt, 6, uniform(152), zero},
        {"invigilator without marks table", true, std::nullopt, 6, table(flat(152, 20)), zero},
        {"other uniform", false, {}, 3, uniform(152), {dec("3"), dec("456"), dec("20"), dec("436")}},
        {"other table", false, {}, 3, table(flat(152, 20)), {dec("3"), dec("456"), dec("60"), dec("396")}},
        {"other table pays first sessions", false, {}, 2, table(stepped()),
         {dec("2"), dec("300"), dec("40"), dec("260")}},
        {"other table all ten", false, {}, 10, table(flat(100, 10)),
         {dec("10"), dec("1000"), dec("100"), dec("900")}},
        {"other no site row uniform", false, {}, 0, uniform(152),
         {dec("0"), dec("0"), dec("20"), dec("-20")}},
        {"other no site row table", false, {}, 0, table(flat(152, 20)), zero},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FeeRow row = withKk;
        if (c.invigilator)
            calculateInvigilator(row, c.marks, c.basis);
        else
            calculateOtherPost(row, c.siteSessions, c.basis);
        EXPECT_EQ(row, c.after);
    }
    // A row whose deduction was never entered (as publication leaves it)
    // keeps it empty in uniform mode and is paid the whole fee.
    const Case noDeduction[] = {
        {"invigilator uniform", true, mixed, 6, uniform(152), {dec("4"), dec("608"), Empty, dec("608")}},
        {"other uniform", false, {}, 3, uniform(152), {dec("3"), dec("456"), Empty, dec("456")}},
        {"other table", false, {}, 3, table(flat(152, 20)), {dec("3"), dec("456"), dec("60"), dec("396")}},
    };
    for (const Case &c : noDeduction) {
        // The names repeat those of the first table, so the prefix tells the two loops apart in a
        // failure.
        SCOPED_TRACE(std::string("no deduction: ") + c.name);
        FeeRow row{Empty, Empty, Empty, Empty};
        if (c.invigilator)
            calculateInvigilator(row, c.marks, c.basis);
        else
            calculateOtherPost(row, c.siteSessions, c.basis);
        EXPECT_EQ(row, c.after);
    }
}

// The fill replaces the old 35.5 and works the net out again: 152 - 20 = 132. A fee of 0 gives
// -20, and an empty fee empties the net, even over the old 7.
TEST(FeeRules, MealDeductionFill)
{
    const struct {
        Amount lwf;
        Amount sflwf;
    } cases[] = {{dec("152"), dec("132")}, {dec("0"), dec("-20")}, {Empty, Empty}};
    for (const auto &c : cases) {
        FeeRow row{dec("1"), c.lwf, dec("35.5"), dec("7")};
        fillMealDeduction(row, 20);
        EXPECT_EQ(row, (FeeRow{dec("1"), c.lwf, dec("20"), c.sflwf}));
        // Filling twice must change nothing. The net comes from the fee each time; taken from the
        // previous net, it would drop from 132 to 112.
        FeeRow again = row;
        fillMealDeduction(again, 20);
        EXPECT_EQ(again, row);
    }
}

// The meal standard is held within 0 to 100 and the uniform fee within 50 to 200. Text that is no
// number stays as typed in the meal field but becomes 50 in the fee field.
TEST(FeeRules, FieldClamps)
{
    const struct {
        const char *text;
        const char *meal;
        const char *uniformFee;
    } cases[] = {
        {"150", "100", "150"}, {"100", "100", "100"}, {"0", "0", "50"}, {"-5", "0", "50"},
        {"999", "100", "200"}, {"abc", "abc", "50"}, {"", "", "50"},     {"60", "60", "60"},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(clampMealStandard(text), QString::fromLatin1(c.meal)) << c.text;
        EXPECT_EQ(clampUniformFee(text), QString::fromLatin1(c.uniformFee)) << c.text;
    }
    EXPECT_EQ(wholeNumber(QStringLiteral("20")), 20);
    // Unreadable text reads as 0, so what clampMealStandard lets through unchanged still yields a
    // number.
    EXPECT_EQ(wholeNumber(QStringLiteral("x")), 0);
    EXPECT_EQ(wholeNumber(QString()), 0);
}
