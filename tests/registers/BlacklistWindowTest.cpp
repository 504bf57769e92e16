// The blacklist w_hmd: the two lists of each role, the unit filter, picking a
// person, recording a bar (the checks in their order, with the focus they
// leave), and removing only the bar the user chose, after a question.
#include "WindowFixture.h"

#include "registers/blacklist/Blacklist.h"
#include "registers/staff/StaffActions.h"
#include "registers/blacklist/w_hmd.h"

#include "core/controls/uo_ddlb.h"
#include "core/controls/uo_dh_edit.h"
#include "core/controls/uo_editmask.h"

#include <QLabel>
#include <QKeyEvent>

using namespace regtest;
using registers::w_hmd;

namespace {

// Works the blacklist window over three people, the last of whom already has a stored bar. A click
// in the staff list dw_2 puts the person into st_bh and st_xm and makes that person's bar, if
// there is one, the current row of the bar list. cb_add then records a bar from the reason and the
// two dates, and cb_del removes the current bar after a question. Some tests let another client
// change the rows between picking and pressing, because both actions must find in the database
// what the window shows.
class BlacklistWindowTest : public WindowTest {
protected:
    // Builds the whole starting state, ids included, because two tests call TearDown and SetUp
    // again for each of their cases. The bar of the third person has a last day and no first day.
    void SetUp() override
    {
        WindowTest::SetUp();
        // The authority user of login(Role::Authority), at work.
        db().exec(QStringLiteral("INSERT INTO t_xskq_gly (dm, mc, zt, cw) VALUES ('01', '考务科', '1', '0')"));
        jia = addPerson(QStringLiteral("甲"), QStringLiteral("430102001"));
        yi = addPerson(QStringLiteral("乙"), QStringLiteral("430102001"), {}, QStringLiteral("2"));
        bing = addPerson(QStringLiteral("丙"), QStringLiteral("430102002"));
        db().exec(QStringLiteral("INSERT INTO t_hmd (xh, yy, js_sj) VALUES (?, '替考', ?)"),
                  {bing, sqlca().values().bindDate(QDate(2030, 1, 1))});
        db().commit();
    }
    // A click on the person's row of the staff list.
    static void pick(w_hmd *w, qint64 xh)
    {
        dw::Grid &staff = w->blacklist().staff();
        const int row = staff.find(QStringLiteral("xh=%1").arg(xh), 1, staff.rowCount());
        // A failed ASSERT leaves only this helper and not the test that called it, and the click
        // is then not sent. Row numbers start at 1, so anything below means the person is not in
        // the list.
        ASSERT_GT(row, 0);
        emit w->dw_2->clicked(row, QStringLiteral("xm"));
    }
    static QList<qint64> bars(w_hmd *w)
    {
        QList<qint64> out;
        for (int r = 1; r <= w->grid()->rowCount(); ++r)
            out << w->grid()->itemInteger(r, u"xh");
        return out;
    }
    // Sets all three fields each time; an empty string clears a field that was filled before.
    void fill(w_hmd *w, const QString &reason, const QString &first, const QString &last)
    {
        w->sle_1->setText(reason);
        w->em_6->setText(first);
        w->em_7->setText(last);
    }
    qint64 jia = 0, yi = 0, bing = 0;
};

TEST_P(BlacklistWindowTest, EachRoleSeesItsStaffAndBars)
{
    login(Role::Authority);
    auto *w = openWindow<w_hmd>();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("黑名单管理"));
    EXPECT_EQ(w->ddlb_2->itemText(0), QStringLiteral("--------- 全部"));
    EXPECT_EQ(w->ddlb_2->count(), 4);
    EXPECT_EQ(w->blacklist().staff().rowCount(), 3);
    EXPECT_EQ(bars(w), QList<qint64>{bing});
    EXPECT_EQ(w->grid()->displayText(1, w->grid()->columnIndex(u"gzdwdm")), QStringLiteral("二中"));
    EXPECT_EQ(w->grid()->displayText(1, w->grid()->columnIndex(u"js_sj")), QStringLiteral("2030-01-01"));
    EXPECT_TRUE(w->grid()->displayText(1, w->grid()->columnIndex(u"ks_sj")).isEmpty());
    for (core::uo_picbutton *b : {w->cb_1, w->cb_2, w->cb_3, w->cb_4})
        EXPECT_FALSE(b->isVisible());
    EXPECT_TRUE(w->cb_add->isEnabled());
    EXPECT_TRUE(w->cb_del->isEnabled());
    EXPECT_FALSE(w->grid()->isEditable(1, 1));
    EXPECT_FALSE(w->blacklist().staff().isEditable(1, 1));

