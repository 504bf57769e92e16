// The staff register w_gzry driven through its controls: the rows and unit
// list of each role, the grid's rules, add, save with the optimistic WHERE,
// the reseed, import with progress and all-or-nothing, export and re-import,
// retirement marking by the application clock, password reset, the images
// with their size limit, and the refusal to delete a person still on duty.
#include "Fixtures.h"
#include "WindowFixture.h"
#include "tests/support/ScreenFit.h"

#include "registers/staff/StaffPicture.h"
#include "registers/staff/StaffRegister.h"
#include "registers/staff/w_gzry.h"

#include "core/base/w_cz.h"
#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "platform/AppClock.h"
#include "platform/Progress.h"

#include <QFile>
#include <QImage>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <functional>

using namespace regtest;
using registers::w_gzry;

namespace {

// Drives the staff register through its own buttons and lists and checks the outcome in the grid,
// in the message shown and in the database rows. SetUp stores the operators' accounts; a test then
// logs in with a role before it opens the window, because the role decides which staff and units
// the window reads. File dialogs are answered in advance through files, and otherClient plays a
// second user who changes the database while the window is open. The window's change flag x_g is
// checked along the way: 1 means something is still unsaved, 0 means nothing is.
class StaffWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The operators' own accounts, read again by every write.
        db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt) VALUES ('00', '系统管理员', '1'), ('01', '考务科', '1')"));
        // Committed, so that the accounts are visible to other connections too. A fatal failure in
        // SetUp keeps GoogleTest from running the test body, so a missing account cannot turn up
        // later as a puzzling wrong message.
        ASSERT_TRUE(db().commit());
    }
    // Collects the names from row 1 to the last, as the grid counts from 1. The list is in the
    // grid's present order, so one comparison checks filter, sort and row count together.
    static QStringList names(w_gzry *w)
    {
        QStringList out;
        for (int r = 1; r <= w->grid()->rowCount(); ++r)
            out << w->grid()->itemText(r, u"xm");
        return out;
    }
    // Setting the index from code does not emit activated in Qt, which reserves that signal for a
    // choice by the user. It is therefore emitted by hand; without it the window's filter would
    // not run.
    static void choose(core::uo_ddlb *list, int index)
    {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    // Searches the whole grid with a find expression. The name goes into the quoted text
    // unescaped, so it must hold no apostrophe. Callers take a result of 1 or more as found.
    static int rowOf(w_gzry *w, const QString &xm)
    {
        return w->grid()->find(QStringLiteral("xm='%1'").arg(xm), 1, w->grid()->rowCount());
    }
    // Gives a path inside the test's temporary folder and creates nothing there. The folder goes
    // with the fixture object, and GoogleTest makes a new one for each test, so tests can reuse
    // the same file names.
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // Makes a file of an exact size for the image limit. The content is a run of x, so it is no
    // picture whatever its ending says. The QFile closes when the function returns, so the caller
    // finds the bytes on disk.
    QString writeBytes(const QString &name, qint64 size)
    {
        QFile f(file(name));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(size, 'x'));
        return f.fileName();
    }
    // Writes a real picture in one plain colour. Its pixel size is what the tests recognise it by
    // afterwards.
    QString writePng(const QString &name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        image.save(file(name), "PNG");
        return file(name);
    }
    QTemporaryDir m_dir;
};

