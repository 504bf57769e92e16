// The code tables w_jcsj: read-only for everyone but the administrator, the
// rules of the three tables, the fixed posts that cannot be changed or
// deleted, the table list locked while changes are unsaved, and the save
// with its optimistic WHERE.
#include "WindowFixture.h"

#include "registers/codes/w_jcsj.h"

#include "core/controls/uo_ddlb.h"

using namespace regtest;
using registers::w_jcsj;

namespace {

// Shared base for the cases below. The tables are chosen by list index: 0 holds unit types, 1
// posts and 2 banks, and a newly opened window already shows table 0.
class CodeTableWindowTest : public WindowTest {
protected:
    // Picks a table the way a user would. In Qt, setCurrentIndex does not emit activated, so the
    // signal is sent by hand; without it a handler connected to activated would not run. The emit
    // also gets through while the list is disabled, so callers must settle unsaved changes first.
    static void choose(w_jcsj *w, int index)
    {
        w->ddlb_1->setCurrentIndex(index);
        emit w->ddlb_1->activated(index);
    }
};

TEST_P(CodeTableWindowTest, OnlyTheAdministratorChangesTheTables)
{
    for (Role role : {Role::Authority, Role::Unit}) {
        login(role);
        auto *w = openWindow<w_jcsj>();
        EXPECT_EQ(w->windowTitle(), QStringLiteral("代码管理"));
        EXPECT_EQ(w->dw_1->title(), QStringLiteral("单位类型代码表"));
        EXPECT_EQ(w->grid()->rowCount(), 2);
        EXPECT_FALSE(w->cb_1->isEnabled());
        EXPECT_FALSE(w->cb_3->isEnabled());
        // Grid rows count from 1 but columns from 0, so (1, 1) is the name cell of the first row;
        // column 0 holds the code.
        EXPECT_FALSE(w->grid()->isEditable(1, 1));
        for (int table : {1, 2}) {
            choose(w, table);
            EXPECT_GT(w->grid()->rowCount(), 0);
            EXPECT_FALSE(w->grid()->isEditable(1, 1));
            EXPECT_FALSE(w->cb_3->isEnabled());
        }
        EXPECT_EQ(w->dw_1->title(), QStringLiteral("地(市州)开户银行代码表"));
        // A save that got here anyway writes nothing.
        w->grid()->setItem(1, u"khh_mc", QVariant(QStringLiteral("改名")));
        // The cell was changed through setItem rather than typed, so the flag is set by hand
        // before the save is pressed. That takes the save as far as its own check of the role.
        w->set_x_g(1);
        press(w->cb_2);
        EXPECT_EQ(lastText(), QStringLiteral("只有系统管理员才能修改代码！"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT khh_mc FROM t_khh")).toString(), QStringLiteral("工商银行澄溪分行"));
    }
}

TEST_P(CodeTableWindowTest, RulesOfTheThreeTables)
{
    login(Role::Administrator);
    auto *w = openWindow<w_jcsj>();
    // One text typed into one column. An empty message means the text must be accepted, any other
    // that it must be refused with exactly that sentence.
    struct Case {
        int table;
        const char *column;
        QString text;
        QString message;
    };
    // Cases of one table stand together because they share a single added row. "12" is too long
    // for a unit type and "1" too short for a post, while "A" and "A1" show that letters are
    // allowed. A name of blanks counts as missing.
    const std::vector<Case> cases{
        {0, "dwlxdm", QStringLiteral("12"), QStringLiteral("请输入1位的单位类型代码（如：1、A）！")},
        {0, "dwlx", QStringLiteral(" "), QStringLiteral("请输入单位类型名称（如：小学、中学）！")},
        {0, "dwlxdm", QStringLiteral("A"), {}},
        {1, "gzgwdm", QStringLiteral("1"), QStringLiteral("请输入2位的岗位代码（如：01、02）！")},
        {1, "gzgwmc", QStringLiteral("  "), QStringLiteral("请输入岗位名称（如：主考、监考员）！")},
        {2, "khh_xh", QStringLiteral("123"), QStringLiteral("请输入2位的地(市州)分行代码！")},
        {2, "khh_mc", QStringLiteral("  "), QStringLiteral("请输入地(市州)分行名称！")},
        {2, "khh_xh", QStringLiteral("A1"), {}},
    };
    int shown = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        if (c.table != shown) {
            // The row added for the previous table is still unsaved and keeps the list locked, so
            // the flag is cleared and the list enabled before moving on. Starting shown at -1
            // makes the first case pass through here too.
            w->set_x_g(0);
            w->ddlb_1->setEnabled(true);
            choose(w, c.table);
            press(w->cb_1);
            shown = c.table;
        }
        messages.clear();
        // The added row is the last one, so rowCount() is its number. These rules answer while
        // typing; nothing is saved in this test.
        EXPECT_EQ(type(w, w->grid()->rowCount(), c.column, c.text), c.message.isEmpty());
        EXPECT_EQ(lastText(), c.message);
    }
}

TEST_P(CodeTableWindowTest, TheFixedPostsStay)
{
    // The table already holds the fixed posts '00' and '01', so '02' becomes row 3, the only one
    // here that may be changed.
    db().exec(QStringLiteral("INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('02', '主考')"));
    db().commit();
    login(Role::Administrator);
    auto *w = openWindow<w_jcsj>();
    choose(w, 1);
    ASSERT_EQ(w->grid()->rowCount(), 3);
    for (int row : {1, 2}) {
        w->grid()->setRow(row);
        EXPECT_FALSE(w->grid()->isEditable(row, 0));
        EXPECT_FALSE(w->grid()->isEditable(row, 1));
        EXPECT_FALSE(w->cb_3->isEnabled());
    }
    w->grid()->setRow(3);
    EXPECT_TRUE(w->grid()->isEditable(3, 1));
    EXPECT_TRUE(w->cb_3->isEnabled());
    // A new row typed as '01' is protected at once, yet can still be deleted.
    press(w->cb_1);
    ASSERT_TRUE(type(w, 4, "gzgwdm", QStringLiteral("01")));
    EXPECT_FALSE(w->grid()->isEditable(4, 1));
    EXPECT_TRUE(w->cb_3->isEnabled());
    // Even a fixed post that left the grid is not deleted by the save.
    messages.answerYes();
    press(w->cb_4);
    // Deleting straight in the grid goes round the disabled button, so only the check made by the
    // save is left to stop it. The refresh just before has dropped the unsaved second '01'.
    w->grid()->deleteRow(2);
    w->set_x_g(1);
    press(w->cb_2);
    EXPECT_TRUE(lastText().contains(QStringLiteral("不能删除"))) << lastText().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzgw WHERE gzgwdm IN ('00', '01')")).toInt(), 2);
}

TEST_P(CodeTableWindowTest, EntriesInUseAreNeitherDeletedNorGivenAnotherCode)
{
    // Unit types '1' and '2' name units; post '02' and bank '01' name a person.
    const qint64 xh = addPerson(QStringLiteral("甲"));
    db().exec(QStringLiteral("INSERT INTO t_dwlx (dwlxdm, dwlx) VALUES ('9', '其他')"));
    db().exec(QStringLiteral("INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('02', '主考'), ('03', '副主考')"));
    db().exec(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc) VALUES ('02', '建设银行澄溪分行')"));
    db().exec(QStringLiteral("UPDATE t_gzry SET kpgw1 = '00', kpgw2 = '02', khh_xh = '01' WHERE xh = ?"), {xh});
    db().commit();
    login(Role::Administrator);
    auto *w = openWindow<w_jcsj>();
    struct Case {
        int table;
        const char *code;
        const char *newCode; // null: the entry is deleted
        const char *message; // empty: saved
    };
    // The refused cases come first and leave the tables as they were, which is why post '02' can
    // be tried twice. The last three use codes that no unit or person refers to, so their saves go
    // through.
    const Case cases[] = {
        {0, "2", nullptr, "代码“2 小学”还在学校(单位)中使用，不能删除！"},
        {0, "1", "5", "代码“1 中学”还在学校(单位)中使用，不能修改代码！"},
        {1, "02", nullptr, "代码“02 主考”还在工作人员的可聘岗位中使用，不能删除！"},
        {1, "02", "04", "代码“02 主考”还在工作人员的可聘岗位中使用，不能修改代码！"},
        {2, "01", nullptr, "代码“01 工商银行澄溪分行”还在工作人员的开户银行中使用，不能删除！"},
        {0, "9", "8", ""},
        {1, "03", nullptr, ""},
        {2, "02", nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.table) + " " + c.code);
        choose(w, c.table);
        // The first column of each table is its code, so the same steps serve all three, searching
        // for example with dwlxdm='2'.
        const QString key = w->grid()->def().columns.front().name;
        const int row = w->grid()->find(QStringLiteral("%1='%2'").arg(key, QString::fromUtf8(c.code)), 1, w->grid()->rowCount());
        ASSERT_GE(row, 1);
        if (c.newCode) {
            // Typing a new code is accepted even for an entry in use; the refusal comes only with
            // the save.
            ASSERT_TRUE(type(w, row, key.toUtf8().constData(), QString::fromUtf8(c.newCode)));
        } else {
            w->grid()->setRow(row);
            press(w->cb_3);
        }
        messages.clear();
        press(w->cb_2);
        const QString table = w->grid()->def().update.table;
        // Counts rows still under the old code: 1 after a refusal, 0 once the entry is deleted or
        // has its new code.
        const int left = scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(table, key), {QString::fromUtf8(c.code)}).toInt();
        if (*c.message) {
            EXPECT_EQ(lastText(), QString::fromUtf8(c.message));
            EXPECT_EQ(left, 1);
            messages.answerYes();
            press(w->cb_4); // the changes are dropped
        } else {
            EXPECT_EQ(lastText(), QStringLiteral("保存成功!")) << texts().join(u'|').toStdString();
            EXPECT_EQ(left, 0);
        }
    }
}

