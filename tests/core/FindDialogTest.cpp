// The find dialog: the condition text for a table of inputs, the code lists
// by role, the keys, and the hand-over through sx_tj / sx_cg.
#include "core/AppState.h"
#include "core/base/FindCondition.h"
#include "core/base/w_cz.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "core/controls/uo_editmask.h"
#include "core/controls/uo_picbutton.h"
#include "platform/MessageService.h"
#include "platform/TextLimit.h"
#include "platform/grid/Expression.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace core;

namespace {

// Staff rows for evaluating conditions: xh, xm, xbdm, gzdwdm.
struct StaffRows : dw::Context {
    std::vector<std::vector<dw::Value>> rows;
    // The arguments come column first while the data is stored row first, and both count from 0.
    // There is no range check, so each row needs a value for any column the expression reads.
    dw::Value value(int column, int row) const override { return rows[size_t(row)][size_t(column)]; }
};

// The position of a name is the column index that value() receives: xh is 0 and xm is 1. The tests
// fill r[0] and r[1] by number, so a change of order here must be carried over to them.
const QStringList kStaffColumns = {QStringLiteral("xh"),   QStringLiteral("xm"),    QStringLiteral("xbdm"),
                                   QStringLiteral("sfzh"), QStringLiteral("khh_xh"), QStringLiteral("khh"),
                                   QStringLiteral("yhzh"), QStringLiteral("gzdwdm"), QStringLiteral("cjks"),
                                   QStringLiteral("jtdh"), QStringLiteral("kpgw1"), QStringLiteral("kpgw2"),
                                   QStringLiteral("ms"),   QStringLiteral("bz")};

} // namespace

// The whole text is compared, so the order of the fragments and their spacing count too. The
// condition opens with 1=1, or with the lower bound when one is set, and each later fragment can
// then be joined with the same " and ".
TEST(FindCondition, TextForTableOfInputs)
{
    struct Case {
        const char *what;
        std::function<void(FindFields &)> set;
        const char *expected;
    };
    const Case cases[] = {
        {"nothing set", [](FindFields &) {}, "1=1"},
        {"example of the dialog",
         [](FindFields &f) {
             // The lower bound takes the place of 1=1 at the start, so the text begins with
             // xh>=100.
             f.em_1 = QStringLiteral("100");
             f.em_2 = QStringLiteral("250");
             f.sle_1 = QStringLiteral("张");
             f.ddlb_1 = QStringLiteral("1");
         },
         "xh>=100 and xh<=250 and (xm like '%张%') and xbdm='1'"},
        {"only the upper bound", [](FindFields &f) { f.em_2 = QStringLiteral(" 7 "); }, "1=1 and xh<=7"},
        {"bounds crossed", [](FindFields &f) {
             // Crossed bounds are neither swapped nor refused: 9 and 3 give xh>=9 and xh<=3, which
             // no row can meet.
             f.em_1 = QStringLiteral("9");
             f.em_2 = QStringLiteral("3");
         },
         "xh>=9 and xh<=3"},
        {"blanks only add nothing, inner blanks stay",
         [](FindFields &f) {
             f.sle_1 = QStringLiteral("   ");
             // Blanks are cut at both ends before the text is used, so "  a b " searches for "a
             // b", and the three blanks of sle_1 shrink to nothing and add no fragment.
             f.sle_5 = QStringLiteral("  a b ");
         },
         "1=1 and (bz like '%a b%')"},
        {"every fragment in its order",
         [](FindFields &f) {
             // The assignments stand in the order of the expected fragments, so the pairs can be
             // read off one by one, such as sle_3 with sfzh. Typed texts are searched anywhere in
             // the column with like, list codes are compared with =.
             f.sle_1 = QStringLiteral("李");
             f.ddlb_1 = QStringLiteral("2");
             f.sle_3 = QStringLiteral("X");
             f.ddlb_3 = QStringLiteral("03");
             f.sle_6 = QStringLiteral("城关");
             f.sle_7 = QStringLiteral("6222");
             f.ddlb_5 = QStringLiteral("510100001");
             f.ddlb_8 = QStringLiteral("1");
             f.sle_2 = QStringLiteral("139");
             f.ddlb_10 = QStringLiteral("01");
             f.ddlb_11 = QStringLiteral("02");
             // Here 0 is a code to search for, as it is in ddlb_8, and gives ms='0'. In ddlb_1 the
             // entry 0-全部 stands for all and adds no fragment.
             f.ddlb_9 = QStringLiteral("0");
             f.sle_5 = QStringLiteral("备");
         },
         "1=1 and (xm like '%李%') and xbdm='2' and (sfzh like '%X%') and khh_xh='03' and (khh like '%城关%')"
         " and (yhzh like '%6222%') and gzdwdm='510100001' and cjks='1' and (jtdh like '%139%') and kpgw1='01'"
         " and kpgw2='02' and ms='0' and (bz like '%备%')"},
        {"employment mark 0", [](FindFields &f) { f.ddlb_8 = QStringLiteral("0"); }, "1=1 and cjks='0'"},
        {"typed wildcards are characters", [](FindFields &f) { f.sle_1 = QStringLiteral("张_"); },
         "1=1 and (xm like '%张!_%' escape '!')"},
        {"an empty unit list matches nobody", [](FindFields &f) { f.ddlb_5.clear(); }, "1=1 and gzdwdm=''"},
    };
    for (const Case &c : cases) {
        // Each case starts from new defaults, and the first case shows that these add nothing. The
        // default of ddlb_5 is not the empty text: a cleared ddlb_5 asks for unit '' and so finds
        // nobody.
        FindFields f;
        c.set(f);
        EXPECT_EQ(buildFindCondition(f), QString::fromUtf8(c.expected)) << c.what;
    }
}