TEST_P(StaffWindowTest, EachRoleSeesItsStaffAndUnits)
{
    // 甲 stands alone in the first unit, 乙 and 丙 share the second, and 乙 has the sex code 2. The
    // filter and the counts below depend on this spread.
    addPerson(QStringLiteral("甲"), QStringLiteral("430102001"));
    addPerson(QStringLiteral("乙"), QStringLiteral("430102002"), {}, QStringLiteral("2"));
    addPerson(QStringLiteral("丙"), QStringLiteral("430102002"));
    login(Role::Authority);
    auto *w = openWindow<w_gzry>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("工作人员管理"));
    EXPECT_EQ(names(w), (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    // One line for all units plus three units. The unit list inside the grid has just the three,
    // since "all" is no unit a person can belong to.
    ASSERT_EQ(w->ddlb_2->count(), 4);
    EXPECT_EQ(w->ddlb_2->itemText(0), QStringLiteral("--------- 全部"));
    EXPECT_EQ(w->ddlb_2->itemText(3), QStringLiteral("430102003 实验小学"));
    EXPECT_EQ(w->grid()->getChild(u"gzdwdm")->rowCount(), 3);
    // The cells hold codes while displayText gives what the user reads: 430102001 shows as 一中, and
    // sex code 2 as 女.
    EXPECT_EQ(w->grid()->displayText(1, w->grid()->columnIndex(u"gzdwdm")), QStringLiteral("一中"));
    EXPECT_EQ(w->grid()->displayText(2, w->grid()->columnIndex(u"xbdm")), QStringLiteral("女"));
    // The unit list filters and leaves its condition for the other windows.
    choose(w->ddlb_2, 2);
    // Index 0 is the line for all units, so index 2 is the second unit, 430102002.
    EXPECT_EQ(names(w), (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
    EXPECT_EQ(core::app().sx_tj, QStringLiteral("gzdwdm='430102002'"));
    // The counts follow the filter: 丙 is the one man and 乙 the one woman. Had they covered all
    // three people, the men would number two, with 甲.
    EXPECT_EQ(w->grid()->summaryValue(u"nan").toInteger(), 1);
    EXPECT_EQ(w->grid()->summaryValue(u"nv").toInteger(), 1);
    choose(w->ddlb_2, 0);
    EXPECT_EQ(w->grid()->rowCount(), 3);
    // Choosing all units leaves a condition that is true for each row, not an empty text, so it
    // can still be joined to others with "and".
    EXPECT_EQ(core::app().sx_tj, QStringLiteral("1=1"));

    login(Role::Unit);
    auto *own = openWindow<w_gzry>();
    EXPECT_EQ(names(own), QStringList{QStringLiteral("甲")});
    // A unit's user gets a list of one line, the own unit, without the line for all units.
    ASSERT_EQ(own->ddlb_2->count(), 1);
    EXPECT_EQ(own->ddlb_2->itemText(0), QStringLiteral("430102001 一中"));
    EXPECT_EQ(own->grid()->getChild(u"gzdwdm")->rowCount(), 1);
    // The same buttons for everyone.
    for (core::uo_picbutton *b : {own->cb_1, own->cb_3, own->uo_7, own->uo_3, own->pb_input})
        EXPECT_TRUE(b->isEnabled());
}

TEST_P(StaffWindowTest, RulesAddPresetsAndTheUnitUsersOwnUnit)
{
    login(Role::Unit);
    auto *w = openWindow<w_gzry>();
    press(w->cb_1);
    ASSERT_EQ(w->grid()->rowCount(), 1);
    // A new row comes with cjks 1, ms 0 and, for a unit's user, the own unit. The number xh stays
    // null until the save, when the database gives it.
    EXPECT_EQ(w->grid()->itemText(1, u"cjks"), QStringLiteral("1"));
    EXPECT_EQ(w->grid()->itemText(1, u"ms"), QStringLiteral("0"));
    EXPECT_EQ(w->grid()->itemText(1, u"gzdwdm"), QStringLiteral("430102001"));
    EXPECT_TRUE(w->grid()->item(1, u"xh").isNull());
    EXPECT_TRUE(w->cb_2->isEnabled());
    // One typed entry. An empty message means that the entry must be accepted without a word.
    struct Case {
        const char *column;
        QString text;
        QString message;
    };
    // The refused entries come first: a name of blanks, an ID number of 17 characters instead of
    // 18, an account with letters. The accepted ones follow and fill the same row, so that it can
    // be saved afterwards. The long account has 19 digits and the phone 20.
    for (const Case &c : {Case{"xm", QStringLiteral("   "), QStringLiteral("请输入姓名！")},
                          Case{"sfzh", QStringLiteral("43010219650101123"), QStringLiteral("请输入18位的身份证号！")},
                          Case{"yhzh", QStringLiteral("6222０２１２abc"), QStringLiteral("银行账号只能填写数字！")},
                          Case{"xm", QStringLiteral("新人"), {}},
                          Case{"sfzh", QStringLiteral("430102196501011234"), {}},
                          // Full-width digits as ASCII ones, account and phone at the column's length.
                          Case{"yhzh", QStringLiteral("６２２２０２１２３４５６７８９０１２３"), {}},
                          Case{"jtdh", QStringLiteral("０７３１８８８８８８８８１２３４５６７８"), {}}}) {
        SCOPED_TRACE(c.column);
        // Without this an accepted entry would be compared with the message of the refused one
        // before it.
        messages.clear();
        EXPECT_EQ(type(w, 1, c.column, c.text), c.message.isEmpty());
        EXPECT_EQ(lastText(), c.message);
    }
    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT gzdwdm FROM t_gzry WHERE xm = '新人'")).toString(), QStringLiteral("430102001"));
    // The account was typed in full-width digits and must reach the database as the same 19 digits
    // in ASCII.
    EXPECT_EQ(scalar(QStringLiteral("SELECT yhzh FROM t_gzry WHERE xm = '新人'")).toString(),
              QStringLiteral("6222021234567890123"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT jtdh FROM t_gzry WHERE xm = '新人'")).toString(),
              QStringLiteral("07318888888812345678"));

    // Moving a person to another unit is refused for a unit's user.
    w->grid()->setItem(1, u"gzdwdm", QVariant(QStringLiteral("430102002")));
    // The unit was put into the cell from code and not typed, so the test raises the change flag
    // itself before it saves.
    w->set_x_g(1);
    press(w->cb_2);
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("只能保存本单位"))) << lastText().toStdString();
    // A refused save keeps the flag up, so the change still counts as unsaved.
    EXPECT_EQ(w->x_g(), 1);
    // The query needs no WHERE because the register holds a single person here, still in the old
    // unit.
    EXPECT_EQ(scalar(QStringLiteral("SELECT gzdwdm FROM t_gzry")).toString(), QStringLiteral("430102001"));
}

// The counts under the list name what they count while the mouse rests on them.
TEST_P(StaffWindowTest, TheMaleCountCarriesItsTip)
{
    login(Role::Authority);
    addPerson(QStringLiteral("甲"));
    auto *w = openWindow<w_gzry>();
    const QRect male = w->dw_1->summaryArea(QStringLiteral("nan"));
    // Checked first, because the centre of an empty rectangle would point at no count and the tip
    // would be looked up in the wrong place.
    ASSERT_FALSE(male.isEmpty());
    EXPECT_EQ(w->dw_1->summaryTipAt(male.center()), QStringLiteral("男工作人员数量"));
}

TEST_P(StaffWindowTest, SaveAfterEmptyingStartsTheNumbersAgainAtOne)
{
    addPerson(QStringLiteral("甲"));
    addPerson(QStringLiteral("乙"));
    login(Role::Authority);
    auto *w = openWindow<w_gzry>();
    // Each press of cb_3 takes out the current row, and each cb_2 stores that. The register is
    // emptied in two saves, so the first shows that a partial deletion leaves the other person
    // stored.
    press(w->cb_3);
    press(w->cb_2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).toInt(), 1);
    press(w->cb_3);
    press(w->cb_2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).toInt(), 0);
    press(w->cb_1);
    // For this role the test types the unit itself, where a unit's user gets it preset. Name, ID
    // number and unit are filled in before the save.
    ASSERT_TRUE(type(w, 1, "xm", QStringLiteral("丙")));
    ASSERT_TRUE(type(w, 1, "sfzh", QStringLiteral("430102196501011234")));
    ASSERT_TRUE(type(w, 1, "gzdwdm", QStringLiteral("430102001")));
    press(w->cb_2);
    // The numbers that 甲 and 乙 had are given out again. Without the restart the new person would
    // get a later one.
    EXPECT_EQ(scalar(QStringLiteral("SELECT xh FROM t_gzry")).toInt(), 1);
    // The grid holds the number the database gave.
    EXPECT_EQ(w->grid()->itemInteger(1, u"xh"), 1);
    // The window keeps the stored number of a row apart from the cell the user sees. Both must
    // carry the new number, or a later action on this row would look for the wrong person.
    EXPECT_EQ(w->staff().storedNumber(1), 1);
}

TEST_P(StaffWindowTest, AConcurrentChangeFailsTheWholeSave)
{
    addPerson(QStringLiteral("甲"));
    addPerson(QStringLiteral("乙"));
    login(Role::Authority);
    auto *w = openWindow<w_gzry>();
    // Both rows are changed here, but the other client touches just the second. The first row's
    // update could succeed alone, so the test can tell a whole rollback from a partial save.
    ASSERT_TRUE(type(w, 1, "bz", QStringLiteral("改一")));
    ASSERT_TRUE(type(w, 2, "bz", QStringLiteral("改二")));
    // The other client changes the phone, a column this window did not edit. That must be enough
    // to fail the save, so the WHERE has to compare more than the edited column.
    otherClient(QStringLiteral("UPDATE t_gzry SET jtdh = '139' WHERE xm = '乙'"));
    press(w->cb_2);
    ASSERT_TRUE(messages.last());
    EXPECT_TRUE(lastToldChangedMeanwhile()) << lastText().toStdString();
    EXPECT_EQ(w->x_g(), 1);
    // Neither remark is stored, not even that of 甲, whose row nobody else had touched.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE bz LIKE '改%'")).toInt(), 0);
    // The failed save must also end its transaction; left open, it could hold locks against other
    // users.
    EXPECT_FALSE(sqlca().inTransaction());
}

