// The whereabouts list on paper, laid out with realistic rows
// (four-character names, long unit and exam names, three members per group,
// empty optional columns), print whole: nothing off the paper, no text cut
// by its box or printed over another.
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
    const QStringList posts{QStringLiteral("监考员"), QStringLiteral("考点主考")};
        auto rows = std::make_shared<rpt::TableRows>(QStringList{"xh", "xm", "xb", "jtdh", "kdmc", "gzgw", "gzdw", "ks_id"});
        for (int n = 0; n < 60; ++n)
            rows->addRow({100000 + n, name(n), QString::number(1 + n % 2), n % 7 ? QVariant(phone(n)) : QVariant(),
                          n < 30 ? Site : LongUnit, posts[n % 2], LongUnit, LongExam});
        const std::string faults = faultsOf(rpt::Report(reports::ryqxLayout(), rows));
        EXPECT_TRUE(faults.empty()) << faults;
}

} // namespace
