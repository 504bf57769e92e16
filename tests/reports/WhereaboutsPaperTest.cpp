// The whereabouts list on paper, laid out with rows at the limits of the
// columns (unit, site, post and exam names as long as the database holds
// them, 𠮷 in names and units, empty optional columns), prints whole:
// nothing off the paper, no text cut by its box, printed over another or
// over a rule, or too small to read.
#include "reports/whereabouts/Whereabouts.h"

#include "tests/support/PaperRows.h"
#include "platform/report/PrintService.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

using namespace papertest;

TEST(WhereaboutsPaper, PrintsWhole)
{
    rpt::ScriptedPrinting printing;
    const QStringList posts{QStringLiteral("监考员"), LongPost};
    auto rows =
        std::make_shared<rpt::TableRows>(QStringList{"xh", "xm", "xb", "jtdh", "kdmc", "gzgw", "gzdw", "ks_id"});
    for (int n = 0; n < 60; ++n)
        rows->addRow({100000 + n, name(n), QString::number(1 + n % 2), n % 7 ? QVariant(phone(n)) : QVariant(),
                      n < 30 ? Site : LongSite, posts[n % 2], n < 40 ? LongUnit : ShortUnit, LongExam});
    const std::string faults = faultsOf(rpt::Report(reports::ryqxLayout(), rows));
    EXPECT_TRUE(faults.empty()) << faults;
}

} // namespace
