// The manual arrangement window w_sgdp_jk: the exams offered, the group count
// and completion of a site, the eight check kinds on two- and three-position
// sites, choosing, placing (with the replace question), removing, clearing a
// site, saving (a concurrent change fails the save whole), find by name, and
// the print of the groups in their bands.
#include "StaffingFixture.h"
#include "tests/support/StoppedWrites.h"

#include "staffing/arrange/Arrangement.h"
#include "staffing/arrange/w_sgdp_jk.h"
#include "core/base/SaveGuards.h"
#include "staffing/common/GroupBands.h"

#include "platform/db/ExamLock.h"

#include "core/controls/uo_dh_edit.h"
#include "platform/grid/BandView.h"
#include "platform/report/LayoutCheck.h"
#include "platform/report/PrintBands.h"
#include "platform/report/PrintService.h"
#include "tests/platform/report/PdfTools.h"
#include "tests/support/Mouse.h"
#include "tests/support/PaperRows.h"
#include "tests/support/ScreenFit.h"

#include <QLabel>
#include <QTest>

using namespace stafftest;
using regtest::Role;
using staffing::w_sgdp_jk;

namespace {

const QString S = QStringLiteral("430102002"), T = QStringLiteral("430102003"), U1 = QStringLiteral("430102001");

TEST(ArrangeGroupCount, LargestRoomCountPlusReserve)
{
    using Rooms = std::array<std::optional<int>, 10>;
    struct Case {
        Rooms rooms;
        std::optional<int> reserve;
        std::optional<int> count;
    };
    const std::optional<int> null;
    for (const Case &c : {Case{{5, 6, 6, 8, 4, 0, 9, 0, 0, 0}, 2, 11}, Case{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0},
                          Case{{null, 7, 0, 0, 0, 0, 0, 0, 0, 0}, 1, null}, Case{{3, null, 5, 0, 0, 0, 0, 0, 0, 0}, 1, 6},
                          Case{{4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, null, null}})
        EXPECT_EQ(staffing::groupCount(c.rooms, c.reserve), c.count);
}

TEST(ArrangeCheckFilter, SiteCodeIsQuoted)
{
    EXPECT_EQ(staffing::checkFilter(1, QStringLiteral("a'b"), false), QStringLiteral("gzdwdm='a~'b'"));
    EXPECT_EQ(staffing::checkFilter(9, S, true), QStringLiteral("gzdwdm='430102002'"));
}

class ArrangeWindowTest : public StaffingTest {
protected:
    void SetUp() override
    {
        StaffingTest::SetUp();
        exam(12, QStringLiteral("春季高考"));
        exam(15, QStringLiteral("已发布"));
        site(12, S, {2, 1}, 2, 3); // groups 1 to 4
        site(12, T, {QVariant()}, 0, 2); // no group count
        a = placed(QStringLiteral("赵一"), U1, "1", S, 1, 1);
        b = placed(QStringLiteral("钱二"), U1, "1", S, 1, 2);
        e = placed(QStringLiteral("周五"), S, "1", S, 1, 3);
        c = placed(QStringLiteral("孙三"), S, "2", S, 2, 1);
        d = placed(QStringLiteral("李四"), T, "2", S, 2, 2);
        k = placed(QStringLiteral("褚外"), U1, "1", S, 2, 3, QStringLiteral("0")); // not audited
        h = placed(QStringLiteral("王八"), T, "1", S, 4, 1);
        i = placed(QStringLiteral("冯九"), U1, "2", S, 4, 2);
        j = placed(QStringLiteral("陈十"), T, "2", S, 4, 3);
        z = placed(QStringLiteral("张三"), U1, "1", T, 1, 1);
        f = person(QStringLiteral("吴六"), U1, QStringLiteral("2"));
        recommended(12, f, QStringLiteral("01"), QStringLiteral("1"));
        g = person(QStringLiteral("郑七"), T, QStringLiteral("1"));
        recommended(12, g, QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("   "));
        onDuty(15, person(QStringLiteral("发布"), U1, QStringLiteral("1")));
    }

    qint64 placed(const QString &xm, const QString &unit, const char *xbdm, const QString &at, int fz, int pos,
                  const QString &sh = QStringLiteral("1"))
    {
        const qint64 xh = person(xm, unit, QString::fromLatin1(xbdm));
        db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm, sh, gzdwdm, fz, y_e_s) "
                                 "VALUES (12, ?, '01', ?, ?, ?, ?)"),
                  {xh, sh, at, fz, pos});
        db().commit();
        return xh;
    }
    w_sgdp_jk *openAt(const QString &site, int kind = 0)
    {
        login(Role::Administrator);
        auto *w = openWindow<w_sgdp_jk>();
        chooseText(w->ddlb_1, QStringLiteral("12 "));
        w->ddlb_3->setCurrentIndex(kind);
        chooseText(w->ddlb_2, site);
        return w;
    }
    static QList<qint64> groupsShown(w_sgdp_jk *w) { return numbers(w->groups(), u"fz"); }
    static void clickPool(w_sgdp_jk *w, qint64 xh)
    {
        const int row = w->grid()->find(QStringLiteral("xh=%1").arg(xh), 1, w->grid()->rowCount());
        ASSERT_GT(row, 0);
        w->grid()->setRow(row);
        emit w->dw_1->clicked(row, QStringLiteral("xm"));
    }
    static int groupRow(w_sgdp_jk *w, int fz) { return w->arrangement().groupRow(fz); }
    QString stored(qint64 xh)
    {
        db::Rows r = sqlca().exec(QStringLiteral("SELECT gzdwdm, fz, y_e_s FROM t_ksry_tj WHERE ks_id = 12 AND xh = ?"),
                                  {xh});
        QString out = r.next() ? QStringLiteral("%1/%2/%3").arg(r.text(0).trimmed(), r.text(1), r.text(2)) : QString();
        db().commit();
        return out;
    }

    qint64 a, b, c, d, e, f, g, h, i, j, k, z;
};