TEST_P(StaffWindowTest, PeopleStillOnDutyAreNotDeleted)
{
    const qint64 busy = addPerson(QStringLiteral("忙"));
    addPerson(QStringLiteral("闲"));
    // This duty record points to 忙 by number and is what must block the deletion. 闲 has none.
    db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm) VALUES (1, ?, '430102002')"), {busy});
    db().commit();
    login(Role::Authority);
    auto *w = openWindow<w_gzry>();
    press(w->cb_3); // 忙, the first row
    press(w->cb_2);
    EXPECT_TRUE(lastText().contains(QStringLiteral("考试工作及劳务费记录"))) << lastText().toStdString();
    // The row has gone from the grid but not from the database, and the flag below stays at 1
    // because the deletion is still pending.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).toInt(), 2);
    EXPECT_EQ(w->x_g(), 1);
}

TEST_P(StaffWindowTest, ImportAddsAllRowsWithProgressOrNone)
{
    addPerson(QStringLiteral("甲"));
    login(Role::Authority);
    auto *w = openWindow<w_gzry>();
    // Stands in for the user at the progress dialog: it records the labels and values reported and
    // can cancel at a given step.
    platform::ScriptedProgress progress;
    // Once the events have run past the dialog's minimum duration, no progress
    // dialog is open and nothing modal blocks the window.
    auto settled = [w] {
        // A dialog left behind by an import that ended early would open only after its delay.
        // Checking straight after the press would miss it, hence the wait.
        QTest::qWait(450);
        for (auto *d : w->findChildren<QDialog *>(QStringLiteral("dlg_progress")))
            EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    };
    const QString good = file(QStringLiteral("staff.txt"));
    ASSERT_TRUE(fixtures::writeText(good, {fixtures::staffRow(QStringLiteral("张三"), QStringLiteral("430102001")),
                                           fixtures::staffRow(QStringLiteral("李四"), QStringLiteral("430102002"))}));
    const QString bad = file(QStringLiteral("bad.txt"));
    QList<QStringList> badRows{fixtures::staffRow(QStringLiteral("王五"), QStringLiteral("430102001")),
                               fixtures::staffRow(QStringLiteral("赵六"), QStringLiteral("430102001"))};
    // The second row loses its last two fields and so has too few columns. The first row stays
    // good, which shows that it is not taken without the second.
    badRows[1].removeLast();
    badRows[1].removeLast();
    ASSERT_TRUE(fixtures::writeText(bad, badRows));

    // A bad row refuses the whole file and leaves the window as it was.
    files.answer(bad);
    press(w->pb_input);
    settled();
    // Just 甲, who was there before: 王五 from the good first row has not been added.
    EXPECT_EQ(w->grid()->rowCount(), 1);
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_FALSE(w->cb_2->isEnabled());
    EXPECT_TRUE(lastText().contains(QStringLiteral("bad.txt"))) << lastText().toStdString();
    EXPECT_TRUE(lastText().contains(QStringLiteral("第2行"))) << lastText().toStdString();
    ASSERT_EQ(files.asked().size(), 1u);
    EXPECT_EQ(files.asked().front().caption, QStringLiteral("选择文件"));

    files.answer(good);
    press(w->pb_input);
    // Imported rows are added after those already in the grid, in the order of the file.
    EXPECT_EQ(names(w), (QStringList{QStringLiteral("甲"), QStringLiteral("张三"), QStringLiteral("李四")}));
    EXPECT_EQ(w->x_g(), 1);
    settled();
    EXPECT_EQ(progress.labels.back(), QStringLiteral("正在导入工作人员信息……"));
    ASSERT_FALSE(progress.values.empty());
    EXPECT_EQ(progress.values.back(), 100);
    // An imported row is no stored person: no images, no password reset.
    w->grid()->setRow(2);
    // Row 2 is 张三, imported but not yet saved, so there is no stored row to attach a picture to.
    press(w->uo_4);
    EXPECT_EQ(lastText(), QStringLiteral("请先保存新添加或导入的人员，再上传照片!"));
    // Still the two dialogs of the two imports: the upload was refused before it asked for a file.
    EXPECT_EQ(files.asked().size(), 2u);
    press(w->cb_2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).toInt(), 3);
    // The phone comes from the file's row and shows that the fields landed in their own columns.
    EXPECT_EQ(scalar(QStringLiteral("SELECT jtdh FROM t_gzry WHERE xm = '李四'")).toString(), QStringLiteral("13800138000"));

    // Cancelling imports nothing and says nothing.
    QList<QStringList> many;
    // Many rows give the import enough steps for the cancellation at step 1 to arrive well before
    // the end.
    for (int i = 0; i < 5000; ++i)
        many << fixtures::staffRow(QStringLiteral("人%1").arg(i), QStringLiteral("430102001"));
    ASSERT_TRUE(fixtures::writeText(file(QStringLiteral("many.txt")), many));
    progress.cancelAt(1);
    messages.clear();
    files.answer(file(QStringLiteral("many.txt")));
    press(w->pb_input);
    settled();
    EXPECT_EQ(w->grid()->rowCount(), 3);
    EXPECT_TRUE(messages.shown().empty());
    // Turns the scripted cancellation off again.
    progress.cancelAt(-1);

    // Another ending, or the ending in capitals, imports nothing.
    QFile::copy(good, file(QStringLiteral("staff.TXT")));
    // The name given in the dialog decides, not the content, which is a copy of the file that
    // imported well above.
    files.answer(file(QStringLiteral("staff.TXT")));
    messages.clear();
    press(w->pb_input);
    EXPECT_EQ(w->grid()->rowCount(), 3);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_P(StaffWindowTest, ImportRefusesUnitsOutsideTheRegister)
{
    login(Role::Authority);
    auto *w = openWindow<w_gzry>();
    const QString unknown = file(QStringLiteral("unknown.txt"));
    // The first row names a registered unit and the second does not. The message must name file,
    // row, column and code, and the good row must stay out as well.
    ASSERT_TRUE(fixtures::writeText(unknown, {fixtures::staffRow(QStringLiteral("张三"), QStringLiteral("430102001")),
                                              fixtures::staffRow(QStringLiteral("李四"), QStringLiteral("439999999"))}));
    files.answer(unknown);
    press(w->pb_input);
    EXPECT_EQ(w->grid()->rowCount(), 0);
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_TRUE(lastText().contains(QStringLiteral("unknown.txt")) &&
                lastText().contains(QStringLiteral("第2行第8列（工作单位）“439999999”不是学校(单位)一览表中的代码")))
        << lastText().toStdString();

    // Once the unit is registered, the same file imports.
    otherClient(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm) VALUES ('439999999', '新校', '1')"));
    // The window has stayed open since before the unit was added. The import must therefore read
    // the unit codes afresh and not rely on those read at opening.
    files.answer(unknown);
    press(w->pb_input);
    EXPECT_EQ(names(w), (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
}

TEST_P(StaffWindowTest, UnitUsersImportOnlyTheirOwnStaff)
{
    login(Role::Unit);
    auto *w = openWindow<w_gzry>();
    const QString mixed = file(QStringLiteral("mixed.xlsx"));
    // The first row is a heading and must not be counted as a person. Of the two people after it,
    // the second belongs to another unit.
    QList<QStringList> rows{{QStringLiteral("编号"), QStringLiteral("姓名")},
                            fixtures::staffRow(QStringLiteral("张三"), QStringLiteral("430102001")),
                            fixtures::staffRow(QStringLiteral("李四"), QStringLiteral("430102002"))};
    ASSERT_TRUE(fixtures::writeXlsx(mixed, {{QStringLiteral("人员"), rows}}));
    files.answer(mixed);
    press(w->pb_input);
    EXPECT_EQ(w->grid()->rowCount(), 0);
    EXPECT_TRUE(lastText().contains(QStringLiteral("只能导入本单位的人员"))) << lastText().toStdString();
    // Drops 李四, the person of the other unit. The same workbook with the heading and 张三 then
    // imports, so his row was the reason for the refusal.
    rows.removeLast();
    ASSERT_TRUE(fixtures::writeXlsx(mixed, {{QStringLiteral("人员"), rows}}));
    files.answer(mixed);
    press(w->pb_input);
    EXPECT_EQ(names(w), QStringList{QStringLiteral("张三")});
}

TEST_P(StaffWindowTest, ImportRefusesControlCharactersAndStoresTextsExactly)
{
    login(Role::Authority);
    auto *w = openWindow<w_gzry>();
    // Taken before the import, so that the check after it compares with what was really stored.
    const int stored = scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).toInt();
    // A NUL inside a name: refused naming the cell, nothing taken.
    files.answer(QStringLiteral(RUVO_HOSTILE_DIR "/text-nul-in-name.txt"));
    // The whole file is refused and the message points to the character by row, column, position
    // and code, since a NUL cannot be seen on the screen.
    press(w->pb_input);
    EXPECT_EQ(w->grid()->rowCount(), 0);
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_TRUE(lastText().contains(QStringLiteral("text-nul-in-name.txt")) &&
                lastText().contains(QStringLiteral("第1行第2列（姓名）第2个字符是控制字符（U+0000）")))
        << lastText().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).toInt(), stored);
    // A remark with a line break and a tab, a name beyond GBK: stored as read.
    QStringList person = fixtures::staffRow(QStringLiteral("王䶮"), QStringLiteral("430102001"));
    // Index 13 is the fourteenth field of a row, the remark, which is stored in bz.
    person[13] = QStringLiteral("第一行\n第二行\t完");
    const QString book = file(QStringLiteral("breaks.xlsx"));
    // A single cell is enough for the heading row here; the person follows in the second row.
    ASSERT_TRUE(fixtures::writeXlsx(book, {{QStringLiteral("人员"), {{QStringLiteral("编号")}, person}}}));
    files.answer(book);
    press(w->pb_input);
    ASSERT_EQ(names(w), QStringList{QStringLiteral("王䶮")});
    press(w->cb_2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT bz FROM t_gzry WHERE xm = '王䶮'")).toString(), QStringLiteral("第一行\n第二行\t完"));
}

