// The duty archive and the work badges on paper, laid out with rows at the
// limits of the columns (exam, site, unit and post names and duty records as
// long as the database holds them, 𠮷 in names and units, empty optional
// columns), print whole: nothing off the paper, no text cut by its box,
// printed over another or over a rule, or too small to read.
#include "reports/archives/Archives.h"
#include "reports/badges/Badges.h"

#include "tests/support/PaperRows.h"
#include "platform/report/Printing.h"
#include "platform/report/Renderer.h"
#include "tests/platform/report/PdfTools.h"

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include "platform/report/PrintService.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using namespace papertest;

class ArchivePaper : public papertest::PaperTest {};

TEST_F(ArchivePaper, ArchiveAndBadgesPrintWhole)
{
    {
        SCOPED_TRACE("archive");
        reports::PersonArchive a;
        a.person = std::make_shared<rpt::TableRows>(QStringList{"xh", "xm", "xbdm", "sfzh", "gzdwmc", "jtdh", "cs", "zp"});
        a.person->addRow({123456, name(4), QStringLiteral("2"), QStringLiteral("43010219800101123X"), LongUnit,
                          phone(1), 12, QVariant()});
        a.duties = std::make_shared<rpt::TableRows>(QStringList{"ks_id", "ksmc", "gzdwmc", "gzgwmc", "pjjg", "lzqk", "kksj"});
        for (int k = 0; k < 12; ++k)
            // A duty line holds the date, the exam, the site and the post;
            // the second the evaluation and the record.
            a.duties->addRow({k + 1, k % 2 ? LongExam : QStringLiteral("2024年普通高考"), k % 4 ? Site : LongSite,
                              k % 3 ? QStringLiteral("监考员") : LongPost, QStringLiteral("基本称职"),
                              k % 2 ? QVariant() : QVariant(k % 4 ? QStringLiteral("按时到岗，认真负责") : LongRecord),
                              k % 3 ? QVariant(QDate(2024, 6, 7)) : QVariant()});
        const std::string faults = faultsOf(rpt::Report(reports::d_gzryda(a), reports::archiveRows(123456)));
        EXPECT_TRUE(faults.empty()) << faults;
    }
    {
        SCOPED_TRACE("badges");
        auto rows = std::make_shared<rpt::TableRows>(QStringList{"xm", "gzdwmc", "gzgwdm", "fz", "y_e_s", "zp", "xh"});
        for (int n = 0; n < 6; ++n)
            rows->addRow({name(n), n % 2 ? ShortUnit : LongUnit, n % 2 ? QStringLiteral("01") : QStringLiteral("03"),
                          10 + n, 1 + n % 3, QVariant(), 100000 + n});
        const std::string faults = faultsOf(rpt::Report(reports::d_ksry_zj(), rows));
        EXPECT_TRUE(faults.empty()) << faults;
    }
}

// A duty without a written record still prints its evaluation, one without
// a first-session date its exam, site and post.
TEST_F(ArchivePaper, ArchivePrintsWhatThereIsOfEachDuty)
{
    reports::PersonArchive a;
    a.person = std::make_shared<rpt::TableRows>(QStringList{"xh", "xm", "xbdm", "sfzh", "gzdwmc", "jtdh", "cs", "zp"});
    a.person->addRow({17, QStringLiteral("张一"), QStringLiteral("1"), QVariant(), Site, QVariant(), 3, QVariant()});
    a.duties = std::make_shared<rpt::TableRows>(QStringList{"ks_id", "ksmc", "gzdwmc", "gzgwmc", "pjjg", "lzqk", "kksj"});
    a.duties->addRow({1, QStringLiteral("2023年中考"), Site, QStringLiteral("监考员"), QStringLiteral("称职"), QString(),
                      QDate(2023, 6, 20)});
    a.duties->addRow({2, QStringLiteral("2024年高考"), Site, QStringLiteral("保卫"), QStringLiteral("优秀"), QVariant(),
                      QVariant()});
    a.duties->addRow({3, QStringLiteral("2024年会考"), Site, QStringLiteral("监考员"), QVariant(),
                      QStringLiteral("迟到一次"), QDate(2024, 1, 5)});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("archive.pdf"));
    ASSERT_TRUE(rpt::writePdf(rpt::Report(reports::d_gzryda(a), reports::archiveRows(17)), pdf));
    const QString text = pdftest::text(pdf);
    EXPECT_TRUE(pdftest::inOrder(text, {QStringLiteral("2023年06月20日被聘为2023年中考长沙市第一中学考点监考员"),
                                        QStringLiteral("履职评价：称职"),
                                        QStringLiteral("被聘为2024年高考长沙市第一中学考点保卫"),
                                        QStringLiteral("履职评价：优秀"),
                                        QStringLiteral("2024年01月05日被聘为2024年会考长沙市第一中学考点监考员"),
                                        QStringLiteral("履职评价：(迟到一次)")}))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("称职()"))) << text.toStdString();
}

