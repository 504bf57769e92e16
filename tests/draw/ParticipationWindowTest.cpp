// The participation window w_jky_gx: exam and site lists by role, the sessions
// offered (rooms, not drawn), ticks from the stored marks, the save of 999/-1
// into the open sessions of the groups shown, its rollback and its guards,
// the tick-all buttons, refresh, the exam change over unsaved ticks and the
// export of the sheet.
#include "tests/draw/DrawFixture.h"
#include "tests/support/StoppedWrites.h"

#include "draw/participation/Participation.h"
#include "draw/participation/Rights.h"
#include "draw/participation/w_jky_gx.h"
#include "draw/room/w_jky_cq.h"
#include "tests/support/ScreenFit.h"

#include "core/controls/uo_editmask.h"
#include "platform/db/ExamLock.h"

#include <QLabel>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using draw::Participation;
using draw::w_jky_gx;
using regtest::Role;

namespace {

using drawtest::Null;
using drawtest::Site1;
using drawtest::Site2;

class ParticipationWindowTest : public drawtest::DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        exam(21, QStringLiteral(" 春季高考 "), QStringLiteral("00"));
        exam(22, QStringLiteral("成人高考"), QStringLiteral("01"));
        exam(23, QStringLiteral("已归档"), QStringLiteral("00"), QStringLiteral("1"));
        exam(24, QStringLiteral("未发布"), QStringLiteral("00"));
        // Site 1 of exam 21: three per room, rooms 3, 3, 0, 2 in sessions 1 … 4.
        site(21, Site1, 3, {3, 3, 0, 2});
        site(21, Site2, 2, {1});
        site(22, Site1, 3, {1});
        site(23, Site1, 3, {1});
        site(24, Site1, 3, {1});
        // Group 1: positions 1, 2, 3; session 2 drawn (rooms 4), session 4 not taking.
        a1 = seat(21, Site1, 1, 1, {Null, 4, Null, -1});
        a2 = seat(21, Site1, 1, 2, {Null, 4, Null, -1});
        a3 = seat(21, Site1, 1, 3, {Null, 4, Null, -1});
        // Group 2: position 1 at 999/-1, position 3 off duty.
        b1 = seat(21, Site1, 2, 1, {999, 0, -1, 999});
        b3 = seat(21, Site1, 2, 3, {7, 7, 7, 7}, QStringLiteral("1"));
        // Group 3: no position-1 member; its position-2 member ticks it.
        c2 = seat(21, Site1, 3, 2, {-1, Null, 999, Null});
        // Another post at the site (fz 0), and a member of site 2.
        other = seat(21, Site1, 0, 0, {5, 5, 5, 5});
        d1 = seat(21, Site2, 1, 1, {Null, Null, Null, Null});
        seat(22, Site1, 1, 1, {Null});
    }

    void site(int ksId, const QString &code, int jky, const QList<int> &rooms)
    {
        db::Params p{ksId, code, jky};
        for (int s = 0; s < 10; ++s)
            p << (s < rooms.size() ? QVariant(rooms[s]) : QVariant(0));
        db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  p);
        ASSERT_TRUE(db().commit());
    }
    // The stored marks of sessions 1 … 4 ("N" for NULL).
    QString marks(qint64 xh)
    {
        db::Rows r = sqlca().exec(QStringLiteral("SELECT kc1, kc2, kc3, kc4 FROM t_ksry WHERE xh = ?"), {xh});
        QStringList out;
        if (r.next())
            for (int c = 0; c < 4; ++c)
                out << (r.isNull(c) ? QStringLiteral("N") : QString::number(r.value(c).toLongLong()));
        db().commit();
        return out.join(u' ');
    }
    w_jky_gx *openSite(int ksId = 21, const QString &code = Site1)
    {
        auto *w = openWindow<w_jky_gx>();
        chooseText(w->ddlb_1, QString::number(ksId) + u' ');
        chooseText(w->ddlb_2, code);
        return w;
    }
    // The ticks of sessions 1 … 4 of every group: "fz:tttt".
    static QStringList ticks(w_jky_gx *w)
    {
        dw::Grid &g = w->participation().groups();
        QStringList out;
        for (int r = 1; r <= g.rowCount(); ++r) {
            QString t = QString::number(g.itemInteger(r, u"fz")) + u':';
            for (int s = 1; s <= 4; ++s)
                t += g.itemText(r, QStringLiteral("kc%1").arg(s));
            out << t;
        }
        return out;
    }
    static bool tick(w_jky_gx *w, int row, int session, bool on)
    {
        dw::Grid &g = w->participation().groups();
        return g.setText(row, g.columnIndex(QStringLiteral("kc%1").arg(session)), on ? QStringLiteral("1") : QStringLiteral("0"));
    }
    void failUpdatesOfKc3()
    {
        if (isPostgres()) {
            db().exec(QStringLiteral("CREATE FUNCTION injected_failure() RETURNS trigger LANGUAGE plpgsql AS "
                                     "$$BEGIN RAISE EXCEPTION 'injected failure'; END$$"));
            db().exec(QStringLiteral("CREATE TRIGGER injected BEFORE UPDATE OF kc3 ON t_ksry FOR EACH ROW "
                                     "EXECUTE FUNCTION injected_failure()"));
        } else {
            db().exec(QStringLiteral("CREATE TRIGGER injected BEFORE UPDATE OF kc3 ON t_ksry "
                                     "BEGIN SELECT RAISE(ABORT, 'injected failure'); END"));
        }
        ASSERT_TRUE(db().commit());
    }

    qint64 a1 = 0, a2 = 0, a3 = 0, b1 = 0, b3 = 0, c2 = 0, other = 0, d1 = 0;
};

