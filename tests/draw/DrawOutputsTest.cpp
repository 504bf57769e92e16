// The draw outputs over a real database: the marks the display finds per
// group, the display window, the registration sheet's lines and its printed
// text, and the archived draw viewer (exam lists by role, session buttons
// from the site's rooms, export).
#include "tests/platform/report/PdfTools.h"
#include "tests/draw/DrawFixture.h"
#include "tests/support/PaperRows.h"
#include "tests/support/ScreenFit.h"

#include "draw/DrawWindows.h"
#include "draw/archive/ArchivedDraws.h"
#include "draw/archive/w_jky_ckcq.h"
#include "draw/display/DisplayReport.h"
#include "draw/display/w_jky_cq_xs.h"
#include "draw/sheet/Sheet.h"

#include "core/controls/uo_editmask.h"
#include "core/registry/WindowRegistry.h"
#include "platform/report/PrintService.h"
#include "platform/report/PreviewWidget.h"

#include <QSet>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>

using regtest::Role;

namespace {

using drawtest::Null;
using drawtest::Site1;
using drawtest::Site2;

// Adds exams and site rooms to the staffing data and gives short textual forms of what the windows
// show. Exam 21 is the current one that the display and sheet tests fill with groups; exams 30 to
// 32 carry the flag "1" and are the ones the archived viewer lists.
class DrawOutputsTest : public drawtest::DrawTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because exam(), rooms() and db() work on what it prepares.
        DrawTest::SetUp();
        // The blanks around some names are deliberate: the lists and the sheet are expected to
        // show them trimmed, as in "30 旧考试".
        exam(21, QStringLiteral(" 春季高考 "), QStringLiteral("00"));
        exam(30, QStringLiteral(" 旧考试 "), QStringLiteral("00"), QStringLiteral("1"));
        exam(31, QStringLiteral("旧会考"), QStringLiteral("01"), QStringLiteral("1"));
        exam(32, QStringLiteral("旧联考"), QStringLiteral("00"), QStringLiteral("1"));
        // One session with rooms on each side of the values that must not enable a button: 0, NULL
        // and a negative count. Only sessions 1 and 5 can be viewed.
        rooms(30, Site1, {3, 0, Null, -2, 5});
        rooms(30, Site2, {1});
        rooms(31, Site1, {1});
        // Exam 32 has rooms at site 2 only. That keeps it out of the list of a unit user of site 1
        // and gives a site without settings to read.
        rooms(32, Site2, {1});
        rooms(21, Site1, {3, 3});
    }

    // Inserts one settings row for a site. Sessions beyond the given list become 0, whereas seat()
    // fills missing marks with NULL, so a NULL room count has to be passed explicitly.
    void rooms(int ksId, const QString &code, const QVariantList &kc)
    {
        db::Params p{ksId, code};
        for (int s = 0; s < 10; ++s)
            p << (s < kc.size() ? kc[s] : QVariant(0));
        db().exec(QStringLiteral("INSERT INTO t_kdsz (ks_id, gzdwdm, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  p);
        ASSERT_TRUE(db().commit());
    }
    // Exam 21, site 1: two members per group; session 1 as the rows say.
    void sessionOneGroups()
    {
        // Both members hold -1 in session 1, so the group has no mark there, but 4 in session 2
        // keeps it in that session's view.
        seat(21, Site1, 1, 1, {-1, 4}, QStringLiteral("0"), QStringLiteral("张甲"));
        seat(21, Site1, 1, 2, {-1, 4}, QStringLiteral("0"), QStringLiteral("张乙"));
        // Groups 2 and 3 cover the other two values that count as no mark, 999 and NULL, each on
        // its own.
        seat(21, Site1, 2, 1, {999, 5});
        seat(21, Site1, 3, 1, {Null, 6});
        // Group 4 spreads -1, 999 and NULL over three members, so looking at every one of them
        // still finds nothing.
        seat(21, Site1, 4, 1, {-1});
        seat(21, Site1, 4, 2, {999});
        seat(21, Site1, 4, 3, {Null});
        // The first member has no mark and the second has room 7, so a search that stopped at the
        // first member would lose the group.
        seat(21, Site1, 5, 1, {-1});
        seat(21, Site1, 5, 2, {7});
        // 0 is a mark that was found, meaning service without a room, so group 6 must stay in the
        // session 1 view while -1 in session 2 leaves it out there.
        seat(21, Site1, 6, 1, {0, -1});
        // 1000 guards the border to 999: the display lookup returns it as a mark and does not skip
        // it.
        seat(21, Site1, 7, 1, {1000});
        // Group 8: the first member stopped with room 2, the replacement
        // stands in for him with no mark yet.
        seat(21, Site1, 8, 1, {2, 999}, QStringLiteral("1"), QStringLiteral("停甲"));
        // Both rows share group and position and differ in gzzt. The group must come out once,
        // with the name from this row and room 2 from the stopped one.
        seat(21, Site1, 8, 1, {-1, 999}, QStringLiteral("0"), QStringLiteral("替甲"));
    }
    draw::w_jky_cq_xs *display(const QString &ksbh, const QString &site, int session)
    {
        // The window opens empty and showDraw() does the reading. A session of 1 to 10 shows that
        // session, 0 shows all.
        auto *w = openWindow<draw::w_jky_cq_xs>();
        w->showDraw({ksbh, site, session});
        return w;
    }
    // Group numbers in row order, so a comparison checks the sorting as well as which groups were
    // kept.
    static QList<qint64> fzs(const draw::display::Display &d)
    {
        QList<qint64> out;
        for (const auto &g : d.rows)
            out << *g.fz;
        return out;
    }
    draw::w_jky_ckcq *viewer()
    {
        auto *w = openWindow<draw::w_jky_ckcq>();
        return w;
    }
    static QStringList entries(core::uo_ddlb *list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->itemText(i);
        return out;
    }
    // Writes the button states as digits, the session buttons first, then after a blank uo_21,
    // uo_1 and uo_32. "1000100000 111" means sessions 1 and 5 and all three others are enabled.
    static QString enabled(draw::w_jky_ckcq *w)
    {
        QString out;
        for (core::uo_picbutton *b : w->uo_session)
            out += b->isEnabled() ? u'1' : u'0';
        out += u' ';
        for (core::uo_picbutton *b : {w->uo_21, w->uo_1, w->uo_32})
            out += b->isEnabled() ? u'1' : u'0';
        return out;
    }
};

TEST_P(DrawOutputsTest, FoundMarkSkipsMinusOne999AndNull)
{
    sessionOneGroups();
    const auto groups = draw::display::loadGroups(sqlca(), {QStringLiteral("21"), Site1, 1});
    ASSERT_TRUE(groups);
    // Group -> the mark found for session 1 ("-" none); one line per group.
    QStringList found;
    // An empty optional becomes "-", which keeps "nothing found" apart from the found mark 0 of
    // group 6.
    for (const auto &g : *groups)
        found << QStringLiteral("%1:%2").arg(*g.fz).arg(g.found[0] ? QString::number(*g.found[0]) : QStringLiteral("-"));
    // Group 5 takes 7 from its second member, and group 8 takes 2 from the stopped member although
    // only the replacement is named.
    EXPECT_EQ(found, QStringLiteral("1:-,2:-,3:-,4:-,5:7,6:0,7:1000,8:2").split(u','));
    EXPECT_EQ(groups->front().y_xm, QStringLiteral("张甲"));
    EXPECT_EQ(groups->front().y_xm2, QStringLiteral("张乙"));
    EXPECT_TRUE(groups->front().y_xm3.isEmpty());
    // Only members on duty are named.
    EXPECT_EQ(groups->back().y_xm, QStringLiteral("替甲"));

    // An exam number that is none, another site: no groups.
    EXPECT_TRUE(draw::display::loadGroups(sqlca(), {QStringLiteral("x"), Site1, 1})->empty());
    EXPECT_TRUE(draw::display::loadGroups(sqlca(), {QStringLiteral("21"), Site2, 1})->empty());
}

TEST_P(DrawOutputsTest, DisplayWindowShowsASessionOrAll)
{
    login(Role::Administrator);
    sessionOneGroups();
    draw::w_jky_cq_xs *w = display(QStringLiteral("21"), Site1, 1);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("监考员抽签结果"));
    // Groups 1 to 4 have no mark in session 1 and drop out; group 6 stays with its 0.
    EXPECT_EQ(fzs(w->display()), (QList<qint64>{5, 6, 7, 8}));
    EXPECT_EQ(w->ddlb_1->currentText(), QStringLiteral("4栏"));
    EXPECT_EQ(w->em_1->text(), QStringLiteral("25"));
    EXPECT_EQ(w->report().def().columns, 4);
    // With two names per group the first session column stands at 864; the session asked for is
    // also the one drawn in red.
    EXPECT_EQ(w->report().def().object("kc1").x, 864);
    EXPECT_EQ(w->report().def().object("kc1").color, QColor(Qt::red));
    EXPECT_EQ(w->report_1->pageCount(), 1);
    EXPECT_FALSE(w->cb_5->isVisible());

    // The user's choices re-flow the list.
    choose(w->ddlb_1, 1);
    // The list counts from 0, so entry 1 is the two-column choice.
    EXPECT_EQ(w->report().def().columns, 2);
    w->em_1->stepBy(-1);
    EXPECT_EQ(w->em_1->text(), QStringLiteral("24"));
    // A row is 87 high, and each row less adds that much to the bottom margin: 792 at 25 rows
    // becomes 792 + 87 = 879 at 24.
    EXPECT_EQ(w->report().def().marginBottom, 879);

    // All sessions: sessions 1 and 2 side by side, every group.
    draw::w_jky_cq_xs *all = display(QStringLiteral("21"), Site1, 0);
    // With all sessions shown no group is dropped, not even group 4, which has no mark anywhere.
    EXPECT_EQ(fzs(all->display()), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(all->ddlb_1->currentText(), QStringLiteral("1栏"));
    EXPECT_EQ(all->em_1->text(), QStringLiteral("33"));
    EXPECT_EQ(all->report().def().object("kc1").x, 864);
    // Drawn sessions are packed 261 apart, so session 2 follows at 864 + 261 = 1125.
    EXPECT_EQ(all->report().def().object("kc2_t").x, 1125);
    // No group has a mark in session 3, so its column is parked off the page at a negative x.
    EXPECT_EQ(all->report().def().object("kc3").x, -1000);
    EXPECT_EQ(all->report().def().marginBottom, 96);
}

TEST_P(DrawOutputsTest, DisplayNamesTheNewspaperColumnsItShows)
{
    // Groups of three with a room in each of the ten sessions: one session
    // leaves room for fewer than four columns across the page, all ten for one.
    for (int fz = 1; fz <= 3; ++fz)
        for (int yes = 1; yes <= 3; ++yes)
            seat(21, Site1, fz, yes, {fz, fz, fz, fz, fz, fz, fz, fz, fz, fz});
    login(Role::Administrator);
    // Takes the number from the report definition, the columns really laid out, so the checks need
    // not fix how many fit on the page.
    const auto shown = [](draw::w_jky_cq_xs *w) { return QStringLiteral("%1栏").arg(w->report().def().columns); };
    draw::w_jky_cq_xs *one = display(QStringLiteral("21"), Site1, 1);
    one->resize(1366, 768);
    // A third name widens the column of a single session from 1200 to 1520, so the four columns
    // asked for on opening no longer fit.
    EXPECT_LT(one->report().def().columns, 4);
    EXPECT_EQ(one->ddlb_1->currentText(), shown(one));
    testsupport::SheetArea::savePicture(*one, QStringLiteral("w_jky_cq_xs_one"));
    // A choice of more than fit names the columns shown; fewer stand as chosen.
    choose(one->ddlb_1, 3);
    // Entry 3 asks for four columns. The list must fall back to the number the report uses instead
    // of keeping the choice.
    EXPECT_EQ(one->ddlb_1->currentText(), shown(one));
    choose(one->ddlb_1, 1);
    EXPECT_EQ(one->ddlb_1->currentText(), QStringLiteral("2栏"));
    EXPECT_EQ(one->report().def().columns, 2);

    draw::w_jky_cq_xs *all = display(QStringLiteral("21"), Site1, 0);
    choose(all->ddlb_1, 3);
    // Three names and ten sessions make a column 1485 + 9 × 261 = 3834 wide, so a request for four
    // ends as one.
    EXPECT_EQ(all->report().def().columns, 1);
    EXPECT_EQ(all->ddlb_1->currentText(), QStringLiteral("1栏"));
    all->resize(1366, 768);
    testsupport::SheetArea::savePicture(*all, QStringLiteral("w_jky_cq_xs_all"));
    // Fewer rows per column leave the columns as they are.
    all->em_1->stepBy(-1);
    EXPECT_EQ(all->ddlb_1->currentText(), shown(all));
}

// Names as long as the register holds them (16, parts joined by a middle
// dot, with characters beyond the basic plane) show whole in their cells,
// while the rows per column stay as set.
TEST_P(DrawOutputsTest, DisplayShowsNamesOfTheRegistersLengthWhole)
{
    // Each name has 16 characters but 17 UTF-16 units, since one character is a surrogate pair.
    // Code that measured or cut by QString length would go wrong on them.
    const QString names[] = {QStringLiteral("阿卜杜热合曼·买买提明·艾𠮷力克"), QStringLiteral("古丽娜扎尔·热依汗古丽·阿依木\U00020000"),
                             QStringLiteral("欧阳𠮷·穆罕默德伊敏江·吐尔逊巴")};
    // The index (fz + yes) % 3 gives the three members of a group different names and brings every
    // name into every position. Marks in sessions 1 and 2 keep all 30 groups in both views.
    for (int fz = 1; fz <= 30; ++fz)
        for (int yes = 1; yes <= 3; ++yes)
            seat(21, Site1, fz, yes, {fz, fz}, QStringLiteral("0"), names[(fz + yes) % 3]);
    login(Role::Administrator);
    for (int session : {1, 0}) {
        SCOPED_TRACE(session);
        draw::w_jky_cq_xs *w = display(QStringLiteral("21"), Site1, session);
        ASSERT_EQ(w->display().rows.size(), 30u);
        const std::string faults = papertest::faultsOf(w->report());
        EXPECT_TRUE(faults.empty()) << faults;
        // The first newspaper column holds the rows per column set.
        const rpt::Page first = w->report().layout().page(0);
        // Counts only detail bands in the leftmost newspaper column of the first page; other bands
        // and the rows that flowed into later columns are left out.
        const auto rows = std::count_if(first.items.begin(), first.items.end(), [](const rpt::Placed &p) {
            return p.kind == rpt::BandKind::Detail && p.column == 0;
        });
        // One session sets 25 rows per column, so 25 of the 30 groups stand in the first column;
        // all sessions set 33, so all 30 do. Names that made rows grow would lower the count.
        EXPECT_EQ(rows, std::min(30, w->display().rowsPerColumn));
        w->resize(1366, 768);
        testsupport::SheetArea::savePicture(*w, QStringLiteral("w_jky_cq_xs_long_names_%1").arg(session));
    }
}

TEST_P(DrawOutputsTest, DisplayColumnsNameTheirContentUnderTheMouse)
{
    login(Role::Administrator);
    sessionOneGroups();
    draw::w_jky_cq_xs *w = display(QStringLiteral("21"), Site1, 0);
    // The tips found over the shown page: one per shown column (two members
    // per room here, so no third name).
    QSet<QString> tips;
    // Tips are looked up by viewport position, so the sweep samples the visible area every 6
    // pixels; each shown column must be hit at least once.
    const QSize area = w->report_1->viewport()->size();
    for (int y = 0; y < area.height(); y += 6)
        for (int x = 0; x < area.width(); x += 6)
            tips.insert(w->report_1->tipAt(QPoint(x, y)));
    // Spots outside any named column give an empty tip, which is no finding.
    tips.remove(QString());
    // Sessions 3 to 10 have no marks and add no tip. Group 4 does have a third member, but the
    // first group has none, and that hides the third name column for all.
    EXPECT_EQ(tips, (QSet<QString>{QStringLiteral("第几组监考员"), QStringLiteral("监考员甲的姓名"),
                                   QStringLiteral("监考员乙的姓名"), QStringLiteral("第1场监考的考场号"),
                                   QStringLiteral("第2场监考的考场号")}));
}

TEST_P(DrawOutputsTest, DisplayOpensThroughTheRegistryAndKeepsUnitsToTheirSite)
{
    sessionOneGroups();
    // The registry opens only class names it knows, so the windows have to be registered before
    // openDisplay() can succeed.
    draw::registerWindows();
    login(Role::Administrator);
    ASSERT_TRUE(draw::openDisplay({QStringLiteral("21"), Site1, 2}));
    auto *w = qobject_cast<draw::w_jky_cq_xs *>(
        core::WindowRegistry::instance().openWindow(QString::fromLatin1(draw::DisplayWindow)));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isModal());
    // In session 2 only groups 1, 2 and 3 hold rooms, 4, 5 and 6. The others have -1, 999 or NULL
    // there.
    EXPECT_EQ(fzs(w->display()), (QList<qint64>{1, 2, 3}));
    w->close();
    // Lets the events posted by the close run before the role changes and further display windows
    // open.
    QCoreApplication::processEvents();

    login(Role::Unit);
    draw::w_jky_cq_xs *other = display(QStringLiteral("21"), Site2, 1);
    EXPECT_EQ(lastText(), QStringLiteral("只能查看本考点的抽签结果！"));
    // The refused window does exist, but it must hold no rows of the other site.
    EXPECT_TRUE(other->display().rows.empty());
    draw::w_jky_cq_xs *own = display(QStringLiteral("21"), Site1, 1);
    EXPECT_EQ(fzs(own->display()), (QList<qint64>{5, 6, 7, 8}));
}