    // The unit choice filters the staff list only, and forgets the person picked.
    pick(w, jia);
    EXPECT_EQ(w->st_xm->text(), QStringLiteral("甲"));
    // Entry 1 is the unit of the first two people, one of them added with 2 as the last argument,
    // which gives 2 in zrs and 1 in nan. The bar of the third person stays listed although that
    // person is now filtered out of the staff.
    w->ddlb_2->setCurrentIndex(1);
    emit w->ddlb_2->activated(1);
    EXPECT_EQ(w->blacklist().staff().rowCount(), 2);
    EXPECT_EQ(w->blacklist().staff().summaryValue(u"zrs").toInteger(), 2);
    EXPECT_EQ(w->blacklist().staff().summaryValue(u"nan").toInteger(), 1);
    EXPECT_EQ(bars(w), QList<qint64>{bing});
    EXPECT_TRUE(w->st_bh->text().isEmpty());
    EXPECT_TRUE(w->st_xm->text().isEmpty());

    login(Role::Unit);
    auto *own = openWindow<w_hmd>();
    // A unit sees its own two people and no bar, since the barred person belongs to another unit.
    EXPECT_EQ(own->ddlb_2->count(), 1);
    EXPECT_EQ(own->blacklist().staff().rowCount(), 2);
    EXPECT_TRUE(bars(own).isEmpty());
    EXPECT_FALSE(own->cb_add->isEnabled());
    EXPECT_FALSE(own->cb_del->isEnabled());
    EXPECT_TRUE(own->cb_add->isVisible());
}

TEST_P(BlacklistWindowTest, ChecksRunInTheirOrderAndLeaveTheFocus)
{
    login(Role::Authority);
    auto *w = openWindow<w_hmd>();
    // A widget has the keyboard focus only in the active window, so the focus checks below depend
    // on this call.
    QApplication::setActiveWindow(w);
    struct Case {
        bool pick;
        QString reason, first, last;
        QString message;
        QWidget *focus;
    };
    // Each case passes the checks before its own, so the message shows how far the run came. The
    // third has two impossible dates and must name the first of them; the last has two real dates
    // in the wrong order, 2022-03-01 and 2022-02-28.
    const std::vector<Case> cases{
        {false, QStringLiteral("作弊"), QStringLiteral("2022-03-01"), {}, QStringLiteral("请选择记入黑名单的工作人员！"), w->dw_2},
        {true, QStringLiteral("   "), QStringLiteral("2022-03-01"), {}, QStringLiteral("请输入该名工作人员被记入黑名单的原因！"), w->sle_1},
        {true, QStringLiteral("作弊"), QStringLiteral("2022-02-30"), QStringLiteral("2022-13-01"), QStringLiteral("请输入正确的起始日期！"), w->em_6},
        {true, QStringLiteral("作弊"), QStringLiteral("2022-03-01"), QStringLiteral("2022-13-01"), QStringLiteral("请输入正确的结束日期！"), w->em_7},
        {true, QStringLiteral("作弊"), {}, {}, QStringLiteral("请输入该名工作人员禁止参与教育考试工作的起止日期！"), w->em_6},
        {true, QStringLiteral("作弊"), QStringLiteral("2022-03-01"), QStringLiteral("2022-02-28"),
         QStringLiteral("请输入正确的起止日期，结束日期应大于起始日期！"), w->em_6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        w->st_bh->clear();
        w->st_xm->clear();
        if (c.pick)
            pick(w, jia);
        fill(w, c.reason, c.first, c.last);
        // Puts the focus on the button first, so that finding it elsewhere proves the refusal
        // moved it. The focus may sit in a child of the expected widget, which is why an ancestor
        // counts as well.
        w->cb_add->setFocus();
        press(w->cb_add);
        EXPECT_EQ(lastText(), c.message);
        EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
        EXPECT_TRUE(c.focus->hasFocus() || c.focus->isAncestorOf(QApplication::focusWidget()));
    }
    // The one bar is that of SetUp: none of the refusals stored anything.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_hmd")).toInt(), 1);
    // A person with a bar already.
    pick(w, bing);
    fill(w, QStringLiteral("作弊"), QStringLiteral("2022-03-01"), {});
    press(w->cb_add);
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("请名工作人员已经记入了黑名单"))) << lastText().toStdString();
}

