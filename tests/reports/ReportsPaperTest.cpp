// The printed reports of the staff lists, laid out with rows at the limits
// of the columns (exam, site, unit and post names as long as the database
// holds them, 𠮷 in names and units, three members per group, empty
// optional columns), print whole: nothing off the paper, no text cut by its
// box, printed over another or over a rule, or too small to read.
#include "reports/badges/Badges.h"
#include "reports/badges/CheckSheet.h"
#include "reports/roster/Roster.h"

#include "tests/support/PaperRows.h"
#include "platform/report/PrintService.h"
#include "platform/report/Renderer.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <QDate>
#include <gtest/gtest.h>

namespace {

using namespace papertest;

class ReportsPaper : public papertest::PaperTest {};

TEST_F(ReportsPaper, RostersPrintWhole)
{
    // Two sites, two posts (or units) each, 30 people per block; an exam
    // name longer than the brackets of the design; no phone for some.
    const QStringList posts{QStringLiteral("监考员"), LongPost};
    for (const reports::RosterLayout layout : {reports::RosterLayout::ByPost, reports::RosterLayout::ByUnit}) {
        SCOPED_TRACE(layout == reports::RosterLayout::ByPost ? "by post" : "by unit");
        auto rows = std::make_shared<rpt::TableRows>(QStringList{"gzgw", "gzdw", "xh", "xm", "xbdm", "jtdh", "kddm", "ks_id"});
        int n = 0;
        for (int s = 0; s < 2; ++s)
            for (int b = 0; b < 2; ++b)
                for (int k = 0; k < 30; ++k, ++n)
                    rows->addRow({posts[b], b ? LongUnit : ShortUnit, 100000 + n, name(n), QString::number(1 + n % 2),
                                  n % 7 ? QVariant(n % 3 ? phone(n) : fullWidthPhone(n)) : QVariant(),
                                  s ? LongSite : Site, LongExam});
        const std::string faults = faultsOf(rpt::Report(reports::rylyLayout(layout), rows));
        EXPECT_TRUE(faults.empty()) << faults;
    }
    {
        SCOPED_TRACE("invigilator groups");
        QStringList columns{"ks_id", "kddm", "fz"};
        for (int m = 1; m <= 3; ++m)
            for (const char *c : {"xm", "xb", "gzdw", "dh"})
                columns << QString::fromLatin1(c) + QString::number(m);
        auto rows = std::make_shared<rpt::TableRows>(columns);
        for (int g = 1; g <= 40; ++g) {
            QVariantList v{LongExam, g < 20 ? Site : LongSite, g};
            for (int m = 0; m < 3; ++m)
                v << name(g * 3 + m) << QString::number(1 + m % 2) << (m == 1 ? ShortUnit : LongUnit)
                  << (m == 0 ? fullWidthPhone(g) : phone(g));
            rows->addRow(v);
        }
        const std::string faults = faultsOf(rpt::Report(reports::rylyLayout(reports::RosterLayout::Groups), rows));
        EXPECT_TRUE(faults.empty()) << faults;
    }
}

// The rows carry the sheet's own columns (xm1, gzdw1, xm2 …): a member
// cell that printed empty would be a column the rows lack.
TEST_F(ReportsPaper, CheckSheetPrintsWhole)
{
    QStringList columns{"ks_id", "kddm", "fz"};
    for (int m = 1; m <= 3; ++m)
        for (const char *c : {"xm", "xb", "gzdw", "dh", "zp"})
            columns << QString::fromLatin1(c) + QString::number(m);
    for (int m = 1; m <= 3; ++m)
        columns << QStringLiteral("xh%1").arg(m);
    auto rows = std::make_shared<rpt::TableRows>(columns);
    for (int g = 1; g <= 20; ++g) {
        QVariantList v{LongExam, g < 10 ? Site : LongSite, g};
        for (int m = 0; m < 3; ++m)
            v << name(g * 3 + m) << QString::number(1 + m % 2) << (m == 2 ? ShortUnit : LongUnit)
              << (m == 1 ? fullWidthPhone(g) : phone(g)) << QVariant();
        for (int m = 0; m < 3; ++m)
            v << 1000 + g * 3 + m;
        rows->addRow(v);
    }
    const rpt::Report report(reports::checkSheetLayout(), rows);
    const std::string faults = faultsOf(report);
    EXPECT_TRUE(faults.empty()) << faults;

    // Every member's name and unit is on the paper.
    QStringList printed;
    const rpt::Layout layout = report.layout();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setPageLayout(report.pageLayout());
    QPainter painter(&writer);
    rpt::Renderer renderer(layout, report.pictureFolder());
    renderer.setWatcher([&](const rpt::ShownObject &s) {
        if (s.object->name.startsWith(QLatin1String("xm")) || s.object->name.startsWith(QLatin1String("gzdw")))
            printed << s.text;
    });
    for (int i = 0; i < layout.pageCount(); ++i) {
        if (i > 0)
            writer.newPage();
        renderer.drawPage(painter, i);
    }
    painter.end();
    const QString all = printed.join(QString());
    EXPECT_EQ(all.count(name(3)), 1);
    EXPECT_EQ(all.count(name(3 * 20 + 2)), 1);
    EXPECT_EQ(all.count(ShortUnit), 20);
}

} // namespace