TEST_P(ArrangeWindowTest, ExamsSitesAndCompletedGroups)
{
    auto *w = openAt(S);
    EXPECT_EQ(entries(w->ddlb_1), QStringList{QStringLiteral("12 春季高考")});
    EXPECT_EQ(entries(w->ddlb_2).size(), 2);
    EXPECT_TRUE(w->ddlb_2->itemText(0).startsWith(S + QLatin1Char(' ')));
    // Groups 1, 2 and 4 were read, 3 is added with empty positions.
    EXPECT_EQ(groupsShown(w), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(w->groups().itemInteger(groupRow(w, 3), u"y_xh2"), 0);
    EXPECT_TRUE(w->cb_4->isEnabled());
    // Free audited invigilators only (g's blank site counts as free).
    EXPECT_EQ(numbers(*w->grid()), (QList<qint64>{f, g}));
    // Choosing the site again adds nothing; a site without a group count adds nothing.
    chooseText(w->ddlb_2, S);
    EXPECT_EQ(groupsShown(w), (QList<qint64>{1, 2, 3, 4}));
    chooseText(w->ddlb_2, T);
    EXPECT_EQ(groupsShown(w), QList<qint64>{1});
    EXPECT_EQ(w->groups().summaryValue(u"q_2").toInteger(), 1);
}

TEST_P(ArrangeWindowTest, CheckKindsOnTwoAndThreePositions)
{
    struct Case {
        int kind;
        QList<qint64> three, two;
    };
    const Case cases[] = {
        {1, {1, 2, 3, 4}, {1, 2, 3, 4}}, {2, {3}, {3}},       {3, {1, 3}, {1, 3}},   {4, {1}, {1}},
        {5, {}, {2}},                    {6, {1, 4}, {1}},     {7, {1, 2}, {2}},      {8, {4}, {1, 4}},
    };
    auto *w = openAt(S);
    for (int jky : {3, 2}) {
        db().exec(QStringLiteral("UPDATE t_kdsz SET jky = ? WHERE gzdwdm = ?"), {jky, S});
        db().commit();
        for (const Case &c : cases) {
            w->ddlb_3->setCurrentIndex(c.kind - 1);
            w->st_zb->setText(QStringLiteral("1"));
            w->chooseCheck();
            EXPECT_EQ(groupsShown(w), jky == 3 ? c.three : c.two) << "jky " << jky << " kind " << c.kind;
            EXPECT_TRUE(w->st_zb->text().isEmpty());
        }
    }
}

TEST_P(ArrangeWindowTest, PlaceReplaceRemoveAndSave)
{
    auto *w = openAt(S);
    // A vacant position clicked with a person chosen: placed at once.
    clickPool(w, f);
    EXPECT_EQ(w->st_xmxb->text(), QStringLiteral("吴六 女"));
    emit w->dw_2->clicked(groupRow(w, 3), QStringLiteral("y_gzdwdm2"));
    EXPECT_EQ(w->groups().itemInteger(groupRow(w, 3), u"y_xh2"), f);
    for (QLabel *l : {w->st_xh, w->st_xmxb, w->st_zb, w->st_jyb})
        EXPECT_TRUE(l->text().isEmpty());
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_FALSE(w->ddlb_1->isEnabled());
    EXPECT_EQ(numbers(*w->grid()), QList<qint64>{g});

    // An occupied position only chooses; the button asks before replacing.
    clickPool(w, g);
    emit w->dw_2->clicked(groupRow(w, 1), QStringLiteral("y_xm"));
    EXPECT_EQ(w->st_jyb->text(), QStringLiteral("甲"));
    messages.answerNo();
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("这个位置已经安排了监考员，确认重新安排监考员吗？"));
    EXPECT_EQ(w->groups().itemInteger(groupRow(w, 1), u"y_xh"), a);
    messages.answerYes();
    press(w->uo_1);
    EXPECT_EQ(w->groups().itemInteger(groupRow(w, 1), u"y_xh"), g);
    EXPECT_EQ(numbers(*w->grid()), QList<qint64>{a});

    // Double-click removes.
    emit w->dw_2->doubleClicked(groupRow(w, 2), QStringLiteral("y_dh"));
    EXPECT_EQ(w->groups().itemInteger(groupRow(w, 2), u"y_xh"), 0);
    EXPECT_TRUE(w->groups().item(groupRow(w, 2), u"y_xb").isNull());
    // The unaudited holder of 丙 is freed too.
    w->st_jyb->setText(QStringLiteral("丙"));
    press(w->uo_2);
    EXPECT_EQ(w->arrangement().outsiderCount(), 1);
    EXPECT_EQ(numbers(*w->grid()), (QList<qint64>{a, c}));

    // Guards.
    w->st_zb->clear();
    press(w->uo_2);
    EXPECT_EQ(lastText(), QStringLiteral("请先选择需要清除监考员安排的具体位置（组别，甲、乙或丙）！"));
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("请先在左边列表中选择可供调配的监考员！"));

    press(w->cb_2);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_TRUE(w->ddlb_1->isEnabled());
    EXPECT_EQ(stored(f), S + QStringLiteral("/3/2"));
    EXPECT_EQ(stored(g), S + QStringLiteral("/1/1"));
    EXPECT_EQ(stored(a), QStringLiteral("/0/0"));
    EXPECT_EQ(stored(c), QStringLiteral("/0/0"));
    EXPECT_EQ(stored(k), QStringLiteral("/0/0"));
    EXPECT_EQ(stored(b), S + QStringLiteral("/1/2"));
}