TEST_P(ParticipationWindowTest, ExamAndSiteListsByRole)
{
    login(Role::Administrator);
    auto *w = openWindow<w_jky_gx>();
    // Published current exams only, trimmed names.
    EXPECT_EQ(entries(w->ddlb_1), (QStringList{QStringLiteral("21 春季高考"), QStringLiteral("22 成人高考")}));
    chooseText(w->ddlb_1, QStringLiteral("21 "));
    EXPECT_EQ(entries(w->ddlb_2), (QStringList{QStringLiteral("430102001 一中"), QStringLiteral("430102002 二中")}));
    EXPECT_EQ(w->participation().groups().rowCount(), 0);

    login(Role::Authority); // "01": its own exams
    w = openWindow<w_jky_gx>();
    EXPECT_EQ(entries(w->ddlb_1), QStringList{QStringLiteral("22 成人高考")});

    login(Role::Unit); // 430102001: exams of which it is a site, published or not
    w = openWindow<w_jky_gx>();
    EXPECT_EQ(entries(w->ddlb_1),
              (QStringList{QStringLiteral("21 春季高考"), QStringLiteral("22 成人高考"), QStringLiteral("24 未发布")}));
    chooseText(w->ddlb_1, QStringLiteral("21 "));
    EXPECT_EQ(entries(w->ddlb_2), QStringList{QStringLiteral("430102001 一中")});
}

TEST_P(ParticipationWindowTest, OffersOpenSessionsAndTicksFromStoredMarks)
{
    login(Role::Administrator);
    auto *w = openSite();
    Participation &p = w->participation();
    // Session 2 is drawn (rooms 4 and a 0), session 3 has no rooms.
    EXPECT_EQ(p.openSessions(), (std::vector<int>{1, 4}));
    for (int s = 1; s <= 10; ++s)
        EXPECT_EQ(w->dw_2->isColumnVisible(QStringLiteral("kc%1").arg(s)), s == 1 || s == 4) << s;
    EXPECT_TRUE(w->dw_2->isColumnVisible(QStringLiteral("y_xm3")));
    // Group 1 by its position 1; group 2 by position 1, not the off-duty 7s;
    // group 3 by its first on-duty member, at position 2.
    EXPECT_EQ(ticks(w), (QStringList{QStringLiteral("1:1110"), QStringLiteral("2:1101"), QStringLiteral("3:0111")}));
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_FALSE(w->uo_save->isEnabled());
    EXPECT_TRUE(w->uo_refresh->isEnabled());
    EXPECT_EQ(p.groups().summaryValue(u"tj_1").toInteger(), 2);

    // Two per room: the third name column goes.
    chooseText(w->ddlb_2, Site2);
    EXPECT_FALSE(w->dw_2->isColumnVisible(QStringLiteral("y_xm3")));
    EXPECT_EQ(p.openSessions(), std::vector<int>{1});
    EXPECT_EQ(ticks(w), QStringList{QStringLiteral("1:1111")});
}

