// The room-draw window w_jky_cq: the session grid, the entry checks, both
// methods stored for every member, the completion (999 → 0, the method fixed
// once, the display asked for), failures that leave the database as it was,
// invariants over many seeds, clearing, sorting, the start room and exports.
#include "tests/draw/ScriptedRandom.h"
#include "tests/staffing/StaffingFixture.h"
#include "tests/support/EngineAtEachBox.h"
#include "tests/support/StoppedWrites.h"
#include "tests/support/TestDb.h"

#include "draw/common/DisplayRequest.h"
#include "draw/participation/Participation.h"
#include "draw/room/DrawSite.h"
#include "draw/room/Rights.h"
#include "draw/room/w_jky_cq.h"

#include "core/controls/uo_editmask.h"
#include "core/registry/WindowRegistry.h"
#include "platform/db/ExamLock.h"
#include "platform/report/PrintService.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <optional>
#include <set>

using draw::w_jky_cq;
using draw::room::DrawSite;
using regtest::Role;

namespace {

const QString Site1 = QStringLiteral("430102001");
const QString Site2 = QStringLiteral("430102002");
const QVariant N = QVariant(QMetaType(QMetaType::LongLong));
constexpr int Exam = 31;

// Stands in for the full-screen display: records what it was asked to show.
class FakeDisplay : public QWidget, public draw::DisplayTarget {
public:
    void showDraw(const draw::DisplayRequest &request) override
    {
        shown().push_back(request);
        deleteLater();
    }
    static std::vector<draw::DisplayRequest> &shown()
    {
        static std::vector<draw::DisplayRequest> requests;
        return requests;
    }
};

class DrawWindowTest : public stafftest::StaffingTest {
protected:
    void SetUp() override
    {
        StaffingTest::SetUp();
        FakeDisplay::shown().clear();
        core::WindowRegistry::instance().add(QString::fromLatin1(draw::DisplayWindow), [] { return new FakeDisplay; },
                                             core::WindowKind::Dialog);
        exam(Exam, QStringLiteral("期末考试"));
    }
    void TearDown() override
    {
        core::WindowRegistry::instance().remove(QString::fromLatin1(draw::DisplayWindow));
        StaffingTest::TearDown();
    }