TEST_P(ArrangeWindowTest, ConcurrentChangeFailsTheWholeSave)
{
    auto *w = openAt(S);
    clickPool(w, f);
    emit w->dw_2->clicked(groupRow(w, 3), QStringLiteral("y_xh"));
    w->st_zb->setText(QStringLiteral("1"));
    w->st_jyb->setText(QStringLiteral("乙"));
    press(w->uo_2);
    otherClient(QStringLiteral("UPDATE t_ksry_tj SET y_e_s = 3 WHERE xh = ?"), {b});
    press(w->cb_2);
    EXPECT_NE(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->ddlb_1->isEnabled());
    EXPECT_TRUE(stored(f).startsWith(QLatin1Char('/')));
    EXPECT_FALSE(sqlca().inTransaction());
    // Another exam is reached only after the question.
    messages.answerNo();
    w->chooseExam(0);
    EXPECT_EQ(w->x_g(), 1);
}

// An unaudited holder freed in this window is moved by another client before
// the save: the save frees no one else's position and stores nothing.
TEST_P(ArrangeWindowTest, AnOutsiderMovedMeanwhileStopsTheSave)
{
    auto *w = openAt(S);
    w->st_zb->setText(QStringLiteral("2"));
    w->st_jyb->setText(QStringLiteral("丙"));
    press(w->uo_2);
    ASSERT_EQ(w->arrangement().outsiderCount(), 1);
    otherClient(QStringLiteral("UPDATE t_ksry_tj SET fz = 3 WHERE ks_id = 12 AND xh = ?"), {k});
    press(w->cb_2);
    EXPECT_EQ(lastText(),
              QStringLiteral("编号为 %1 的监考员已被其他用户调整了位置，没有保存任何修改，请刷新后重新安排。").arg(k));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(stored(k), S + QStringLiteral("/3/3"));
}