TEST_P(BlacklistWindowTest, ARecordedBarBecomesTheCurrentRow)
{
    login(Role::Authority);
    auto *w = openWindow<w_hmd>();
    pick(w, yi);
    EXPECT_EQ(w->st_bh->text(), QString::number(yi));
    // The reason is stored without the blanks around it, and the same first and last day is
    // accepted as a bar of one day.
    fill(w, QStringLiteral(" 雷同试卷 "), QStringLiteral("2022-03-01"), QStringLiteral("2022-03-01"));
    press(w->cb_add);
    EXPECT_EQ(scalar(QStringLiteral("SELECT yy FROM t_hmd WHERE xh = ?"), {yi}).toString(), QStringLiteral("雷同试卷"));
    EXPECT_TRUE(w->st_bh->text().isEmpty());
    EXPECT_TRUE(w->st_xm->text().isEmpty());
    EXPECT_TRUE(w->sle_1->text().isEmpty());
    // The dates stay in place for the next person, while the person and the reason are cleared.
    EXPECT_EQ(w->em_6->text(), QStringLiteral("2022-03-01"));
    // The new bar stands above the older one, in the order of the numbers, so the current row is 1
    // and not the last.
    EXPECT_EQ(bars(w), (QList<qint64>{yi, bing}));
    EXPECT_EQ(w->grid()->currentRow(), 1);
    // Only the last day: a bar in force from now on until then.
    pick(w, jia);
    // em_6 still shows the day of the bar before; the empty second argument clears it, and NULL is
    // stored as the first day.
    fill(w, QStringLiteral("作弊"), {}, QStringLiteral("2023-01-31"));
    press(w->cb_add);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT ks_sj FROM t_hmd WHERE xh = ?"), {jia}).isNull());
    EXPECT_EQ(bars(w), (QList<qint64>{jia, yi, bing}));
    EXPECT_EQ(w->x_g(), 0);
}

// The reason box takes as many characters as its column holds, counted as
// the column counts them: 49 ideographs and 𠀀 typed or pasted are stored
// whole, and a character beyond them is not taken in half.
TEST_P(BlacklistWindowTest, TheReasonKeepsWholeCharactersUpToItsColumn)
{
    login(Role::Authority);
    auto *w = openWindow<w_hmd>();
    // Fifty characters but 51 UTF-16 units, since 𠀀 is a surrogate pair. A limit counted in units
    // would go wrong either way: 50 would cut the last character in two, and 51 would let half of
    // 𠀀 in after 49 ideographs and 甲.
    const QString full = QString(49, u'中') + QStringLiteral("𠀀");
    const struct {
        const char *how;
        QString input;
        QString kept;
    } cases[] = {
        {"typed", full, full},
        {"pasted", full, full},
        {"pasted beyond", QString(49, u'中') + QStringLiteral("𠀀𠀀"), full},
        {"pasted ending in half", QString(49, u'中') + QStringLiteral("甲𠀀"), QString(49, u'中') + u'甲'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        w->sle_1->clear();
        w->sle_1->setFocus();
        if (QLatin1String(c.how) == QLatin1String("typed")) {
            // Each character as an input method hands it over, 𠀀 in one piece.
            for (qsizetype i = 0; i < c.input.size();) {
                // Takes both units of a surrogate pair together, so the 51 units of the text
                // arrive as 50 key presses.
                const qsizetype n = c.input[i].isHighSurrogate() ? 2 : 1;
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c.input.mid(i, n));
                QCoreApplication::sendEvent(w->sle_1, &press);
                i += n;
            }
        } else
            w->sle_1->insert(c.input);
        EXPECT_EQ(w->sle_1->text(), c.kept);
    }
    pick(w, yi);
    w->sle_1->clear();
    // One character too many is dropped, and the stored text must equal the full one, so the box
    // and the column agree on the limit.
    w->sle_1->insert(full + QStringLiteral("甲"));
    w->em_6->setText(QStringLiteral("2022-03-01"));
    w->em_7->setText(QStringLiteral("2022-03-01"));
    press(w->cb_add);
    EXPECT_EQ(scalar(QStringLiteral("SELECT yy FROM t_hmd WHERE xh = ?"), {yi}).toString(), full);
}

