// Publication of an arrangement: the exams offered, the group check on the
// rows as they are at publication, the move into the staff-on-duty table and
// its all-or-nothing transaction.
#include "StaffingFixture.h"

#include "staffing/publish/Publication.h"
#include "staffing/publish/w_gbap.h"

#include "platform/grid/BandView.h"
#include "platform/grid/GridView.h"

#include "core/AppState.h"

using namespace stafftest;
using regtest::Role;
using db::WriteResult;

namespace {

// Some SQL below spells this id out as 30, in the plan rows of seed() and in two cases of the
// incomplete-arrangement test, so a new value has to be carried there too.
constexpr int Exam = 30;

// Starts from one arrangement of exam 30 that is complete and can be published; a test then spoils
// one detail and looks at the result. The helpers write through db() and commit, so their work is
// finished before the publication runs on sqlca(). Tests of a refusal take the text of tables()
// before the call and compare it afterwards.
class PublicationTest : public StaffingTest {
public: // the case table changes the data through these
    void SetUp() override
    {
        StaffingTest::SetUp();
        login(Role::Administrator);
        seed();
    }

    // Empties the exam tables and lays the arrangement out afresh.
    void reset()
    {
        // The people in t_gzry are kept. place() allows for that by adding a person only when the
        // number is not there yet.
        for (const char *t : {"t_ksry", "t_ksry_tj", "t_jky_dp", "t_kdsz", "t_ksjh"})
            sql(QStringLiteral("DELETE FROM ") + QLatin1String(t));
        seed();
    }

    // Both sites need one group (one room, no reserves) and have it filled: 101 and 102 at the
    // first, 201 to 203 at the second. 301 has a site but group 0 and moves as well, which makes
    // six rows to move. 401 to 403 have no site and stay, which makes three.
    void seed()
    {
        // The blanks around the name are deliberate: the exam list and the window are expected to
        // show it trimmed.
        exam(Exam, QStringLiteral(" 春季高考 "));
        // The department "01" is what the authority user's list is narrowed to. Exams 32 to 34
        // each give a different ground for being left out of the list: the last argument "1", a
        // row already on duty, and no working row at all.
        exam(31, QStringLiteral("成人高考"), QStringLiteral("01"));
        exam(32, QStringLiteral("已归档"), QStringLiteral("00"), QStringLiteral("1"));
        exam(33, QStringLiteral("已公布"));
        exam(34, QStringLiteral("无人员"));
        // 一中: two per room, one room; 二中: three per room, one room.
        site(Exam, QStringLiteral("430102001"), 2, 0, {1});
        site(Exam, QStringLiteral("430102002"), 3, 0, {1});
        place(Exam, 101, "01", QStringLiteral("430102001"), 1, 1);
        place(Exam, 102, "01", QStringLiteral("430102001"), 1, 2);
        place(Exam, 201, "01", QStringLiteral("430102002"), 1, 1);
        place(Exam, 202, "01", QStringLiteral("430102002"), 1, 2);
        place(Exam, 203, "01", QStringLiteral("430102002"), 1, 3);
        place(Exam, 301, "02", QStringLiteral("430102001"), 0, 0);
        // Three forms of "no site" follow: blanks, an empty text and NULL. All three must stay
        // behind at publication.
        place(Exam, 401, "02", QStringLiteral("   "), 0, 0);
        place(Exam, 402, "02", QString(""), 0, 0);
        place(Exam, 403, "01", QVariant(), 0, 0);
        place(31, 101, "01", QVariant(), 0, 0);
        place(32, 101, "01", QVariant(), 0, 0);
        place(33, 101, "01", QVariant(), 0, 0);
        // The person on duty is not the one in the working row, so exam 33 is left out for having
        // staff on duty at all, not for a matching person.
        onDuty(33, 102);
        // The plan row of exam 31 is there to show that publishing exam 30 deletes no other exam's
        // plan.
        db().exec(QStringLiteral("INSERT INTO t_jky_dp (ks_id, gzdwdm, gzdwdm2, rs_l, rs_n) VALUES "
                                 "(30, '430102001', '430102002', 1, 1), (30, '430102002', '430102001', 2, 0), "
                                 "(31, '430102001', '430102002', 1, 1)"));
        db().commit();
    }

