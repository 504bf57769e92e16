// Typed numbers and column sizes: a number typed, pasted, imported or read
// by an expression is read one way (full-width digits and signs and the
// minus sign U+2212 as their ASCII forms; exponents, grouping and words
// refused), and a value beyond its column's declared size is refused with a
// sentence naming the row, the heading and the largest value, where it is
// typed and again at save, on both engines alike.
#include "GridFixture.h"

using namespace gridtest;
using dw::Grid;
using dw::Value;

namespace {

class TypedInputTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        // Sizes as both schemas declare them: numeric(5,1) (SQLite's
        // DECIMAL_INT), varchar(4), a 32-bit whole number.
        db().exec(isPostgres() ? QStringLiteral("CREATE TABLE t_grid_sz (id INTEGER PRIMARY KEY, cs NUMERIC(5,1), "
                                                "dm VARCHAR(4), rs INTEGER)")
                               : QStringLiteral("CREATE TABLE t_grid_sz (id INTEGER PRIMARY KEY, cs DECIMAL_INT(5,1), "
                                                "dm VARCHAR(4), rs INTEGER)"));
        db().exec(QStringLiteral("INSERT INTO t_grid_sz (id) VALUES (1)"));
        db().exec(QStringLiteral("INSERT INTO t_grid_sz (id) VALUES (2)"));
        ASSERT_TRUE(db().commit());
    }
    static dw::GridDef sizedDef()
    {
        dw::GridDef d;
        d.name = QStringLiteral("d_grid_sz");
        d.select = QStringLiteral("SELECT id, cs, dm, rs FROM t_grid_sz ORDER BY id");
        d.columns = {
            dw::number(QStringLiteral("id")).key().readOnly(),
            dw::decimal(QStringLiteral("cs"), 1).header(QStringLiteral("场数/\n天数")).updatable(),
            dw::text(QStringLiteral("dm"), 10).header(QStringLiteral("代码")).updatable(),
            dw::number(QStringLiteral("rs")).header(QStringLiteral("人数")).updatable(),
        };
        d.update = {QStringLiteral("t_grid_sz"), dw::WhereMode::KeyAndModified};
        return d;
    }
    QVariant stored(const char *column, int id)
    {
        return scalar(QStringLiteral("SELECT %1 FROM t_grid_sz WHERE id = ?").arg(QString::fromLatin1(column)), {id});
    }
};