TEST_P(ParticipationWindowTest, RoomsStandInARowUnderTheirSessions)
{
    login(Role::Administrator);
    auto *w = openSite();
    QApplication::processEvents();
    // Line 0: the groups ticked; line 1: "考场数:" and the rooms, each under its session.
    EXPECT_EQ(w->dw_2->summaryLine(QStringLiteral("y_xm"), 1), QStringLiteral("考场数:"));
    EXPECT_EQ(w->dw_2->summaryLine(QStringLiteral("kc1"), 1), QStringLiteral("3"));
    EXPECT_EQ(w->dw_2->summaryLine(QStringLiteral("kc4"), 1), QStringLiteral("2"));
    for (int s : {2, 3, 5, 10})
        EXPECT_TRUE(w->dw_2->summaryArea(QStringLiteral("kc_%1").arg(s)).isEmpty()) << s;
    for (int s : {1, 4}) {
        const QRect count = w->dw_2->summaryArea(QStringLiteral("tj_%1").arg(s));
        const QRect rooms = w->dw_2->summaryArea(QStringLiteral("kc_%1").arg(s));
        EXPECT_EQ(rooms.left(), count.left()) << s;
        EXPECT_GT(rooms.top(), count.top()) << s;
        EXPECT_EQ(w->dw_2->summaryTipAt(count.center()), QStringLiteral("参加第%1场考试的监考员组数").arg(s));
    }
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("st_kc")), nullptr);

    chooseText(w->ddlb_2, Site2);
    QApplication::processEvents();
    EXPECT_EQ(w->dw_2->summaryLine(QStringLiteral("kc1"), 1), QStringLiteral("1"));
    EXPECT_TRUE(w->dw_2->summaryArea(QStringLiteral("kc_4")).isEmpty());
}

TEST_P(ParticipationWindowTest, SaveWritesOpenSessionsOfEveryMemberOnly)
{
    login(Role::Administrator);
    auto *w = openSite();
    ASSERT_TRUE(tick(w, 1, 4, true));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->uo_save->isEnabled());
    EXPECT_FALSE(w->ddlb_2->isEnabled());
    ASSERT_TRUE(tick(w, 2, 1, false));
    press(w->uo_save);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_FALSE(w->uo_save->isEnabled());
    EXPECT_TRUE(w->ddlb_2->isEnabled());
    // Sessions 1 and 4 for every on-duty member; drawn 2 and roomless 3 kept.
    for (qint64 xh : {a1, a2, a3})
        EXPECT_EQ(marks(xh), QStringLiteral("999 4 N 999"));
    EXPECT_EQ(marks(b1), QStringLiteral("-1 0 -1 999"));
    EXPECT_EQ(marks(b3), QStringLiteral("7 7 7 7"));    // off duty
    EXPECT_EQ(marks(c2), QStringLiteral("-1 N 999 999")); // loaded clear in 1, ticked in 4
    EXPECT_EQ(marks(other), QStringLiteral("5 5 5 5"));  // not in a group
    EXPECT_EQ(marks(d1), QStringLiteral("N N N N"));     // another site

    // Saved ticks load back the same.
    const QStringList before = ticks(w);
    chooseText(w->ddlb_2, Site1);
    EXPECT_EQ(ticks(w), before);
}