TEST_P(DrawOutputsTest, DisplayClosesAfterAFailedRead)
{
    login(Role::Administrator);
    sessionOneGroups();
    // Without this view the display's read fails in the database, which is the error path under
    // test.
    db().exec(QStringLiteral("DROP VIEW v_jky_kc"));
    ASSERT_TRUE(db().commit());
    // A guarded pointer, because the window may be deleted once events run.
    QPointer<draw::w_jky_cq_xs> w = display(QStringLiteral("21"), Site1, 0);
    ASSERT_NE(messages.last(), nullptr);
    EXPECT_EQ(messages.last()->title, QStringLiteral("数据库错误"));
    EXPECT_EQ(messages.last()->icon, platform::Icon::StopSign);
    EXPECT_TRUE(messages.last()->text.startsWith(QStringLiteral("错误号：")));
    EXPECT_TRUE(w->display().rows.empty());
    // The window is still there after showDraw() returns, as the checks above read it; closing is
    // completed only when events are processed.
    QCoreApplication::processEvents();
    // Both ends are accepted, a deleted window or one merely hidden.
    EXPECT_TRUE(!w || !w->isVisible());
}

TEST_P(DrawOutputsTest, SheetLinesOnePerGroupWithCurrentOrStoredMarks)
{
    sessionOneGroups();
    // Current exam: -1 prints as 0. Archived: as stored.
    for (auto kind : {draw::sheet::Marks::Current, draw::sheet::Marks::Archived}) {
        dw::Grid g(draw::sheet::d_jky_cqdjb());
        g.setTransObject(&sqlca());
        // The same exam is loaded both ways, so the kind passed in decides how -1 comes out, not
        // the state of the exam.
        ASSERT_TRUE(draw::sheet::load(g, 21, Site1, kind));
        QStringList lines;
        // Grid rows count from 1, so the last one is rowCount() itself.
        for (int r = 1; r <= g.rowCount(); ++r) {
            QStringList cells{QString::number(g.itemInteger(r, u"fz"))};
            // NULL is written as "N"; as a number it could not be told from a stored 0.
            for (const char *c : {"kc1", "kc2"})
                cells << (g.item(r, QString::fromLatin1(c)).isNull() ? QStringLiteral("N")
                                                                     : QString::number(g.itemInteger(r, QString::fromLatin1(c))));
            lines << cells.join(u' ');
        }
        const QString minus = kind == draw::sheet::Marks::Current ? QStringLiteral("0") : QStringLiteral("-1");
        // Group 8 holds a stopped first member beside the replacement: one line.
        EXPECT_EQ(lines, (QStringList{QStringLiteral("1 %1 4").arg(minus), QStringLiteral("2 999 5"),
                                      QStringLiteral("3 N 6"), QStringLiteral("4 %1 N").arg(minus),
                                      QStringLiteral("5 7 N"), QStringLiteral("6 0 %1").arg(minus),
                                      QStringLiteral("7 1000 N"), QStringLiteral("8 2 999")}));
    }
}