// Two clients: after this window has placed 吴六 into group 3, 甲, another
// client fills that position, publishes the exam, or is in the middle of a
// write on the exam. The save takes the exam's lock, reads its guards under
// it and writes nothing, saying why.
TEST_P(ArrangeWindowTest, SaveRefusesWhatAnotherClientChangedMeanwhile)
{
    // (On SQLite the wait for another client's write lock is the action's bound: a short one.)
    const testsupport::StandingWait bound(500);
    struct Case {
        const char *name;
        std::function<std::shared_ptr<void>()> other;
        QString message; // what the refusal starts with
    };
    const Case cases[] = {
        {"the position was filled",
         [&] {
             otherClient(QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = ?, fz = 3, y_e_s = 1 WHERE ks_id = 12 AND xh = ?"),
                         {S, g});
             return std::shared_ptr<void>();
         },
         S + QStringLiteral(" 考点第 3 组的甲位置已被其他用户安排了监考员，没有保存任何修改，请刷新后重新安排。")},
        {"the exam was published",
         [&] {
             otherClient(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s) "
                                        "VALUES (12, ?, ?, '01', 1, 1)"),
                         {z, T});
             return std::shared_ptr<void>();
         },
         core::PublishedMeanwhile},
        {"the exam is busy", [&] { return std::static_pointer_cast<void>(otherClientHoldingLock(12)); },
         examBusyText()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        otherClient(QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = NULL, fz = 0, y_e_s = 0 WHERE ks_id = 12 "
                                   "AND xh IN (?, ?)"),
                    {f, g});
        otherClient(QStringLiteral("DELETE FROM t_ksry WHERE ks_id = 12"));
        auto *w = openAt(S);
        clickPool(w, f);
        emit w->dw_2->clicked(groupRow(w, 3), QStringLiteral("y_xh"));
        ASSERT_EQ(w->x_g(), 1);
        {
            const auto holder = c.other();
            press(w->cb_2);
        }
        EXPECT_EQ(lastText(), c.message);
        EXPECT_EQ(w->x_g(), 1);
        EXPECT_EQ(stored(f), QStringLiteral("/0/0"));
        EXPECT_FALSE(sqlca().inTransaction());
        messages.answerYes();
        w->close();
    }
}

// Another client holds the exam (on SQLite the database) a little longer
// than the bound, then lets go: the save ends busy, places nobody, leaves
// the connection idle, and the client's next save is stored.
TEST_P(ArrangeWindowTest, SaveHeldJustPastTheBoundEndsBusyAndTheNextSaveIsStored)
{
    auto *w = openAt(S);
    clickPool(w, f);
    emit w->dw_2->clicked(groupRow(w, 3), QStringLiteral("y_xh"));
    ASSERT_EQ(w->x_g(), 1);
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {{"manual arrangement", testsupport::holdingExam(12),
          [&] { return testsupport::told(w->arrangement().save(), sqlca()); }}});
    w->set_x_g(0);
}

TEST_P(ArrangeWindowTest, ClearingTheShownGroupsKeepsThePoolOrder)
{
    auto *w = openAt(S, 3); // "4-全是男监考员的组": group 1 only
    ASSERT_EQ(groupsShown(w), QList<qint64>{1});
    w->grid()->setSort(QStringLiteral("xh D"));
    w->grid()->sort();
    clickPool(w, f);
    press(w->uo_3);
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->ddlb_1->isEnabled());
    EXPECT_EQ(numbers(*w->grid()), (QList<qint64>{g, f, e, b, a}));
    EXPECT_EQ(w->grid()->itemInteger(w->grid()->currentRow(), u"xh"), f);
    EXPECT_EQ(w->groups().itemInteger(1, u"y_xh3"), 0);
    w->ddlb_3->setCurrentIndex(0);
    w->chooseCheck();
    EXPECT_EQ(w->groups().itemInteger(groupRow(w, 4), u"y_xh"), h);
}