TEST_P(ParticipationWindowTest, SaveAfterAnotherClientsDrawStoresNothing)
{
    login(Role::Administrator);
    auto *w = openSite();
    ASSERT_TRUE(tick(w, 1, 1, false));
    ASSERT_TRUE(tick(w, 1, 4, true));
    failUpdatesOfKc3(); // session 3 has no rooms: the save never writes it
    press(w->uo_save);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(marks(a1), QStringLiteral("-1 4 N 999"));

    // A draw by another client since the load keeps its rooms.
    ASSERT_TRUE(tick(w, 1, 1, true));
    otherClient(QStringLiteral("UPDATE t_ksry SET kc4 = 2 WHERE xh = ?"), {b1});
    press(w->uo_save);
    EXPECT_EQ(lastText(), QStringLiteral("第4场已经抽签，不能再修改参加抽签的监考员，请刷新后重新勾选！"));
    EXPECT_EQ(marks(a1), QStringLiteral("-1 4 N 999"));
    EXPECT_EQ(marks(b1), QStringLiteral("999 0 -1 2"));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->uo_save->isEnabled());
    EXPECT_FALSE(w->ddlb_2->isEnabled());
}

// Two clients: another client archives the exam after the window listed it;
// the save reads the exam under the site's lock and changes no mark.
TEST_P(ParticipationWindowTest, SaveAfterTheExamWasArchivedMeanwhileStoresNothing)
{
    login(Role::Administrator);
    auto *w = openSite();
    const QString before = marks(a1);
    ASSERT_TRUE(tick(w, 1, 4, true));
    otherClient(QStringLiteral("UPDATE t_ksjh SET gd = '1'"));
    press(w->uo_save);
    EXPECT_EQ(lastText(), QStringLiteral("所选考试已经归档或已被删除，本次修改没有保存！请关闭窗口后重新打开。"));
    EXPECT_EQ(marks(a1), before);
    EXPECT_EQ(w->x_g(), 1);
}

// Two clients: while another client holds the site (a draw in progress),
// the save waits briefly, says the exam is busy and stores nothing.
TEST_P(ParticipationWindowTest, SaveWaitsForTheSiteLock)
{
    login(Role::Administrator);
    auto *w = openSite();
    const QString before = marks(a1);
    ASSERT_TRUE(tick(w, 1, 4, true));
    {
        const auto other = otherClientHoldingLock(21, Site1);
        press(w->uo_save);
        EXPECT_EQ(lastText(), examBusyText());
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_EQ(marks(a1), before);
    EXPECT_EQ(w->x_g(), 1);
    press(w->uo_save);
    EXPECT_EQ(lastText(), QStringLiteral("保存成功!"));
}

// Another client holds the exam (on SQLite the database) a little longer
// than the bound, then lets go: the save ends busy, stores no mark, leaves
// the connection idle, and the client's next save is stored.
TEST_P(ParticipationWindowTest, SaveHeldJustPastTheBoundEndsBusyAndTheNextSaveIsStored)
{
    login(Role::Administrator);
    auto *w = openSite();
    ASSERT_TRUE(tick(w, 1, 4, true));
    const core::AppState app = core::app();
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {{"participation", testsupport::holdingExam(21),
          [&] { return testsupport::told(w->participation().save(app), sqlca()); }}});
    w->set_x_g(0);
}

TEST_P(ParticipationWindowTest, FailedUpdateRollsBackTheWholeSave)
{
    login(Role::Administrator);
    // Sessions 1 and 3 open at site 2 of exam 21; session 3 cannot be written.
    db().exec(QStringLiteral("UPDATE t_kdsz SET kc3 = 1 WHERE ks_id = 21 AND gzdwdm = ?"), {Site2});
    ASSERT_TRUE(db().commit());
    auto *w = openSite(21, Site2);
    ASSERT_EQ(w->participation().openSessions(), (std::vector<int>{1, 3}));
    ASSERT_TRUE(tick(w, 1, 1, false));
    failUpdatesOfKc3();
    press(w->uo_save);
    EXPECT_FALSE(texts().contains(QStringLiteral("保存成功!")));
    EXPECT_EQ(marks(d1), QStringLiteral("N N N N"));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->uo_save->isEnabled());

    // Refresh after the failure shows the stored marks again.
    messages.answerYes();
    press(w->uo_refresh);
    EXPECT_EQ(ticks(w), QStringList{QStringLiteral("1:1111")});
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_TRUE(w->ddlb_2->isEnabled());
}

