/*
 * Runs the poppler command-line programs on a PDF and turns what they print into values a test can
 * compare. Text, word boxes, page data, fonts and images go through one helper that starts a
 * program and returns its standard output, and the callers then split, match or parse that string.
 * Nothing is kept between calls, so each question starts a new process. The word search and the
 * order check work only on data already read.
 */
#include "PdfTools.h"
#include "tests/support/EventWaits.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QXmlStreamReader>

namespace pdftest {

namespace {
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // The wait is bounded by the guard time. A program that cannot start leaves an empty string,
    // which pageCount() turns into -1, pageSize() into an invalid size and the list functions into
    // nothing.
    p.waitForFinished(testsupport::WaitGuardMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

QString text(const QString &path, bool layout)
{
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    // The lone dash makes pdftotext write to standard output, the only place run() reads, instead
    // of a file beside the PDF.
    args << path << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), args);
}

QString pageText(const QString &path, int page, bool layout)
{
    QStringList args{QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page)};
    if (layout)
        args << QStringLiteral("-layout");
    args << path << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), args);
}

std::vector<Word> words(const QString &path)
{
    const QString xml = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    std::vector<Word> out;
    QXmlStreamReader r(xml);
    int page = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == QLatin1String("page")) {
            // Words carry no page number in this output, so each gets the count of page elements
            // opened before it.
            ++page;
        } else if (r.name() == QLatin1String("word")) {
            Word w;
            w.page = page;
            const auto a = r.attributes();
            w.xMin = a.value(QLatin1String("xMin")).toDouble();
            w.yMin = a.value(QLatin1String("yMin")).toDouble();
            w.xMax = a.value(QLatin1String("xMax")).toDouble();
            w.yMax = a.value(QLatin1String("yMax")).toDouble();
            // This moves the reader on to the word's end tag, so the attributes are taken first.
            w.text = r.readElementText();
            out.push_back(w);
        }
    }
    return out;
}

const Word *find(const std::vector<Word> &words, const QString &text, int page)
{
    for (const Word &w : words)
        if (w.text == text && (page == 0 || w.page == page))
            return &w;
    return nullptr;
}

int pageCount(const QString &path)
{
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QSizeF pageSize(const QString &path)
{
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

QStringList fonts(const QString &path)
{
    const QStringList lines = run(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'));
    QStringList out;
    // The first two lines are the column titles and a rule of dashes. Blank lines, such as the one
    // after the last newline, are skipped too.
    for (int i = 2; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            out << lines[i].section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    return out;
}

int imageCount(const QString &path)
{
    const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).split(QLatin1Char('\n'));
    int n = 0;
    for (int i = 2; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            ++n;
    return n;
}

bool inOrder(const QString &text, const QStringList &parts)
{
    qsizetype at = 0;
    for (const QString &p : parts) {
        const qsizetype i = text.indexOf(p, at);
        if (i < 0)
            return false;
        // The search goes on after the whole match, so matches cannot overlap: "ab" followed by
        // "b" is not found in "ab", and an item listed twice must occur twice.
        at = i + p.size();
    }
    return true;
}

} // namespace pdftest