TEST_P(CodeTableWindowTest, TheListStaysLockedUntilNothingIsUnsaved)
{
    login(Role::Administrator);
    auto *w = openWindow<w_jcsj>();
    EXPECT_TRUE(w->ddlb_1->isEnabled());
    press(w->cb_1);
    EXPECT_FALSE(w->ddlb_1->isEnabled());
    // The duplicate passes as typed, since only its length is checked there; the database refuses
    // it when the row is saved.
    ASSERT_TRUE(type(w, 3, "dwlxdm", QStringLiteral("1"))); // taken already
    ASSERT_TRUE(type(w, 3, "dwlx", QStringLiteral("高中")));
    press(w->cb_2);
    EXPECT_EQ(messages.last()->title, QStringLiteral("数据库错误"));
    // The failed save keeps the list locked, so the changes cannot be dropped unasked.
    EXPECT_FALSE(w->ddlb_1->isEnabled());
    ASSERT_TRUE(type(w, 3, "dwlxdm", QStringLiteral("3")));
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_TRUE(w->ddlb_1->isEnabled());
    EXPECT_EQ(scalar(QStringLiteral("SELECT dwlx FROM t_dwlx WHERE dwlxdm = '3'")).toString(), QStringLiteral("高中"));
    // A refresh answered No keeps it locked; Yes opens it.
    ASSERT_TRUE(type(w, 1, "dwlx", QStringLiteral("初中")));
    EXPECT_FALSE(w->ddlb_1->isEnabled());
    messages.answerNo();
    press(w->cb_4);
    EXPECT_FALSE(w->ddlb_1->isEnabled());
    messages.answerYes();
    press(w->cb_4);
    EXPECT_TRUE(w->ddlb_1->isEnabled());
    // The refresh read the stored name again, so the typed 初中 is gone.
    EXPECT_EQ(w->grid()->itemText(1, u"dwlx"), QStringLiteral("中学"));
}