    // The site's settings: rooms of the first sessions (the rest 0).
    void rooms(const QString &code, const QVariantList &kc, int jky = 3, int cqfs = 0)
    {
        site(Exam, code, kc, 0, jky);
        db().exec(QStringLiteral("UPDATE t_kdsz SET cqfs = ? WHERE ks_id = ? AND gzdwdm = ?"), {cqfs, Exam, code});
        db().commit();
    }
    // A group of `size` members at positions 1 … size, all with the marks of
    // the first sessions (the rest NULL); the staff numbers.
    QList<qint64> group(const QString &code, int fz, int size, const QVariantList &marks,
                        const QString &gzzt = QStringLiteral("0"), int firstPosition = 1)
    {
        QList<qint64> out;
        for (int p = firstPosition; p < firstPosition + size; ++p) {
            const qint64 xh = addPerson(QStringLiteral("组%1员%2").arg(fz).arg(p));
            db::Params v{Exam, xh, code, fz, p, gzzt};
            for (int s = 0; s < 10; ++s)
                v << (s < marks.size() ? marks[s] : N);
            db().exec(QStringLiteral("INSERT INTO t_ksry (ks_id, xh, gzdwdm, gzgwdm, fz, y_e_s, gzzt, "
                                     "kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10) "
                                     "VALUES (?, ?, ?, '01', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      v);
            out << xh;
        }
        EXPECT_TRUE(db().commit());
        return out;
    }
    // The stored marks of the first `n` sessions of a person ("N" for NULL).
    QString marks(qint64 xh, int n = 3)
    {
        QStringList cols;
        for (int s = 1; s <= 10; ++s)
            cols << QStringLiteral("kc%1").arg(s);
        db::Rows r = sqlca().exec(QStringLiteral("SELECT ") + cols.join(u',') + QStringLiteral(" FROM t_ksry WHERE xh = ?"),
                                  {xh});
        QStringList out;
        if (r.next())
            for (int c = 0; c < n; ++c)
                out << (r.isNull(c) ? QStringLiteral("N") : QString::number(r.value(c).toLongLong()));
        db().commit();
        return out.join(u' ');
    }
    // Every stored mark and method.
    QString snapshot()
    {
        QString out;
        db::Rows r = sqlca().exec(QStringLiteral("SELECT xh, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10 FROM t_ksry "
                                                 "ORDER BY xh"));
        while (r.next())
            for (int c = 0; c < 11; ++c)
                out += (r.isNull(c) ? QStringLiteral("N") : r.text(c)) + u' ';
        db::Rows k = sqlca().exec(QStringLiteral("SELECT gzdwdm, cqfs FROM t_kdsz ORDER BY ks_id, gzdwdm"));
        while (k.next())
            out += k.text(0) + u'=' + (k.isNull(1) ? QStringLiteral("N") : k.text(1)) + u' ';
        db().commit();
        return out;
    }
    QVariant cqfs(const QString &code = Site1)
    {
        return scalar(QStringLiteral("SELECT cqfs FROM t_kdsz WHERE ks_id = ? AND gzdwdm = ?"), {Exam, code});
    }
    w_jky_cq *openSession(int session, const QString &code = Site1)
    {
        auto *w = openWindow<w_jky_cq>();
        chooseText(w->ddlb_1, QString::number(Exam) + u' ');
        chooseText(w->ddlb_2, code);
        chooseText(w->ddlb_4, draw::room::sessionEntry(session));
        return w;
    }
    static void script(w_jky_cq *w, std::deque<int> picks)
    {
        w->randomSource = [picks] { return std::make_unique<drawtest::Scripted>(picks); };
    }
    // "fz:kc" of every row of the session grid, in its order.
    static QStringList shown(w_jky_cq *w)
    {
        dw::Grid &g = w->site().groups();
        QStringList out;
        for (int r = 1; r <= g.rowCount(); ++r)
            out << QStringLiteral("%1:%2").arg(g.itemInteger(r, u"fz")).arg(g.itemInteger(r, u"kc"));
        return out;
    }
    void failUpdates(const QString &table, const QString &column)
    {
        if (isPostgres()) {
            db().exec(QStringLiteral("CREATE OR REPLACE FUNCTION injected_failure() RETURNS trigger LANGUAGE plpgsql AS "
                                     "$$BEGIN RAISE EXCEPTION 'injected failure'; END$$"));
            db().exec(QStringLiteral("CREATE TRIGGER injected_%1 BEFORE UPDATE OF %2 ON %1 FOR EACH ROW "
                                     "EXECUTE FUNCTION injected_failure()")
                          .arg(table, column));
        } else {
            db().exec(QStringLiteral("CREATE TRIGGER injected_%1 BEFORE UPDATE OF %2 ON %1 "
                                     "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                          .arg(table, column));
        }
        ASSERT_TRUE(db().commit());
    }
};

TEST_P(DrawWindowTest, SiteAndSessionChoiceFillTheGridAndTheButtons)
{
    rooms(Site1, {3, 2, 0, 1}, 3, 2);
    rooms(Site2, {1}, 2);
    group(Site1, 1, 3, {2, 999});
    group(Site1, 2, 2, {-1, N});
    group(Site1, 3, 3, {1, -1});
    group(Site1, 4, 1, {0, 999});
    // Group 5: the off-duty member at position 1 does not count.
    group(Site1, 5, 1, {7, 7}, QStringLiteral("1"));
    group(Site1, 5, 1, {3, 999}, QStringLiteral("0"), 2);
    group(Site2, 1, 2, {999});

    login(Role::Unit);
    auto *w = openWindow<w_jky_cq>();
    chooseText(w->ddlb_1, QStringLiteral("31 "));
    EXPECT_EQ(entries(w->ddlb_2), QStringList{QStringLiteral("430102001 一中")});
    chooseText(w->ddlb_2, Site1);
    EXPECT_EQ(entries(w->ddlb_4), (QStringList{QStringLiteral("第01场"), QStringLiteral("第02场"), QStringLiteral("第04场")}));
    EXPECT_FALSE(w->ddlb_3->isEnabled()); // the site drew by method 2
    EXPECT_TRUE(w->ddlb_3->currentText().startsWith(u'2'));
    EXPECT_EQ(core::app().cqfs, 2);
    EXPECT_FALSE(w->uo_1->isEnabled());
    EXPECT_TRUE(w->uo_21->isEnabled());

    chooseText(w->ddlb_4, QStringLiteral("第01场"));
    EXPECT_EQ(shown(w), (QStringList{QStringLiteral("1:2"), QStringLiteral("3:1"), QStringLiteral("4:0"), QStringLiteral("5:3")}));
    EXPECT_EQ(w->site().groups().summaryValue(u"hj_cj").toInteger(), 4);
    EXPECT_EQ(w->site().groups().def().column(u"kc")->headerText, QStringLiteral("第01场"));
    EXPECT_EQ(w->st_kc->text(), QStringLiteral("3"));
    EXPECT_TRUE(w->uo_1->isEnabled());
    EXPECT_FALSE(w->uo_22->isEnabled());
    EXPECT_TRUE(w->uo_6->isEnabled() && w->uo_2->isEnabled());
    EXPECT_TRUE(w->dw_2->isColumnVisible(QStringLiteral("y_xh3")));

    chooseText(w->ddlb_4, QStringLiteral("第02场"));
    EXPECT_EQ(shown(w), (QStringList{QStringLiteral("1:0"), QStringLiteral("2:0"), QStringLiteral("4:0"), QStringLiteral("5:0")}));
    EXPECT_EQ(w->st_kc->text(), QStringLiteral("2"));

    // Choosing another exam leaves nothing to draw.
    chooseText(w->ddlb_1, QStringLiteral("31 "));
    EXPECT_EQ(w->site().groups().rowCount(), 0);
    for (auto *b : {w->uo_1, w->uo_22, w->uo_6, w->uo_2, w->uo_21, w->uo_3, w->uo_32})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

    // Authority users clear, they do not draw; two per room hides the third.
    login(Role::Administrator);
    w = openSession(1, Site2);
    EXPECT_FALSE(w->uo_1->isEnabled());
    EXPECT_TRUE(w->uo_22->isEnabled());
    EXPECT_FALSE(w->dw_2->isColumnVisible(QStringLiteral("y_xh3")));
    EXPECT_TRUE(w->ddlb_3->isEnabled());
    emit w->uo_1->clicked();
    EXPECT_EQ(lastText(), draw::room::DrawRefusedText);
}

// While 开始抽签 is off the window says what it waits for, each choice in
// turn, and to an authority user that the sites draw; while it is on it
// says nothing.
// Choosing the site reads its members, its groups and its settings
// together: on PostgreSQL one round trip, not one each; choosing a session
// reads the settings again in one. What they show is what each read gives.
TEST_P(DrawWindowTest, ChoosingTheSiteReadsItsListsTogether)
{
    rooms(Site1, {3, 2, 0, 1}, 3, 2);
    group(Site1, 1, 3, {2, 999});
    group(Site1, 2, 2, {-1, N});
    group(Site1, 3, 1, {0, 999}, QStringLiteral("1")); // off duty: not a member
    std::unique_ptr<testsupport::LinkedConnection> linked;
    if (isPostgres())
        linked = std::make_unique<testsupport::LinkedConnection>(db());
    dw::Grid members(draw::d_jky_cqjl());
    members.setTransObject(linked ? &linked->sqlca() : &sqlca());
    DrawSite site(members);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first" : "again");
        if (linked)
            linked->tripsSinceLast();
        ASSERT_EQ(site.load(Exam, Site1), DrawSite::Status::Done) << site.lastError().toStdString();
        if (linked) {
            EXPECT_EQ(linked->tripsSinceLast(), 1u);
        }
        EXPECT_EQ(site.members().rowCount(), 5);
        EXPECT_EQ(site.sessions(), (std::vector<int>{1, 2, 4}));
        EXPECT_EQ(site.storedMethod(), std::optional<int>(2));
        ASSERT_EQ(site.chooseSession(1), DrawSite::Status::Done);
        if (linked) {
            EXPECT_EQ(linked->tripsSinceLast(), 1u);
        }
        EXPECT_EQ(site.rooms(), 3);
        EXPECT_EQ(site.groups().rowCount(), 2);
    }
}

TEST_P(DrawWindowTest, TheDrawButtonSaysWhyItIsOff)
{
    rooms(Site1, {3, 2});
    group(Site1, 1, 3, {999, 999});
    const auto why = [](w_jky_cq *w) { return w->st_why->isVisible() ? w->st_why->text() : QString(); };
    for (const Role role : {Role::Unit, Role::Administrator}) {
        SCOPED_TRACE(int(role));
        login(role);
        auto *w = openWindow<w_jky_cq>();
        EXPECT_EQ(why(w), QStringLiteral("请先选择考试名称、考点名称和考试场次，再开始抽签。"));
        chooseText(w->ddlb_1, QString::number(Exam) + u' ');
        EXPECT_EQ(why(w), QStringLiteral("请先选择考点名称和考试场次，再开始抽签。"));
        chooseText(w->ddlb_2, Site1);
        EXPECT_EQ(why(w), QStringLiteral("请先选择考试场次，再开始抽签。"));
        chooseText(w->ddlb_4, QStringLiteral("第01场"));
        if (role == Role::Unit) {
            EXPECT_TRUE(w->uo_1->isEnabled());
            EXPECT_EQ(why(w), QString());
        } else {
            EXPECT_FALSE(w->uo_1->isEnabled());
            EXPECT_EQ(why(w), QStringLiteral("抽签由考点的用户进行；考试管理机构的用户可以查看、导出和清除抽签结果。"));
        }
        // Another exam: the choices begin again, and so does the sentence.
        chooseText(w->ddlb_1, QString::number(Exam) + u' ');
        EXPECT_EQ(why(w), QStringLiteral("请先选择考点名称和考试场次，再开始抽签。"));
        w->close();
        QCoreApplication::processEvents();
    }
}

TEST_P(DrawWindowTest, EntryChecksRefuseAndLeaveTheDatabaseAlone)
{
    rooms(Site1, {2, 0, 2, 4});
    for (int fz = 1; fz <= 3; ++fz)
        group(Site1, fz, 2, {999, N, 999, 999});
    login(Role::Unit);
    const QString before = snapshot();
    struct Case {
        int session;
        QString text;
    } cases[] = {
        {4, QStringLiteral("至少需要4组监考员，参加抽签的监考员仅有3组，无法完成抽签！")},
        {3, QStringLiteral("第01场考试还没有抽签，不能进行后续考试的抽签工作！")},
    };
    for (const Case &c : cases) {
        auto *w = openSession(c.session);
        script(w, {});
        press(w->uo_1);
        EXPECT_EQ(lastText(), c.text) << c.session;
        EXPECT_EQ(snapshot(), before) << c.session;
    }
    // Session 1 draws; drawn again it is refused; session 3 then passes even
    // though nobody has a mark in session 2, which has no rooms.
    auto *w = openSession(1);
    script(w, {1});
    press(w->uo_1);
    EXPECT_EQ(FakeDisplay::shown().size(), 1u);
    const QString drawn = snapshot();
    press(w->uo_1);
    EXPECT_EQ(lastText(), QStringLiteral("第01场考试已经抽签确定了各组监考员监考的考场！"));
    EXPECT_EQ(snapshot(), drawn);
    w = openSession(3);
    w->randomSource = [] { return platform::seededRandom(5); };
    press(w->uo_1);
    EXPECT_EQ(FakeDisplay::shown().size(), 2u);
    EXPECT_EQ(FakeDisplay::shown().back().session, 3);
}

TEST_P(DrawWindowTest, MethodOneHandsOnFromTheDrawnGroupToEveryMember)
{
    rooms(Site1, {6});
    std::map<int, QList<qint64>> members;
    for (int fz = 1; fz <= 6; ++fz)
        members[fz] = group(Site1, fz, fz == 2 ? 2 : 3, {999});
    login(Role::Unit);
    auto *w = openSession(1);
    script(w, {4});
    press(w->uo_1);
    const std::map<int, int> want{{4, 1}, {5, 2}, {6, 3}, {1, 4}, {2, 5}, {3, 6}};
    for (const auto &[fz, room] : want)
        for (qint64 xh : members[fz])
            EXPECT_EQ(marks(xh, 1), QString::number(room)) << fz;
    EXPECT_EQ(shown(w), (QStringList{QStringLiteral("1:4"), QStringLiteral("2:5"), QStringLiteral("3:6"),
                                     QStringLiteral("4:1"), QStringLiteral("5:2"), QStringLiteral("6:3")}));
    // The site's method is fixed by its first draw.
    EXPECT_EQ(cqfs().toInt(), 1);
    EXPECT_EQ(core::app().cqfs, 1);
    EXPECT_FALSE(w->ddlb_3->isEnabled());
    ASSERT_EQ(FakeDisplay::shown().size(), 1u);
    EXPECT_EQ(FakeDisplay::shown()[0].ksbh, QStringLiteral("31"));
    EXPECT_EQ(FakeDisplay::shown()[0].kddm, Site1);
    EXPECT_EQ(FakeDisplay::shown()[0].session, 1);
}

TEST_P(DrawWindowTest, MethodTwoFiveRoomsForSevenGroups)
{
    rooms(Site1, {N, N, N, N, 5});
    std::map<int, QList<qint64>> members;
    for (int fz = 1; fz <= 7; ++fz)
        members[fz] = group(Site1, fz, 2, {N, N, N, N, 999});
    members[8] = group(Site1, 8, 2, {N, N, N, N, N}); // takes part, no value
    members[9] = group(Site1, 9, 2, {N, N, N, N, -1});
    const auto other = group(Site2, 1, 2, {N, N, N, N, 999});
    login(Role::Unit);
    auto *w = openSession(5);
    EXPECT_EQ(w->site().groups().rowCount(), 8);
    w->ddlb_3->setCurrentIndex(1);
    w->em_1->setText(QStringLiteral("101"));
    // Rows 3, 3 (has a room), 7, 1, 5, 2: groups 3, 7, 1, 5, 2.
    script(w, {3, 3, 7, 1, 5, 2});
    press(w->uo_1);
    const std::map<int, QString> want{{3, "101"}, {7, "102"}, {1, "103"}, {5, "104"}, {2, "105"},
                                      {4, "0"},   {6, "0"},   {8, "N"},   {9, "-1"}};
    for (const auto &[fz, mark] : want)
        for (qint64 xh : members[fz])
            EXPECT_EQ(marks(xh, 5).section(u' ', 4), mark) << fz;
    EXPECT_EQ(marks(other[0], 5).section(u' ', 4), QStringLiteral("999"));
    EXPECT_EQ(cqfs().toInt(), 2);
    ASSERT_EQ(FakeDisplay::shown().size(), 1u);
    EXPECT_EQ(FakeDisplay::shown()[0].session, 5);
}

// A draw started while a unit already lives on the connection is refused:
// it writes nothing (the database error names the program's fault), the
// unit that lives goes on as it was, and the draw pressed once it is gone
// stores its marks.
TEST_P(DrawWindowTest, ADrawPressedWhileAUnitLivesIsRefusedAndWritesNothing)
{
    rooms(Site1, {6});
    std::map<int, QList<qint64>> members;
    for (int fz = 1; fz <= 6; ++fz)
        members[fz] = group(Site1, fz, fz == 2 ? 2 : 3, {999});
    login(Role::Unit);
    auto *w = openSession(1);
    script(w, {4});
    const QString before = snapshot();
    {
        testsupport::DialogsInsideOwnUnit ownUnit;
        ASSERT_TRUE(db().begin());
        press(w->uo_1);
        ASSERT_EQ(ownUnit.asked().size(), 1u);
        EXPECT_TRUE(ownUnit.asked()[0].contains(db::Sqlca::NestedUnitText)) << ownUnit.asked()[0].toStdString();
        EXPECT_TRUE(sqlca().inTransaction());
        EXPECT_TRUE(db().unit().usable()) << sqlca().errorMessage().toStdString();
        db().rollback();
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(FakeDisplay::shown().empty());
    script(w, {4});
    press(w->uo_1);
    const std::map<int, int> want{{4, 1}, {5, 2}, {6, 3}, {1, 4}, {2, 5}, {3, 6}};
    for (const auto &[fz, room] : want)
        for (qint64 xh : members[fz])
            EXPECT_EQ(marks(xh, 1), QString::number(room)) << fz;
    EXPECT_EQ(cqfs().toInt(), 1);
}

// Rooms or groups that changed since the session was shown: the draw reads
// them again under the site's lock, refuses and writes nothing; the session
// chosen again shows them as they now stand and draws by them; choosing a
// session reads the site's rooms as they stand.
TEST_P(DrawWindowTest, ChangesSinceTheSessionWasShownRefuseTheDrawUntilItIsChosenAgain)
{
    rooms(Site1, {3});
    std::map<int, QList<qint64>> members;
    for (int fz = 1; fz <= 4; ++fz)
        members[fz] = group(Site1, fz, 2, {999});
    login(Role::Unit);
    const struct Case {
        const char *name;
        const char *change; // made after the session was chosen
        QString rooms;      // shown when the session is chosen again
        QStringList listed; // the groups then listed
    } cases[] = {
        {"fewer rooms", "UPDATE t_kdsz SET kc1 = 2", QStringLiteral("2"),
         {QStringLiteral("1:0"), QStringLiteral("2:0"), QStringLiteral("3:0"), QStringLiteral("4:0")}},
        {"more rooms", "UPDATE t_kdsz SET kc1 = 4", QStringLiteral("4"),
         {QStringLiteral("1:0"), QStringLiteral("2:0"), QStringLiteral("3:0"), QStringLiteral("4:0")}},
        {"a group left", "UPDATE t_ksry SET kc1 = -1 WHERE fz = 4", QStringLiteral("3"),
         {QStringLiteral("1:0"), QStringLiteral("2:0"), QStringLiteral("3:0")}},
    };
    for (const Case &c : cases) {
        db().exec(QStringLiteral("UPDATE t_kdsz SET kc1 = 3, cqfs = 0"));
        db().exec(QStringLiteral("UPDATE t_ksry SET kc1 = 999"));
        db().commit();
        auto *w = openWindow<w_jky_cq>();
        chooseText(w->ddlb_1, QString::number(Exam) + u' ');
        chooseText(w->ddlb_2, Site1);
        chooseText(w->ddlb_4, draw::room::sessionEntry(1));
        db().exec(QString::fromLatin1(c.change));
        db().commit();
        const QString before = snapshot();
        script(w, {1});
        press(w->uo_1);
        EXPECT_EQ(lastText(), draw::room::ChangedText) << c.name;
        EXPECT_EQ(snapshot(), before) << c.name;
        EXPECT_FALSE(sqlca().inTransaction()) << c.name;
        EXPECT_TRUE(FakeDisplay::shown().empty()) << c.name;

        chooseText(w->ddlb_4, draw::room::sessionEntry(1));
        EXPECT_EQ(w->st_kc->text(), c.rooms) << c.name;
        EXPECT_EQ(shown(w), c.listed) << c.name;
        w->randomSource = [] { return platform::seededRandom(7); };
        press(w->uo_1);
        ASSERT_EQ(FakeDisplay::shown().size(), 1u) << c.name << " " << lastText().toStdString();
        FakeDisplay::shown().clear();
        std::multiset<QString> stored;
        for (const auto &[fz, xhs] : members) {
            const QString mark = marks(xhs[0], 1);
            EXPECT_EQ(marks(xhs[1], 1), mark) << c.name << " fz " << fz;
            if (mark.toInt() > 0)
                stored.insert(mark);
        }
        std::multiset<QString> want;
        for (int room = 1; room <= c.rooms.toInt(); ++room)
            want.insert(QString::number(room));
        EXPECT_EQ(stored, want) << c.name;
    }
    // Rooms changed after the site was chosen are shown when the session is.
    db().exec(QStringLiteral("UPDATE t_kdsz SET kc1 = 3, cqfs = 0"));
    db().exec(QStringLiteral("UPDATE t_ksry SET kc1 = 999"));
    db().commit();
    auto *w = openWindow<w_jky_cq>();
    chooseText(w->ddlb_1, QString::number(Exam) + u' ');
    chooseText(w->ddlb_2, Site1);
    db().exec(QStringLiteral("UPDATE t_kdsz SET kc1 = 2"));
    db().commit();
    chooseText(w->ddlb_4, draw::room::sessionEntry(1));
    EXPECT_EQ(w->st_kc->text(), QStringLiteral("2"));
}

// More groups than one store statement names: every placed group's members
// hold its room, the groups left without a room hold 0 for their 999, and
// the members of a group that does not take part keep their marks.
TEST_P(DrawWindowTest, ManyGroupsAllStoredWithTheRestSetToZero)
{
    constexpr int Groups = 70, Rooms = 66;
    rooms(Site1, {Rooms});
    std::map<int, QList<qint64>> members;
    for (int fz = 1; fz <= Groups; ++fz)
        members[fz] = group(Site1, fz, 1 + fz % 3, {999});
    const auto away = group(Site1, Groups + 1, 2, {-1});
    login(Role::Unit);
    auto *w = openSession(1);
    script(w, {40});
    press(w->uo_1);
    std::set<int> placed;
    int withoutRoom = 0;
    for (const auto &[fz, xhs] : members) {
        const QString mark = marks(xhs[0], 1);
        for (qint64 xh : xhs)
            EXPECT_EQ(marks(xh, 1), mark) << fz;
        if (mark == QStringLiteral("0")) {
            ++withoutRoom;
        } else {
            EXPECT_TRUE(placed.insert(mark.toInt()).second) << fz << " " << mark.toStdString();
        }
    }
    EXPECT_EQ(withoutRoom, Groups - Rooms);
    EXPECT_EQ(int(placed.size()), Rooms);
    EXPECT_EQ(*placed.begin(), 1);
    EXPECT_EQ(*placed.rbegin(), Rooms);
    for (qint64 xh : away)
        EXPECT_EQ(marks(xh, 1), QStringLiteral("-1"));
}

TEST_P(DrawWindowTest, RoomsStayBelow999)
{
    rooms(Site1, {10});
    std::map<int, qint64> first;
    for (int fz = 1; fz <= 10; ++fz)
        first[fz] = group(Site1, fz, 1, {999})[0];
    login(Role::Unit);
    auto *w = openSession(1);
    const QString before = snapshot();
    w->em_1->setText(QStringLiteral("990"));
    script(w, {});
    press(w->uo_1);
    EXPECT_EQ(lastText(), draw::room::StartRoomTooHighText);
    EXPECT_EQ(snapshot(), before);

    w->em_1->setText(QStringLiteral("985"));
    script(w, {3});
    press(w->uo_1);
    for (int fz = 1; fz <= 10; ++fz)
        EXPECT_EQ(marks(first[fz], 1), QString::number(985 + (fz - 3 + 10) % 10)) << fz;
}

TEST_P(DrawWindowTest, FailedDrawsLeaveTheDatabaseAsItWas)
{
    rooms(Site1, {2, 2});
    // Both groups had the first room in session 1: method 1 finds no group.
    group(Site1, 1, 2, {1, 999});
    group(Site1, 2, 2, {1, 999});
    login(Role::Unit);
    auto *w = openSession(2);
    const QString before = snapshot();
    w->randomSource = [] { return std::make_unique<drawtest::Constant>(1); };
    press(w->uo_1);
    EXPECT_EQ(lastText(), draw::room::FailedText);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(shown(w), (QStringList{QStringLiteral("1:0"), QStringLiteral("2:0")}));
    EXPECT_TRUE(FakeDisplay::shown().empty());

    // Group 2 may now take the first room; the marks refuse to change: the
    // draw is rolled back and can be made again.
    db().exec(QStringLiteral("UPDATE t_ksry SET kc1 = 2 WHERE fz = 2"));
    db().commit();
    const QString second = snapshot();
    failUpdates(QStringLiteral("t_ksry"), QStringLiteral("kc2"));
    script(w, {2});
    press(w->uo_1);
    EXPECT_EQ(lastText(), draw::room::FailedText);
    EXPECT_EQ(snapshot(), second);
    EXPECT_EQ(shown(w), (QStringList{QStringLiteral("1:0"), QStringLiteral("2:0")}));
    EXPECT_EQ(w->site().members().modifiedCount(), 0);
    EXPECT_TRUE(FakeDisplay::shown().empty());
}

TEST_P(DrawWindowTest, MethodWrittenOnceAndInTheSameTransaction)
{
    rooms(Site1, {1, 1});
    group(Site1, 1, 1, {999, 999});
    group(Site1, 2, 1, {999, 999});
    login(Role::Unit);
    // The method cannot be stored: the marks go back too, the window closes.
    failUpdates(QStringLiteral("t_kdsz"), QStringLiteral("cqfs"));
    auto *w = openSession(1);
    const QString before = snapshot();
    script(w, {1});
    press(w->uo_1);
    QCoreApplication::processEvents();
    ASSERT_NE(messages.last(), nullptr);
    EXPECT_EQ(messages.last()->title, QStringLiteral("数据库错误"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(w->isVisible());

    db().exec(isPostgres() ? QStringLiteral("DROP TRIGGER injected_t_kdsz ON t_kdsz") : QStringLiteral("DROP TRIGGER injected_t_kdsz"));
    db().commit();
    w = openSession(1);
    w->ddlb_3->setCurrentIndex(1);
    script(w, {1});
    press(w->uo_1);
    EXPECT_EQ(cqfs().toInt(), 2);
    // A later session draws by the stored method and writes none.
    w = openSession(2);
    failUpdates(QStringLiteral("t_kdsz"), QStringLiteral("cqfs"));
    script(w, {2});
    press(w->uo_1);
    EXPECT_EQ(FakeDisplay::shown().size(), 2u);
    EXPECT_EQ(cqfs().toInt(), 2);
}

TEST_P(DrawWindowTest, InvariantsOverSeeds)
{
    rooms(Site1, {4, 3, 0, 4});
    rooms(Site2, {1});
    std::map<int, QList<qint64>> members;
    for (int fz = 1; fz <= 6; ++fz)
        members[fz] = group(Site1, fz, 1 + fz % 3, {});
    const auto offDuty = group(Site1, 1, 1, {}, QStringLiteral("1"), 4);
    const auto other = group(Site2, 1, 2, {999, 999, 999, 999});
    login(Role::Unit);
    auto *w = openWindow<w_jky_cq>();
    chooseText(w->ddlb_1, QStringLiteral("31 "));
    chooseText(w->ddlb_2, Site1);
    DrawSite &site = w->site();
    const int roomsOf[] = {4, 3, 0, 4};
    int draws = 0;
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        // Fresh participation: -1, 999 or NULL per group and session.
        auto rnd = platform::seededRandom(seed);
        db().exec(QStringLiteral("UPDATE t_kdsz SET cqfs = 0"));
        for (const auto &[fz, xhs] : members) {
            db::Params p;
            for (int s = 0; s < 4; ++s) {
                const int pick = rnd->oneTo(6);
                p << (pick == 1 ? QVariant(-1) : pick == 2 ? N : QVariant(999));
            }
            p << Exam << Site1 << fz;
            db().exec(QStringLiteral("UPDATE t_ksry SET kc1 = ?, kc2 = ?, kc3 = ?, kc4 = ? WHERE ks_id = ? AND gzdwdm = ? "
                                     "AND fz = ? AND gzzt = '0'"),
                      p);
        }
        db().commit();
        ASSERT_EQ(site.load(Exam, Site1), DrawSite::Status::Done); // the site chosen again
        const draw::room::Method method = seed % 2 ? draw::room::Method::FirstRoomDrawn : draw::room::Method::AllRoomsDrawn;
        int fixedMethods = 0, drawnSessions = 0;
        for (int session : {1, 2, 4}) {
            ASSERT_EQ(site.chooseSession(session), DrawSite::Status::Done);
            const QString before = snapshot();
            std::map<qint64, QString> marksBefore;
            for (const auto &[fz, xhs] : members)
                for (qint64 xh : xhs)
                    marksBefore[xh] = marks(xh, 4);
            const int start = rnd->oneTo(20);
            auto random = platform::seededRandom(seed * 100 + session);
            const auto done = site.draw(core::app(), method, start, *random);
            const std::string ctx = "seed " + std::to_string(seed) + " session " + std::to_string(session);
            if (!done.outcome.done()) {
                EXPECT_EQ(snapshot(), before) << ctx << " " << done.outcome.refusal.toStdString();
                break; // the later sessions wait for this one
            }
            ++drawnSessions;
            ++draws;
            fixedMethods += done.methodFixed;
            std::multiset<int> got;
            for (const auto &[fz, xhs] : members) {
                std::set<QString> groupMarks;
                for (qint64 xh : xhs) {
                    const QString now = marks(xh, 4);
                    groupMarks.insert(now.section(u' ', session - 1, session - 1));
                    // The other sessions keep their marks; 999 becomes 0, NULL
                    // and -1 stay unless the group got a room.
                    const QString was = marksBefore[xh].section(u' ', session - 1, session - 1);
                    const QString is = now.section(u' ', session - 1, session - 1);
                    for (int s = 0; s < 4; ++s)
                        if (s != session - 1)
                            EXPECT_EQ(now.section(u' ', s, s), marksBefore[xh].section(u' ', s, s)) << ctx;
                    if (is.toInt() <= 0) {
                        EXPECT_EQ(is, was == QStringLiteral("999") ? QStringLiteral("0") : was) << ctx;
                    } else {
                        EXPECT_NE(was, QStringLiteral("-1")) << ctx;
                    }
                }
                ASSERT_EQ(groupMarks.size(), 1u) << ctx << " fz " << fz; // all members alike
                const QString m = *groupMarks.begin();
                if (m.toInt() > 0)
                    got.insert(m.toInt());
            }
            std::multiset<int> want;
            for (int r = 0; r < roomsOf[session - 1]; ++r)
                want.insert(start + r);
            EXPECT_EQ(got, want) << ctx;
            for (qint64 xh : offDuty)
                EXPECT_EQ(marks(xh, 4), QStringLiteral("N N N N")) << ctx;
            for (qint64 xh : other)
                EXPECT_EQ(marks(xh, 4), QStringLiteral("999 999 999 999")) << ctx;
        }
        // The method is stored by the first draw only.
        EXPECT_EQ(fixedMethods, drawnSessions ? 1 : 0) << seed;
        EXPECT_EQ(cqfs().toInt(), drawnSessions ? int(method) : 0) << seed;
    }
    // Enough draws went through for the checks to say something.
    EXPECT_GE(draws, 24);
}

TEST_P(DrawWindowTest, ClearingFromASessionOn)
{
    QVariantList all;
    for (int s = 0; s < 10; ++s)
        all << 1;
    rooms(Site1, all, 3, 1);
    const QVariantList row{3, 5, 0, -1, N, 999, 2, 1, 4, 6};
    login(Role::Administrator);
    struct Case {
        int session;
        QString after;
        bool methodReset;
    } cases[] = {
        {3, QStringLiteral("3 5 999 -1 N 999 999 999 999 999"), false},
        {1, QStringLiteral("999 999 999 -1 N 999 999 999 999 999"), true},
        {10, QStringLiteral("3 5 0 -1 N 999 2 1 4 999"), false},
    };
    for (const Case &c : cases) {
        db().exec(QStringLiteral("DELETE FROM t_ksry"));
        db().exec(QStringLiteral("UPDATE t_kdsz SET cqfs = 1"));
        db().commit();
        const auto a = group(Site1, 1, 2, row);
        const auto b = group(Site1, 2, 1, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1});
        auto *w = openSession(c.session);
        messages.answerYes();
        press(w->uo_22);
        const QString question = QStringLiteral("本操作仅在考点发生误操作的情况下使用！\n确认要清除这个考点第%1-10场的抽签记录吗？")
                                     .arg(c.session, 2, 10, QLatin1Char('0'));
        EXPECT_TRUE(texts().contains(question)) << c.session;
        EXPECT_EQ(lastText(), draw::room::ClearedText);
        for (qint64 xh : a)
            EXPECT_EQ(marks(xh, 10), c.after) << c.session;
        EXPECT_EQ(marks(b[0], 10), QStringLiteral("-1 -1 -1 -1 -1 -1 -1 -1 -1 -1"));
        EXPECT_EQ(cqfs().toInt(), c.methodReset ? 0 : 1) << c.session;
        EXPECT_EQ(w->ddlb_3->isEnabled(), c.methodReset) << c.session;
        for (const QString &g : shown(w))
            EXPECT_TRUE(g.endsWith(QStringLiteral(":0"))) << c.session;
    }
}

TEST_P(DrawWindowTest, ClearingRefusalsAndFailuresWriteNothing)
{
    rooms(Site1, {1, 1}, 3, 1);
    const auto a = group(Site1, 1, 2, {4, N});
    login(Role::Administrator);
    auto *w = openSession(2);
    press(w->uo_22);
    EXPECT_EQ(lastText(), draw::room::ClearNothingText);

    w = openSession(1);
    const QString before = snapshot();
    messages.answerNo();
    press(w->uo_22);
    EXPECT_EQ(snapshot(), before);

    // The method cannot be reset: the cleared marks are not kept either.
    failUpdates(QStringLiteral("t_kdsz"), QStringLiteral("cqfs"));
    messages.answerYes();
    press(w->uo_22);
    EXPECT_EQ(lastText(), draw::room::ClearFailedText);
    EXPECT_FALSE(texts().contains(draw::room::ClearedText));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(shown(w), QStringList{QStringLiteral("1:4")});

    failUpdates(QStringLiteral("t_ksry"), QStringLiteral("kc1"));
    messages.answerYes();
    {
        // The list's error and the failure come once the unit has ended.
        const testsupport::EngineAtEachBox engine(messages, db());
        press(w->uo_22);
        EXPECT_TRUE(engine.idleAtEveryBox());
    }
    EXPECT_EQ(lastText(), draw::room::ClearFailedText);
    EXPECT_EQ(snapshot(), before);

    // A site user never clears, whatever the buttons say.
    login(Role::Unit);
    emit w->uo_22->clicked();
    EXPECT_EQ(lastText(), draw::room::ClearRefusedText);
}

// Two clients: while another client holds the site, a draw and a clearing
// wait briefly, say the exam is busy and write nothing.
TEST_P(DrawWindowTest, DrawAndClearingWaitForTheSiteLock)
{
    rooms(Site1, {6});
    for (int fz = 1; fz <= 6; ++fz)
        group(Site1, fz, 3, {999});
    rooms(Site2, {1, 1}, 3, 1);
    group(Site2, 1, 2, {4, N});
    const QString before = snapshot();
    login(Role::Unit);
    auto *w = openSession(1);
    script(w, {4});
    {
        const auto other = otherClientHoldingLock(Exam, Site1);
        press(w->uo_1);
        EXPECT_EQ(lastText(), examBusyText());
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_EQ(snapshot(), before);

    login(Role::Administrator);
    w = openSession(1, Site2);
    {
        const auto other = otherClientHoldingLock(Exam, Site2);
        messages.answerYes();
        press(w->uo_22);
        EXPECT_EQ(lastText(), examBusyText());
        EXPECT_FALSE(sqlca().inTransaction());
    }
    EXPECT_EQ(snapshot(), before);
}

// Another client holds the site (on SQLite the database) a little longer
// than the bound, then lets go: the draw and the clearing end busy, store
// nothing, leave the connection idle, and its next save is stored.
TEST_P(DrawWindowTest, DrawAndClearingHeldJustPastTheBoundEndBusyAndTheNextSaveIsStored)
{
    rooms(Site1, {6});
    for (int fz = 1; fz <= 6; ++fz)
        group(Site1, fz, 3, {999});
    rooms(Site2, {1, 1}, 3, 1);
    group(Site2, 1, 2, {4, N});
    login(Role::Unit);
    auto *w = openSession(1);
    const core::AppState unit = core::app();
    drawtest::Scripted random({4});
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {{"draw", testsupport::holdingExam(Exam),
          [&] { return testsupport::told(w->site().draw(unit, draw::room::Method::FirstRoomDrawn, 1, random).outcome, sqlca()); }}});
    login(Role::Administrator);
    w = openSession(1, Site2);
    const core::AppState administrator = core::app();
    testsupport::expectEachHeldOrStoppedStoresNothing(
        db(), sqlca(),
        {{"clearing", testsupport::holdingExam(Exam),
          [&] { return testsupport::told(w->site().clear(administrator).outcome, sqlca()); }}});
}

TEST_P(DrawWindowTest, SortStartRoomAndExports)
{
    rooms(Site1, {2});
    const auto g1 = group(Site1, 1, 3, {2});
    group(Site1, 2, 3, {1});
    group(Site1, 3, 3, {-1});
    login(Role::Unit);
    auto *w = openSession(1);
    dw::Grid &g = w->site().groups();
    const struct {
        const char *header;
        QStringList order;
    } clicks[] = {
        {"fz_t", {QStringLiteral("1:2"), QStringLiteral("2:1")}},
        {"fz_t", {QStringLiteral("2:1"), QStringLiteral("1:2")}},
        {"fz_t", {QStringLiteral("1:2"), QStringLiteral("2:1")}},
        {"kc_t", {QStringLiteral("2:1"), QStringLiteral("1:2")}},
        {"fz", {QStringLiteral("2:1"), QStringLiteral("1:2")}},
    };
    for (const auto &c : clicks) {
        emit w->dw_2->clicked(0, QString::fromLatin1(c.header));
        EXPECT_EQ(shown(w), c.order) << c.header;
    }
    EXPECT_EQ(g.summaryValue(u"hj_cj").toInteger(), 2);
    // Chosen again, the session lists its groups by group, in no order the
    // user gave: a click sorts ascending again.
    chooseText(w->ddlb_4, draw::room::sessionEntry(1));
    EXPECT_EQ(shown(w), (QStringList{QStringLiteral("1:2"), QStringLiteral("2:1")}));
    emit w->dw_2->clicked(0, QStringLiteral("kc_t"));
    EXPECT_EQ(shown(w), (QStringList{QStringLiteral("2:1"), QStringLiteral("1:2")}));

    const std::pair<const char *, const char *> clamps[] = {{"0", "1"}, {"", "1"}, {"991", "990"}, {"9999", "990"}, {"500", "500"}};
    for (const auto &[typed, kept] : clamps) {
        w->em_1->setText(QString::fromLatin1(typed));
        emit w->em_1->modified();
        EXPECT_EQ(w->em_1->text(), QString::fromLatin1(kept)) << typed;
    }

    // This session: the grid's rows in the order shown.
    QTemporaryDir dir;
    const auto lines = [](const QString &path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(f.readAll()).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    };
    files.answer(dir.filePath(QStringLiteral("one.csv")), QStringLiteral("CSV (*.csv)"));
    press(w->uo_2);
    QStringList one = lines(dir.filePath(QStringLiteral("one.csv")));
    ASSERT_EQ(one.size(), 3);
    EXPECT_TRUE(one[1].startsWith(QStringLiteral("31,430102001,2,"))) << one[1].toStdString();
    EXPECT_TRUE(one[1].endsWith(QStringLiteral(",1")));

    // All sessions: every group with its position-1 marks, read afresh.
    db().exec(QStringLiteral("UPDATE t_ksry SET kc2 = 7 WHERE xh = ?"), {g1[0]});
    db().commit();
    files.answer(dir.filePath(QStringLiteral("all.csv")), QStringLiteral("CSV (*.csv)"));
    press(w->uo_3);
    QStringList all = lines(dir.filePath(QStringLiteral("all.csv")));
    ASSERT_EQ(all.size(), 4);
    EXPECT_TRUE(all[1].startsWith(QStringLiteral("31,430102001,1,组1员1,组1员2,组1员3,2,7,"))) << all[1].toStdString();
    EXPECT_TRUE(all[3].startsWith(QStringLiteral("31,430102001,3,"))) << all[3].toStdString();

    // The views hand the display the site and the session, or 0 for all.
    press(w->uo_6);
    press(w->uo_21);
    ASSERT_EQ(FakeDisplay::shown().size(), 2u);
    EXPECT_EQ(FakeDisplay::shown()[0].session, 1);
    EXPECT_EQ(FakeDisplay::shown()[1].session, 0);
    EXPECT_EQ(FakeDisplay::shown()[1].kddm, Site1);

    // The print button prints the site's registration sheet.
    rpt::ScriptedPrinting printing;
    press(w->uo_32);
    EXPECT_EQ(printing.jobs().size(), 1u);
}

RUVO_DB_TEST_SUITE(DrawWindowTest);

} // namespace