TEST_P(DrawOutputsTest, PrintedSheetReadsBack)
{
    login(Role::Administrator);
    // Group 2 is seated before group 1, so the printed order has to come from sorting and not from
    // insertion.
    seat(21, Site1, 2, 1, {3, 999, 8}, QStringLiteral("0"), QStringLiteral("李甲"));
    seat(21, Site1, 2, 2, {3, 999, 8}, QStringLiteral("0"), QStringLiteral("李乙"));
    seat(21, Site1, 1, 1, {4, -1, 9}, QStringLiteral("0"), QStringLiteral("王甲"));
    seat(21, Site1, 1, 2, {4, -1, 9}, QStringLiteral("0"), QStringLiteral("王乙"));
    // Has to exist before anything prints: it records each job with its output file in place of a
    // real printer.
    rpt::ScriptedPrinting printing;
    EXPECT_EQ(draw::sheet::printSheet(nullptr, QStringLiteral("21"), Site1), draw::sheet::Outcome::Printed);
    ASSERT_EQ(printing.jobs().size(), 1u);
    const QString pdf = printing.jobs()[0].file;
    EXPECT_EQ(pdftest::pageCount(pdf), 1);
    // Line by line as laid out: groups by number, the drawn sessions 1 and 3.
    const QString text = pdftest::text(pdf, true);
    const QStringList lines = text.split(u'\n');
    // Returns the first text line that begins with the given words, with runs of blanks reduced to
    // one so that the column spacing of the layout does not matter. Without a match the result is
    // empty and the comparison fails.
    const auto line = [&](const QString &first) {
        for (const QString &l : lines)
            if (l.trimmed().startsWith(first))
                return l.simplified();
        return QString();
    };
    EXPECT_TRUE(pdftest::inOrder(text.simplified(), {"监考员抽签登记表", "春季高考", "考点名称：", "一中", "组别",
                                                     "1 王甲", "2 李甲", "打印时间：", "第 1页，共 1页"}))
        << text.toStdString();
    // Session 2 holds only 999 and -1, which are no rooms, so its column is gone and session 3
    // moves up beside session 1.
    EXPECT_EQ(line(QStringLiteral("组别")), QStringLiteral("组别 监考员甲 监考员乙 第1场 第3场"));
    EXPECT_EQ(line(QStringLiteral("1 ")), QStringLiteral("1 王甲 王乙 4 9"));
    EXPECT_EQ(line(QStringLiteral("2 ")), QStringLiteral("2 李甲 李乙 3 8"));
    EXPECT_FALSE(text.contains(QStringLiteral("监考员丙")));
    EXPECT_FALSE(text.contains(QStringLiteral("第2场")));
    EXPECT_FALSE(text.contains(QStringLiteral("999")));

    // The same sheet in preview; its print button asks for the printer first.
    QDialog *preview = draw::sheet::previewSheet(nullptr, QStringLiteral("21"), Site1);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->findChild<rpt::PreviewWidget *>(QStringLiteral("dw_1"))->pageCount(), 1);
    emit preview->findChild<core::uo_picbutton *>(QStringLiteral("cb_5"))->clicked();
    // The count covers both jobs, so the direct print before the preview raised no dialog.
    EXPECT_EQ(printing.service().printDialogs, 1);
    ASSERT_EQ(printing.jobs().size(), 2u);
    EXPECT_TRUE(pdftest::text(printing.jobs()[1].file, true).contains(QStringLiteral("王甲")));
    preview->close();
    QCoreApplication::processEvents();

    // A site without groups prints nothing; a unit user prints the own site only.
    EXPECT_EQ(draw::sheet::previewSheet(nullptr, QStringLiteral("21"), Site2), nullptr);
    EXPECT_EQ(draw::sheet::printSheet(nullptr, QStringLiteral("21"), Site2), draw::sheet::Outcome::NoRows);
    login(Role::Unit);
    // The administrator got NoRows for this same site. A unit user must get Refused, so the right
    // to the site is settled before the missing groups are reported.
    EXPECT_EQ(draw::sheet::printSheet(nullptr, QStringLiteral("21"), Site2), draw::sheet::Outcome::Refused);
    EXPECT_EQ(lastText(), QStringLiteral("只能打印本考点的抽签登记表！"));
    // Neither the empty site nor the refusal may leave a print job behind.
    EXPECT_EQ(printing.jobs().size(), 2u);
}

