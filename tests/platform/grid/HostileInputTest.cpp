// Expressions and display formats that must neither crash nor wrap: the
// arithmetic rule (no result gives NULL), overflows and deep nesting.
#include "platform/grid/DisplayFormat.h"
#include "platform/grid/Expression.h"
#include "platform/grid/Grid.h"
#include "platform/MessageService.h"

#include <QFile>
#include <gtest/gtest.h>
#include <limits>

using dw::Expression;
using dw::Value;

namespace {

// EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void. A file
// that fails to open is therefore reported, and the test runs on with an empty string. Trimming
// drops the file's final line end, which matters where the text is joined into a longer expression
// or compared with an error message.
QString fixture(const char *name)
{
    QFile f(QStringLiteral(RUVO_HOSTILE_DIR "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll()).trimmed();
}

// One row: xh 7, xm a name, je NULL.
struct Row : dw::Context {
    // Order matters: a name's position here is the column number value() receives, so xh must stay
    // 0 and xm 1; every other column answers NULL.
    dw::NameList names{{QStringLiteral("xh"), QStringLiteral("xm"), QStringLiteral("je")}};
    // Braces make this one element, the row number 0, not an empty vector. rows() hands out a span
    // over it whatever the scope, so sum(xm) runs over that single row.
    std::vector<int> all{0};
    Value value(int c, int) const override
    {
        return c == 0 ? Value::integer(7) : c == 1 ? Value::string(QStringLiteral("张三")) : Value();
    }
    std::span<const int> rows(const dw::Scope &, int) const override { return all; }
    Value eval(const QString &text) const
    {
        // Validity is checked apart from the value, so that a text refused at compile time cannot
        // pass for an expression whose result is NULL.
        const Expression e = Expression::compile(text, names);
        EXPECT_TRUE(e.isValid()) << text.toStdString() << ": " << e.error().toStdString();
        return e.evaluate(*this, 0);
    }
};

// The smallest qint64 has to be computed, because the literal 9223372036854775808 is itself
// refused by the compiler. The brackets belong to it: they keep "-" and "/ -1" applied to the
// whole value, and let "abs" in front of it read as a call.
const QString Min = QStringLiteral("(-9223372036854775807-1)");

TEST(HostileExpression, FixturesGiveTheLanguagesValue)
{
    const Row row;
    struct Case {
        const char *file;
        Value expected;
    };
    for (const Case &c : {Case{"expr-text-arith-infinite-recursion.txt", Value()},
                          Case{"expr-empty-text-minus.txt", Value()},
                          Case{"expr-int64min-div-minus1-sigfpe.txt", Value()},
                          Case{"expr-mod-int64min-sigfpe.txt", Value::integer(0)},
                          Case{"expr-int-mul-overflow-ub.txt", Value()}})
        EXPECT_EQ(row.eval(fixture(c.file)), c.expected) << c.file;
}

TEST(HostileExpression, ArithmeticWithoutAResultIsNull)
{
    const Row row;
    // The parse result is dereferenced unchecked, so pass only texts that are numbers within the
    // decimal range.
    auto dec = [](const char *t) { return Value::decimal(*db::Decimal::parse(QString::fromLatin1(t))); };
    struct Case {
        QString expr;
        Value expected;
    };
    // Integer cases sit on the edge: 4611686018427387904 is 2^62, so doubling it gives 2^63, one
    // more than qint64 holds, and so does Min / -1. mod(Min, -1) still has an answer, 0, although
    // the matching quotient does not fit. int(-2.5) gives -3 because it rounds down instead of
    // cutting towards zero.
    const Case cases[] = {
        // texts that are no numbers, in every operator and number function
        {QStringLiteral("xm*1"), Value()},
        {QStringLiteral("xm-1"), Value()},
        {QStringLiteral("1/xm"), Value()},
        {QStringLiteral("-xm"), Value()},
        {QStringLiteral("xm^2"), Value()},
        {QStringLiteral("'' - 1"), Value()},
        {QStringLiteral("mod(xm, 2)"), Value()},
        {QStringLiteral("abs(xm)"), Value()},
        {QStringLiteral("round(xm, 1)"), Value()},
        {QStringLiteral("integer('abc')"), Value::integer(0)}, // conversions read it as 0
        {QStringLiteral("dec('abc')"), dec("0")},
        {QStringLiteral("integer('1e19')"), Value::integer(0)}, // a text with an exponent is no number
        {QStringLiteral("integer(1e19)"), Value()},
        {QStringLiteral("left(xm, 'x')"), Value()},
        {QStringLiteral("sum(xm)"), Value::integer(0)}, // no number to add
        // texts that read as numbers count as those numbers; "+" joins texts
        {QStringLiteral("'12' * 2"), Value::integer(24)},
        {QStringLiteral("' 1.5 ' - 1"), dec("0.5")},
        {QStringLiteral("xm + 1"), Value::string(QStringLiteral("张三1"))},
        // whole numbers: overflow is NULL, never a wrap or a signal
        {QStringLiteral("9223372036854775807 + 1"), Value()},
        {Min + QStringLiteral(" - 1"), Value()},
        {QStringLiteral("4611686018427387904 * 2"), Value()},
        {Min + QStringLiteral(" / -1"), Value()},
        {QStringLiteral("-") + Min, Value()},
        {QStringLiteral("abs") + Min, Value()},
        {QStringLiteral("mod(") + Min + QStringLiteral(", -1)"), Value::integer(0)},
        {QStringLiteral("9223372036854775807 - 1"), Value::integer(9223372036854775806)},
        {Min + QStringLiteral(" / 2"), Value::integer(-4611686018427387904)},
        {QStringLiteral("7 / 0"), Value()},
        // decimals: beyond ±922,337,203,685,477.5807 is NULL
        {QStringLiteral("922337203685477.5807 + 1"), Value()},
        {QStringLiteral("9223372036854775807 * 1.5"), Value()},
        {QStringLiteral("922337203685477 + 0.5"), dec("922337203685477.5")},
        // reals: infinity is NULL; conversions to whole numbers in range only
        {QStringLiteral("1e308 * 10"), Value()},
        {QStringLiteral("2 ^ 5000"), Value()},
        {QStringLiteral("ceiling(1e300)"), Value()},
        {QStringLiteral("integer(-1e19)"), Value()},
        {QStringLiteral("int(-2.5)"), Value::integer(-3)},
        {QStringLiteral("ceiling(2.1)"), Value::integer(3)},
        // comparisons of whole numbers and decimals stay exact at the ends
        {QStringLiteral("9223372036854775807 > 1.5"), Value::boolean(true)},
        {Min + QStringLiteral(" < -1.5"), Value::boolean(true)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(row.eval(c.expr), c.expected) << c.expr.toStdString();
}

TEST(HostileExpression, DeepNestingIsRefusedWithAMessage)
{
    const Row row;
    // Reaching the next line at all is part of the check: the nested text has to come back as an
    // ordinary compile error and not exhaust the stack.
    const Expression parens = Expression::compile(fixture("expr-nesting-10000-parens.txt"), row.names);
    EXPECT_FALSE(parens.isValid());
    EXPECT_TRUE(parens.error().contains(QStringLiteral("嵌套太深"))) << parens.error().toStdString();

    // Depth can build up without brackets, so prefix operators, nested calls and long operator
    // chains are each tried. Together with the accepted cases below, this brackets the limits: 300
    // nested abs calls are refused but 200 brackets pass, and 5000 additions are refused but 500
    // pass.
    for (const QString &text : {QStringLiteral("not ").repeated(300) + QStringLiteral("1=1"),
                                QStringLiteral("-").repeated(300) + QStringLiteral("xh"),
                                QStringLiteral("abs(").repeated(300) + QStringLiteral("1") + QStringLiteral(")").repeated(300),
                                QStringLiteral("1") + QStringLiteral("+1").repeated(5000),
                                QStringLiteral("xh=1") + QStringLiteral(" or xh=1").repeated(5000)}) {
        const Expression e = Expression::compile(text, row.names);
        // Only the start of the text is printed, as the longest one runs to some 40,000
        // characters.
        EXPECT_FALSE(e.isValid()) << text.left(20).toStdString();
        EXPECT_FALSE(e.error().isEmpty());
    }
    // Ordinary depth still works.
    EXPECT_EQ(row.eval(QStringLiteral("(").repeated(200) + QStringLiteral("xh") + QStringLiteral(")").repeated(200)),
              Value::integer(7));
    // Guards against a chain limit set too low: 500 additions must compile and also add up to 500.
    EXPECT_EQ(row.eval(QStringLiteral("0") + QStringLiteral("+1").repeated(500)), Value::integer(500));
}

TEST(HostileExpression, NumbersBeyondTheRangeAreRefusedAtCompileTime)
{
    // je holds 100: a literal one past the decimal range must not read as a
    // negative number (nor as a nearby real) and make the filter true.
    struct Hundred : dw::Context {
        dw::NameList names{{QStringLiteral("je")}};
        std::vector<int> all{0};
        // With 100 in the cell, most of the refused comparisons below would be true if their
        // literal were read as the number it spells, so a wrongly accepted one shows up in test()
        // too.
        Value value(int, int) const override { return Value::decimal(db::Decimal(100)); }
        std::span<const int> rows(const dw::Scope &, int) const override { return all; }
    } row;
    const QString literal = fixture("expr-decimal-literal-overflow.txt");
    // The ways past the end differ: 922337203685477.99995 has a whole part that fits,
    // 1000000000000000.0 has one that does not, 9223372036854775808 is one past qint64, and twenty
    // nines exceed even an unsigned 64-bit number.
    for (const QString &text : {QStringLiteral("je > ") + literal, QStringLiteral("je > -") + literal,
                                QStringLiteral("je < 922337203685477.99995"), QStringLiteral("je < 1000000000000000.0"),
                                QStringLiteral("je < 9223372036854775808"), QStringLiteral("je < 99999999999999999999"),
                                QStringLiteral("je < ") + QChar(0x0663) /* a digit, but not 0-9 */}) {
        const Expression e = Expression::compile(text, row.names);
        EXPECT_FALSE(e.isValid()) << text.toStdString();
        // test() is called on the refused expression on purpose: a filter that did not compile
        // must let no row through.
        EXPECT_FALSE(e.test(row, 0)) << text.toStdString();
    }
    // The message quotes the literal as it was written, which also pins the fixture's content. At
    // four decimals it is 9223372036854775808 units, one more than qint64 holds.
    const Expression over = Expression::compile(QStringLiteral("je > ") + literal, row.names);
    EXPECT_EQ(over.error(), QStringLiteral("数值“922337203685477.5808”超出范围"));
    // The ends of the range still read exactly.
    for (const char *text : {"je < 922337203685477.5807", "je > -922337203685477.5807", "je < 922337203685477.58074",
                             "je < 9223372036854775807", "je > -9223372036854775807", "je < 1e300"}) {
        const Expression e = Expression::compile(QString::fromLatin1(text), row.names);
        ASSERT_TRUE(e.isValid()) << text << ": " << e.error().toStdString();
        EXPECT_TRUE(e.test(row, 0)) << text;
    }
}

// A number typed into a whole-number or decimal cell is taken exactly or
// refused with a message; it never becomes NULL, another sign or a nearby
// floating-point value.
TEST(HostileCell, NumbersAreTakenExactlyOrRefused)
{
    // The grid is never given this object, yet its refusals are read back from it, so it has to
    // exist before the first setText().
    platform::ScriptedMessages messages;
    dw::GridDef d;
    d.name = QStringLiteral("d_cells");
    d.columns = {dw::number(QStringLiteral("zh")), dw::decimal(QStringLiteral("je"), 4)};
    dw::Grid g(d);
    const int r = g.insertRow(0);
    struct Case {
        const char *column, *text;
        Value expected; // NULL: refused, the cell keeps what it had
    };
    const Value max = Value::integer(std::numeric_limits<qint64>::max());
    // Whole-number cells round halves away from zero, so -922337203685477.5 becomes
    // -922337203685478. 922337203685477.5808 is refused there although its rounded value would
    // fit, because the text itself is beyond the decimal range. In je, a fifth decimal of 4 is
    // dropped while a 5 rounds up to .5808 and is refused.
    const Case cases[] = {
        {"zh", "9223372036854775807", max},
        {"zh", "9223372036854775808", {}},
        {"zh", "-9223372036854775808", {}}, // the store's mark of NULL
        {"zh", "-9223372036854775807", Value::integer(-9223372036854775807)},
        {"zh", "922337203685477.5807", Value::integer(922337203685478)},
        {"zh", "-922337203685477.5", Value::integer(-922337203685478)},
        {"zh", "922337203685477.5808", {}},
        {"je", "922337203685477.5807", Value::decimal(db::Decimal::fromRaw(std::numeric_limits<qint64>::max()))},
        {"je", "-922337203685477.58074", Value::decimal(db::Decimal::fromRaw(-std::numeric_limits<qint64>::max()))},
        {"je", "922337203685477.58075", {}},
        {"je", "-922337203685477.5808", {}},
        {"je", "922337203685478", {}},
    };
    for (const Case &c : cases) {
        const int column = g.columnIndex(QString::fromLatin1(c.column));
        // Each case starts from 1, so a refused text can be seen to leave the cell alone and no
        // value carries over from the case before.
        ASSERT_TRUE(g.setItem(r, column, Value::integer(1)));
        // Cleared after setItem() and before setText(), so the list compared below holds only what
        // this one entry caused.
        messages.clear();
        const bool taken = g.setText(r, column, QString::fromLatin1(c.text));
        EXPECT_EQ(taken, !c.expected.isNull()) << c.text;
        // For a refused text this compares the cell with itself; the check that it still holds 1
        // is the one below.
        EXPECT_EQ(g.item(r, column), c.expected.isNull() ? g.item(r, column) : c.expected) << c.text;
        if (c.expected.isNull()) {
            EXPECT_EQ(g.item(r, column).toInteger(), 1) << c.text;
            EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("输入的数值超出范围！")}) << c.text;
        }
    }
}

TEST(HostileFormat, WholeNumbersAtTheEndsAreShownExactly)
{
    const qint64 max = std::numeric_limits<qint64>::max(), min = std::numeric_limits<qint64>::min();
    struct Case {
        Value value;
        QString pattern;
        const char *expected;
    };
    // The digits must not pass through a double or a negated qint64: the smallest value has no
    // positive counterpart, and 0% needs 922337203685477580700, which exceeds 64 bits. In patterns
    // with sections the second serves negatives, its brackets replacing the minus sign, and the
    // third serves zero.
    const Case cases[] = {
        {Value::integer(max), fixture("fmt-int64max-decimal-overflow-pattern.txt"), "9,223,372,036,854,775,807"},
        {Value::integer(min), QStringLiteral("#,##0"), "-9,223,372,036,854,775,808"},
        {Value::integer(min), QStringLiteral("0;(0)"), "(9223372036854775808)"},
        {Value::integer(max), QStringLiteral("0%"), "922337203685477580700%"},
        {Value::integer(max), QStringLiteral("0.00"), "9223372036854775807.00"},
        {Value::decimal(db::Decimal::fromRaw(max)), QStringLiteral("#,##0.00"), "922,337,203,685,477.58"},
        {Value::decimal(db::Decimal::fromRaw(max)), QStringLiteral("0"), "922337203685478"},
        {Value::integer(0), QStringLiteral("0;-0;\"zero\""), "zero"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dw::formatValue(c.value, c.pattern), QString::fromUtf8(c.expected)) << c.pattern.toStdString();
}

TEST(HostileDecimal, OverflowIsReported)
{
    using db::Decimal;
    EXPECT_FALSE(Decimal::fromInteger(Decimal::MaxUnits + 1));
    EXPECT_FALSE(Decimal::fromInteger(-Decimal::MaxUnits - 1));
    // One is 10000, four decimals, so the largest whole amount is 922337203685477; one more would
    // need 9223372036854780000 raw units, past the end of qint64.
    EXPECT_EQ(Decimal::fromInteger(Decimal::MaxUnits)->raw(), Decimal::MaxUnits * Decimal::One);
    EXPECT_FALSE(Decimal::fromVariant(QVariant(qlonglong(std::numeric_limits<qint64>::max()))));
    EXPECT_FALSE(Decimal::fromVariant(QVariant(1e300)));
    const Decimal top = Decimal::fromRaw(std::numeric_limits<qint64>::max());
    // A raw 1 is 0.0001, the smallest step there is, so this is the tightest possible overflow.
    EXPECT_FALSE(top.plus(Decimal::fromRaw(1)));
    EXPECT_FALSE((-top).minus(Decimal(2)));
    EXPECT_FALSE(top.times(Decimal(2)));
    // A raw 5000 is 0.5, so dividing by it doubles the value.
    EXPECT_FALSE(top.dividedBy(Decimal::fromRaw(5000)));
    EXPECT_FALSE(Decimal(1).dividedBy(Decimal()));
    // The raw product 60000 * 5000 has to be scaled back by 10000, giving 30000, which is 3.
    EXPECT_EQ(Decimal(6).times(Decimal::fromRaw(5000)), Decimal(3));
    // Rounding at the very end of the range has no room and cuts instead.
    EXPECT_EQ(top.rounded(0).toString(), QStringLiteral("922337203685477"));
    // This raw value can be printed, but parse() refuses the same text, so it does not survive a
    // round trip.
    EXPECT_EQ(Decimal::fromRaw(std::numeric_limits<qint64>::min()).toString(), QStringLiteral("-922337203685477.5808"));
}

TEST(HostileDecimal, TextBeyondTheRangeIsNoNumber)
{
    using db::Decimal;
    // The whole part fits; the fraction, or rounding it, carries past the end.
    for (const char *text : {"922337203685477.5808", "-922337203685477.5808", "922337203685477.9999",
                             "922337203685477.58075", "-922337203685477.99999", "922337203685478"})
        EXPECT_FALSE(Decimal::parse(QString::fromLatin1(text))) << text;
    // The accepted range is symmetric: the lowest parsed value is the negated maximum, one step
    // above the smallest qint64.
    EXPECT_EQ(Decimal::parse(u"922337203685477.5807")->raw(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(Decimal::parse(u"-922337203685477.58074")->raw(), -std::numeric_limits<qint64>::max());
    EXPECT_FALSE(Decimal::fromVariant(QVariant(QStringLiteral("922337203685477.5808"))));
    // Pins only that the value does not wrap to a negative number; which value comes back is left
    // open.
    EXPECT_FALSE(Value::string(QStringLiteral("922337203685477.5808")).toDecimal().raw() < 0);
}

} // namespace
