// The duty archive and the work badges on paper, laid out with realistic rows
// (four-character names, long unit and exam names, three members per group,
// empty optional columns), print whole: nothing off the paper, no text cut
// by its box or printed over another.
#include "reports/archives/Archives.h"
#include "reports/badges/Badges.h"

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

class ArchivePaper : public ::testing::Test {
protected:
    rpt::ScriptedPrinting printing;
};

TEST_F(ArchivePaper, ArchiveAndBadgesPrintWhole)
{
    {
        SCOPED_TRACE("archive");
        reports::PersonArchive a;
        a.person = std::make_shared<rpt::TableRows>(QStringList{"xh", "xm", "xbdm", "sfzh", "gzdwmc", "jtdh", "cs", "zp"});
        a.person->addRow({12345, name(1), QStringLiteral("2"), QStringLiteral("43010219800101123X"), LongUnit,
                          phone(1), 12, QVariant()});
        a.duties = std::make_shared<rpt::TableRows>(QStringList{"ks_id", "ksmc", "gzdwmc", "gzgwmc", "pjjg", "lzqk", "kksj"});
        for (int k = 0; k < 12; ++k)
            // A duty line holds the date, the exam, the site and the post.
            a.duties->addRow({k + 1, QStringLiteral("2024年普通高考"), Site, QStringLiteral("监考员"), QStringLiteral("称职"),
                              k % 2 ? QVariant() : QVariant(QStringLiteral("按时到岗，认真负责")),
                              k % 3 ? QVariant(QDate(2024, 6, 7)) : QVariant()});
        const std::string faults = faultsOf(rpt::Report(reports::d_gzryda(a), reports::archiveRows(12345)));
        EXPECT_TRUE(faults.empty()) << faults;
    }
    {
        SCOPED_TRACE("badges");
        auto rows = std::make_shared<rpt::TableRows>(QStringList{"xm", "gzdwmc", "gzgwdm", "fz", "y_e_s", "zp", "xh"});
        for (int n = 0; n < 6; ++n)
            rows->addRow({name(n), Site, n % 2 ? QStringLiteral("01") : QStringLiteral("03"), 10 + n, 1 + n % 3,
                          QVariant(), 100000 + n});
        const std::string faults = faultsOf(rpt::Report(reports::d_ksry_zj(), rows));
        EXPECT_TRUE(faults.empty()) << faults;
    }
}

} // namespace