    // jky is the number of members per room, byjk the number of reserve groups, and rooms the room
    // counts of the sessions from kc1 on. Sessions not given become NULL, not 0: {1} stores kc1 =
    // 1 and leaves kc2 to kc10 NULL.
    void site(int ksId, const QString &code, const QVariant &jky, const QVariant &byjk, const QVariantList &rooms)
    {
        db::Params params{ksId, code, jky, byjk};
        for (int s = 0; s < 10; ++s)
            params << (s < rooms.size() ? rooms[s] : QVariant());
        db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, jky, byjk, kc1, kc2, kc3, kc4, kc5, kc6, kc7, "
                                 "kc8, kc9, kc10) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  params);
        db().commit();
    }
    // Puts a person into group fz at position pos of a site. The same number may be placed in
    // several exams, since the person is inserted once.
    void place(int ksId, qint64 xh, const char *post, const QVariant &site, int fz, int pos)
    {
        // Number 0 gets a working row but no person; the "staff number 0" case relies on this to
        // fill a position with nobody.
        if (xh > 0)
            db().exec(QStringLiteral("INSERT INTO t_gzry (xh, xm, xbdm, gzdwdm) SELECT ?, ?, '1', '430102001' "
                                     "WHERE NOT EXISTS (SELECT 1 FROM t_gzry WHERE xh = ?)"),
                      {xh, QStringLiteral("人%1").arg(xh), xh});
        db().exec(QStringLiteral("INSERT INTO t_ksry_tj (ks_id, xh, gzgwdm, sh, gzdwdm, fz, y_e_s) "
                                 "VALUES (?, ?, ?, '1', ?, ?, ?)"),
                  {ksId, xh, QString::fromLatin1(post), site, fz, pos});
        db().commit();
    }
    void sql(const QString &text, const db::Params &params = {})
    {
        db().exec(text, params);
        db().commit();
    }
    // A table name cannot be a bound parameter, so it goes into the text; the exam id is bound.
    int count(const QString &table, int ksId = Exam)
    {
        return scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE ks_id = ?").arg(table), {ksId}).toInt();
    }
    // The three tables the publication touches, as one text.
    QString tables()
    {
        QStringList out;
        for (const QString &t : {QStringLiteral("t_ksry"), QStringLiteral("t_ksry_tj"), QStringLiteral("t_jky_dp")}) {
            db::Rows rows = sqlca().exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2, 3").arg(t));
            while (rows.next()) {
                QStringList cells;
                // NULL is written as ~ to tell it from an empty text.
                for (int c = 0; c < rows.columnCount(); ++c)
                    cells << (rows.isNull(c) ? QStringLiteral("~") : rows.text(c));
                out << t + u':' + cells.join(u'|');
            }
        }
        return out.join(u'\n');
    }
};

TEST_P(PublicationTest, OffersTheExamsStillBeingArranged)
{
    auto ids = [this] {
        QList<qint64> out;
        const auto exams = staffing::loadPublishableExams(sqlca(), core::app());
        EXPECT_TRUE(exams.has_value());
        for (const auto &e : *exams)
            out << e.ksId;
        return out;
    };
    // The administrator is offered exams of every department; the authority user below keeps 31
    // alone.
    EXPECT_EQ(ids(), (QList<qint64>{30, 31}));
    EXPECT_EQ(staffing::loadPublishableExams(sqlca(), core::app())->first().text, QStringLiteral("30 春季高考"));
    login(Role::Authority); // department "01"
    EXPECT_EQ(ids(), (QList<qint64>{31}));
    EXPECT_TRUE(staffing::mayPublish(core::app()));
    login(Role::Unit);
    EXPECT_FALSE(staffing::mayPublish(core::app()));
}

TEST_P(PublicationTest, MovesTheAllocatedRowsAndDropsThePlan)
{
    const auto outcome = staffing::publishExam(sqlca(), Exam);
    ASSERT_EQ(outcome.result, WriteResult::Done) << sqlca().sqlerrtext.toStdString();
    // 101, 102, 201, 202, 203 and 301. The last is in no group, so the group check passes over it,
    // but it has a site and moves.
    EXPECT_EQ(outcome.rows, 6);

    // rtrim takes off any padding of the site code, so that the comparison holds on both
    // databases. The columns after the position show what the move sets afresh: sh was 1 in the
    // working row and arrives as 0, and kc1, pjdm and lwf arrive as NULL.
    db::Rows rows = sqlca().exec(QStringLiteral("SELECT xh, rtrim(gzdwdm), gzgwdm, fz, y_e_s, gzzt, lwfsh, sh, kc1, "
                                                "pjdm, lwf FROM t_ksry WHERE ks_id = ? ORDER BY xh"),
                                 {Exam});
    QStringList moved;
    while (rows.next()) {
        QStringList cells;
        for (int c = 0; c < rows.columnCount(); ++c)
            cells << (rows.isNull(c) ? QStringLiteral("~") : rows.text(c));
        moved << cells.join(u' ');
    }
    EXPECT_EQ(moved, (QStringList{
                         QStringLiteral("101 430102001 01 1 1 0 0 0 ~ ~ ~"),
                         QStringLiteral("102 430102001 01 1 2 0 0 0 ~ ~ ~"),
                         QStringLiteral("201 430102002 01 1 1 0 0 0 ~ ~ ~"),
                         QStringLiteral("202 430102002 01 1 2 0 0 0 ~ ~ ~"),
                         QStringLiteral("203 430102002 01 1 3 0 0 0 ~ ~ ~"),
                         QStringLiteral("301 430102001 02 0 0 0 0 0 ~ ~ ~"),
                     }));
    // Rows without a site stay behind; the plan of this exam only is gone.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM t_ksry_tj WHERE ks_id = ? AND xh IN (401, 402, 403)"), {Exam})
                  .toInt(),
              3);
    // Together with the query above, this shows that the three rows without a site are all that is
    // left of nine.
    EXPECT_EQ(count(QStringLiteral("t_ksry_tj")), 3);
    EXPECT_EQ(count(QStringLiteral("t_jky_dp")), 0);
    EXPECT_EQ(count(QStringLiteral("t_jky_dp"), 31), 1);
    EXPECT_FALSE(sqlca().inTransaction());
    // With its rows on duty, exam 30 has dropped out of the list and 31 comes first.
    EXPECT_EQ(staffing::loadPublishableExams(sqlca(), core::app())->first().ksId, 31);