TEST(FindCondition, QuoteInANameStaysInsideItsLiteral)
{
    FindFields f;
    // If the quote ended the literal, the rest of the text would become part of the condition and
    // 1=1 would let every row through.
    f.sle_1 = QStringLiteral("O'Brien') or (1=1");
    const QString condition = buildFindCondition(f);
    const dw::NameList names(kStaffColumns);
    const dw::Expression e = dw::Expression::compile(condition, names);
    ASSERT_TRUE(e.isValid()) << e.error().toStdString() << " " << condition.toStdString();
    StaffRows rows;
    auto row = [](int xh, const char *xm) {
        // Cells other than xh and xm keep a default value, which is enough because this condition
        // reads xm alone.
        std::vector<dw::Value> r(size_t(kStaffColumns.size()));
        r[0] = dw::Value::integer(xh);
        r[1] = dw::Value::string(QString::fromUtf8(xm));
        return r;
    };
    rows.rows = {row(1, "O'Brien') or (1=1"), row(2, "张三"), row(3, "Tom O'Brien') or (1=1 Jr")};
    EXPECT_TRUE(e.test(rows, 0));
    EXPECT_FALSE(e.test(rows, 1)); // the quote did not open the filter to everyone
    EXPECT_TRUE(e.test(rows, 2));
}

// The built conditions are run against real rows here, so the escaping is checked by what it finds
// and not by its spelling.
TEST(FindCondition, TypedPercentAndUnderscoreAreCharacters)
{
    StaffRows rows;
    // The names come in near pairs that a wildcard would not tell apart: 0% must find 50% but not
    // 5000, 张_ must find 张_三 but not 张三丰, and the escape sign ! must find a!b but not ab.
    for (const char *name : {"50%", "5000", "张_三", "张三丰", "a!b", "ab"}) {
        std::vector<dw::Value> r(size_t(kStaffColumns.size()));
        r[1] = dw::Value::string(QString::fromUtf8(name));
        rows.rows.push_back(r);
    }
    struct Case {
        const char *typed;
        std::vector<int> found; // rows holding it
    };
    // The indexes count from 0 in the list of names. A single % finds row 0 only; read as a
    // wildcard it would find all six.
    for (const Case &c : {Case{"0%", {0}}, Case{"张_", {2}}, Case{"!", {4}}, Case{"%", {0}}, Case{"张", {2, 3}}}) {
        FindFields f;
        f.sle_1 = QString::fromUtf8(c.typed);
        const dw::Expression e = dw::Expression::compile(buildFindCondition(f), dw::NameList(kStaffColumns));
        ASSERT_TRUE(e.isValid()) << e.error().toStdString();
        std::vector<int> found;
        for (int r = 0; r < int(rows.rows.size()); ++r)
            if (e.test(rows, r))
                found.push_back(r);
        EXPECT_EQ(found, c.found) << c.typed;
    }
}

