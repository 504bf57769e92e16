/*
 * Lays a report out and sends its pages either to a printer job or into a PDF file. print() takes
 * the layout once and, when PrintService has no printer, hands it to saveInstead(), which asks for
 * a path and goes on through writeLayoutPdf(), the writer behind writePdf() too. On both routes a
 * single Renderer draws the wanted pages through a single painter, because the glyphs it notes on
 * the way are needed after the last page. print() and saveInstead() show failures in message
 * boxes, while writePdf() reports through its result and error text.
 */
#include "platform/report/Printing.h"

#include "platform/FileDialogService.h"
#include "platform/MessageService.h"
#include "platform/grid/Grid.h"
#include "platform/report/PdfText.h"
#include "platform/report/PrintService.h"
#include "platform/report/Renderer.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>

namespace rpt {

namespace {

bool writeLayoutPdf(const Report &report, const Layout &layout, const QString &path, QString *error)
{
    {
        // A print holds names, ID numbers and bank accounts: the file is
        // the owner's alone from its first byte, as an export is.
        QFile probe(path);
        if (!platform::makePrivateFile(path)) {
            if (error)
                *error = QStringLiteral("无法建立文件“%1”").arg(QDir::toNativeSeparators(path));
            return false;
        }
        // Opening the file here gives the system's own error text. The enclosing block closes the
        // probe again before QPdfWriter opens the same path.
        if (!probe.open(QIODevice::WriteOnly)) {
            if (error)
                *error = probe.errorString();
            return false;
        }
    }
    // Declared outside the next block because it must outlive the renderer that fills it. The
    // block also ends the writer, so the PDF is closed before the text map functions work on it by
    // path.
    DrawnGlyphs drawn;
    {
        QPdfWriter writer(path);
        writer.setPageLayout(report.pageLayout());
        writer.setTitle(report.title());
        writer.setCreator(QStringLiteral("ruvo"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = QStringLiteral("无法写入 PDF 文件");
            return false;
        }
        Renderer renderer(layout, report.pictureFolder());
        for (int i = 0; i < layout.pageCount(); ++i) {
            // A new QPdfWriter already stands on its first page, so a page break is needed only
            // between pages: three pages take two calls.
            if (i > 0)
                writer.newPage();
            renderer.drawPage(painter, i);
        }
        painter.end();
        drawn = renderer.drawnBeyondBasicPlane();
    }
    // The entries are added only after the repair has succeeded, since the second call is skipped
    // when the first returns false.
    if (!repairTextMap(path) || !addTextMapEntries(path, drawn)) {
        if (error)
            *error = QStringLiteral("无法写入 PDF 文件");
        return false;
    }
    return true;
}

QString suggestedFile(const Report &report)
{
    // Turns the title into a file name: "a/b c" becomes "a_b_c". An empty name and the two
    // directory names "." and ".." give way to a fixed one.
    QString name = report.title().trimmed();
    for (QChar &c : name)
        if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.isSpace())
            c = QLatin1Char('_');
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("报表");
    return QDir::home().filePath(name + QStringLiteral(".pdf"));
}

PrintResult saveInstead(const Report &report, const Layout &layout, QWidget *parent)
{
    platform::messageBox(messageTitle(), QStringLiteral("没有可用的打印机，报表将保存为 PDF 文件，请选择保存的位置。"),
                         platform::Icon::Information, platform::Buttons::Ok, 1, parent);
    const platform::FileAnswer answer = platform::getSaveFileName(
        QStringLiteral("保存报表"), QStringLiteral("PDF 文件 (*.pdf)"), suggestedFile(report), parent);
    if (answer.path.isEmpty())
        return PrintResult::Cancelled;
    QString path = answer.path;
    // The comparison ignores case, so "x.PDF" stays as it is while "x.txt" becomes "x.txt.pdf".
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    QString error;
    if (!writeLayoutPdf(report, layout, path, &error)) {
        platform::messageBox(messageTitle(), QStringLiteral("报表保存失败：") + error, platform::Icon::StopSign,
                             platform::Buttons::Ok, 1, parent);
        return PrintResult::Failed;
    }
    return PrintResult::SavedAsPdf;
}

void printFailed(PrintService &service, QWidget *parent)
{
    platform::messageBox(messageTitle(), QStringLiteral("打印失败，请检查打印机“%1”。").arg(service.printerName()),
                         platform::Icon::StopSign, platform::Buttons::Ok, 1, parent);
}

} // namespace

QString messageTitle()
{
    return dw::messageTitle();
}

PrintResult print(const Report &report, const PrintOptions &options)
{
    PrintService &service = PrintService::instance();
    // Kept in a local for the whole print, because the renderer holds only a reference to it.
    const Layout layout = report.layout();
    if (!service.hasPrinter())
        return saveInstead(report, layout, options.parent);

    // Without the dialog the choice keeps its defaults, and the page range and copies below are
    // taken from those.
    PrintChoice choice;
    if (options.dialog && !service.askPrint(choice, layout.pageCount(), options.parent))
        return PrintResult::Cancelled;
    const int last = layout.pageCount();
    // A bound of zero or less means "not given". With 10 pages, 3 to 20 prints 3 to 10, and 8 to 2
    // prints page 8 alone, since the end is never below the start.
    const int from = std::clamp(choice.fromPage > 0 ? choice.fromPage : 1, 1, last);
    const int to = std::clamp(choice.toPage > 0 ? choice.toPage : last, from, last);

    std::unique_ptr<PrintJob> job = service.start(report.title(), report.pageLayout(), choice.copies);
    if (!job) {
        printFailed(service, options.parent);
        return PrintResult::Failed;
    }
    std::unique_ptr<CancelBox> box = service.cancelBox(report.title(), options.parent);
    QPainter painter;
    if (!painter.begin(job->device())) {
        job->abort();
        printFailed(service, options.parent);
        return PrintResult::Failed;
    }
    Renderer renderer(layout, report.pictureFolder());
    for (int page = from; page <= to; ++page) {
        box->setPage(page - from + 1, to - from + 1);
        if (box->cancelled()) {
            // The painter ends before the job is aborted, as it is still active on the job's
            // device.
            painter.end();
            job->abort();
            return PrintResult::Cancelled;
        }
        // The job begins on its first page, so a new one is asked for only from the second printed
        // page on.
        if (page > from && !job->newPage()) {
            painter.end();
            job->abort();
            printFailed(service, options.parent);
            return PrintResult::Failed;
        }
        // Page numbers of the range count from 1, the renderer's indexes from 0.
        renderer.drawPage(painter, page - 1);
    }
    painter.end();
    if (!job->finish(renderer.drawnBeyondBasicPlane())) {
        printFailed(service, options.parent);
        return PrintResult::Failed;
    }
    return PrintResult::Printed;
}

bool writePdf(const Report &report, const QString &path, QString *error)
{
    return writeLayoutPdf(report, report.layout(), path, error);
}

} // namespace rpt