TEST_P(ArrangeWindowTest, FindByName)
{
    auto *w = openAt(S);
    struct Case {
        QString name, message, site;
        qint64 poolCurrent;
    };
    for (const Case &c : {Case{QStringLiteral("  "), QStringLiteral("请先输入姓名！"), S, 0},
                          Case{QStringLiteral("无此人"), QStringLiteral("没有找到符合条件的监考员！"), S, 0},
                          Case{QStringLiteral("张"), QString(), T, 0}, Case{QStringLiteral("吴"), QString(), S, f}}) {
        chooseText(w->ddlb_2, S);
        const size_t before = messages.shown().size();
        w->sle_1->setText(c.name);
        press(w->uo_6);
        EXPECT_EQ(messages.shown().size() > before ? lastText() : QString(), c.message) << c.name.toStdString();
        EXPECT_TRUE(w->ddlb_2->currentText().startsWith(c.site)) << c.name.toStdString();
        if (c.poolCurrent)
            EXPECT_EQ(w->grid()->itemInteger(w->grid()->currentRow(), u"xh"), c.poolCurrent);
    }
}

TEST_P(ArrangeWindowTest, RefreshAsksThenRereadsTheSite)
{
    auto *w = openAt(S);
    clickPool(w, f);
    emit w->dw_2->clicked(groupRow(w, 3), QStringLiteral("y_xh"));
    ASSERT_EQ(w->x_g(), 1);
    messages.answerNo();
    press(w->cb_4);
    EXPECT_EQ(lastText(), QStringLiteral("数据没有保存，真的要重新读入数据库信息吗？"));
    EXPECT_EQ(w->groups().itemInteger(groupRow(w, 3), u"y_xh"), f);
    EXPECT_FALSE(w->ddlb_1->isEnabled());
    messages.answerYes();
    press(w->cb_4);
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_TRUE(w->ddlb_1->isEnabled());
    // The site is shown again from the database, its missing group added anew.
    EXPECT_EQ(groupsShown(w), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(w->groups().itemInteger(groupRow(w, 3), u"y_xh"), 0);
    EXPECT_EQ(numbers(*w->grid()), (QList<qint64>{f, g}));
    EXPECT_EQ(stored(f).left(1), QStringLiteral("/"));
}

TEST_P(ArrangeWindowTest, KeyboardReachesEveryPosition)
{
    auto *w = openAt(S);
    auto key = [w](Qt::Key k) { QTest::keyClick(w->dw_2, k); };
    // The arrow keys walk every cell of a group's three blocks.
    w->groups().setRow(groupRow(w, 3));
    w->dw_2->setCurrentObject(QStringLiteral("gzdwdm"));
    QStringList reached;
    for (int n = 0; n < 20; ++n) {
        key(Qt::Key_Right);
        reached << w->dw_2->currentObject();
    }
    for (const char *cell : {"y_xh", "y_xm", "y_xb", "y_gzdwdm", "y_dh"})
        for (const char *suffix : {"", "2", "3"})
            EXPECT_TRUE(reached.contains(QString::fromLatin1(cell) + QString::fromLatin1(suffix))) << cell << suffix;
    // Space on 丙 of group 3 chooses it; Delete on 乙 of group 1 removes b.
    w->dw_2->setCurrentObject(QStringLiteral("y_dh3"));
    key(Qt::Key_Space);
    EXPECT_EQ(w->st_zb->text() + w->st_jyb->text(), QStringLiteral("3丙"));
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    ASSERT_EQ(w->groups().currentRow(), groupRow(w, 1));
    w->dw_2->setCurrentObject(QStringLiteral("y_xm2"));
    key(Qt::Key_Delete);
    EXPECT_EQ(w->groups().itemInteger(groupRow(w, 1), u"y_xh2"), 0);
    EXPECT_EQ(numbers(*w->grid()), (QList<qint64>{b, f, g}));
}

TEST_P(ArrangeWindowTest, MouseChoosesByTheBlockUnderThePointer)
{
    auto *w = openAt(S);
    QWidget *grid = w->dw_2->viewport();
    auto at = [w](int fz, const char *object) {
        return w->dw_2->objectRect(fz > 0 ? groupRow(w, fz) : 0, QString::fromLatin1(object)).center();
    };
    auto chosen = [w] { return w->st_zb->text() + w->st_jyb->text(); };
    // Any line of a block chooses its position; the heading, the site and the
    // group number choose nothing.
    testsupport::click(grid, at(1, "y_dh2"), 1000);
    EXPECT_EQ(chosen(), QStringLiteral("1乙"));
    testsupport::click(grid, at(4, "y_gzdwdm"), 3000);
    EXPECT_EQ(chosen(), QStringLiteral("4甲"));
    quint64 t = 5000;
    for (const auto &[fz, object] : {std::pair{0, "y_xh2_t"}, std::pair{2, "gzdwdm"}, std::pair{2, "fz"}}) {
        testsupport::click(grid, at(fz, object), t += 2000);
        EXPECT_EQ(chosen(), QStringLiteral("4甲")) << object;
    }
    // A double-click on a vacant position with a person chosen: its first
    // press places the person, the double-click takes the person out again.
    clickPool(w, f);
    testsupport::doubleClick(grid, at(3, "y_xm"), t += 2000);
    EXPECT_EQ(w->groups().itemInteger(groupRow(w, 3), u"y_xh"), 0);
    EXPECT_EQ(chosen(), QStringLiteral("3甲"));
    EXPECT_TRUE(w->st_xh->text().isEmpty());
    EXPECT_EQ(numbers(*w->grid()), (QList<qint64>{f, g}));
    EXPECT_EQ(w->x_g(), 1);
    // A double-click on a member removes that member only.
    testsupport::doubleClick(grid, at(1, "y_gzdwdm2"), t += 2000);
    EXPECT_EQ(chosen(), QStringLiteral("1乙"));
    EXPECT_EQ(w->groups().itemInteger(groupRow(w, 1), u"y_xh2"), 0);
    EXPECT_EQ(w->groups().itemInteger(groupRow(w, 1), u"y_xh"), a);
    EXPECT_EQ(numbers(*w->grid()), (QList<qint64>{b, f, g}));
}

TEST_P(ArrangeWindowTest, PrintShowsEachGroupInItsBands)
{
    rpt::ScriptedPrinting printing;
    auto *w = openAt(S);
    press(w->uo_4);
    ASSERT_EQ(printing.jobs().size(), 1u);
    const QString pdf = printing.jobs()[0].file;
    const std::vector<pdftest::Word> words = pdftest::words(pdf);
    auto word = [&words](const QString &text) { return pdftest::find(words, text); };
    // Beside a word (dy 0) or below it (dy > 0) by about dx and dy points.
    auto near = [&words](const pdftest::Word &from, const QString &text, double dx, double dy) {
        return std::any_of(words.begin(), words.end(), [&](const pdftest::Word &to) {
            return to.page == from.page && to.text == text && std::abs(to.xMin - from.xMin - dx) < 12
                   && std::abs(to.yMin - from.yMin - dy) < 5;
        });
    };
    // Each member's block: number and name, then the gender on line 1; the
    // own unit on line 2 and the telephone on line 3 under the number.
    struct Member {
        const char *name, *gender, *unit;
    };
    for (const Member &m : {Member{"赵一", "男", "一中"}, Member{"钱二", "男", "一中"}, Member{"周五", "男", "二中"},
                            Member{"孙三", "女", "二中"}, Member{"李四", "女", "实验小学"}, Member{"王八", "男", "实验小学"},
                            Member{"冯九", "女", "一中"}, Member{"陈十", "女", "实验小学"}}) {
        const pdftest::Word *name = word(QString::fromUtf8(m.name));
        ASSERT_TRUE(name) << m.name;
        const double x0 = -311 * 72 / (3072.0 / 7); // the block's left edge from the name
        EXPECT_TRUE(near(*name, QString::fromUtf8(m.gender), 352 * 72 / (3072.0 / 7) + 5, 0)) << m.name;
        EXPECT_TRUE(near(*name, QString::fromUtf8(m.unit), x0, 80 * 72 / 392.0)) << m.name;
        EXPECT_TRUE(near(*name, QStringLiteral("13800000000"), x0, 172 * 72 / 392.0)) << m.name;
    }
    // 甲, 乙 and 丙 side by side on the group's line, under their headings.
    const pdftest::Word *first = word(QStringLiteral("赵一")), *third = word(QStringLiteral("周五"));
    EXPECT_TRUE(near(*first, QStringLiteral("钱二"), 796 * 72 / (3072.0 / 7), 0));
    EXPECT_TRUE(near(*first, QStringLiteral("周五"), 1591 * 72 / (3072.0 / 7), 0));
    const pdftest::Word *heading = word(QStringLiteral("监考员丙"));
    ASSERT_TRUE(heading && third);
    EXPECT_LT(heading->yMin, third->yMin);
    // The counts of the shown groups under the rule, and the page number.
    const QString text = pdftest::text(pdf, true);
    auto count = [w](const char16_t *name) { return QString::number(w->groups().summaryValue(name).toInteger()); };
    EXPECT_TRUE(pdftest::inOrder(text, {QStringLiteral("已调配："), count(u"compute_1"), QStringLiteral("男："),
                                        count(u"compute_2"), QStringLiteral("女："), count(u"compute_3"),
                                        QStringLiteral("缺："), count(u"q_3"), QStringLiteral("第 1 页，共 1 页")}))
        << text.toStdString();
    EXPECT_EQ(count(u"compute_1"), QStringLiteral("9"));
    // Nothing off the paper, cut or printed over another.
    const auto faults = rpt::checkLayout(rpt::bandReport(w->groups(), w->dw_2->bands(), QStringLiteral("监考员安排表")));
    EXPECT_TRUE(faults.empty()) << rpt::describe(faults, 8).toStdString();

    // A two-position site prints without 丙 and counts the empty places of two.
    chooseText(w->ddlb_2, T);
    press(w->uo_4);
    ASSERT_EQ(printing.jobs().size(), 2u);
    const QString two = pdftest::text(printing.jobs()[1].file, true);
    EXPECT_TRUE(two.contains(QStringLiteral("监考员乙")));
    EXPECT_FALSE(two.contains(QStringLiteral("监考员丙")));
    EXPECT_TRUE(pdftest::inOrder(two, {QStringLiteral("张三"), QStringLiteral("缺："), count(u"q_2")})) << two.toStdString();
}

// A name longer than its cell holds at the print's size, with 𠮷, and a
// phone of 20 of the widest digit go smaller on their lines rather than cut.
TEST_P(ArrangeWindowTest, PrintHoldsLongerNamesAndPhonesWhole)
{
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = ?, jtdh = ? WHERE xh = ?"),
              {QStringLiteral("上官𠮷迪丽努尔阿"), QString(20, papertest::widestDigit()), c});
    db().commit();
    rpt::ScriptedPrinting printing;
    auto *w = openAt(S);
    const auto faults = rpt::checkLayout(rpt::bandReport(w->groups(), w->dw_2->bands(), QStringLiteral("监考员安排表")));
    EXPECT_TRUE(faults.empty()) << rpt::describe(faults, 8).toStdString();
}