TEST_P(StaffWindowTest, ExportedListsImportBackIntoTheSameColumns)
{
    addPerson(QStringLiteral("甲"), QStringLiteral("430102001"));
    addPerson(QStringLiteral("乙"), QStringLiteral("430102002"), QStringLiteral("430102197001011234"), QStringLiteral("2"));
    // Values that suffer easily on the way through a file: codes with a leading zero, and an
    // account of 19 digits. A spreadsheet number keeps about 15 digits exactly, so the account
    // survives only if it is written as text.
    db().exec(QStringLiteral("UPDATE t_gzry SET khh_xh = '01', yhzh = '6222020000000000001', kpgw1 = '01', bz = '备注' "
                             "WHERE xm = '乙'"));
    db().commit();
    login(Role::Authority);
    auto *w = openWindow<w_gzry>();
    // An Excel workbook with a heading row, a text file without one.
    for (const char *name : {"staff.xlsx", "staff.txt"}) {
        // Both exports run before the first import. If they took turns, the second file would also
        // hold the rows just imported and the count below would be wrong.
        files.answer(file(QString::fromLatin1(name)));
        press(w->pb_output);
    }
    for (const char *name : {"staff.xlsx", "staff.txt"}) {
        files.answer(file(QString::fromLatin1(name)));
        press(w->pb_input);
    }
    // The two people read at opening, two from the workbook and two from the text file.
    ASSERT_EQ(w->grid()->rowCount(), 6);
    // Rows 3 and 5 are the copies of 甲, so copy + 1 gives rows 4 and 6, the copies of 乙. Each is
    // compared with row 2, the original 乙.
    for (int copy : {3, 5}) {
        for (const char *column : {"xm", "xbdm", "sfzh", "khh_xh", "yhzh", "gzdwdm", "kpgw1", "cjks", "ms", "bz"}) {
            SCOPED_TRACE(std::string(column) + " of row " + std::to_string(copy + 1));
            EXPECT_EQ(w->grid()->itemText(copy + 1, QString::fromLatin1(column)),
                      w->grid()->itemText(2, QString::fromLatin1(column)));
        }
    }
    press(w->cb_2);
    // The original and its two copies, all with the account digit for digit.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE xm = '乙' AND yhzh = '6222020000000000001'")).toInt(), 3);
}