TEST_P(DrawOutputsTest, ArchivedExamsByRole)
{
    login(Role::Administrator);
    // The administrator sees every archived exam, highest number first; exam 21 is current and
    // does not appear.
    EXPECT_EQ(entries(viewer()->ddlb_1), (QStringList{"32 旧联考", "31 旧会考", "30 旧考试"}));
    login(Role::Authority);
    // Exam 31 is the only archived one set up with "01", the others have "00".
    EXPECT_EQ(entries(viewer()->ddlb_1), (QStringList{"31 旧会考"}));
    login(Role::Unit);
    draw::w_jky_ckcq *w = viewer();
    // Here the order is ascending, and exam 32 is missing because site 1 has no rooms in it.
    EXPECT_EQ(entries(w->ddlb_1), (QStringList{"30 旧考试", "31 旧会考"}));
    // Nothing is preselected, so every button stays off until an exam and a site have been chosen.
    EXPECT_EQ(w->ddlb_1->currentIndex(), -1);
    EXPECT_EQ(enabled(w), QStringLiteral("0000000000 000"));
    // A unit user is offered the own site only.
    choose(w->ddlb_1, 0);
    EXPECT_EQ(entries(w->ddlb_2), (QStringList{"430102001 一中"}));
}

TEST_P(DrawOutputsTest, SessionButtonsFollowTheSiteRooms)
{
    login(Role::Administrator);
    draw::w_jky_ckcq *w = viewer();
    chooseText(w->ddlb_1, QStringLiteral("30 "));
    EXPECT_EQ(entries(w->ddlb_2), (QStringList{"430102001 一中", "430102002 二中"}));
    // Rooms 3, 0, NULL, -2, 5: sessions 1 and 5 can be viewed.
    chooseText(w->ddlb_2, Site1);
    EXPECT_EQ(enabled(w), QStringLiteral("1000100000 111"));
    chooseText(w->ddlb_2, Site2);
    EXPECT_EQ(enabled(w), QStringLiteral("1000000000 111"));
    // Another exam: nothing until a site is chosen.
    chooseText(w->ddlb_1, QStringLiteral("32 "));
    // Changing the exam has to clear the site and its buttons; otherwise they would still act on
    // site 2 of exam 30.
    EXPECT_EQ(enabled(w), QStringLiteral("0000000000 000"));
    EXPECT_EQ(w->ddlb_2->currentIndex(), -1);

    // A site without settings: no session, all zero.
    const auto none = draw::archive::siteRooms(sqlca(), 32, Site1);
    // A missing settings row is a successful read with no rooms. An empty result would mean that
    // the read itself failed.
    ASSERT_TRUE(none);
    EXPECT_EQ(draw::archive::viewableSessions(*none), (std::array<bool, 10>{}));
}