class FindDialogTest : public testsupport::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The application state is shared by all tests in the process, so it is reset before and
        // after each one; otherwise a role or a condition would carry over.
        app().reset();
        // The rows go in with the higher code first and with blanks around one name; the dialog is
        // expected to sort them by code and trim the name.
        db().exec(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc) VALUES ('02', ' 城区分行 '), ('01', '东区分行')"));
        db().exec(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES "
                                 "('510100002', '第二中学', '2'), ('510100001', '第一中学', '2'), "
                                 "('510100009', '教育局', '1')"));
        db().exec(QStringLiteral("INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('02', '巡考员')"));
        db().commit(); // the dialog opens with no transaction running
    }
    void TearDown() override
    {
        app().reset();
        DbTest::TearDown();
    }
    // Puts the shown text and the code behind it into one string, such as "01 东区分行|01", so one
    // comparison covers wording, code, order and number of entries.
    static QStringList entries(const uo_ddlb *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->itemText(i) + QLatin1Char('|') + list->itemData(i).toString();
        return out;
    }
    platform::ScriptedMessages messages;
};

TEST_P(FindDialogTest, AuthorityUserSearches)
{
    app().yh_lx = 1;
    // These two values stand for an earlier successful search. Opening the dialog has to clear
    // them, or a cancelled search would leave the old condition in force.
    app().sx_tj = QStringLiteral("old");
    app().sx_cg = 1;
    w_cz dlg;
    dlg.show();
    EXPECT_EQ(app().sx_cg, 0);
    EXPECT_TRUE(app().sx_tj.isEmpty());
    EXPECT_EQ(entries(dlg.ddlb_3),
              (QStringList{QStringLiteral("-- 全部|--"), QStringLiteral("01 东区分行|01"), QStringLiteral("02 城区分行|02")}));
    // The list is sorted by unit type and then by code, so 510100009 of type 1 comes before both
    // schools of type 2.
    EXPECT_EQ(entries(dlg.ddlb_5), (QStringList{QStringLiteral("--------- 全部|---------"),
                                                QStringLiteral("510100009 教育局|510100009"),
                                                QStringLiteral("510100001 第一中学|510100001"),
                                                QStringLiteral("510100002 第二中学|510100002")}));
    EXPECT_EQ(entries(dlg.ddlb_10), entries(dlg.ddlb_11));
    EXPECT_EQ(dlg.ddlb_10->currentData().toString(), QStringLiteral("00"));
    EXPECT_EQ(dlg.ddlb_1->currentText(), QStringLiteral("0-全部"));
    EXPECT_EQ(dlg.ddlb_8->currentText(), QStringLiteral("- 全部"));

    dlg.sle_1->setText(QStringLiteral(" 张 "));
    // Index 0 is the entry for all and index 1 is 510100009, so index 2 selects 510100001.
    dlg.ddlb_5->setCurrentIndex(2);
    dlg.ddlb_10->setCurrentIndex(1);
    dlg.uo_1->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(app().sx_cg, 1);
    // The lists left on their entry for all add nothing, and " 张 " was trimmed before it went into
    // the pattern.
    EXPECT_EQ(app().sx_tj, QStringLiteral("1=1 and (xm like '%张%') and gzdwdm='510100001' and kpgw1='01'"));
}

TEST_P(FindDialogTest, UnitUserSeesOnlyHisUnit)
{
    app().yh_lx = 2;
    // For a user of type 2 this code is the unit's own code. His list has no entry for all, so the
    // condition is tied to his unit even when he chooses nothing.
    app().cz_bh = QStringLiteral("510100002");
    {
        w_cz dlg;
        dlg.show();
        EXPECT_EQ(entries(dlg.ddlb_5), (QStringList{QStringLiteral("510100002 第二中学|510100002")}));
        dlg.uo_1->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(app().sx_tj, QStringLiteral("1=1 and gzdwdm='510100002'"));
    }
    // No unit has this code, so the list stays empty. The condition then becomes gzdwdm='' and
    // finds nobody, where leaving the fragment out would have shown him every unit.
    app().cz_bh = QStringLiteral("999999999");
    {
        w_cz dlg;
        dlg.show();
        EXPECT_EQ(dlg.ddlb_5->count(), 0);
        dlg.uo_1->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(app().sx_tj, QStringLiteral("1=1 and gzdwdm=''"));
    }
}

