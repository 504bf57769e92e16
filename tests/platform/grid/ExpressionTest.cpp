/*
 * Exercises the expression language end to end: text is compiled against a list of column names,
 * then evaluated for a row through a context that supplies cells, aggregate rows, the current row
 * and the edit text. A three-row in-memory table plays that context. Filter cases compare the rows
 * a condition selects, while the other tests check computed values, aggregates, row position,
 * compile errors and quoting. Expressions hold no row data, so tests change the table's public
 * fields between evaluations to change the outcome.
 */
#include "platform/grid/Expression.h"

#include <gtest/gtest.h>
#include <numeric>

using dw::Expression;
using dw::Value;

namespace {

// A small table: xh, xm, xbdm, je (decimal), kksj (date), bz (text or NULL).
struct Table : dw::Context {
    // Indexed by row, then column; the cells of a row must follow the order of names, because a
    // compiled column name is turned into an index into that row.
    std::vector<std::vector<Value>> data;
    // Zero-based rows handed to aggregates and walked by matching(). Tests shrink or empty it to
    // change what an aggregate covers, without touching data.
    std::vector<int> all;
    // One-based, unlike the row argument of evaluate() and test(); 0 matches no row.
    qint64 current = 0;
    QString edit;
    dw::NameList names{{QStringLiteral("xh"), QStringLiteral("xm"), QStringLiteral("xbdm"), QStringLiteral("je"),
                        QStringLiteral("kksj"), QStringLiteral("bz")}};

    Table()
    {
        auto s = [](const char *t) { return Value::string(QString::fromUtf8(t)); };
        // The parse result is dereferenced without a check, so text passed here must be a valid
        // decimal.
        auto d = [](const char *t) { return Value::decimal(*db::Decimal::parse(QString::fromUtf8(t))); };
        // Row 2 has a NULL bz and row 3 a NULL je and kksj, so the filter and aggregate cases meet
        // missing values in different columns.
        data = {
            {Value::integer(1), s("张三"), s("1"), d("100.50"), Value::date(QDate(2024, 3, 1)), s("甲")},
            {Value::integer(2), s("李四"), s("2"), d("20"), Value::date(QDate(2023, 12, 31)), Value()},
            {Value::integer(3), s("张小红"), s("2"), Value(), Value(), s("O'Neil~x")},
        };
        all.resize(data.size());
        std::iota(all.begin(), all.end(), 0);
    }
    // Arguments arrive column first, while data is stored row first.
    Value value(int c, int r) const override { return data[r][c]; }
    // The scope is ignored, so "for all", "for group 1" and a bare aggregate see the same rows.
    // The span points into all, so it must not be kept across a change to that vector.
    std::span<const int> rows(const dw::Scope &, int) const override { return all; }
    qint64 currentRow() const override { return current; }
    QString editText() const override { return edit; }

