/*
 * Checks how a display pattern turns a stored value into the text a cell shows. A table of
 * pattern, value and expected text runs through one parameterised test, which builds a fresh
 * DisplayFormat for each case; a separate test covers the colour a pattern section can name.
 * Adding a case means adding a line to the table.
 */
#include "platform/grid/DisplayFormat.h"

#include <gtest/gtest.h>

using dw::Value;

namespace {

// The text must be a valid decimal, since the parse result is dereferenced unchecked. Decimals
// keep halves such as 1234567.005 exact, where a double could fall just below and round the other
// way.
Value dec(const char *t)
{
    return Value::decimal(*db::Decimal::parse(QString::fromUtf8(t)));
}

struct FormatCase {
    const char *pattern;
    Value value;
    const char *shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase; without it a failing case is printed as raw bytes.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.pattern << " / " << c.value.toString().toStdString();
}

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, Shows)
{
    const auto &c = GetParam();
    EXPECT_EQ(dw::DisplayFormat(QString::fromUtf8(c.pattern)).text(c.value), QString::fromUtf8(c.shown))
        << c.pattern << " " << c.value.toString().toStdString();
}

// Blanks in a pattern are kept, so "##### " shows zero as a single blank. Digits beyond the
// pattern are not cut: "###,##0.00 " turns -1234567.005 into "-1,234,567.01 ", rounded away from
// zero and grouped throughout.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FormatTable,
    ::testing::Values(
        // whole numbers, with and without a blank for zero
        FormatCase{"#####", Value::integer(12), "12"}, FormatCase{"#####", Value::integer(0), ""},
        FormatCase{"##### ", Value::integer(0), " "}, FormatCase{"##### ", Value::integer(123456), "123456 "},
        FormatCase{"####0 ", Value::integer(0), "0 "}, FormatCase{"#####0 ", Value::integer(7), "7 "},
        FormatCase{"0", Value::integer(3), "3"}, FormatCase{"000000", Value::integer(42), "000042"},
        FormatCase{"#####", Value::integer(-5), "-5"},
        // decimals, rounding half away from zero
        FormatCase{"##0.0 ", dec("2.5"), "2.5 "}, FormatCase{"##0.0 ", dec("2.25"), "2.3 "},
        FormatCase{"##0.0 ", dec("-2.25"), "-2.3 "}, FormatCase{"##0.0", Value::integer(0), "0.0"},
        FormatCase{"###,##0.00 ", dec("1234.5"), "1,234.50 "},
        FormatCase{"###,##0.00 ", dec("-1234567.005"), "-1,234,567.01 "},
        FormatCase{"###,##0 ", dec("456"), "456 "}, FormatCase{"###,###0 ", Value::integer(4000), "4,000 "},
        FormatCase{"###.##0", dec("3.22"), "3.220"}, FormatCase{"###.##0", Value::integer(0), ".000"},
        FormatCase{"#,##0", Value::real(1234.6), "1,235"}, FormatCase{"#.##", dec("3.10"), "3.1"},
        FormatCase{"##0.#0%", dec("0.03"), "3.00%"}, FormatCase{"¥###,###,###0.00", dec("1234"), "¥1,234.00"},
        FormatCase{"$####0.00", dec("5"), "¥5.00"},
        // sections: positive;negative;zero;null
        FormatCase{"#,##0;[RED]($#,##0)", dec("-1500"), "(¥1,500)"},
        FormatCase{"#,##0;[RED]($#,##0)", Value::integer(1500), "1,500"},
        FormatCase{"0;-0;\"零\";\"空\"", Value::integer(0), "零"}, FormatCase{"0;-0;\"零\";\"空\"", Value(), "空"},
        FormatCase{"####0", Value(), ""},
        // dates
        FormatCase{"yyyy-mm-dd", Value::date(QDate(2024, 3, 9)), "2024-03-09"},
        FormatCase{"yyyy年mm月dd日", Value::dateTime(QDateTime(QDate(2015, 6, 7), QTime(8, 30))), "2015年06月07日"},
        FormatCase{"yyyy-mm-dd hh:mm:ss", Value::dateTime(QDateTime(QDate(2015, 6, 7), QTime(8, 5, 9))),
                   "2015-06-07 08:05:09"},
        FormatCase{"yy/m/d", Value::date(QDate(2009, 1, 2)), "09/1/2"},
        // texts
        FormatCase{"####-####-####-####-###", Value::string(QStringLiteral("6222021234567890123")),
                   "6222-0212-3456-7890-123"},
        FormatCase{"####-####", Value::string(QStringLiteral("123")), "123"},
        FormatCase{"@@@-@@@", Value::string(QStringLiteral("1234567")), "123-4567"},
        // general
        FormatCase{"[general]", dec("12.50"), "12.5"}, FormatCase{"[General]", Value::integer(7), "7"},
        FormatCase{"", Value::date(QDate(2024, 1, 2)), "2024-01-02"},
        FormatCase{"[general]", Value::string(QStringLiteral("abc")), "abc"}));

TEST(DisplayFormat, Colours)
{
    const dw::DisplayFormat f(QStringLiteral("#,##0;[RED]($#,##0)"));
    // The colour comes from the section the value selects: -1 takes the second, whose [RED] gives
    // 255, while 1 takes the first, which names no colour.
    EXPECT_EQ(f.colour(dec("-1")), std::optional<qint64>(255));
    EXPECT_FALSE(f.colour(dec("1")).has_value());
    EXPECT_TRUE(dw::DisplayFormat().isGeneral());
    EXPECT_FALSE(f.isGeneral());
}

} // namespace