// Each box keeps whole characters up to the length of the column it
// searches: a pasted text ending in 𠀀 at the limit keeps it whole, one
// beyond the limit leaves it out whole, never half of it.
TEST_P(FindDialogTest, PastedTextsKeepWholeCharacters)
{
    app().yh_lx = 1;
    w_cz dlg;
    dlg.show();
    int limited = 0;
    for (QLineEdit *box : dlg.findChildren<QLineEdit *>()) {
        // Boxes with an input mask, and unnamed ones such as the inner editors of other controls,
        // are passed over.
        if (!box->inputMask().isEmpty() || box->objectName().isEmpty())
            continue;
        const int limit = platform::characterLimit(box);
        if (limit == 0) {
            // Qt's maxLength counts UTF-16 units, and 𠀀 takes two of them, so a maxLength could
            // cut it in half. A box without a character limit must therefore keep Qt's default of
            // 32767.
            EXPECT_EQ(box->maxLength(), 32767) << box->objectName().toStdString() << " limited in halves of characters";
            continue;
        }
        ++limited;
        SCOPED_TRACE(box->objectName().toStdString());
        // With a limit of 16 this gives 15 digits: adding 𠀀 makes 16 characters in 17 units and
        // must fit, while adding 1𠀀 makes 17 characters and must lose the 𠀀.
        const QString filler(limit - 1, u'1');
        box->clear();
        box->insert(filler + QStringLiteral("𠀀"));
        EXPECT_EQ(box->text(), filler + QStringLiteral("𠀀"));
        box->clear();
        box->insert(filler + QStringLiteral("1𠀀"));
        EXPECT_EQ(box->text(), filler + u'1');
    }
    // Without this count the test would also pass if the loop had skipped every box.
    EXPECT_GE(limited, 5);
}

// The three ways out are the cancel button, Escape and the close box. Each block uses a new
// dialog, and after each one sx_cg must be 0, which tells the caller that there is no condition to
// apply.
TEST_P(FindDialogTest, CancelAndCloseLeaveNoCondition)
{
    app().yh_lx = 1;
    {
        w_cz dlg;
        dlg.show();
        dlg.sle_1->setText(QStringLiteral("张"));
        dlg.uo_2->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_EQ(app().sx_cg, 0);
        EXPECT_TRUE(app().sx_tj.isEmpty());
    }
    {
        w_cz dlg;
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        dlg.sle_1->setFocus();
        QTest::keyClick(dlg.sle_1, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(app().sx_cg, 0);
    }
    {
        w_cz dlg;
        dlg.show();
        dlg.close(); // the close box
        EXPECT_EQ(app().sx_cg, 0);
    }
}

TEST_P(FindDialogTest, KeysMoveTheFocusAndFieldsConvert)
{
    app().yh_lx = 1;
    w_cz dlg;
    dlg.show();
    // hasFocus() is true only inside the active window, so the checks below would fail without
    // this call.
    QApplication::setActiveWindow(&dlg);
    dlg.em_1->setFocus();
    QTest::keyClick(dlg.em_1, Qt::Key_Return);
    EXPECT_TRUE(dlg.em_2->hasFocus());
    QTest::keyClick(dlg.em_2, Qt::Key_Down);
    EXPECT_TRUE(dlg.sle_1->hasFocus());
    QTest::keyClick(dlg.sle_1, Qt::Key_Up);
    EXPECT_TRUE(dlg.em_2->hasFocus());
    QTest::keyClick(dlg.em_2, Qt::Key_Tab);
    EXPECT_TRUE(dlg.sle_1->hasFocus());

    dlg.sle_3->setFocus();
    QTest::keyClicks(dlg.sle_3, QStringLiteral("51010x"));
    EXPECT_EQ(dlg.sle_3->text(), QStringLiteral("51010X"));
    dlg.em_1->setFocus();
    // The keys arrive one at a time: the letters are refused, and after the fifth digit the box is
    // full, so 12ab345678 leaves 12345.
    QTest::keyClicks(dlg.em_1, QStringLiteral("12ab345678"));
    EXPECT_EQ(dlg.em_1->text(), QStringLiteral("12345"));

    // Enter on the focused find button finds.
    dlg.uo_1->setFocus();
    // The key goes to the inner button, because uo_1 is a control built around it.
    QTest::keyClick(dlg.uo_1->pb_1(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(app().sx_cg, 1);
    EXPECT_EQ(app().sx_tj, QStringLiteral("xh>=12345 and (sfzh like '%51010X%')"));
}

TEST_P(FindDialogTest, ListThatCannotBeReadClosesTheDialog)
{
    app().yh_lx = 1;
    // The dialog fills its lists from the database on opening, so a missing table makes it fail
    // before the user can do anything.
    db().exec(QStringLiteral("DROP TABLE t_khh"));
    db().commit();
    w_cz dlg;
    dlg.show();
    // Lets queued events run, so the checks hold even if the dialog closes itself only after
    // show() has returned.
    QCoreApplication::processEvents();
    ASSERT_FALSE(messages.shown().empty());
    EXPECT_EQ(messages.last()->title, QStringLiteral("数据库错误"));
    EXPECT_TRUE(messages.last()->text.startsWith(QStringLiteral("错误号：")));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(app().sx_cg, 0);
}

RUVO_DB_TEST_SUITE(FindDialogTest);