    // A second press finds the groups empty and changes nothing.
    const QString before = tables();
    // The site settings are still there but the working rows are gone, so the check stops at the
    // first group of the first site.
    staffing::MissingGroup gap;
    const auto again = staffing::publishExam(sqlca(), Exam, &gap);
    EXPECT_TRUE(again.refused(staffing::Incomplete));
    EXPECT_EQ(again.refusal, staffing::missingGroupText(gap));
    EXPECT_EQ(staffing::missingGroupText(gap),
              QStringLiteral("一中第1组缺监考员，暂时不能公布！\r请为考点调配足够数量的监考员后再公布调配结果！"));
    EXPECT_EQ(tables(), before);
}

TEST_P(PublicationTest, NoExamChosenDoesNothing)
{
    const QString before = tables();
    // Exam 0 stands for no choice and gets its own refusal, not the one for a missing group.
    EXPECT_TRUE(staffing::publishExam(sqlca(), 0).refused(staffing::NoExam));
    EXPECT_EQ(tables(), before);
}

TEST_P(PublicationTest, RefusesAnIncompleteArrangement)
{
    // A case changes one thing in the fresh arrangement and names the first group that should be
    // found short.
    struct Case {
        const char *name;
        std::function<void(PublicationTest &)> change;
        QString site; // empty: publishes
        int group;
    };
    const QString one = QStringLiteral("430102001"), two = QStringLiteral("430102002");
    // Groups 1 … 8 of 二中 with three members, 9 with one, leaving out `skip`.
    auto eightGroups = [two](int skip) {
        return [two, skip](PublicationTest &t) {
            t.sql(QStringLiteral("UPDATE t_kdsz SET kc1 = 4, kc2 = 6, byjk = 2 WHERE ks_id = 30 AND gzdwdm = ?"), {two});
            for (int g = 2; g <= 8; ++g)
                if (g != skip)
                    for (int p = 1; p <= 3; ++p)
                        t.place(Exam, 1000 + g * 10 + p, "01", two, g, p);
            // The numbers are 1000 + group * 10 + position, so group 9, position 1 is 1091 and
            // clashes with no seeded person.
            t.place(Exam, 1091, "01", two, 9, 1);
        };
    };
    const std::vector<Case> cases = {
        {"three per room at a two-member site", [one](PublicationTest &t) {
             t.sql(QStringLiteral("UPDATE t_kdsz SET jky = 3 WHERE gzdwdm = ?"), {one}); }, one, 1},
        {"no per-room figure counts as three", [one](PublicationTest &t) {
             // NULL is read as three, so the two members of this site no longer fill group 1.
             t.sql(QStringLiteral("UPDATE t_kdsz SET jky = NULL WHERE gzdwdm = ?"), {one}); }, one, 1},
        {"a missing third member", [](PublicationTest &t) {
             t.sql(QStringLiteral("DELETE FROM t_ksry_tj WHERE xh = 203")); }, two, 1},
        {"staff number 0", [two](PublicationTest &t) {
             // The group still has three rows, but the one numbered 0 does not count as a member.
             t.sql(QStringLiteral("DELETE FROM t_ksry_tj WHERE xh = 202"));
             t.place(Exam, 0, "01", two, 1, 2); }, two, 1},
        {"a member without a site", [](PublicationTest &t) {
             // The row keeps its group and position; without the site it no longer belongs to this
             // site's group.
             t.sql(QStringLiteral("UPDATE t_ksry_tj SET gzdwdm = '  ' WHERE xh = 102")); }, QStringLiteral("430102001"), 1},
        {"a missing reserve group", [two](PublicationTest &t) {
             // One room and one reserve make two groups, and nobody is in the second.
             t.sql(QStringLiteral("UPDATE t_kdsz SET byjk = 1 WHERE gzdwdm = ?"), {two}); }, two, 2},
        {"largest room count plus reserves, group 7 missing", eightGroups(7), two, 7},
        {"largest room count plus reserves, complete", eightGroups(0), {}, 0},
        {"no room count in session 1", [two](PublicationTest &t) {
             // A NULL in session 1 must not end the search for the largest count: kc2 = 2 still
             // asks for group 2.
             t.sql(QStringLiteral("UPDATE t_kdsz SET kc1 = NULL, kc2 = 2 WHERE gzdwdm = ?"), {two}); }, two, 2},
        {"no reserve figure", [one](PublicationTest &t) {
             // A NULL reserve counts as 0 and must not wipe out the sum: 2 + 0 asks for group 2.
             t.sql(QStringLiteral("UPDATE t_kdsz SET byjk = NULL, kc1 = 2 WHERE gzdwdm = ?"), {one}); }, one, 2},
        {"all counts 0 need no group", [](PublicationTest &t) {
             t.sql(QStringLiteral("UPDATE t_kdsz SET kc1 = 0, byjk = 0 WHERE ks_id = 30"));
             // Both groups are now one member short, yet with 0 rooms and 0 reserves no group is
             // checked and the publication goes through.
             t.sql(QStringLiteral("DELETE FROM t_ksry_tj WHERE xh IN (102, 203)")); }, {}, 0},
        {"a site no longer registered as a unit", [](PublicationTest &t) {
             // The code has no registered unit behind it. The check must still find the site from
             // its settings row, where a plain join with the units would lose it.
             t.site(Exam, QStringLiteral("430199999"), 2, 0, {1}); }, QStringLiteral("430199999"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that publish empty the working rows, so each case needs the arrangement laid out
        // again.
        reset();
        c.change(*this);
        const QString before = tables();
        staffing::MissingGroup gap;
        const auto outcome = staffing::publishExam(sqlca(), Exam, &gap);
        if (c.site.isEmpty()) {
            EXPECT_EQ(outcome.result, WriteResult::Done) << sqlca().sqlerrtext.toStdString();
            continue;
        }
        ASSERT_TRUE(outcome.refused(staffing::Incomplete));
        EXPECT_EQ(gap.site, c.site);
        EXPECT_EQ(gap.group, c.group);
        EXPECT_EQ(tables(), before);
        EXPECT_FALSE(sqlca().inTransaction());
    }
    // The message names the site and the group.
    EXPECT_EQ(staffing::missingGroupText({QStringLiteral("430102002"), QStringLiteral("二中"), 7}),
              QStringLiteral("二中第7组缺监考员，暂时不能公布！\r请为考点调配足够数量的监考员后再公布调配结果！"));
}

TEST_P(PublicationTest, AFailedDeleteUndoesTheCopy)
{
    if (isPostgres()) {
        // The function body is itself a quoted text, hence the doubled quotes around the message.
        sql(QStringLiteral("CREATE FUNCTION refuse_delete() RETURNS trigger AS "
                           "'BEGIN RAISE EXCEPTION ''delete refused''; END' LANGUAGE plpgsql"));
        sql(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON t_ksry_tj "
                           "FOR EACH ROW EXECUTE FUNCTION refuse_delete()"));
    } else {
        sql(QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON t_ksry_tj "
                           "BEGIN SELECT RAISE(ABORT, 'delete refused'); END"));
    }
    const QString before = tables();
    // The copy comes before the delete, so at this error the rows are already in t_ksry and the
    // rollback has to take them out. An error of the database gives Failed, not a refusal.
    EXPECT_EQ(staffing::publishExam(sqlca(), Exam).result, WriteResult::Failed);
    // The database's message must still be readable after the rollback.
    EXPECT_TRUE(sqlca().sqlerrtext.contains(QStringLiteral("delete refused"))) << sqlca().sqlerrtext.toStdString();
    EXPECT_FALSE(sqlca().inTransaction());
    EXPECT_EQ(tables(), before);
}