TEST_P(ParticipationWindowTest, TickAllWorksOnTheClampedSession)
{
    login(Role::Administrator);
    auto *w = openSite();
    const struct {
        const char *typed, *kept;
    } clamps[] = {{"0", "1"}, {"15", "10"}, {"7", "7"}, {"", "1"}};
    for (const auto &c : clamps) {
        w->em_1->setText(QString::fromUtf8(c.typed));
        emit w->em_1->modified();
        EXPECT_EQ(w->em_1->text(), QString::fromUtf8(c.kept)) << c.typed;
    }
    w->em_1->setText(QStringLiteral("4"));
    press(w->uo_2);
    EXPECT_EQ(ticks(w), (QStringList{QStringLiteral("1:1111"), QStringLiteral("2:1101"), QStringLiteral("3:0111")}));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_FALSE(w->ddlb_2->isEnabled());
    // Unticking a hidden session changes the grid, never the stored marks.
    w->em_1->setText(QStringLiteral("2"));
    press(w->uo_3);
    EXPECT_EQ(ticks(w), (QStringList{QStringLiteral("1:1011"), QStringLiteral("2:1001"), QStringLiteral("3:0011")}));
    press(w->uo_3);
    EXPECT_EQ(w->participation().groups().summaryValue(u"tj_2").toInteger(), 0);
    press(w->uo_save);
    EXPECT_EQ(marks(a1), QStringLiteral("999 4 N 999"));
    EXPECT_EQ(marks(b1), QStringLiteral("999 0 -1 999"));
    EXPECT_EQ(marks(c2), QStringLiteral("-1 N 999 999"));
}

TEST_P(ParticipationWindowTest, RefreshAndExamChangeAskOverUnsavedTicks)
{
    login(Role::Administrator);
    auto *w = openSite();
    ASSERT_TRUE(tick(w, 1, 1, false));
    messages.answerNo();
    press(w->uo_refresh);
    EXPECT_EQ(ticks(w).first(), QStringLiteral("1:0110"));
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_FALSE(w->ddlb_2->isEnabled());

    // Another exam: No keeps the exam and the ticks, Yes drops them.
    messages.answerNo();
    chooseText(w->ddlb_1, QStringLiteral("22 "));
    EXPECT_TRUE(w->ddlb_1->currentText().startsWith(QStringLiteral("21 ")));
    EXPECT_EQ(ticks(w).first(), QStringLiteral("1:0110"));
    EXPECT_EQ(lastText(), QStringLiteral("数据没有保存，真的要选择其他考试吗？"));
    messages.answerYes();
    chooseText(w->ddlb_1, QStringLiteral("22 "));
    EXPECT_EQ(w->participation().groups().rowCount(), 0);
    EXPECT_EQ(w->x_g(), 0);
    EXPECT_FALSE(w->uo_save->isEnabled());
    EXPECT_TRUE(w->ddlb_2->isEnabled());
    EXPECT_EQ(marks(a1), QStringLiteral("N 4 N -1"));
}

