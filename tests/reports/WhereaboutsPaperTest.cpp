// The whereabouts list on paper, laid out with realistic rows
// (four-character names, long unit and exam names, three members per group,
// empty optional columns), print whole: nothing off the paper, no text cut
// by its box or printed over another.
#include "reports/whereabouts/Whereabouts.h"

#include "platform/report/LayoutCheck.h"
#include "platform/report/PrintService.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

const QString LongExam = QStringLiteral("2024年普通高等学校招生全国统一考试暨高中学业水平选择性考试");
const QString LongUnit = QStringLiteral("湖南师范大学附属中学博才实验中学");
const QString Site = QStringLiteral("长沙市第一中学");

QString name(int i)
{
    static const QString surnames[] = {QStringLiteral("欧阳"), QStringLiteral("司马"), QStringLiteral("诸葛"),
                                       QStringLiteral("上官")};
    return surnames[i % 4] + QStringLiteral("慕") + QString(QChar(0x5A00 + i % 200));
}

QString phone(int i)
{
    return QStringLiteral("1390731%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
}

std::string faultsOf(const rpt::Report &r)
{
    const auto faults = rpt::checkLayout(r);
    return faults.empty() ? std::string() : rpt::describe(faults, 8).toStdString();
}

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
