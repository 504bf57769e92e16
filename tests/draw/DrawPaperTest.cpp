// The draw outputs on paper: the result display and the registration sheet,
// laid out with realistic rows (three members, names as long as the register
// holds them, ten sessions, exam and site names as long as the database holds
// them), print whole: nothing off the paper, no text cut by its box, printed
// over another or over a rule, or too small to read.
#include "draw/display/DisplayLayout.h"
#include "draw/display/DisplayReport.h"
#include "draw/sheet/Sheet.h"

#include "tests/support/PaperRows.h"
#include "platform/report/PrintService.h"
#include "platform/report/Renderer.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

using namespace papertest;

using namespace draw;
using marks::Mark;

// Names of 16 with 𠮷, each member's its own.
QString longName(qint64 fz, int member)
{
    return papertest::name(int(fz % 60) * 3 + member);
}

// `groups` groups, with a third member or not, each with a room in
// sessions 1 … `sessions`.
std::vector<display::Group> groups(int count, bool third, int sessions)
{
    std::vector<display::Group> out;
    for (qint64 fz = 1; fz <= count; ++fz) {
        display::Group g;
        g.ksId = 1;
        g.gzdwdm = QStringLiteral("430102001");
        g.fz = fz;
        g.y_xm = longName(fz, 0);
        g.y_xm2 = longName(fz, 1);
        if (third)
            g.y_xm3 = longName(fz, 2);
        for (int s = 0; s < sessions; ++s)
            g.found[size_t(s)] = 100 + fz;
        out.push_back(g);
    }
    return out;
}

// The smallest size a member's name is drawn at on any page.
double smallestNamePoints(const rpt::Report &r)
{
    const rpt::Layout layout = r.layout();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setPageLayout(r.pageLayout());
    QPainter painter(&writer);
    rpt::Renderer renderer(layout, r.pictureFolder());
    double least = 1000;
    renderer.setWatcher([&](const rpt::ShownObject &s) {
        if (s.object->name.startsWith(QLatin1String("y_xm")) && !s.object->name.endsWith(QLatin1String("_t"))
            && !s.text.isEmpty())
            least = std::min(least, s.points);
    });
    for (int i = 0; i < layout.pageCount(); ++i) {
        if (i > 0)
            writer.newPage();
        renderer.drawPage(painter, i);
    }
    painter.end();
    return least;
}

class DrawPaper : public papertest::PaperTest {};

TEST_F(DrawPaper, DisplayPrintsEveryGroupOnThePaper)
{
    struct Case {
        const char *what;
        int groups;
        bool third;
        int sessions;
        int session;    // 0 all sessions
        int columns;    // the "N栏" chosen; 0 the opening's
    };
    const Case cases[] = {
        {"one session, three members, the opening 4 columns", 100, true, 1, 1, 0},
        {"one session, two members, the opening 4 columns", 100, false, 1, 1, 0},
        {"all sessions, two sessions, 3 columns", 100, true, 2, 0, 3},
        {"all sessions, two sessions, 4 columns", 100, true, 2, 0, 4},
        {"all sessions, ten sessions, 1 column", 40, true, 10, 0, 1},
        {"all sessions, ten sessions, 2 columns", 40, true, 10, 0, 2},
        {"all sessions, five sessions, two members, 2 columns", 40, false, 5, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        display::Display d = display::arrange(groups(c.groups, c.third, c.sessions), c.session);
        if (c.columns)
            display::chooseColumns(d, c.columns);
        rpt::ReportDef def = display::d_jky_cq();
        display::applyDisplay(def, d);
        const rpt::Report r(def, display::displayRows(d));
        const std::string faults = faultsOf(r);
        EXPECT_TRUE(faults.empty()) << faults;
        EXPECT_GE(r.layout().pageCount(), 1);
    }
}

TEST_F(DrawPaper, SheetPrintsWholeOnItsPaper)
{
    struct Case {
        const char *what;
        bool third;
        int sessions;
    };
    const Case cases[] = {
        {"two members, the first draw", false, 1},
        {"two members, two sessions", false, 2},
        {"three members, the first draw", true, 1},
        {"two members, ten sessions", false, 10},
        {"three members, eight sessions, upright", true, 8},
        {"three members, ten sessions", true, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList columns{QStringLiteral("ks_id"), QStringLiteral("gzdwdm"), QStringLiteral("fz"),
                            QStringLiteral("y_xm"),  QStringLiteral("y_xm2"),  QStringLiteral("y_xm3")};
        for (int s = 1; s <= marks::Sessions; ++s)
            columns << marks::column(s);
        auto rows = std::make_shared<rpt::TableRows>(columns);
        std::vector<std::array<Mark, marks::Sessions>> marks;
        for (const display::Group &g : groups(60, c.third, c.sessions)) {
            // The sheet shows the exam's and the site's names for their codes.
            QVariantList v{LongExam, LongSite, *g.fz,
                           g.y_xm,   g.y_xm2,  g.y_xm3.isEmpty() ? QVariant() : QVariant(g.y_xm3)};
            std::array<Mark, marks::Sessions> m{};
            for (int s = 0; s < marks::Sessions; ++s) {
                m[size_t(s)] = g.found[size_t(s)];
                v << (g.found[size_t(s)] ? QVariant(*g.found[size_t(s)]) : QVariant());
            }
            rows->addRow(v);
            marks.push_back(m);
        }
        rpt::ReportDef def = sheet::cqdjbLayout();
        sheet::apply(def, sheet::plan(c.third ? QStringLiteral("x") : QString(), marks));
        rpt::Report r(def, rows);
        sheet::fitNames(r);
        const std::string faults = faultsOf(r);
        EXPECT_TRUE(faults.empty()) << faults;

        // The members' names use the room the page leaves beside the
        // sheet: long names print at a size read at arm's length.
        EXPECT_GE(smallestNamePoints(r), 9.0);
    }
}

} // namespace