TEST_P(ParticipationWindowTest, ExportWritesTicksAsCheckMarksAndKeepsTheGrid)
{
    login(Role::Administrator);
    auto *w = openSite();
    ASSERT_TRUE(tick(w, 3, 1, true));
    const QStringList before = ticks(w);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gx.csv"));
    files.answer(path, QStringLiteral("CSV (*.csv)"));
    press(w->uo_1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    // Group 2 (1101 in sessions 1 … 4): ticks as √, clear boxes as a blank.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("√,√, ,√"))) << lines[2].toStdString();
    EXPECT_FALSE(lines[2].contains(QStringLiteral(",1,")));
    EXPECT_EQ(ticks(w), before);
    EXPECT_EQ(w->x_g(), 1);
    EXPECT_TRUE(w->uo_save->isEnabled());
}

TEST_P(ParticipationWindowTest, SiteUsersWorkOnTheirOwnSiteOnly)
{
    login(Role::Unit);
    auto *w = openSite(21, Site1);
    ASSERT_EQ(w->participation().site(), Site1);
    ASSERT_TRUE(tick(w, 1, 1, false));
    // The operator changed under the window: the save refuses.
    core::app().cz_bh = Site2;
    press(w->uo_save);
    EXPECT_EQ(lastText(), draw::OwnSiteOnlyText);
    EXPECT_EQ(marks(a1), QStringLiteral("N 4 N -1"));
    EXPECT_EQ(w->x_g(), 1);

    EXPECT_TRUE(draw::mayWorkOnSite(core::app(), Site2));
    EXPECT_FALSE(draw::mayWorkOnSite(core::app(), Site1));
    core::app().cz_bh.clear();
    EXPECT_FALSE(draw::mayOpenParticipation(core::app()));
}

TEST_P(ParticipationWindowTest, MemberNamesTakeTheRoomBesideTheSessions)
{
    // A group of three members named as long as the name column holds.
    const QString names[] = {QStringLiteral("欧阳𠮷明月欧阳明月欧阳明月欧阳明"), QStringLiteral("司马相如司马相如司马相如司马相如"),
                             QStringLiteral("诸葛孔明诸葛孔明诸葛孔明诸葛孔明")};
    for (int p = 1; p <= 3; ++p)
        seat(21, Site1, 4, p, {Null, Null, Null, Null}, QStringLiteral("0"), names[p - 1]);
    login(Role::Administrator);
    testsupport::SheetArea area;
    {
        auto *w = new w_jky_gx;
        QMdiSubWindow *sheet = area.open(w);
        EXPECT_TRUE(area.fills(sheet)) << sheet->width() << "x" << sheet->height();
        chooseText(w->ddlb_1, QStringLiteral("21 "));
        chooseText(w->ddlb_2, Site1);
        ASSERT_GT(w->dw_2->grid()->rowCount(), 0);
        EXPECT_EQ(testsupport::cutBesideRoom(*w->dw_2).toStdString(), "");
        area.save(QStringLiteral("w_jky_gx"));
        area.area().closeAllSubWindows();
        QApplication::processEvents();
    }
    auto *w = new draw::w_jky_cq;
    area.open(w);
    chooseText(w->ddlb_1, QStringLiteral("21 "));
    chooseText(w->ddlb_2, Site1);
    chooseText(w->ddlb_4, QStringLiteral("第01场"));
    ASSERT_NE(w->dw_2->grid(), nullptr);
    ASSERT_GT(w->dw_2->grid()->rowCount(), 0);
    EXPECT_EQ(testsupport::cutBesideRoom(*w->dw_2).toStdString(), "");
    area.save(QStringLiteral("w_jky_cq"));
    area.area().closeAllSubWindows();
    QApplication::processEvents();
}

// The room draw opens at the whole area, at 100 % and at 150 %.
TEST_P(ParticipationWindowTest, RoomDrawOpensAtTheWholeArea)
{
    login(Role::Administrator);
    for (double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        testsupport::SheetArea at(scale);
        QMdiSubWindow *sheet = at.open(new draw::w_jky_cq);
        EXPECT_TRUE(at.fills(sheet)) << sheet->width() << "x" << sheet->height();
        at.save(scale > 1 ? QStringLiteral("w_jky_cq_area_150") : QStringLiteral("w_jky_cq_area"));
        sheet->close();
        QApplication::processEvents();
    }
}

RUVO_DB_TEST_SUITE(ParticipationWindowTest);

} // namespace
