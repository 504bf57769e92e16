/*
 * Pins down a decimal number held as a 64-bit count of ten-thousandths: how texts, doubles and
 * driver values become one, and how it is rounded, printed and calculated with. Most expectations
 * are written as texts and go through d(), so the arithmetic and rounding tests rest on parsing
 * being right. Halves round away from zero, except at the ends of the range, where there is no
 * room for it.
 */
#include "platform/db/Decimal.h"

#include <gtest/gtest.h>

using db::Decimal;

namespace {
// A text that fails to parse is reported and the test goes on with zero; gtest's ASSERT macros
// cannot be used in a function that returns a value.
Decimal d(const char *text)
{
    auto v = Decimal::parse(QString::fromLatin1(text));
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(Decimal());
}
} // namespace

// A fifth decimal is rounded into the fourth, so 1.00005 is 1.0001, and printing drops trailing
// zeros.
TEST(Decimal, ParseAndPrint)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"0", "0"},           {"12", "12"},           {"-0.5", "-0.5"},         {"+3.14159", "3.1416"},
        {"1.00005", "1.0001"}, {"-1.00005", "-1.0001"}, {" 7 ", "7"},            {".25", "0.25"},
        {"100.", "100"},       {"0.00004", "0"},       {"922337203685477", "922337203685477"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(d(c.in).toString(), QString::fromLatin1(c.out)) << c.in;
    // The last text fits a 64-bit integer as it stands, but not once it is scaled by 10000.
    // Exponents are refused too.
    for (const char *bad : {"", "abc", "1.2.3", "1e5", "--1", "12a", "9223372036854775807"})
        EXPECT_FALSE(Decimal::parse(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(Decimal, HalfUpRounding)
{
    struct Case {
        const char *in;
        int places;
        const char *out;
    } cases[] = {
        {"2.5", 0, "3"},     {"-2.5", 0, "-3"},   {"2.49", 0, "2"},      {"0.125", 2, "0.13"},
        {"-0.125", 2, "-0.13"}, {"0.1249", 2, "0.12"}, {"1234.5678", 1, "1234.6"}, {"0.0005", 3, "0.001"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(d(c.in).rounded(c.places).toString(c.places), QString::fromLatin1(c.out)) << c.in;
    // toInteger() rounds, whereas truncated() below simply cuts 7.99 to 7.
    EXPECT_EQ(d("2.5").toInteger(), 3);
    EXPECT_EQ(d("7.99").truncated(0).toString(), QStringLiteral("7"));
    EXPECT_EQ(d("3").toString(2), QStringLiteral("3.00"));
}

// The ends of the range, where rounding up has no room, and texts put
// after others.
TEST(Decimal, RoundingAndPrintingAtTheEndsOfTheRange)
{
    const Decimal top = Decimal::fromRaw(std::numeric_limits<qint64>::max());
    // Built by negation, as the lowest 64-bit value has no positive counterpart.
    const Decimal bottom = -top;
    struct Case {
        Decimal value;
        int places;
        const char *out;
    } cases[] = {
        {top, -1, "922337203685477.5807"},   {top, 4, "922337203685477.5807"},
        {top, 2, "922337203685477.58"},      {top, 0, "922337203685477"},
        {bottom, 3, "-922337203685477.580"}, {bottom, 0, "-922337203685477"},
        {d("-0.00005"), 0, "0"},             {d("-0.005"), 2, "-0.01"},
        {d("-0.004"), 2, "0.00"},            {d("12.5"), 6, "12.5000"},
        {d("0.0001"), -1, "0.0001"},         {d("-1234.05"), 1, "-1234.1"},
    };
    // Rounding the top to 0 places would need ...478, beyond the range, so it is cut to ...477;
    // the bottom at 3 places stays at .580 for the same reason. A value that rounds to zero loses
    // its minus sign, and more than four places still prints four.
    for (const auto &c : cases) {
        EXPECT_EQ(c.value.toString(c.places), QString::fromLatin1(c.out)) << c.out;
        QString after = QStringLiteral("{1,");
        c.value.appendTo(after, c.places);
        EXPECT_EQ(after, QStringLiteral("{1,") + QString::fromLatin1(c.out)) << c.out;
    }
}

// A hundred thousand additions of 0.1 give exactly 10000, where a double would drift. Quotients
// are rounded to four places, and dividing by zero gives zero.
TEST(Decimal, ArithmeticIsExact)
{
    Decimal sum;
    for (int i = 0; i < 100000; ++i)
        sum += d("0.1");
    EXPECT_EQ(sum, Decimal(10000));
    EXPECT_EQ(d("800") - d("0.01"), d("799.99"));
    EXPECT_EQ((d("1000") - d("800")) * d("0.2"), d("40"));
    EXPECT_EQ(d("10") / d("3"), d("3.3333"));
    EXPECT_EQ(d("2") / d("3"), d("0.6667"));
    EXPECT_EQ(d("1") / Decimal(), Decimal());
    EXPECT_LT(d("-1"), d("0.0001"));
    EXPECT_EQ(Decimal::fromDouble(0.1), d("0.1"));
    // The double nearest 2.675 lies slightly below it, so rounding the binary value directly would
    // give 2.67.
    EXPECT_EQ(Decimal::fromDouble(2.675, 2), d("2.68"));
}

// A null or unreadable value gives no Decimal at all, which keeps it apart from a real 0.
TEST(Decimal, FromDriverValues)
{
    EXPECT_EQ(Decimal::fromVariant(QVariant(qlonglong(42))), Decimal(42));
    EXPECT_EQ(Decimal::fromVariant(QVariant(QStringLiteral("12.3400"))), d("12.34"));
    EXPECT_EQ(Decimal::fromVariant(QVariant(1.5)), d("1.5"));
    EXPECT_FALSE(Decimal::fromVariant(QVariant()).has_value());
    EXPECT_FALSE(Decimal::fromVariant(QVariant(QStringLiteral("x"))).has_value());
}