TEST_P(StaffWindowTest, ALongExportShowsItsProgressAndCancelledLeavesNoFile)
{
    for (int i = 0; i < 40; ++i)
        addPerson(QStringLiteral("人员%1").arg(i), i % 2 ? QStringLiteral("430102001") : QStringLiteral("430102002"));
    login(Role::Authority);
    auto *w = openWindow<w_gzry>();
    // The label and the smallest file size expected below are both worked out from 40 rows.
    ASSERT_EQ(w->grid()->rowCount(), 40);
    EXPECT_FALSE(platform::BusyCursor::showing()) << "the register is open: the pointer is back";
    platform::ScriptedProgress progress;
    // Without this a short export might finish before the dialog's delay is over, and no dialog
    // would ever be seen.
    progress.showAtOnce(); // as an export that takes seconds
    const QDir folder(m_dir.path());
    // Hidden and system files are listed too, so that a temporary file left by the export cannot
    // escape the check.
    auto everyFile = [&folder] { return folder.entryList(QDir::Files | QDir::Hidden | QDir::System); };
    // What the callback saw while the dialog was open. It is kept for later because the dialog is
    // gone once the press returns.
    struct Seen {
        bool open = false;
        QString title, label;
        int bar = -1;
        bool busyUnder = false;
    };
    for (const char *name : {"staff.xlsx", "staff.csv", "staff.txt", "staff.dbf", "staff.html"}) {
        SCOPED_TRACE(name);
        // The cancelled export runs first and the complete one second, each over a freshly written
        // old file.
        for (const bool cancel : {true, false}) {
            // A file of the user's already there is kept as it was by a cancelled save.
            const QByteArray before = "已有的文件";
            const QString target = file(QString::fromLatin1(name));
            // Each round starts from the same old content. The inner block that follows closes the
            // file before the export opens it.
            QFile::remove(target);
            {
                QFile old(target);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write(before);
            }
            Seen seen;
            // Runs inside the export, between its steps. It looks once, at the first step from 40
            // on with the dialog visible; this is why the bar read below lies between 40 and 99.
            // The values are read before the cancel button is clicked, as the click may close the
            // dialog.
            progress.atStep = [&](platform::Progress &p) {
                if (seen.open || p.value() < 40 || !p.dialog() || !p.dialog()->isVisible())
                    return;
                seen.open = true;
                seen.title = p.dialog()->windowTitle();
                for (auto *l : p.dialog()->findChildren<QLabel *>())
                    seen.label += l->text();
                seen.bar = p.dialog()->findChild<QProgressBar *>()->value();
                seen.busyUnder = platform::BusyCursor::showing();
                if (cancel)
                    p.dialog()->findChild<QPushButton *>(QStringLiteral("cb_cancel"))->click();
            };
            messages.clear();
            files.answer(target);
            press(w->pb_output);
            // The callback refers to seen and cancel, which end with this round, so it must not
            // outlive them.
            progress.atStep = nullptr;
            EXPECT_TRUE(seen.open) << "the dialog shows while the rows are written";
            EXPECT_EQ(seen.title, dw::messageTitle());
            EXPECT_EQ(seen.label, QStringLiteral("正在把 40 行保存到文件“%1”……").arg(QString::fromLatin1(name)));
            EXPECT_GE(seen.bar, 40);
            EXPECT_LT(seen.bar, 100);
            EXPECT_FALSE(seen.busyUnder) << "the dialog's button takes the ordinary pointer";
            EXPECT_TRUE(messages.shown().empty()) << lastText().toStdString();
            // Just the target, in both rounds: the export must leave no temporary file beside it,
            // whether it was cancelled or finished.
            EXPECT_EQ(everyFile(), QStringList{QString::fromLatin1(name)}) << "no part of the file is left beside it";
            QFile written(target);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            // After a cancellation the old bytes must be there unchanged. After a full export the
            // size must pass 400 bytes, ten for each row, which the short old content cannot
            // reach.
            if (cancel)
                EXPECT_EQ(written.readAll(), before);
            else
                EXPECT_GT(written.size(), 40 * 10);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_FALSE(platform::BusyCursor::showing());
        }
        QFile::remove(file(QString::fromLatin1(name)));
        // Cancelled with no file there before, none is there after.
        progress.atStep = [](platform::Progress &p) {
            if (p.value() >= 50 && p.dialog())
                p.dialog()->findChild<QPushButton *>(QStringLiteral("cb_cancel"))->click();
        };
        files.answer(file(QString::fromLatin1(name)));
        press(w->pb_output);
        progress.atStep = nullptr;
        EXPECT_EQ(everyFile(), QStringList());
    }
}

TEST_P(StaffWindowTest, RetirementMarkingUsesTheApplicationClock)
{
    // The birth year is the seventh to tenth digit of the ID number: 1960, 1961, and 1950 for the
    // person of the other unit.
    addPerson(QStringLiteral("六零"), QStringLiteral("430102001"), QStringLiteral("430102196001011234"));
    addPerson(QStringLiteral("六一"), QStringLiteral("430102001"), QStringLiteral("430102196101011234"));
    addPerson(QStringLiteral("他校"), QStringLiteral("430102002"), QStringLiteral("430102195001011234"));
    login(Role::Authority);
    // The year comes from this clock and not from the computer's, so the test gives the same
    // result in whatever year it runs. 2021 - 1960 = 61 reaches the limit, 2021 - 1961 = 60 does
    // not.
    platform::AppClock::syncTo(QDateTime(QDate(2021, 9, 1), QTime(9, 0)));
    auto *w = openWindow<w_gzry>();
    choose(w->ddlb_2, 1); // 一中
    press(w->uo_7);
    // 他校 is 71 by this reckoning but outside the chosen unit, so the marking must keep the unit
    // filter and add its own condition to it.
    EXPECT_EQ(names(w), QStringList{QStringLiteral("六零")});
    // The row is still shown although its cjks is now 0 and the condition asks for 1. The user
    // sees who was marked, because the filter is not applied again after the change.
    EXPECT_EQ(w->grid()->itemText(1, u"cjks"), QStringLiteral("0"));
    EXPECT_EQ(core::app().sx_tj, QStringLiteral("gzdwdm='430102001' and cjks='1' and 2021-integer(mid(sfzh,7,4))>=61"));
    EXPECT_EQ(w->x_g(), 1);
    press(w->cb_2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT cjks FROM t_gzry WHERE xm = '六零'")).toString(), QStringLiteral("0"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT cjks FROM t_gzry WHERE xm = '他校'")).toString(), QStringLiteral("1"));

    // A year on, the person born in 1961 has reached 61.
    platform::AppClock::syncTo(QDateTime(QDate(2022, 1, 3), QTime(9, 0)));
    // Back to all units, so that 他校 comes into reach. 六零 does not return, since the saved cjks is
    // 0 and the condition takes just rows with 1.
    choose(w->ddlb_2, 0);
    press(w->uo_7);
    EXPECT_EQ(names(w), (QStringList{QStringLiteral("六一"), QStringLiteral("他校")}));

    // A filter another window left that fits no column of this grid changes nothing.
    messages.clear();
    // Reads the list again and drops the unsaved marks just made. Otherwise the count of changed
    // rows below would not be 0 to begin with.
    press(w->cb_4);
    // ks_id is no column of this grid. The window must notice that before it marks anyone, and
    // must leave the shared condition as it found it.
    core::app().sx_tj = QStringLiteral("ks_id=3");
    press(w->uo_7);
    EXPECT_EQ(core::app().sx_tj, QStringLiteral("ks_id=3"));
    EXPECT_EQ(w->grid()->modifiedCount(), 0);
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("当前的筛选条件不适用于本窗口"))) << lastText().toStdString();
}