// A row skipped underneath (another program's trigger that drops one row of
// the copy or of the delete without an error) would leave a person in
// neither table or in both: the publication counts both moves against the
// people it had to move and publishes nothing.
TEST_P(PublicationTest, ARowSkippedUnderneathPublishesNothing)
{
    struct Case {
        const char *name;
        const char *table;
        const char *when; // the trigger's event
    };
    const Case cases[] = {
        {"the copy into the staff on duty", "t_ksry", "INSERT"},
        {"the delete from the working rows", "t_ksry_tj", "DELETE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString table = QString::fromLatin1(c.table), when = QString::fromLatin1(c.when);
        // Person 203 alone is skipped.
        const QString row = when == QLatin1String("INSERT") ? QStringLiteral("NEW") : QStringLiteral("OLD");
        if (isPostgres()) {
            // In PostgreSQL a BEFORE row trigger that returns NULL skips the row without an error;
            // returning the row lets the others through.
            sql(QStringLiteral("CREATE FUNCTION skip_one() RETURNS trigger AS "
                               "'BEGIN IF %1.xh = 203 THEN RETURN NULL; END IF; RETURN %1; END' LANGUAGE plpgsql")
                    .arg(row));
            sql(QStringLiteral("CREATE TRIGGER skip_one BEFORE %1 ON %2 FOR EACH ROW EXECUTE FUNCTION skip_one()")
                    .arg(when, table));
        } else {
            // RAISE(IGNORE) does the same on the embedded database: the row is passed over and the
            // statement goes on.
            sql(QStringLiteral("CREATE TRIGGER skip_one BEFORE %1 ON %2 WHEN %3.xh = 203 "
                               "BEGIN SELECT RAISE(IGNORE); END")
                    .arg(when, table, row));
        }
        const QString before = tables();
        const auto outcome = staffing::publishExam(sqlca(), Exam);
        EXPECT_TRUE(outcome.refused(db::RowsDiffer)) << int(outcome.result) << sqlca().sqlerrtext.toStdString();
        // Six rows had to move and five did, whichever of the two steps lost one.
        EXPECT_EQ(outcome.refusal, db::rowsDifferOutcome(6, 5).refusal);
        EXPECT_FALSE(sqlca().inTransaction());
        EXPECT_EQ(tables(), before);
        // PostgreSQL wants the table named when a trigger is dropped, and the trigger has to go
        // before the function it uses. Both names are used again by the next case.
        sql(QStringLiteral("DROP TRIGGER skip_one") + (isPostgres() ? QStringLiteral(" ON ") + table : QString()));
        if (isPostgres())
            sql(QStringLiteral("DROP FUNCTION skip_one()"));
    }
    // With the triggers gone the same arrangement publishes, so the refusals left nothing behind
    // that blocks it.
    EXPECT_EQ(staffing::publishExam(sqlca(), Exam).result, WriteResult::Done);
}

TEST_P(PublicationTest, WindowShowsTheSitesAndPublishes)
{
    auto *w = openWindow<staffing::w_gbap>();
    EXPECT_EQ(entries(w->ddlb_1), (QStringList{QStringLiteral("30 春季高考"), QStringLiteral("31 成人高考")}));
    press(w->uo_gb);
    EXPECT_EQ(lastText(), staffing::NoExamText);

    chooseText(w->ddlb_1, QStringLiteral("30 "));
    EXPECT_EQ(entries(w->ddlb_2), (QStringList{QStringLiteral("--------- 全部"), QStringLiteral("430102001 一中"),
                                               QStringLiteral("430102002 二中")}));
    EXPECT_EQ(w->k_d, 2);
    EXPECT_EQ(w->groups().rowCount(), 2);
    // Row 2 is the group of the second site, the one with a third member.
    EXPECT_EQ(w->groups().itemInteger(2, u"y_xh3"), 203);
    // 403 has no site either but holds post 01, and is not in this list.
    EXPECT_EQ(numbers(w->others()), (QList<qint64>{401, 402, 301})); // no site first
    // One site of three per room shows the third position for all sites;
    // a site of two hides it.
    EXPECT_TRUE(w->dw_2->isObjectVisible(QStringLiteral("y_xh3")));
    EXPECT_TRUE(w->dw_2->isObjectVisible(QStringLiteral("q_3")));
    // The line ends further left, at 2560, once the columns of the third position are hidden.
    EXPECT_EQ(w->dw_2->lineEnd(QStringLiteral("l_1")), 3355);
    chooseText(w->ddlb_2, QStringLiteral("430102001"));
    for (const char *name : {"y_xh3_t", "y_xh3", "y_xm3", "y_xb3", "y_gzdwdm3", "y_dh3", "q_3"})
        EXPECT_FALSE(w->dw_2->isObjectVisible(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(w->dw_2->isObjectVisible(QStringLiteral("q_2")));
    EXPECT_EQ(w->dw_2->lineEnd(QStringLiteral("l_1")), 2560);
    EXPECT_EQ(w->groups().rowCount(), 1);
    // Choosing a site also hides the people without one.
    EXPECT_EQ(numbers(w->others()), (QList<qint64>{301}));

    // An incomplete group is named and shown; the tables stay.
    sql(QStringLiteral("UPDATE t_kdsz SET jky = 3 WHERE gzdwdm = '430102001'"));
    press(w->uo_gb);
    // The same message as from missingGroupText(), but the window shows its \r as \n.
    EXPECT_EQ(lastText(), QStringLiteral("一中第1组缺监考员，暂时不能公布！\n请为考点调配足够数量的监考员后再公布调配结果！"));
    EXPECT_EQ(w->groups().filterText(), QStringLiteral("gzdwdm='430102001' and fz=1"));
    EXPECT_EQ(count(QStringLiteral("t_ksry")), 0);

    sql(QStringLiteral("UPDATE t_kdsz SET jky = 2 WHERE gzdwdm = '430102001'"));
    // Pressed again without a new choice; the exam is still selected after the refusal.
    press(w->uo_gb);
    EXPECT_EQ(lastText(), staffing::PublishedText);
    EXPECT_EQ(count(QStringLiteral("t_ksry")), 6);
    // The exam stays selected although it is no longer among those that can be published.
    EXPECT_EQ(w->ddlb_1->currentText(), QStringLiteral("30 春季高考"));
    EXPECT_EQ(w->groups().rowCount(), 0);
    // 401 and 402 have no site and show again, so the earlier choice of one site no longer narrows
    // the list.
    EXPECT_EQ(numbers(w->others()), (QList<qint64>{401, 402}));
}

TEST_P(PublicationTest, WindowIsForTheAuthorityOnly)
{
    login(Role::Unit);
    // The refusal is shown on opening, before any button is pressed.
    openWindow<staffing::w_gbap>();
    EXPECT_EQ(lastText(), QStringLiteral("只有考试管理机构的用户才能公布人员调配结果！"));
}

RUVO_DB_TEST_SUITE(PublicationTest);

} // namespace
