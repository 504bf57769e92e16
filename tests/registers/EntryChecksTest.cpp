// What the register windows take as typed and check before they store: 添加
// then 保存 with nothing typed names the row and says what to fill in, and
// the table keeps its rows; the unit the staff window shows is the new
// person's unit; a NUL is refused as typed; a text at its column's limit is
// cut between characters, never inside one; a fraction in a count is refused.
#include "ExamFixture.h"

#include "registers/authority/w_xskq.h"
#include "registers/codes/w_jcsj.h"
#include "registers/plans/PlanRegister.h"
#include "registers/plans/w_ksjh.h"
#include "registers/sites/SiteGrid.h"
#include "registers/sites/w_kcsz.h"
#include "registers/staff/w_gzry.h"
#include "registers/units/w_gzdw.h"

#include "core/controls/uo_ddlb.h"
#include "platform/grid/GridView.h"

#include <QLineEdit>
#include <QTableView>

using namespace regtest;

namespace {

class EntryChecksTest : public ExamTest {
protected:
    static void choose(core::uo_ddlb *list, int index)
    {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    qint64 count(const QString &table) { return scalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong(); }
};

TEST_P(EntryChecksTest, AnEmptyNewRowIsNamedAndNothingIsStored)
{
    const qint64 exam = addPlan(QStringLiteral("高考"));
    login(Role::Administrator);
    struct Case {
        const char *window;
        QString table;
        QString sentence;
        // Opens the window ready to add; returns it and its add button.
        std::function<std::pair<core::w_base *, core::uo_picbutton *>()> open;
    };
    const std::vector<Case> cases = {
        {"w_gzdw", QStringLiteral("t_gzdw"), QStringLiteral("请输入9位的学校（单位）代码！"),
         [&] {
             auto *w = openWindow<registers::w_gzdw>();
             return std::pair<core::w_base *, core::uo_picbutton *>{w, w->cb_1};
         }},
        {"w_gzry", QStringLiteral("t_gzry"), QStringLiteral("请输入姓名！"),
         [&] {
             auto *w = openWindow<registers::w_gzry>();
             return std::pair<core::w_base *, core::uo_picbutton *>{w, w->cb_1};
         }},
        {"w_jcsj", QStringLiteral("t_dwlx"), QStringLiteral("请输入1位的单位类型代码（如：1、A）！"),
         [&] {
             auto *w = openWindow<registers::w_jcsj>();
             return std::pair<core::w_base *, core::uo_picbutton *>{w, w->cb_1};
         }},
        {"w_jcsj posts", QStringLiteral("t_gzgw"), QStringLiteral("请输入2位的岗位代码（如：01、02）！"),
         [&] {
             auto *w = openWindow<registers::w_jcsj>();
             choose(w->ddlb_1, 1);
             return std::pair<core::w_base *, core::uo_picbutton *>{w, w->cb_1};
         }},
        {"w_jcsj banks", QStringLiteral("t_khh"), QStringLiteral("请输入2位的地(市州)分行代码！"),
         [&] {
             auto *w = openWindow<registers::w_jcsj>();
             choose(w->ddlb_1, 2);
             return std::pair<core::w_base *, core::uo_picbutton *>{w, w->cb_1};
         }},
        {"w_xskq_gly", QStringLiteral("t_xskq_gly"), QStringLiteral("请输入2位的代码（如：01、02）！"),
         [&] {
             auto *w = openWindow<registers::w_xskq_gly>();
             return std::pair<core::w_base *, core::uo_picbutton *>{w, w->cb_1};
         }},
        {"w_ksjh", QStringLiteral("t_ksjh"), registers::PlanNameMessage,
         [&] {
             auto *w = openWindow<registers::w_ksjh>();
             return std::pair<core::w_base *, core::uo_picbutton *>{w, w->uo_3};
         }},
        {"w_kcsz", QStringLiteral("t_kdsz"), registers::SiteMessage,
         [&] {
             auto *w = openWindow<registers::w_kcsz>();
             const int index = w->ddlb_1->findData(exam);
             choose(w->ddlb_1, index);
             return std::pair<core::w_base *, core::uo_picbutton *>{w, w->uo_3};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        const qint64 before = count(c.table);
        auto [w, add] = c.open();
        press(add);
        QCoreApplication::processEvents();
        const int row = w->grid()->rowCount();
        ASSERT_GE(row, 1);
        messages.clear();
        press(w->cb_2);
        EXPECT_EQ(texts(), QStringList{QStringLiteral("第%1行：").arg(row) + c.sentence});
        EXPECT_EQ(count(c.table), before);
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_EQ(w->grid()->currentRow(), row);
        w->set_x_g(0);
        w->close();
    }
}

// Each required column of a new person is asked for in turn, the row named;
// filled in, the person is stored.
TEST_P(EntryChecksTest, ANewPersonIsStoredOnlyWithNameIdNumberAndUnit)
{
    addPerson(QStringLiteral("甲"));
    login(Role::Authority);
    auto *w = openWindow<registers::w_gzry>();
    press(w->cb_1);
    ASSERT_EQ(w->grid()->rowCount(), 2);
    struct Step {
        const char *column;
        QString text;
        QString sentence; // what the save then says
    };
    for (const Step &s : {Step{nullptr, {}, QStringLiteral("第2行：请输入姓名！")},
                          Step{"xm", QStringLiteral("新人"), QStringLiteral("第2行：请输入18位的身份证号！")},
                          Step{"sfzh", QStringLiteral("430102196501011235"), QStringLiteral("第2行：请选择工作单位！")},
                          Step{"gzdwdm", QStringLiteral("430102002"), QStringLiteral("保存成功!")}}) {
        SCOPED_TRACE(s.sentence.toStdString());
        if (s.column)
            ASSERT_TRUE(type(w, 2, s.column, s.text));
        messages.clear();
        press(w->cb_2);
        EXPECT_EQ(texts(), QStringList{s.sentence});
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT gzdwdm FROM t_gzry WHERE xm = '新人'")).toString(), QStringLiteral("430102002"));
}

// Clearing a stored person's name by the program is caught on save as well;
// a stored row's other cells, which the rules never saw change, are not.
TEST_P(EntryChecksTest, AChangedRowIsCheckedInItsChangedCells)
{
    db().exec(QStringLiteral("INSERT INTO t_gzry (xm, sfzh, gzdwdm, cjks, ms) VALUES ('短号', '4301', '430102001', '1', '0')"));
    db().commit();
    login(Role::Authority);
    auto *w = openWindow<registers::w_gzry>();
    ASSERT_EQ(w->grid()->rowCount(), 1);
    w->grid()->setItem(1, u"bz", QVariant(QStringLiteral("备注")));
    w->set_x_g(1);
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    w->grid()->setItem(1, u"xm", QVariant(QStringLiteral("  ")));
    w->set_x_g(1);
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("第1行：请输入姓名！")});
    EXPECT_EQ(scalar(QStringLiteral("SELECT xm FROM t_gzry")).toString(), QStringLiteral("短号"));
}

// With a unit chosen at the top, a new person belongs to it; with all units
// shown, the unit is left to the user.
TEST_P(EntryChecksTest, ANewPersonTakesTheUnitTheWindowShows)
{
    login(Role::Authority);
    auto *w = openWindow<registers::w_gzry>();
    choose(w->ddlb_2, 2);
    press(w->cb_1);
    ASSERT_EQ(w->grid()->rowCount(), 1);
    EXPECT_EQ(w->grid()->itemText(1, u"gzdwdm"), QStringLiteral("430102002"));
    choose(w->ddlb_2, 0);
    press(w->cb_1);
    ASSERT_EQ(w->grid()->rowCount(), 2);
    EXPECT_TRUE(w->grid()->item(2, u"gzdwdm").isNull());
    ASSERT_TRUE(type(w, 1, "xm", QStringLiteral("新人")));
    ASSERT_TRUE(type(w, 1, "sfzh", QStringLiteral("430102196501011235")));
    w->grid()->deleteRow(2);
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT gzdwdm FROM t_gzry WHERE xm = '新人'")).toString(), QStringLiteral("430102002"));
}

// A NUL typed into any text of a person is refused where it is typed, with
// one sentence on both engines; the save then stores the rest.
TEST_P(EntryChecksTest, ANulCharacterIsRefusedAsTyped)
{
    addPerson(QStringLiteral("甲"));
    login(Role::Authority);
    auto *w = openWindow<registers::w_gzry>();
    for (const char *column : {"xm", "khh", "jtdh", "bz"}) {
        SCOPED_TRACE(column);
        messages.clear();
        EXPECT_FALSE(type(w, 1, column, QStringLiteral("𠀀甲") + QChar(u'\0') + QStringLiteral("乙")));
        EXPECT_EQ(texts(), QStringList{QStringLiteral("第3个字符是空字符（U+0000），不能保存，请删除后再输入！")});
    }
    // Half of a character beyond the basic plane, either half, alone: the
    // engines would keep "?" or U+FFFD in its place; refused as typed too.
    const QString high(QChar(0xD840)), low(QChar(0xDC00));
    for (const QString &typed : {QStringLiteral("𠀀甲") + high + QStringLiteral("乙"), QStringLiteral("𠀀甲") + low,
                                 QStringLiteral("𠀀甲") + low + high}) {
        for (const char *column : {"xm", "bz"}) {
            SCOPED_TRACE(column);
            messages.clear();
            EXPECT_FALSE(type(w, 1, column, typed));
            EXPECT_EQ(texts(), QStringList{QStringLiteral("第3个字符只有半个（不完整的字符），不能保存，请删除后再输入！")});
        }
    }
    ASSERT_TRUE(type(w, 1, "bz", QStringLiteral("备注")));
    messages.clear();
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT xm || '|' || bz FROM t_gzry")).toString(), QStringLiteral("甲|备注"));
}

// Texts typed up to a column's limit: a character beyond the basic plane at
// the edge is kept whole when it fits and left out whole when it does not;
// what the grid holds is what the database then holds, on both engines.
TEST_P(EntryChecksTest, TextsAtTheLimitAreCutBetweenCharacters)
{
    const QString astral = QStringLiteral("𠀀");
    login(Role::Administrator);
    auto *w = openWindow<registers::w_gzdw>();
    struct Case {
        const char *what;
        QString typed, kept;
    };
    for (const Case &c : {Case{"fits", QString(49, u'中') + astral, QString(49, u'中') + astral},
                          Case{"one beyond", QString(50, u'中') + astral, QString(50, u'中')},
                          Case{"astral only", astral.repeated(51), astral.repeated(50)}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(type(w, 1, "gzdwmc", c.typed));
        EXPECT_EQ(w->grid()->itemText(1, u"gzdwmc"), c.kept);
        messages.clear();
        press(w->cb_2);
        EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT gzdwmc FROM t_gzdw WHERE gzdwdm = '430102001'")).toString(), c.kept);
    }
    // The cell's editor counts the same way: 15 characters and one beyond
    // the basic plane fill a name of 16.
    auto *staff = openWindow<registers::w_gzry>();
    press(staff->cb_1);
    const int xm = staff->grid()->columnIndex(u"xm");
    staff->grid()->setColumn(xm);
    staff->dw_1->table()->edit(staff->dw_1->table()->model()->index(0, xm));
    auto *line = qobject_cast<QLineEdit *>(staff->dw_1->openEditor());
    ASSERT_NE(line, nullptr);
    line->setText(QString(15, u'张') + astral + astral);
    EXPECT_EQ(line->text(), QString(15, u'张') + astral);
    ASSERT_EQ(staff->grid()->acceptText(), 1);
    EXPECT_EQ(staff->grid()->itemText(1, u"xm"), QString(15, u'张') + astral);
}

// A fraction typed into a count is refused with the column's sentence, not
// rounded; a whole number written with zeros after the point is that number.
TEST_P(EntryChecksTest, AFractionInACountIsRefused)
{
    const qint64 exam = addPlan(QStringLiteral("高考"));
    addSite(exam, QStringLiteral("430102001"));
    login(Role::Administrator);
    auto *w = openWindow<registers::w_kcsz>();
    choose(w->ddlb_1, w->ddlb_1->findData(exam));
    ASSERT_EQ(w->grid()->rowCount(), 1);
    struct Case {
        const char *column;
        QString typed, message;
        qint64 kept;
    };
    for (const Case &c : {Case{"kc1", QStringLiteral("12.7"), registers::RoomsMessage, 0},
                          Case{"kc1", QStringLiteral("１２．５"), registers::RoomsMessage, 0},
                          Case{"byjk", QStringLiteral("0.5"), registers::ReserveMessage, 0},
                          Case{"kc1", QStringLiteral("12.00"), {}, 12}}) {
        SCOPED_TRACE(c.typed.toStdString());
        const qint64 before = w->grid()->itemInteger(1, QString::fromLatin1(c.column));
        messages.clear();
        EXPECT_EQ(type(w, 1, c.column, c.typed), c.message.isEmpty());
        EXPECT_EQ(lastText(), c.message);
        EXPECT_EQ(w->grid()->itemInteger(1, QString::fromLatin1(c.column)), c.message.isEmpty() ? c.kept : before);
    }
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT kc1 FROM t_kdsz WHERE ks_id = ?"), {exam}).toLongLong(), 12);
}

RUVO_DB_TEST_SUITE(EntryChecksTest);

} // namespace