TEST_P(StaffWindowTest, PasswordResetWritesTheDefaultPassword)
{
    login(Role::Authority);
    auto *w = openWindow<w_gzry>();
    // The register is still empty, so there is no row to act on.
    press(w->uo_3);
    EXPECT_EQ(lastText(), QStringLiteral("请先选择需要初始化密码的人员!"));
    EXPECT_EQ(w->uo_3->tiptext, QStringLiteral("将选定人员的密码初始化为90615273"));

    // Added to the database behind the window's back, so the list must be read again with cb_4
    // before the person can be chosen.
    const qint64 xh = addPerson(QStringLiteral("甲"));
    press(w->cb_4);
    press(w->cb_1); // a new row, not yet saved
    press(w->uo_3);
    EXPECT_EQ(lastText(), QStringLiteral("请先保存新添加或导入的人员，再初始化密码!"));
    // Back from the new row to the stored person, where the same button now works.
    w->grid()->setRow(1);
    press(w->uo_3);
    EXPECT_EQ(lastText(), QStringLiteral("已经将编号:%1,姓名:甲的密码初始化为90615273！").arg(xh));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ry_password FROM t_gzry WHERE xh = ?"), {xh}).toString(), QStringLiteral("90615273"));
    // The grid's unsaved new row is left alone.
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_EQ(w->grid()->rowCount(), 2);
}

// Another client deletes the person after the list was read: neither the
// password reset nor an upload says it was done, and nothing is written.
TEST_P(StaffWindowTest, ResetAndUploadOfAPersonDeletedMeanwhileSayTheyStoredNothing)
{
    const qint64 xh = addPerson(QStringLiteral("甲"));
    const qint64 other = addPerson(QStringLiteral("乙"));
    login(Role::Authority);
    auto *w = openWindow<w_gzry>();
    ASSERT_EQ(w->grid()->itemText(1, u"xm"), QStringLiteral("甲"));
    // The grid still shows 甲 in row 1, but the number no longer leads to a stored row. An update
    // that touches no row is no error in SQL, so the window has to check for it.
    otherClient(QStringLiteral("DELETE FROM t_gzry WHERE xh = ?"), {xh});
    w->grid()->setRow(1);
    press(w->uo_3);
    EXPECT_EQ(lastText(), QStringLiteral("编号为%1的人员“甲”已经不存在（可能已被其他用户删除），密码没有初始化！请刷新后再试。")
                              .arg(xh));
    EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
    // A small, proper picture, so that neither size nor format can be the reason for the refusal.
    const QString png = writePng(QStringLiteral("photo.png"), 30, 40);
    for (core::uo_picbutton *b : {w->uo_4, w->uo_5, w->uo_6}) {
        files.answer(png);
        press(b);
        EXPECT_EQ(lastText(), QStringLiteral("编号为%1的人员“甲”已经不存在（可能已被其他用户删除），照片没有保存！请刷新后再试。")
                                  .arg(xh));
    }
    // Each refused action has to close its transaction, or the next one would start inside it.
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).toInt(), 1);
    // 乙 was not chosen and must not have been given the password in place of the missing person.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT ry_password FROM t_gzry WHERE xh = ?"), {other}).isNull());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE zp_data IS NOT NULL OR sfz_z IS NOT NULL "
                                    "OR sfz_f IS NOT NULL")).toInt(),
              0);
    EXPECT_TRUE(w->isVisible());
}

// The reset and the three uploads act on the person the row showed, or on
// nobody: after another client emptied and refilled the register (the
// number now names someone else), renamed the person or disabled the
// operator, each says so and writes nothing.
TEST_P(StaffWindowTest, ResetAndUploadActOnlyOnThePersonTheRowShowed)
{
    // One kind of interference. The function meanwhile runs after the window has read its list and
    // before a button is pressed; sentence is the refusal expected.
    struct Case {
        const char *name;
        std::function<void(qint64 xh)> meanwhile;
        Role role;
        QString sentence; // %1 the number, %2 what was not done
    } cases[] = {
        {"renumbered",
         [this](qint64 xh) {
             // The new person takes over the number of 乙. A check by number alone would find a row
             // and write to the wrong person.
             otherClient(QStringLiteral("DELETE FROM t_gzry"));
             otherClient(QStringLiteral("INSERT INTO t_gzry (xh, xm, sfzh, gzdwdm) VALUES (?, '新人二', '430102199001011234', '430102001')"),
                         {xh});
         },
         Role::Authority,
         QStringLiteral("编号为%1的人员“乙”已被其他用户修改（编号现在属于其他人员或姓名、身份证号已改），%2！请刷新后再试。")},
        {"renamed",
         [this](qint64 xh) { otherClient(QStringLiteral("UPDATE t_gzry SET xm = '乙改' WHERE xh = ?"), {xh}); },
         Role::Authority,
         QStringLiteral("编号为%1的人员“乙”已被其他用户修改（编号现在属于其他人员或姓名、身份证号已改），%2！请刷新后再试。")},
        {"new ID number",
         [this](qint64 xh) {
             // Name and number stay the same here, so the ID number must be part of the comparison
             // too.
             otherClient(QStringLiteral("UPDATE t_gzry SET sfzh = '43010219650101123X' WHERE xh = ?"), {xh});
         },
         Role::Authority,
         QStringLiteral("编号为%1的人员“乙”已被其他用户修改（编号现在属于其他人员或姓名、身份证号已改），%2！请刷新后再试。")},
        {"operator disabled",
         [this](qint64) { otherClient(QStringLiteral("UPDATE t_xskq_gly SET zt = '0' WHERE dm = '01'")); },
         Role::Authority, QStringLiteral("您的账号已被停用，%2！")},
        {"unit disabled",
         [this](qint64) { otherClient(QStringLiteral("UPDATE t_gzdw SET zt = '0' WHERE gzdwdm = '430102001'")); },
         Role::Unit, QStringLiteral("您的账号已被停用，%2！")},
        {"moved out of the unit",
         [this](qint64 xh) { otherClient(QStringLiteral("UPDATE t_gzry SET gzdwdm = '430102002' WHERE xh = ?"), {xh}); },
         Role::Unit, QStringLiteral("编号为%1的人员“乙”已被其他用户调出本单位，%2！请刷新后再试。")},
    };
    const QString png = writePng(QStringLiteral("photo.png"), 30, 40);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the case before: the staff are replaced, and operators and units that were
        // disabled are enabled again.
        otherClient(QStringLiteral("DELETE FROM t_gzry"));
        otherClient(QStringLiteral("UPDATE t_xskq_gly SET zt = '1'"));
        otherClient(QStringLiteral("UPDATE t_gzdw SET zt = '1'"));
        // 甲 comes first so that 乙 is not simply the first row.
        addPerson(QStringLiteral("甲"));
        const qint64 xh = addPerson(QStringLiteral("乙"));
        login(c.role);
        auto *w = openWindow<w_gzry>();
        const int row = rowOf(w, QStringLiteral("乙"));
        ASSERT_GE(row, 1);
        c.meanwhile(xh);
        w->grid()->setRow(row);
        const auto sentence = [&](const QString &notDone) {
            // Uses replace instead of arg because some sentences have no %1. There arg would fill
            // the lowest marker it finds, and the number would land in %2, where the text for what
            // was not done belongs.
            return QString(c.sentence).replace(QStringLiteral("%1"), QString::number(xh)).replace(QStringLiteral("%2"), notDone);
        };
        const int before = int(messages.shown().size());
        press(w->uo_3);
        EXPECT_EQ(lastText(), sentence(QStringLiteral("密码没有初始化")));
        for (core::uo_picbutton *b : {w->uo_4, w->uo_5, w->uo_6}) {
            files.answer(png);
            press(b);
            EXPECT_EQ(lastText(), sentence(QStringLiteral("照片没有保存")));
        }
        // One reset and three uploads give exactly four messages, so no action reported anything
        // besides its refusal.
        EXPECT_EQ(int(messages.shown().size()), before + 4);
        EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE ry_password IS NOT NULL OR zp_data IS NOT NULL "
                                        "OR sfz_z IS NOT NULL OR sfz_f IS NOT NULL"))
                      .toInt(),
                  0);
        EXPECT_TRUE(w->isVisible());
        // With the flag at 0 the window closes with nothing unsaved, and the next case opens its
        // own.
        w->set_x_g(0);
        w->close();
    }
}