TEST_P(TypedInputTest, ATypedNumberIsReadOneWayByTheCellTheHookImportAndExpressions)
{
    Grid g(staffDef());
    ASSERT_EQ(g.retrieve(), 3);
    const int je = g.columnIndex(u"je");
    QString hookSaw;
    g.itemChanged = [&](int, const QString &, const QString &data) {
        hookSaw = data;
        return 0;
    };
    const struct {
        const char16_t *typed;
        const char *value; // nullptr: refused
        const char16_t *hook;
    } cases[] = {
        {u"\u22121", "-1", u"-1"},
        {u" \u22125.25 ", "-5.25", u"-5.25"},
        {u"\uFF11\uFF12\uFF0E\uFF15", "12.5", u"12.5"},
        {u"\uFF0D\uFF13", "-3", u"-3"},
        {u"\uFF0B\uFF19\uFF19", "99", u"+99"},
        {u"1e2", nullptr, nullptr},
        {u"1E-2", nullptr, nullptr},
        {u"1,000", nullptr, nullptr},
        {u"--1", nullptr, nullptr},
        {u"\u2212", nullptr, nullptr},
        {u"inf", nullptr, nullptr},
        {u"0x10", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        messages.clear();
        hookSaw.clear();
        const bool taken = g.setText(1, je, typed);
        if (c.value) {
            EXPECT_TRUE(taken) << typed.toStdString();
            EXPECT_EQ(g.item(1, je), dec(c.value)) << typed.toStdString();
            EXPECT_EQ(hookSaw, QString::fromUtf16(c.hook)) << typed.toStdString();
        } else {
            EXPECT_FALSE(taken) << typed.toStdString();
            EXPECT_EQ(messages.last() ? messages.last()->text : QString(), QStringLiteral("输入的数据类型不正确！"))
                << typed.toStdString();
        }
        // An expression reads the same text the same way.
        const Value n = g.compile(QStringLiteral("number('%1')").arg(typed)).evaluate(g.context(), 1);
        const Value isNumber = g.compile(QStringLiteral("isnumber('%1')").arg(typed)).evaluate(g.context(), 1);
        EXPECT_EQ(isNumber.toBool(), c.value != nullptr) << typed.toStdString();
        if (c.value)
            EXPECT_EQ(n.toDecimal(), *db::Decimal::parse(QString::fromLatin1(c.value))) << typed.toStdString();
        else
            EXPECT_EQ(n.toDecimal(), db::Decimal(0)) << typed.toStdString();
    }
    // An import takes the same numbers and refuses the same texts.
    EXPECT_EQ(g.importText(QStringLiteral("\t导入一\t1\t\u22127.5")), 1);
    EXPECT_EQ(g.item(4, je), dec("-7.5"));
    EXPECT_LT(g.importText(QStringLiteral("\t导入二\t1\t1e2")), 0);
    EXPECT_EQ(g.rowCount(), 4);
}

TEST_P(TypedInputTest, AValueBeyondItsDeclaredSizeIsRefusedWhereTypedAndAtSave)
{
    Grid g(sizedDef());
    ASSERT_EQ(g.retrieve(), 2);
    const int cs = g.columnIndex(u"cs"), dm = g.columnIndex(u"dm"), rs = g.columnIndex(u"rs");
    const struct {
        int column;
        const char16_t *typed;
        const char16_t *refusal; // nullptr: taken
    } cases[] = {
        {cs, u"9999.9", nullptr},
        {cs, u"-9999.9", nullptr},
        {cs, u"9999.94", nullptr}, // rounded to its place first
        {cs, u"10000", u"第1行“场数/天数”的数值超出范围，最大只能是9999.9！"},
        {cs, u"99999", u"第1行“场数/天数”的数值超出范围，最大只能是9999.9！"},
        {cs, u"9999.95", u"第1行“场数/天数”的数值超出范围，最大只能是9999.9！"},
        {cs, u"\uFF11\uFF10\uFF10\uFF10\uFF10", u"第1行“场数/天数”的数值超出范围，最大只能是9999.9！"},
        {dm, u"\U00020BB7\U00020BB7\U00020BB7\U00020BB7", nullptr}, // four characters beyond the basic plane
        {dm, u"abcd  ", nullptr},                                   // blanks at the end are not stored
        {dm, u"abcde", u"第1行“代码”最多只能有4个字符，请修改后再保存！"},
        {dm, u"\U00020BB7\U00020BB7\U00020BB7\U00020BB7\U00020BB7", u"第1行“代码”最多只能有4个字符，请修改后再保存！"},
        {rs, u"2147483647", nullptr},
        {rs, u"-2147483648", nullptr},
        {rs, u"2147483648", u"第1行“人数”的数值超出范围，最大只能是2147483647！"},
    };
    for (const auto &c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        messages.clear();
        const bool taken = g.setText(1, c.column, typed);
        EXPECT_EQ(taken, c.refusal == nullptr) << typed.toStdString();
        if (c.refusal)
            EXPECT_EQ(messages.last() ? messages.last()->text : QString(), QString::fromUtf16(c.refusal))
                << typed.toStdString();
    }
    // A value set by the program (a computed figure) is checked at save: no
    // row is written, on either engine, and the sentence names the row.
    ASSERT_TRUE(g.setText(1, cs, QStringLiteral("12.5")));
    ASSERT_TRUE(g.setItem(2, cs, Value::decimal(db::Decimal(99999))));
    messages.clear();
    EXPECT_EQ(g.update(db().unit()), -1);
    // Kept while the unit lives, shown once it has ended.
    EXPECT_TRUE(messages.shown().empty());
    db().rollback();
    EXPECT_TRUE(g.showKept());
    EXPECT_EQ(messages.last() ? messages.last()->text : QString(),
              QStringLiteral("第2行“场数/天数”的数值超出范围，最大只能是9999.9！"));
    EXPECT_TRUE(stored("cs", 1).isNull());
    EXPECT_TRUE(stored("cs", 2).isNull());
    EXPECT_EQ(g.modifiedCount(), 2);
    // With several such values the first in reading order is named: by row,
    // then by column within the row.
    ASSERT_TRUE(g.setItem(2, dm, Value::string(QStringLiteral("abcde"))));
    EXPECT_EQ(g.update(db().unit()), -1);
    ASSERT_TRUE(g.kept());
    EXPECT_EQ(g.kept()->text, QStringLiteral("第2行“场数/天数”的数值超出范围，最大只能是9999.9！"));
    ASSERT_TRUE(g.setItem(1, rs, Value::integer(2147483648LL)));
    EXPECT_EQ(g.update(db().unit()), -1);
    ASSERT_TRUE(g.kept());
    EXPECT_EQ(g.kept()->text, QStringLiteral("第1行“人数”的数值超出范围，最大只能是2147483647！"));
    db().rollback();
    ASSERT_TRUE(g.setItem(1, rs, Value::integer(7)));
    ASSERT_TRUE(g.setItem(2, dm, Value::string(QStringLiteral("abcd"))));
    // Put right, the same list is saved.
    ASSERT_TRUE(g.setItem(2, cs, Value::decimal(db::Decimal(9999))));
    EXPECT_EQ(g.update(db().unit()), 1);
    ASSERT_TRUE(db().commit());
    EXPECT_EQ(*sqlca().values().readDecimal(stored("cs", 2)), db::Decimal(9999));
}

RUVO_DB_TEST_SUITE(TypedInputTest);

} // namespace