// A row another user changed or deleted after the window read it fails the
// save: said in the system's words, the row named, no database error
// number, and nothing of the save stored (a good change beside it neither).
TEST_P(CodeTableWindowTest, AConcurrentChangeFailsTheSave)
{
    login(Role::Administrator);
    db().exec(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc, khh_bh) VALUES ('02', '农业银行𠀀分行', '103000000002')"));
    ASSERT_TRUE(db().commit());
    // In the first case the other user changes a column this window never touched, and the save
    // must still fail: the WHERE compares more than the edited column.
    struct Case {
        const char *name;
        int table;
        const char *column;
        QString typed;
        QString meanwhile;
        QString stored; // what a read of the table then gives
        QString expected;
    } cases[] = {
        {"another column changed", 2, "khh_mc", QStringLiteral("工商银行"),
         QStringLiteral("UPDATE t_khh SET khh_bh = '999' WHERE khh_xh = '01'"),
         QStringLiteral("SELECT khh_mc || '/' || khh_bh FROM t_khh WHERE khh_xh = '01'"),
         QStringLiteral("工商银行澄溪分行/999")},
        {"the same column changed", 0, "dwlx", QStringLiteral("高中"),
         QStringLiteral("UPDATE t_dwlx SET dwlx = '初中' WHERE dwlxdm = '1'"),
         QStringLiteral("SELECT dwlx FROM t_dwlx WHERE dwlxdm = '1'"), QStringLiteral("初中")},
        {"the row deleted", 2, "khh_mc", QStringLiteral("工商银行"),
         QStringLiteral("DELETE FROM t_khh WHERE khh_xh = '01'"),
         QStringLiteral("SELECT count(*) || '/' || min(khh_mc) FROM t_khh"), QStringLiteral("1/农业银行𠀀分行")},
    };
    // What the other client does stays in the database from case to case. Bank '01' is edited in
    // the first case and deleted in the last, so the order matters.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *w = openWindow<w_jcsj>();
        if (c.table != 0)
            choose(w, c.table);
        ASSERT_TRUE(type(w, 1, c.column, c.typed));
        ASSERT_TRUE(type(w, 2, c.column, c.typed + QStringLiteral("二"))); // a good change beside it
        // This must fall between the window's read and its save; run any earlier, the window would
        // already hold the new values and find no conflict.
        otherClient(c.meanwhile);
        const int before = int(messages.shown().size());
        press(w->cb_2);
        ASSERT_EQ(int(messages.shown().size()), before + 1);
        EXPECT_TRUE(lastToldChangedMeanwhile()) << lastText().toStdString();
        EXPECT_TRUE(lastText().contains(QStringLiteral("出错的行"))) << lastText().toStdString();
        EXPECT_EQ(scalar(c.stored).toString(), c.expected);
        // The good change in row 2 ends in 二, for example 工商银行二, so a count of 0 over both tables
        // shows that it was rolled back along with the failed row.
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_khh WHERE khh_mc LIKE '工商银行%二' OR khh_mc LIKE '农业银行𠀀分行二'"))
                      .toInt() +
                      scalar(QStringLiteral("SELECT count(*) FROM t_dwlx WHERE dwlx LIKE '%二'")).toInt(),
                  0);
        // The edits still count as unsaved after the failure, and no transaction may stay open
        // behind the message.
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_FALSE(sqlca().inTransaction());
        w->set_x_g(0);
        w->close();
    }
    // A changed code of a saved row is written in place, once read again.
    auto *w = openWindow<w_jcsj>();
    choose(w, 2);
    // Bank '01' was deleted in the last case, so '02' has moved up to row 1.
    ASSERT_EQ(w->grid()->itemText(1, u"khh_xh"), QStringLiteral("02"));
    ASSERT_TRUE(type(w, 1, "khh_xh", QStringLiteral("05")));
    press(w->cb_2);
    // Finding the old bank number under the new code shows that the row kept its other columns
    // when its key changed.
    EXPECT_EQ(scalar(QStringLiteral("SELECT khh_bh FROM t_khh WHERE khh_xh = '05'")).toString(), QStringLiteral("103000000002"));
}

RUVO_DB_TEST_SUITE(CodeTableWindowTest);

} // namespace