    Expression compile(const QString &text) const { return Expression::compile(text, names); }
    // A compile failure is recorded with the expression and its error, but the test goes on;
    // evaluating an invalid expression gives NULL.
    Value eval(const QString &text, int row = 0) const
    {
        Expression e = compile(text);
        EXPECT_TRUE(e.isValid()) << text.toStdString() << ": " << e.error().toStdString();
        return e.evaluate(*this, row);
    }
    // Rows (1-based numbers) for which the condition holds.
    std::vector<int> matching(const QString &text) const
    {
        // Compiled once and tested per row. A condition that comes out NULL does not select the
        // row, just like a false one.
        Expression e = compile(text);
        EXPECT_TRUE(e.isValid()) << text.toStdString() << ": " << e.error().toStdString();
        std::vector<int> out;
        for (int r : all)
            if (e.test(*this, r))
                out.push_back(r + 1);
        return out;
    }
};

// The expected rows are one-based, matching what matching() returns, and also equal the xh values
// of the table.
struct FilterCase {
    const char *expr;
    std::vector<int> rows;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FilterCase; failures then show the expression instead of raw bytes.
void PrintTo(const FilterCase &c, std::ostream *os)
{
    *os << c.expr;
}

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, SelectsRows)
{
    Table t;
    const auto &c = GetParam();
    EXPECT_EQ(t.matching(QString::fromUtf8(c.expr)), c.rows) << c.expr;
}

// Tilde escapes the next character inside a literal: 'O~'Neil~~x' reads as O'Neil~x. NULL passes
// through "not" and "and", so row 2 fails not (bz<>'甲' and xh>0), yet "or" with a true side still
// selects it. The birth-year case uses no column, 2021 - 1960 = 61, hence it holds for the three
// rows.
INSTANTIATE_TEST_SUITE_P(
    Language, FilterTable,
    ::testing::Values(
        FilterCase{"1=1", {1, 2, 3}}, FilterCase{"1>2", {}}, FilterCase{"xh>=2", {2, 3}},
        FilterCase{"xh>=2 and xh<=2", {2}}, FilterCase{"xm like '%张%' and xbdm='2'", {3}},
        FilterCase{"(xm like '%张%')", {1, 3}}, FilterCase{"xm like '张_'", {1}}, FilterCase{"xm like '张%红'", {3}},
        FilterCase{"xm not like '张%'", {2}}, FilterCase{"xbdm in ('1','3')", {1}},
        FilterCase{"xh not in (1, 2)", {3}},
        // Three-valued logic: a comparison with NULL is neither true nor false.
        FilterCase{"bz='甲'", {1}}, FilterCase{"bz<>'甲'", {3}}, FilterCase{"not (bz='甲')", {3}},
        FilterCase{"bz<>'甲' or xh=2", {2, 3}}, FilterCase{"not (bz<>'甲' and xh>0)", {1}},
        FilterCase{"isnull(bz)", {2}}, FilterCase{"isnull(je) or je > 50", {1, 3}},
        FilterCase{"je >= 20.00", {1, 2}}, FilterCase{"je * 2 = 201", {1}},
        FilterCase{"kksj >= '2024-01-01'", {1}}, FilterCase{"year(kksj) = 2023", {2}},
        FilterCase{"bz = 'O~'Neil~~x'", {3}}, FilterCase{"bz = \"O'Neil~~x\"", {3}},
        FilterCase{"XM LIKE '%三' AND XH = 1", {1}}, FilterCase{"xh = '2'", {2}},
        FilterCase{"len(trim(xm))=3", {3}}, FilterCase{"2021-integer(mid('19600101',1,4))>=61", {1, 2, 3}},
        FilterCase{"pos(xm,'小')>0", {3}}, FilterCase{"mod(xh,2)=1", {1, 3}}));

// Column names are found whatever their case; a name written in lower case
// is looked up as it stands, any other is folded first.
TEST(NameList, FindsNamesInAnyCase)
{
    const dw::NameList names{{QStringLiteral("xh"), QStringLiteral("Kc10"), QStringLiteral("姓名"),
                              QStringLiteral("ÄB")}};
    struct Case {
        const char16_t *name;
        int column;
    };
    // Prefixes such as kc1 and extensions such as xhx must miss, as must the empty name; -1 means
    // not found. Folding has to cover non-ASCII letters too, since äb finds ÄB.
    const Case cases[] = {{u"xh", 0},   {u"XH", 0},   {u"xH", 0},  {u"kc10", 1}, {u"KC10", 1},   {u"姓名", 2},
                          {u"äb", 3},   {u"ÄB", 3},   {u"x", -1},  {u"xhx", -1}, {u"kc1", -1},   {u"", -1}};
    for (const Case &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        EXPECT_EQ(names.column(name), c.column) << name.toStdString();
        // A view into a longer text ends where the view ends.
        const QString longer = name + QStringLiteral("zz");
        EXPECT_EQ(names.column(QStringView(longer).left(name.size())), c.column) << name.toStdString();
    }
}

TEST(Expression, Values)
{
    Table t;
    EXPECT_EQ(t.eval(QStringLiteral("if(xbdm='1','男','女')"), 0), Value::string(QStringLiteral("男")));
    // A NULL condition takes the else branch.
    EXPECT_EQ(t.eval(QStringLiteral("if(bz='甲',1,0)"), 1), Value::integer(0));
    // Positions count from 1, and leaving out the length takes the rest of the text: 张小红 from 2
    // gives 小红.
    EXPECT_EQ(t.eval(QStringLiteral("mid(xm,2)"), 2), Value::string(QStringLiteral("小红")));
    EXPECT_EQ(t.eval(QStringLiteral("left(xm,1) + right(xm,1)"), 2), Value::string(QStringLiteral("张红")));
    EXPECT_EQ(t.eval(QStringLiteral("upper('ab') + lower('CD')")), Value::string(QStringLiteral("ABcd")));
    EXPECT_EQ(t.eval(QStringLiteral("je + 1"), 0), Value::decimal(*db::Decimal::parse(u"101.5")));
    // Division yields a decimal when there is a remainder and an integer when it comes out even,
    // as the next case shows; dividing by zero gives NULL rather than an error.
    EXPECT_EQ(t.eval(QStringLiteral("7 / 2")), Value::decimal(*db::Decimal::parse(u"3.5")));
    EXPECT_EQ(t.eval(QStringLiteral("6 / 2")), Value::integer(3));
    EXPECT_TRUE(t.eval(QStringLiteral("1 / 0")).isNull());
    EXPECT_TRUE(t.eval(QStringLiteral("je + 1"), 2).isNull());
    // Unary minus applies to xh first: with xh = 2, -2 * 3 + 10 = 4.
    EXPECT_EQ(t.eval(QStringLiteral("-xh * 3 + 10"), 1), Value::integer(4));
    EXPECT_EQ(t.eval(QStringLiteral("abs(-2.5)")), Value::decimal(*db::Decimal::parse(u"2.5")));
    EXPECT_EQ(t.eval(QStringLiteral("round(2.345, 2)")), Value::decimal(*db::Decimal::parse(u"2.35")));
    EXPECT_EQ(t.eval(QStringLiteral("truncate(2.349, 2)")), Value::decimal(*db::Decimal::parse(u"2.34")));
    EXPECT_EQ(t.eval(QStringLiteral("integer('42')")), Value::integer(42));
    EXPECT_EQ(t.eval(QStringLiteral("integer('abc')")), Value::integer(0));
    EXPECT_EQ(t.eval(QStringLiteral("string(je, '###,##0.00')"), 0), Value::string(QStringLiteral("100.50")));
    EXPECT_EQ(t.eval(QStringLiteral("string(kksj, 'yyyy年mm月dd日')"), 0), Value::string(QStringLiteral("2024年03月01日")));
    EXPECT_EQ(t.eval(QStringLiteral("'第' + 3 + '页'")), Value::string(QStringLiteral("第3页")));
    EXPECT_EQ(t.eval(QStringLiteral("rgb(255,0,0)")), Value::integer(255));
    // Red sits in the lowest byte and blue in the third, so full blue is 255 * 65536 = 16711680.
    EXPECT_EQ(t.eval(QStringLiteral("rgb(0,0,255)")), Value::integer(16711680));
    EXPECT_EQ(t.eval(QStringLiteral("date('2024-02-29')")), Value::date(QDate(2024, 2, 29)));
    // Row index 1 holds 2023-12-31, so 12 + 31 = 43.
    EXPECT_EQ(t.eval(QStringLiteral("month(kksj) + day(kksj)"), 1), Value::integer(43));
}

TEST(Expression, AggregatesRunOverTheRowsTheCallerGives)
{
    Table t;
    EXPECT_EQ(t.eval(QStringLiteral("count(xh for all)")), Value::integer(3));
    EXPECT_EQ(t.eval(QStringLiteral("count(bz for all)")), Value::integer(2)); // NULL is not counted
    EXPECT_EQ(t.eval(QStringLiteral("sum(if(xbdm='2',1,0) for all)")), Value::integer(2));
    // The NULL je of the third row is skipped instead of making the sum NULL: 100.50 + 20 = 120.5.
    EXPECT_EQ(t.eval(QStringLiteral("sum(je for all)")), Value::decimal(*db::Decimal::parse(u"120.5")));
    // An aggregate takes a whole expression per row and can be combined with another: 2 * (1 + 2 +
    // 3) + 6 = 18.
    EXPECT_EQ(t.eval(QStringLiteral("sum( xh + xh  for all) + sum(xh)")), Value::integer(18));
    // 李 (U+674E) has a higher code point than 张 (U+5F20), so the expected maximum agrees with code
    // point order, not pinyin order.
    EXPECT_EQ(t.eval(QStringLiteral("max(xm for all)")), Value::string(QStringLiteral("李四")));
    EXPECT_EQ(t.eval(QStringLiteral("avg(xh for all)")), Value::integer(2));
    t.all = {1};
    EXPECT_EQ(t.eval(QStringLiteral("count(xh for group 1)")), Value::integer(1));
    t.all.clear();
    // With no rows the sum is integer 0, not NULL.
    EXPECT_EQ(t.eval(QStringLiteral("sum(xh for all)")), Value::integer(0));
    EXPECT_TRUE(t.compile(QStringLiteral("sum(xh for all)")).hasAggregates());
}

TEST(Expression, RowPositionAndCallerFunctions)
{
    Table t;
    t.current = 2;
    dw::FunctionSet extra;
    extra.add(QStringLiteral("get_xzbj"), 0, 0, [](const dw::Context &, int, auto) { return Value::integer(16711680); });
    extra.add(QStringLiteral("get_dhbj"), 0, 0, [](const dw::Context &, int, auto) { return Value::integer(16777215); });
    extra.add(QStringLiteral("get_shbj"), 0, 0, [](const dw::Context &, int, auto) { return Value::integer(14474460); });
    // The extra functions are passed at compile time, since an unknown function name is a compile
    // error.
    const Expression e = Expression::compile(
        QStringLiteral("if(currentrow()=getrow(),get_xzbj(),if(mod(getrow(),2)=1, get_dhbj() , get_shbj()))"), t.names,
        &extra);
    ASSERT_TRUE(e.isValid()) << e.error().toStdString();
    EXPECT_TRUE(e.dependsOnPosition());
    // getrow() is the row index plus one. Index 0 gives 1, which is odd; index 1 gives 2, which
    // equals current and takes the first branch.
    EXPECT_EQ(e.evaluate(t, 0), Value::integer(16777215));
    EXPECT_EQ(e.evaluate(t, 1), Value::integer(16711680));
    EXPECT_EQ(e.evaluate(t, 2), Value::integer(16777215));
    // With no current row, index 1 falls through to the parity check: mod(2, 2) is 0, so the
    // even-row value comes back.
    t.current = 0;
    EXPECT_EQ(e.evaluate(t, 1), Value::integer(14474460));

    // Validation rules read the typed text.
    t.edit = QStringLiteral("5");
    // gettext() is read at evaluation time, so the one compiled rule sees each new value of edit.
    const Expression rule = t.compile(QStringLiteral("integer(gettext())>=0 and integer(gettext())<999"));
    EXPECT_TRUE(rule.test(t, 0));
    t.edit = QStringLiteral("-1");
    EXPECT_FALSE(rule.test(t, 0));
}

TEST(Expression, ErrorsAreReportedAtCompileTime)
{
    Table t;
    // Covers empty input, cut-off syntax, unknown names, wrong argument counts, a bad aggregate
    // scope, nested aggregates and leftover tokens.
    for (const char *bad : {"", "xh >", "(xh = 1", "nosuch = 1", "nosuchfn(1)", "xm like", "'open", "mid(xm)",
                            "sum(xh for everything)", "sum(sum(xh))", "xh = 1 1", "xh in 1", "#", "if(1,2)"}) {
        const Expression e = t.compile(QString::fromUtf8(bad));
        EXPECT_FALSE(e.isValid()) << bad;
        EXPECT_FALSE(e.error().isEmpty()) << bad;
        // An invalid expression can still be called: it evaluates to NULL and tests false.
        EXPECT_TRUE(e.evaluate(t, 0).isNull());
        EXPECT_FALSE(e.test(t, 0));
    }
}

TEST(Expression, QuotedTextNeverChangesTheExpression)
{
    Table t;
    // These texts contain the quote, tilde, percent and double quote characters, which mean
    // something in the language. Were the first one's quote to end the literal, its "or '1'='1'"
    // would become part of the condition and match other rows.
    t.data[0][1] = Value::string(QStringLiteral("a' or '1'='1"));
    t.data[1][1] = Value::string(QStringLiteral("~'~"));
    t.data[2][1] = Value::string(QStringLiteral("50%\"x\""));
    for (int r = 0; r < 3; ++r) {
        const QString typed = t.data[r][1].toString();
        const Expression e = t.compile(QStringLiteral("xm = ") + dw::quote(typed));
        ASSERT_TRUE(e.isValid()) << typed.toStdString();
        std::vector<int> hits;
        for (int k = 0; k < 3; ++k)
            if (e.test(t, k))
                hits.push_back(k);
        // Each text must find exactly its own row, which shows that quoting and parsing undo each
        // other.
        EXPECT_EQ(hits, std::vector<int>{r}) << typed.toStdString();
    }
    EXPECT_EQ(dw::quote(u"O'N~"), QStringLiteral("'O~'N~~'"));
}

} // namespace