// Another client changes the staff after the list was read and the person was
// picked: the bar goes to the person the window showed, or to nobody.
TEST_P(BlacklistWindowTest, ABarIsRecordedOnlyForThePersonShown)
{
    // Empties the staff, restarts the numbering and adds three people, the second under the name
    // of yi. That one gets number 2, which was also yi's, so a check by number and name alone
    // would take the new person for the one picked.
    const auto reimport = [](const char *sfzh) {
        return [sfzh](db::Sqlca &other, qint64) {
            ASSERT_TRUE(testsupport::Writes::once(other, QStringLiteral("DELETE FROM t_gzry")));
            ASSERT_EQ(registers::reseedStaffWhenEmpty(other).result, db::WriteResult::Done);
            for (const char *name : {"新人一", "乙", "新人三"})
                ASSERT_TRUE(testsupport::Writes::once(other, QStringLiteral("INSERT INTO t_gzry (xm, gzdwdm, sfzh, xbdm) VALUES (?, '430102001', ?, '1')"),
                                      {QString::fromUtf8(name), QString::fromLatin1(sfzh)}));
        };
    };
    // Each statement gets yi as its one bound value. The update of t_xskq_gly has no use for it
    // and takes it in with ? > 0, which holds for any number from 1 up.
    const auto statement = [](const char *sql) {
        return [sql](db::Sqlca &other, qint64 yi) { ASSERT_TRUE(testsupport::Writes::once(other, QString::fromUtf8(sql), {yi})); };
    };
    const QString changed = QStringLiteral("编号为%1的工作人员“乙”已被其他用户修改或删除，没有记入黑名单，请刷新后再试！");
    struct Case {
        const char *what;
        std::function<void(db::Sqlca &other, qint64 yi)> meanwhile;
        QString message; // %1: the number
    };
    const Case cases[] = {
        // The ordinary start of a year: every person deleted and imported
        // again, numbered from 1 anew; under 乙's number another 乙.
        {"deleted and imported again", reimport("430102198001011111"), changed},
        {"renamed", statement("UPDATE t_gzry SET xm = '新人二' WHERE xh = ?"), changed},
        {"deleted", statement("DELETE FROM t_gzry WHERE xh = ?"), changed},
        {"barred by another client", statement("INSERT INTO t_hmd (xh, yy) VALUES (?, '另一条')"),
         QStringLiteral("编号为%1的工作人员“乙”已被其他用户记入黑名单，请刷新后再试！")},
        {"the operator disabled", statement("UPDATE t_xskq_gly SET zt = '0' WHERE dm = '01' AND ? > 0"),
         QStringLiteral("您的账号已被停用，没有记入黑名单！")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from fresh tables, since the change made in one would spoil the next.
        TearDown();
        SetUp();
        login(Role::Authority);
        auto *w = openWindow<w_hmd>();
        pick(w, yi);
        ASSERT_EQ(w->st_xm->text(), QStringLiteral("乙"));
        fill(w, QStringLiteral("雷同试卷"), QStringLiteral("2022-03-01"), QStringLiteral("2022-03-01"));
        {
            // The other client has a connection of its own and leaves before the press, so the bar
            // is refused because of changed rows and not because of a lock still held.
            db::Sqlca other(QStringLiteral("other_client"));
            ASSERT_TRUE(other.connect(db().settings()));
            c.meanwhile(other, yi);
            other.disconnect();
        }
        // Counted after the other client's change, because one case adds a bar itself.
        const QVariant barsBefore = scalar(QStringLiteral("SELECT count(*) FROM t_hmd"));
        press(w->cb_add);
        EXPECT_EQ(lastText(), c.message.contains(u'%') ? c.message.arg(yi) : c.message);
        EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_hmd")), barsBefore);
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_hmd WHERE yy = '雷同试卷'")).toInt(), 0);
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_TRUE(w->st_bh->text().isEmpty()) << "the lists are read again; the person is picked anew";
    }
}

// Another client changes the bar after the list was read: removing takes the
// bar the window showed, or nothing.
TEST_P(BlacklistWindowTest, RemovingTakesOnlyTheBarShown)
{
    const QString changed = QStringLiteral("编号为%1的“丙”的黑名单记录已被其他用户修改或删除，没有删除任何记录，请刷新后再试！");
    struct Case {
        const char *what;
        QString sql; // with the new last day and 丙's number, or with no value
        int barsLeft;
        QString message;
    };
    // The statements with values take the date first and the number second. The delete uses the
    // date in js_sj <> ?, which holds for the stored 2030-01-01 against 2099-01-01. The second
    // case alters the last day alone, so an unchanged reason is not enough to let the removal
    // through.
    const Case cases[] = {
        {"replaced", QStringLiteral("UPDATE t_hmd SET yy = '新：伪造证件', js_sj = ? WHERE xh = ?"), 1, changed},
        {"its last day changed", QStringLiteral("UPDATE t_hmd SET js_sj = ? WHERE xh = ?"), 1, changed},
        {"removed", QStringLiteral("DELETE FROM t_hmd WHERE js_sj <> ? AND xh = ?"), 0, changed},
        {"the operator disabled", QStringLiteral("UPDATE t_xskq_gly SET zt = '0' WHERE dm = '01'"),
         1, QStringLiteral("您的账号已被停用，没有删除黑名单记录！")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        login(Role::Authority);
        auto *w = openWindow<w_hmd>();
        pick(w, bing);
        ASSERT_EQ(w->grid()->itemText(w->grid()->currentRow(), u"yy"), QStringLiteral("替考"));
        if (c.sql.contains(u'?'))
            otherClient(c.sql, {sqlca().values().bindDate(QDate(2099, 1, 1)), bing});
        else
            otherClient(c.sql);
        // Taken after the change, so the comparison below shows that the press altered nothing;
        // for the removed bar both readings are empty.
        const QVariant stored = scalar(QStringLiteral("SELECT yy FROM t_hmd WHERE xh = ?"), {bing});
        // The answer is set before the press, because the question is asked during it.
        messages.answerYes();
        press(w->cb_del);
        EXPECT_EQ(lastText(), c.message.contains(u'%') ? c.message.arg(bing) : c.message);
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_hmd WHERE xh = ?"), {bing}).toInt(), c.barsLeft);
        EXPECT_EQ(scalar(QStringLiteral("SELECT yy FROM t_hmd WHERE xh = ?"), {bing}), stored);
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(bars(w).size(), c.barsLeft) << "the list is read again";
    }
}

// Another program's trigger skips the insert without an error: the bar was
// not stored, and the window says so instead of showing it as recorded.
TEST_P(BlacklistWindowTest, ABarSkippedUnderneathIsNotToldAsRecorded)
{
    // Both triggers drop the row without an error: in PostgreSQL a BEFORE trigger that returns
    // NULL skips it, and in SQLite RAISE(IGNORE) abandons the insert. The number of rows stored, 0
    // instead of 1, is then the sign to go by.
    if (isPostgres()) {
        otherClient(QStringLiteral("CREATE FUNCTION skip_bar() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$"));
        otherClient(QStringLiteral("CREATE TRIGGER skip_bar BEFORE INSERT ON t_hmd FOR EACH ROW EXECUTE FUNCTION skip_bar()"));
    } else {
        otherClient(QStringLiteral("CREATE TRIGGER skip_bar BEFORE INSERT ON t_hmd BEGIN SELECT RAISE(IGNORE); END"));
    }
    login(Role::Authority);
    auto *w = openWindow<w_hmd>();
    pick(w, yi);
    fill(w, QStringLiteral("雷同试卷"), QStringLiteral("2022-03-01"), QStringLiteral("2022-03-01"));
    press(w->cb_add);
    EXPECT_EQ(lastText(), db::rowsDifferOutcome(1, 0).refusal) << texts().join(u'|').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_hmd WHERE xh = ?"), {yi}).toInt(), 0);
    EXPECT_FALSE(sqlca().inTransaction());
}

TEST_P(BlacklistWindowTest, RemovingTakesOnlyTheChosenBarAfterAQuestion)
{
    db().exec(QStringLiteral("INSERT INTO t_hmd (xh, yy, ks_sj) VALUES (?, '作弊', ?)"),
              {jia, sqlca().values().bindDate(QDate(2022, 1, 1))});
    db().commit();
    login(Role::Authority);
    auto *w = openWindow<w_hmd>();
    EXPECT_EQ(bars(w), (QList<qint64>{jia, bing}));
    // Nothing chosen yet, or a person without a bar picked: nothing to remove.
    press(w->cb_del);
    EXPECT_EQ(lastText(), QStringLiteral("请先选择需要删除的记录！"));
    // This person has no bar, so picking must leave no row chosen; otherwise the press would offer
    // to remove someone else's bar.
    pick(w, yi);
    press(w->cb_del);
    EXPECT_EQ(lastText(), QStringLiteral("请先选择需要删除的记录！"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_hmd")).toInt(), 2);

    // The person's bar, after a question naming the person.
    pick(w, bing);
    EXPECT_EQ(w->grid()->currentRow(), 2);
    messages.answerNo();
    press(w->cb_del);
    EXPECT_EQ(messages.last()->icon, platform::Icon::Question);
    EXPECT_TRUE(lastText().contains(QStringLiteral("丙"))) << lastText().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_hmd")).toInt(), 2);
    // Answering no kept the choice, so the same bar is asked about again without a new pick.
    messages.answerYes();
    press(w->cb_del);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_hmd WHERE xh = ?"), {bing}).toInt(), 0);
    EXPECT_EQ(bars(w), QList<qint64>{jia});
    // A bar clicked in the list is chosen too.
    emit w->dw_1->clicked(1, QStringLiteral("yy"));
    messages.answerYes();
    press(w->cb_del);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_hmd")).toInt(), 0);
    EXPECT_TRUE(bars(w).isEmpty());
    press(w->cb_del);
    EXPECT_EQ(lastText(), QStringLiteral("请先选择需要删除的记录！"));
}

TEST_P(BlacklistWindowTest, HeaderClicksSortTheStaffListBothWays)
{
    login(Role::Authority);
    auto *w = openWindow<w_hmd>();
    dw::Grid &staff = w->blacklist().staff();
    // Row 0 stands for the header. Each further click on the same title turns the order round,
    // starting from ascending.
    emit w->dw_2->clicked(0, QStringLiteral("xm_t"));
    EXPECT_EQ(staff.sortText(), QStringLiteral("xm A"));
    emit w->dw_2->clicked(0, QStringLiteral("xm_t"));
    EXPECT_EQ(staff.sortText(), QStringLiteral("xm D"));
    emit w->dw_2->clicked(0, QStringLiteral("xm_t"));
    EXPECT_EQ(staff.sortText(), QStringLiteral("xm A"));
    // A header click picks nobody.
    EXPECT_TRUE(w->st_bh->text().isEmpty());
}

RUVO_DB_TEST_SUITE(BlacklistWindowTest);

} // namespace