// On a 1366×768 screen the arrangement table gives its columns the room
// beside them: the window takes the area, a phone of 20 digits shows whole;
// a name longer than its cell holds ends in "…" (BandView), never cut at the
// edge as if it were whole.
TEST_P(ArrangeWindowTest, TheTableShowsPhonesWholeAndEndsLongNamesWithAnEllipsis)
{
    db().exec(QStringLiteral("UPDATE t_gzry SET xm = ?, jtdh = ? WHERE xh = ?"),
              {QStringLiteral("上官𠮷迪丽努尔阿依古丽米娜娃"), QString(20, u'8'), c});
    db().commit();
    login(Role::Administrator);
    testsupport::SheetArea area;
    auto *w = new w_sgdp_jk;
    QMdiSubWindow *sheet = area.open(w);
    EXPECT_TRUE(area.fills(sheet)) << sheet->width() << "x" << sheet->height();
    chooseText(w->ddlb_1, QStringLiteral("12 "));
    chooseText(w->ddlb_2, S);
    QApplication::processEvents();
    int row = 0;
    for (int r = 1; r <= w->groups().rowCount() && !row; ++r)
        for (const char *name : {"y_dh", "y_dh2", "y_dh3"})
            if (w->dw_2->objectText(r, QString::fromLatin1(name)) == QString(20, u'8')) {
                row = r;
                const QRect cell = w->dw_2->objectRect(r, QString::fromLatin1(name));
                EXPECT_GE(cell.width() - 4, w->dw_2->fontMetrics().horizontalAdvance(QString(20, u'8'))) << name;
            }
    ASSERT_GT(row, 0) << "the person with the long phone is in a group of the site";
    area.save(QStringLiteral("w_sgdp_jk"));
    area.area().closeAllSubWindows();
    QApplication::processEvents();
}