TEST_P(DrawOutputsTest, ExportWritesOneLinePerGroupWithStoredMarks)
{
    login(Role::Administrator);
    // The room stands only on the stopped member's row and the replacement has -1, so the exported
    // line must join the name of one with the 7 of the other.
    seat(30, Site1, 1, 1, {7, -1}, QStringLiteral("1"), QStringLiteral("停甲"));
    seat(30, Site1, 1, 1, {-1, -1}, QStringLiteral("0"), QStringLiteral("替甲"));
    seat(30, Site1, 2, 1, {8, 999}, QStringLiteral("0"), QStringLiteral("李甲"));
    draw::w_jky_ckcq *w = viewer();
    chooseText(w->ddlb_1, QStringLiteral("30 "));
    chooseText(w->ddlb_2, Site1);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("draw.csv"));
    // The answer to the file dialog has to be ready before the button is pressed, as the export
    // asks for its path then.
    files.answer(path, QStringLiteral("CSV (*.csv)"));
    press(w->uo_1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The byte order mark and carriage returns are dropped, so the checks hold whichever line
    // ending the export writes.
    const QStringList lines = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).remove(u'\r').split(u'\n', Qt::SkipEmptyParts);
    // One heading line and one line for each of the two groups. A fatal check, since the lines are
    // indexed below.
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("替甲")));
    // The archived -1 is exported as stored and not turned into 0 as on the current sheet.
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",7,-1,")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral(",8,999,")));
}

// GoogleTest runs TEST_P cases only for an instantiated suite, so the fixture has to be named here
// for the tests above to run.
RUVO_DB_TEST_SUITE(DrawOutputsTest);

} // namespace
