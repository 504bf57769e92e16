// The text a number format shows for a number, as spreadsheet programs
// show it.
#include "platform/formats/NumberFormat.h"

#include <gtest/gtest.h>

using formats::NumberFormat;

namespace {

// Two table-driven tests of how a format code is classified and what text it gives. The first
// feeds a code and a number to fromCode and show, and compares the text, or the lack of one. The
// second checks the kind a code is sorted into, then formats reached through builtin by their
// number. The tests share no state, so a new case is normally just another table row.
TEST(NumberFormat, PatternsShowNumbersAsSpreadsheetsDo)
{
    struct Case {
        const char *code;
        // Kept as text because 6222020000000000001 lies beyond 2^53 and a double would lose its
        // last digit.
        const char *number;
        const char *shown; // nullptr: not shown by the import
    };
    // Each comma after the last digit placeholder divides by a thousand: "0.0,," turns 1234567
    // into 1.234567, shown as 1.2. Rounding can carry into the exponent: 99999 under "0.0E-0" is
    // 9.9999, which rounds to 10.0 and so becomes 1.0E5. A second section brings its own sign, so
    // -5 under "0;(0)" is (5) without a minus.
    const Case cases[] = {
        {"00", "1", "01"},
        {"00", "123", "123"},
        {"000000", "7", "000007"},
        {"000-0000", "1234567", "123-4567"},
        {"0.00", "1234.5", "1234.50"},
        {"0.00", "9.995", "10.00"},
        {"0.00", "-0.001", "-0.00"},
        {"0", "1234.5", "1235"},
        {"0.###", "1.5", "1.5"},
        {".00", "12.5", "12.50"},
        {".00", "0.5", ".50"},
        {"#", "0", ""},
        {"#,##0", "1234567", "1,234,567"},
        {"#,##0.00", "-1234.567", "-1,234.57"},
        {"0,000", "7", "0,007"},
        {"0,", "12345", "12"},
        {"#,##0,", "1234567", "1,235"},
        {"0.0,,", "1234567", "1.2"},
        {"0.00,\"千\"", "1234", "1.23千"},
        {"0%", "0.5", "50%"},
        {"0.00%", "0.1234", "12.34%"},
        {"0.00E+00", "12345", "1.23E+04"},
        {"0.00E+00", "0.000123", "1.23E-04"},
        {"0.0E-0", "99999", "1.0E5"},
        {"\"¥\"#,##0.00;\"¥\"-#,##0.00", "-5", "¥-5.00"},
        {"[$¥-804]#,##0", "1234", "¥1,234"},
        {"0;(0)", "-5", "(5)"},
        {"0.00;-0.00;\"零\"", "0", "零"},
        {"[Red]0.00", "-1.5", "-1.50"},
        {"0\"元\"", "12", "12元"},
        {"\\#0", "3", "#3"},
        {"#,##0_);(#,##0)", "1234", "1,234 "},
        {"_(\"¥\"* #,##0.00_)", "1234.5", "¥1,234.50 "}, // room before the text only aligns it
        {"0.00", "6222020000000000001", "6222020000000000001.00"},
        {"# ?/?", "0.5", nullptr},
        {"[>100]0;0.0", "5", nullptr},
        {"##0.0E+0", "12345", nullptr},
        {"[DBNum1]0", "12", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.number);
        const NumberFormat f = NumberFormat::fromCode(QString::fromUtf8(c.code));
        // Holds for the nullptr rows too: an unsupported pattern is still a Pattern, and only show
        // turns it down.
        ASSERT_EQ(f.kind(), NumberFormat::Pattern);
        const auto shown = f.show(QString::fromLatin1(c.number));
        // Must stop the test on a mismatch, since the comparison below would otherwise build a
        // string from a null pointer.
        ASSERT_EQ(shown.has_value(), c.shown != nullptr);
        if (shown) {
            EXPECT_EQ(shown->toStdString(), c.shown);
        }
    }
    // A code longer than a spreadsheet takes is not shown: no thousands of
    // percent signs or placeholders blown up for every cell.
    EXPECT_FALSE(NumberFormat::fromCode(QString(300, u'%') + u'0').show(u"1").has_value());
}

TEST(NumberFormat, DatesTimesAndTheGeneralFormatAreToldApart)
{
    struct Case {
        const char *code;
        NumberFormat::Kind kind;
    };
    // Quoted letters do not make a date, so "TRUE" stays a Pattern, as does General behind a
    // locale prefix.
    const Case cases[] = {
        {"General", NumberFormat::General},       {"@", NumberFormat::General},
        {"yyyy-mm-dd", NumberFormat::Date},       {"yyyy\"年\"m\"月\"d\"日\"", NumberFormat::Date},
        {"yyyy-mm-dd hh:mm:ss", NumberFormat::DateTime}, {"hh:mm", NumberFormat::Time},
        {"[h]:mm", NumberFormat::Time},           {"0.00E+00", NumberFormat::Pattern},
        {"\"TRUE\";\"TRUE\";\"FALSE\"", NumberFormat::Pattern}, {"[$-804]General", NumberFormat::Pattern},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NumberFormat::fromCode(QString::fromUtf8(c.code)).kind(), c.kind) << c.code;
    EXPECT_EQ(NumberFormat::builtin(0).kind(), NumberFormat::General);
    EXPECT_EQ(NumberFormat::builtin(14).kind(), NumberFormat::Date);
    EXPECT_EQ(NumberFormat::builtin(9).show(u"0.25").value_or(QString()).toStdString(), "25%");
    // The accounting formats, which files name by their number alone.
    struct Builtin {
        int id;
        const char *number;
        const char *shown;
    };
    // Positive texts end in a blank as wide as the closing parenthesis of negative ones; zero
    // shows a dash.
    const Builtin accounting[] = {
        {41, "1234.5", "1,235 "},      {41, "-1234.5", "(1,235)"}, {42, "1234.5", "¥1,235 "},
        {43, "1234.5", "1,234.50 "},   {43, "0", "-   "},          {44, "1234.5", "¥1,234.50 "},
        {44, "-0.5", "¥(0.50)"},
    };
    for (const Builtin &b : accounting) {
        SCOPED_TRACE(std::to_string(b.id) + " " + b.number);
        const NumberFormat f = NumberFormat::builtin(b.id);
        ASSERT_EQ(f.kind(), NumberFormat::Pattern);
        // "?" matches no expected text, so a missing result fails here.
        EXPECT_EQ(f.show(QString::fromLatin1(b.number)).value_or(QStringLiteral("?")).toStdString(), b.shown);
    }
}

} // namespace
