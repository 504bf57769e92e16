// The manual shipped with the client: a contents page whose links all lead
// to pages that are there.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

// Scans the HTML pages in the manual's source folder and checks that their link targets exist
// there.
TEST(ManualTest, EveryLinkLeadsToAShippedPage)
{
    const QDir manual(QStringLiteral(RUVO_MANUAL_SOURCE_DIR));
    ASSERT_TRUE(manual.exists(QStringLiteral("index.html")));
    // The capture stops at a quote, # or colon: "page.html#part" is checked as page.html, while
    // "#part" does not match.
    const QRegularExpression link(QStringLiteral(R"((?:href|src)="([^"#:]+))"));
    int links = 0;
    for (const QString &page : manual.entryList({QStringLiteral("*.html")})) {
        QFile file(manual.filePath(page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">"))) << qPrintable(page);
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            ++links;
            EXPECT_TRUE(manual.exists(target)) << qPrintable(page) << " -> " << qPrintable(target);
        }
    }
    // Without a minimum, a pattern that matched nothing would pass.
    EXPECT_GT(links, 3);
}
