// The printed reports of the staff lists, laid out with realistic rows
// (four-character names, long unit and exam names, three members per group,
// empty optional columns), print whole: nothing off the paper, no text cut
// by its box or printed over another.
#include "reports/badges/Badges.h"
#include "reports/badges/CheckSheet.h"
#include "reports/roster/Roster.h"

#include "tests/support/PaperRows.h"
#include "platform/report/PrintService.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

using namespace papertest;

class ReportsPaper : public papertest::PaperTest {};

TEST_F(ReportsPaper, RostersPrintWhole)
{
    // Two sites, two posts (or units) each, 30 people per block; an exam
    // name longer than the brackets of the design; no phone for some.
    const QStringList posts{QStringLiteral("监考员"), QStringLiteral("考点主考")};
    for (const reports::RosterLayout layout : {reports::RosterLayout::ByPost, reports::RosterLayout::ByUnit}) {
        SCOPED_TRACE(layout == reports::RosterLayout::ByPost ? "by post" : "by unit");
        auto rows = std::make_shared<rpt::TableRows>(QStringList{"gzgw", "gzdw", "xh", "xm", "xbdm", "jtdh", "kddm", "ks_id"});
        int n = 0;
        for (int s = 0; s < 2; ++s)
            for (int b = 0; b < 2; ++b)
                for (int k = 0; k < 30; ++k, ++n)
                    rows->addRow({posts[b], b ? LongUnit : Site, 100000 + n, name(n), QString::number(1 + n % 2),
                                  n % 7 ? QVariant(phone(n)) : QVariant(), Site + QString::number(s), LongExam});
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
            QVariantList v{LongExam, Site, g};
            for (int m = 0; m < 3; ++m)
                v << name(g * 3 + m) << QString::number(1 + m % 2) << LongUnit << phone(g);
            rows->addRow(v);
        }
        const std::string faults = faultsOf(rpt::Report(reports::rylyLayout(reports::RosterLayout::Groups), rows));
        EXPECT_TRUE(faults.empty()) << faults;
    }
}

TEST_F(ReportsPaper, CheckSheetPrintsWhole)
{
    QStringList columns{"ks_id", "kddm", "fz"};
    for (int m = 1; m <= 3; ++m)
        for (const char *c : {"xm", "xb", "gzdw", "dh", "zp"})
            columns << QStringLiteral("y_%1%2").arg(QString::fromLatin1(c)).arg(m == 1 ? QString() : QString::number(m));
    auto rows = std::make_shared<rpt::TableRows>(columns);
    for (int g = 1; g <= 20; ++g) {
        QVariantList v{LongExam, Site, g};
        for (int m = 0; m < 3; ++m)
            v << name(g * 3 + m) << QString::number(1 + m % 2) << LongUnit << phone(g) << QVariant();
        rows->addRow(v);
    }
    const std::string faults = faultsOf(rpt::Report(reports::checkSheetLayout(), rows));
    EXPECT_TRUE(faults.empty()) << faults;
}

} // namespace