// A save stores no person naming a unit, bank branch or post that another
// client deleted after the window read its lists: the save is refused with
// the row named, and nothing is stored.
TEST_P(StaffWindowTest, ASaveNamingACodeDeletedMeanwhileStoresNothing)
{
    // The extra bank branch and post must be stored before the window opens, so that its lists
    // offer them.
    db().exec(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc, khh_bh) VALUES ('02', '农业银行澄溪分行', '103000000002')"));
    db().exec(QStringLiteral("INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('07', '巡考员')"));
    db().commit();
    const qint64 kept = addPerson(QStringLiteral("甲"));
    // The column that takes the code, the code itself, the statement that deletes it, and the
    // refusal with the person's name in place of %1.
    struct Case {
        const char *column;
        QString value;
        QString remove;
        QString sentence;
    } cases[] = {
        {"khh_xh", QStringLiteral("02"), QStringLiteral("DELETE FROM t_khh WHERE khh_xh = '02'"),
         QStringLiteral("“%1”的开户银行（代码02）已被其他用户删除，请刷新后再试！")},
        {"gzdwdm", QStringLiteral("430102003"), QStringLiteral("DELETE FROM t_gzdw WHERE gzdwdm = '430102003'"),
         QStringLiteral("“%1”的工作单位（代码430102003）已被其他用户删除，请刷新后再试！")},
        {"kpgw2", QStringLiteral("07"), QStringLiteral("DELETE FROM t_gzgw WHERE gzgwdm = '07'"),
         QStringLiteral("“%1”的可聘岗位（代码07）已被其他用户删除，请刷新后再试！")},
    };
    login(Role::Authority);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        // A new row and a change of a stored one, each naming the code.
        for (bool fresh : {true, false}) {
            // A new window for each round, so that its lists are read while the code exists.
            auto *w = openWindow<w_gzry>();
            int row = 1;
            QString name = QStringLiteral("甲");
            if (fresh) {
                press(w->cb_1);
                row = w->grid()->rowCount();
                // The second character lies outside the basic plane and takes two UTF-16 units, so
                // the message must carry the name without cutting it.
                name = QStringLiteral("新人𠀀");
                ASSERT_TRUE(type(w, row, "xm", name));
                ASSERT_TRUE(type(w, row, "sfzh", QStringLiteral("430102196501011234")));
                if (QLatin1String(c.column) != QLatin1String("gzdwdm"))
                    ASSERT_TRUE(type(w, row, "gzdwdm", QStringLiteral("430102001")));
            }
            // Typed while the code is still there and therefore accepted. The deletion comes
            // before the save, so it is the save that has to notice.
            ASSERT_TRUE(type(w, row, c.column, c.value));
            otherClient(c.remove);
            press(w->cb_2);
            EXPECT_EQ(lastText(), c.sentence.arg(name));
            EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry")).toInt(), 1);
            // Counts whether 甲 got the code after all. The column name is put in as text because
            // SQL cannot bind one, and coalesce turns a null into an empty text so that the
            // comparison has a definite result.
            EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE xh = ? AND coalesce(%1, '') = ?")
                                 .arg(QLatin1String(c.column)),
                             {kept, c.value})
                          .toInt(),
                      0);
            EXPECT_EQ(w->x_g(), 1);
            EXPECT_FALSE(sqlca().inTransaction());
            // The refused save has left the flag at 1; it is lowered so that the window closes
            // with nothing unsaved.
            w->set_x_g(0);
            w->close();
            // The code back for the next round.
            if (QLatin1String(c.column) == QLatin1String("khh_xh"))
                otherClient(QStringLiteral("INSERT INTO t_khh (khh_xh, khh_mc, khh_bh) VALUES ('02', '农业银行澄溪分行', '103000000002')"));
            else if (QLatin1String(c.column) == QLatin1String("gzdwdm"))
                otherClient(QStringLiteral("INSERT INTO t_gzdw (gzdwdm, gzdwmc, dwlxdm, kd, zt) VALUES ('430102003', '实验小学', '2', '0', '1')"));
            else
                otherClient(QStringLiteral("INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('07', '巡考员')"));
        }
    }
}

// The register opens on its first row with that person's photo, not the
// placeholder; a unit chosen shows the photo of the row it then stands on.
TEST_P(StaffWindowTest, TheFirstRowsPhotoShowsAtOpening)
{
    const qint64 first = addPerson(QStringLiteral("甲"));
    addPerson(QStringLiteral("乙"), QStringLiteral("430102002"));
    QFile png(writePng(QStringLiteral("photo.png"), 30, 40));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    // The photo goes straight into the database, before the window opens. What shows at opening
    // must therefore have been read from there and not be left over from an upload.
    db().exec(QStringLiteral("UPDATE t_gzry SET zp_data = ? WHERE xh = ?"), {png.readAll(), first});
    db().commit();
    login(Role::Authority);
    auto *w = openWindow<w_gzry>();
    ASSERT_EQ(w->grid()->currentRow(), 1);
    EXPECT_FALSE(w->p_zp->isPlaceholder());
    EXPECT_EQ(w->p_zp->imageSize(), QSize(30, 40));
    // The unit is found by its code, which the list keeps as data. The filter then puts the window
    // on 乙.
    choose(w->ddlb_2, w->ddlb_2->findData(QStringLiteral("430102002")));
    EXPECT_TRUE(w->p_zp->isPlaceholder()) << "乙 has no photo";
}