// The form's rules keep off the photo cell, and its bottom rule closes the
// form above "履职情况".
TEST_F(ArchivePaper, ArchiveFormRulesKeepOffThePhotoAndCloseTheForm)
{
    reports::PersonArchive a;
    a.person = std::make_shared<rpt::TableRows>(QStringList{"xh", "xm", "xbdm", "sfzh", "gzdwmc", "jtdh", "cs", "zp"});
    a.person->addRow({17, QStringLiteral("张一"), QStringLiteral("1"), QVariant(), Site, phone(1), 3, QVariant()});
    a.duties = std::make_shared<rpt::TableRows>(QStringList{"ks_id", "ksmc", "gzdwmc", "gzgwmc", "pjjg", "lzqk", "kksj"});
    const rpt::Report report(reports::d_gzryda(a), reports::archiveRows(17));
    const rpt::Layout layout = report.layout();
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setPageLayout(report.pageLayout());
    QPainter painter(&writer);
    rpt::Renderer renderer(layout, report.pictureFolder());
    QRectF photo, phoneLabel, duties;
    std::vector<QRectF> rules;
    renderer.setWatcher([&](const rpt::ShownObject &s) {
        if (s.object->name == QLatin1String("zp"))
            photo = s.box;
        else if (s.object->name == QLatin1String("t_sj"))
            phoneLabel = s.ink;
        else if (s.object->name == QLatin1String("t_lz"))
            duties = s.ink;
        else if (s.object->type == rpt::ObjectType::Line && s.box.height() < 1)
            rules.push_back(s.box);
    });
    renderer.drawPage(painter, 0);
    painter.end();
    ASSERT_FALSE(photo.isNull());
    for (const QRectF &r : rules)
        if (r.top() > photo.top() + 1 && r.top() < photo.bottom() - 1)
            EXPECT_LE(r.right(), photo.left()) << "a rule at " << r.top() << " crosses the photo";
    bool closed = false;
    for (const QRectF &r : rules)
        closed = closed || (r.top() > phoneLabel.bottom() && r.top() < duties.top() && r.left() <= phoneLabel.left()
                            && r.right() >= photo.right());
    EXPECT_TRUE(closed) << "no rule between 手机号码 and 履职情况";
}

// The placeholder picture ships beside the program, and a badge whose photo
// could not be copied prints it.
TEST_F(ArchivePaper, BadgePlaceholderIsShippedAndPrints)
{
    const QString placeholder = reports::placeholderPicture();
    ASSERT_FALSE(QImage(placeholder).isNull()) << placeholder.toStdString();
    auto rows = std::make_shared<rpt::TableRows>(QStringList{"xm", "gzdwmc", "gzgwdm", "fz", "y_e_s", "zp", "xh"});
    rows->addRow({name(1), Site, QStringLiteral("01"), 3, 1, placeholder, 17});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("badge.pdf"));
    ASSERT_TRUE(rpt::writePdf(rpt::Report(reports::d_ksry_zj(), rows), pdf));
    EXPECT_EQ(pdftest::imageCount(pdf), 1);
}

} // namespace