// A phone stored in full-width digits prints in ASCII digits, on one line,
// as on the other papers.
TEST_P(ArrangeWindowTest, PrintShowsAFullWidthPhoneInAsciiDigits)
{
    db().exec(QStringLiteral("UPDATE t_gzry SET jtdh = ? WHERE xh = ?"), {QStringLiteral("１３９０７３１８８８８"), c});
    db().commit();
    rpt::ScriptedPrinting printing;
    auto *w = openAt(S);
    press(w->uo_4);
    ASSERT_EQ(printing.jobs().size(), 1u);
    const QString text = pdftest::text(printing.jobs()[0].file, true);
    EXPECT_TRUE(text.contains(QStringLiteral("13907318888"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("１３９"))) << text.toStdString();
}

// Names as long as the register holds them (16, parts joined by a middle
// dot, with characters beyond the basic plane) and units of 50 print whole in
// every position, on more lines of their cells where one does not hold them.
TEST_P(ArrangeWindowTest, PrintHoldsNamesAndUnitsOfTheRegistersLengthWhole)
{
    const QString names[] = {QStringLiteral("阿卜杜热合曼·买买提明·艾𠮷力克"), QStringLiteral("古丽娜扎尔·热依汗古丽·阿依木\U00020000"),
                             QStringLiteral("欧阳𠮷·穆罕默德伊敏江·吐尔逊巴")};
    db().exec(QStringLiteral("UPDATE t_gzdw SET gzdwmc = ? WHERE gzdwdm = ?"), {papertest::LongUnit, U1});
    int n = 0;
    for (qint64 xh : {a, b, e, c, d, k})
        db().exec(QStringLiteral("UPDATE t_gzry SET xm = ? WHERE xh = ?"), {names[n++ % 3], xh});
    db().commit();
    rpt::ScriptedPrinting printing;
    auto *w = openAt(S);
    const std::string faults =
        papertest::faultsOf(staffing::groupsReport(w->groups(), w->dw_2->bands(), QStringLiteral("监考员安排表")));
    EXPECT_TRUE(faults.empty()) << faults;
    // The print button prints it so: a name's second line stands on its own.
    press(w->uo_4);
    ASSERT_EQ(printing.jobs().size(), 1u);
    const std::vector<pdftest::Word> words = pdftest::words(printing.jobs()[0].file);
    EXPECT_TRUE(pdftest::find(words, QStringLiteral("伊敏江·吐尔逊巴")));
}

TEST_P(ArrangeWindowTest, PrintRepeatsTheHeadingOnEveryPage)
{
    site(12, U1, {30}, 0, 2); // 30 groups
    rpt::ScriptedPrinting printing;
    auto *w = openAt(U1);
    ASSERT_EQ(w->groups().rowCount(), 30);
    press(w->uo_4);
    ASSERT_EQ(printing.jobs().size(), 1u);
    const QString pdf = printing.jobs()[0].file;
    const int pages = pdftest::pageCount(pdf);
    ASSERT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p) {
        const QString page = pdftest::pageText(pdf, p, true);
        EXPECT_TRUE(pdftest::inOrder(page, {QStringLiteral("考点名称"), QStringLiteral("组别"), QStringLiteral("监考员甲"),
                                            QStringLiteral("监考员乙")}))
            << p;
        EXPECT_TRUE(page.contains(QStringLiteral("第 %1 页，共 %2 页").arg(p).arg(pages))) << p;
        EXPECT_EQ(page.contains(QStringLiteral("已调配：")), p == pages) << p;
    }
}

RUVO_DB_TEST_SUITE(ArrangeWindowTest);

} // namespace