TEST_P(StaffWindowTest, ImagesUpToThreeMebibytesAreStoredAndShown)
{
    const qint64 first = addPerson(QStringLiteral("甲"));
    addPerson(QStringLiteral("乙"));
    login(Role::Authority);
    auto *w = openWindow<w_gzry>();
    EXPECT_TRUE(w->p_zp->isPlaceholder());

    // One byte over the limit is refused, for every kind; exactly the limit is stored.
    const QString over = writeBytes(QStringLiteral("over.jpg"), registers::MaxImageBytes + 1);
    const QString limit = writeBytes(QStringLiteral("limit.jpg"), registers::MaxImageBytes);
    for (core::uo_picbutton *b : {w->uo_4, w->uo_5, w->uo_6}) {
        files.answer(over);
        press(b);
        EXPECT_EQ(lastText(), QStringLiteral("选择的照片文件大小不能超过3M!"));
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_gzry WHERE sfz_z IS NOT NULL")).toInt(), 0);
    files.answer(limit);
    press(w->uo_5);
    // The bytes are no picture and are still stored at full length: at upload the size is what
    // counts here.
    EXPECT_EQ(scalar(QStringLiteral("SELECT length(sfz_z) FROM t_gzry WHERE xh = ?"), {first}).toLongLong(),
              registers::MaxImageBytes);
    // An upload is stored at once and leaves nothing for the save button to do.
    EXPECT_EQ(w->x_g(), 0);
    ASSERT_FALSE(files.asked().empty());
    EXPECT_EQ(files.asked().back().caption, QStringLiteral("选择照片"));

    // A photo shows when its row is clicked; the bytes that are no picture and
    // the missing image show the placeholder.
    files.answer(writePng(QStringLiteral("photo.png"), 30, 40));
    press(w->uo_4);
    EXPECT_FALSE(w->p_zp->isPlaceholder());
    // Row 2 is 乙, who has no photo. Going there and back shows that the picture follows the row
    // and does not stay from the last upload.
    emit w->dw_1->clicked(2, QStringLiteral("xm"));
    EXPECT_TRUE(w->p_zp->isPlaceholder());
    emit w->dw_1->clicked(1, QStringLiteral("xm"));
    EXPECT_FALSE(w->p_zp->isPlaceholder());
    EXPECT_EQ(w->p_zp->imageSize(), QSize(30, 40));
    // Two ways to the placeholder: this image is stored but cannot be read as a picture, and the
    // other was never uploaded.
    EXPECT_TRUE(w->p_sfz_z->isPlaceholder());
    EXPECT_TRUE(w->p_sfz_f->isPlaceholder());
    // A header click sorts and leaves the pictures.
    emit w->dw_1->clicked(0, QStringLiteral("xh_t"));
    EXPECT_FALSE(w->p_zp->isPlaceholder());

    // Cancelling the dialog changes nothing and says nothing.
    messages.clear();
    files.cancel();
    press(w->uo_6);
    EXPECT_TRUE(messages.shown().empty());
}

// A registration photo keeps its proportions, portrait or landscape, and
// the pictures keep their width: the list beside them stays as wide.
TEST_P(StaffWindowTest, PhotosKeepTheirProportionsInAPaneOfFixedWidth)
{
    addPerson(QStringLiteral("甲"));
    addPerson(QStringLiteral("乙"));
    login(Role::Authority);
    auto *w = openWindow<w_gzry>();
    // Lets the layout settle first; widths taken before that would not be the ones the user sees.
    QApplication::processEvents();
    const int listWidth = w->dw_1->width();
    const int paneWidth = w->p_zp->width();
    struct Case {
        int row, width, height;
    };
    // A portrait of 3 to 4 and a wide picture of 4 to 1, which press against different sides of
    // the pane.
    for (const Case &c : {Case{1, 300, 400}, Case{2, 1200, 300}}) {
        SCOPED_TRACE(c.width);
        w->grid()->setRow(c.row);
        files.answer(writePng(QStringLiteral("photo%1.png").arg(c.width), c.width, c.height));
        press(w->uo_4);
        emit w->dw_1->clicked(c.row, QStringLiteral("xm"));
        QApplication::processEvents();
        ASSERT_FALSE(w->p_zp->isPlaceholder());
        // The height is worked out from the shown width. For the picture of 300 by 400, a shown
        // width of 90 would call for a height of 90 * 400 / 300 = 120; one pixel is allowed for
        // rounding.
        const QSize shown = w->p_zp->shownSize();
        ASSERT_FALSE(shown.isEmpty());
        // Width over height as the image's, to the pixel the scaling rounds.
        EXPECT_NEAR(double(shown.width()) * c.height / c.width, shown.height(), 1.0)
            << shown.width() << "x" << shown.height();
        EXPECT_LE(shown.width(), w->p_zp->contentsRect().width());
        EXPECT_LE(shown.height(), w->p_zp->contentsRect().height());
        // A pane that grew with the picture would take its width from the list, so both are
        // compared with the widths from before the first upload.
        EXPECT_EQ(w->p_zp->width(), paneWidth);
        EXPECT_EQ(w->dw_1->width(), listWidth);
    }
    testsupport::SheetArea::savePicture(*w, QStringLiteral("w_gzry_photo"));
}

TEST_P(StaffWindowTest, FindShowsTheMatchesSortedByNumber)
{
    addPerson(QStringLiteral("张一"), QStringLiteral("430102002"));
    addPerson(QStringLiteral("李二"), QStringLiteral("430102001"));
    addPerson(QStringLiteral("张三"), QStringLiteral("430102001"));
    login(Role::Authority);
    auto *w = openWindow<w_gzry>();
    // Starts from a state the search has to undo: a filter on the first unit, which hides 张一, and
    // a descending sort by name.
    choose(w->ddlb_2, 1);
    w->grid()->setSort(QStringLiteral("xm D"));
    w->grid()->sort();
    // Set up before the press, because the search dialog is handled while the press is still
    // running. The function fills in the text and confirms.
    whenOpen<core::w_cz>([](core::w_cz *dlg) {
        dlg->sle_1->setText(QStringLiteral("张"));
        WindowTest::press(dlg->uo_1);
    });
    press(w->uo_2);
    // The list is back at all units, so 张一 from the other unit is found too. Added first, 张一 comes
    // first by number, and 李二 does not match.
    EXPECT_EQ(w->ddlb_2->currentIndex(), 0);
    EXPECT_EQ(names(w), (QStringList{QStringLiteral("张一"), QStringLiteral("张三")}));
    EXPECT_EQ(w->grid()->sortText(), QStringLiteral("xh A"));
}

// A TEST_P body runs only through an instantiation with parameters, which this line supplies. It
// must name the fixture class, or the tests above would be compiled and not run.
RUVO_DB_TEST_SUITE(StaffWindowTest);

} // namespace
