/*
 * Holds the application's one print service and implements it twice: on the system's printers
 * through Qt, and as a scripted printer that writes PDF files. A print takes the service from
 * instance(), may ask for copies and pages, then starts a job, paints on its device, calls
 * newPage() between pages and finish() once the painter has ended. The Qt side works on a single
 * shared QPrinter, so a job puts back the layout and copies it changed. The scripted side records
 * its jobs in the service's list.
 */
#include "platform/report/PrintService.h"

#include "platform/AppPrinter.h"
#include "platform/Paths.h"
#include "platform/report/PdfText.h"

#include <QCoreApplication>
#include <QDir>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QTemporaryDir>

namespace rpt {

namespace {
// Made on first use, the Qt service by default. The reference lets install() swap the pointer in
// place.
std::unique_ptr<PrintService> &current()
{
    static std::unique_ptr<PrintService> service = std::make_unique<QtPrintService>();
    return service;
}
} // namespace

PrintJob::~PrintJob() = default;
CancelBox::~CancelBox() = default;
PrintService::~PrintService() = default;

PrintService &PrintService::instance()
{
    return *current();
}

// A reference got from instance() earlier stays valid only while the returned pointer is kept. The
// new service must not be null, as instance() dereferences it unchecked.
std::unique_ptr<PrintService> PrintService::install(std::unique_ptr<PrintService> service)
{
    auto previous = std::move(current());
    current() = std::move(service);
    return previous;
}

// ---- the system's printers ----

namespace {

// Borrows the shared printer: the layout and copies are saved before the constructor's body
// changes them, and the destructor restores them. Jobs must not overlap, or the second would save
// the first one's settings as those to restore.
class QtJob : public PrintJob {
public:
    QtJob(QPrinter &printer, const QString &name, const QPageLayout &layout, int copies)
        : m_printer(printer), m_savedLayout(printer.pageLayout()), m_savedCopies(printer.copyCount())
    {
        m_printer.setDocName(name);
        // Puts the painter's origin at the corner of the paper instead of the printable area, as
        // PrintJob promises.
        m_printer.setFullPage(true);
        m_printer.setPageLayout(layout);
        m_printer.setCopyCount(std::max(1, copies));
    }
    ~QtJob() override
    {
        m_printer.setPageLayout(m_savedLayout);
        m_printer.setCopyCount(m_savedCopies);
    }
    QPaintDevice *device() override { return &m_printer; }
    bool newPage() override { return m_printer.newPage(); }
    bool finish(const DrawnGlyphs &drawn) override
    {
        if (m_printer.printerState() == QPrinter::Error)
            return false;
        // Printed to a PDF file: its text layer reads back as drawn.
        const QString file = m_printer.outputFileName();
        // Both steps rewrite the finished file, so the painter must have ended. If the repair
        // fails, no entries are added and the job counts as failed.
        if (m_printer.outputFormat() == QPrinter::PdfFormat && !file.isEmpty())
            return repairTextMap(file) && addTextMapEntries(file, drawn);
        return true;
    }
    void abort() override { m_printer.abort(); }

private:
    QPrinter &m_printer;
    QPageLayout m_savedLayout;
    int m_savedCopies;
};

class QtCancelBox : public CancelBox {
public:
    QtCancelBox(const QString &name, QWidget *parent)
        : m_dialog(QStringLiteral("正在打印…"), QStringLiteral("取消"), 0, 1, parent)
    {
        m_dialog.setWindowTitle(name.isEmpty() ? QStringLiteral("打印") : name);
        m_dialog.setWindowModality(Qt::WindowModal);
        // Shows the box at once instead of after Qt's default delay.
        m_dialog.setMinimumDuration(0);
        // With these two on, reaching the last page would reset and close the box while that page
        // is still being sent.
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
    }
    void setPage(int page, int pages) override
    {
        // A maximum of 0 would turn the bar into a busy indicator. It is set before the value,
        // which must lie within it.
        m_dialog.setMaximum(std::max(1, pages));
        m_dialog.setLabelText(QStringLiteral("正在打印第 %1 页，共 %2 页").arg(page).arg(pages));
        m_dialog.setValue(std::min(page, pages));
        // Lets the box repaint and take clicks while the pages are sent. Other pending events run
        // here too.
        QCoreApplication::processEvents();
    }
    bool cancelled() override
    {
        // A click still waiting in the queue must be handled before the flag is read.
        QCoreApplication::processEvents();
        return m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
};

} // namespace

bool QtPrintService::hasPrinter() const
{
    const QString name = platform::applicationPrinter().printerName();
    // A name alone is not enough: the printer may have been removed from the system since it was
    // chosen.
    return !name.isEmpty() && QPrinterInfo::availablePrinterNames().contains(name);
}

QString QtPrintService::printerName() const
{
    return platform::applicationPrinter().printerName();
}

QPageLayout QtPrintService::pageLayout() const
{
    QPageLayout layout = platform::applicationPrinter().pageLayout();
    // Works on a copy, so the printer keeps its own margins. The mode comes first: in standard
    // mode, margins below the printer's minimum are refused.
    layout.setMode(QPageLayout::FullPageMode);
    layout.setMargins(QMarginsF());
    return layout;
}

bool QtPrintService::askPrint(PrintChoice &choice, int pageCount, QWidget *parent)
{
    QPrinter &p = platform::applicationPrinter();
    p.setCopyCount(std::max(1, choice.copies));
    QPrintDialog dialog(&p, parent);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintShowPageSize);
    dialog.setMinMax(1, std::max(1, pageCount));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.copies = p.copyCount();
    if (p.printRange() == QPrinter::PageRange) {
        choice.fromPage = p.fromPage();
        choice.toPage = p.toPage();
    } else {
        // Any choice but a page range gives 0 and 0, every page; a range of 3 to 5 gives 3 and 5.
        choice.fromPage = choice.toPage = 0;
    }
    // The printer is shared, so the range is reset once read, or it would carry over to the next
    // print.
    p.setPrintRange(QPrinter::AllPages);
    return true;
}

std::unique_ptr<PrintJob> QtPrintService::start(const QString &documentName, const QPageLayout &layout, int copies)
{
    if (!hasPrinter())
        return nullptr;
    // Printed to a file (as chosen in the print dialog): the file is its
    // owner's alone before the printer writes its first byte.
    QPrinter &printer = platform::applicationPrinter();
    if (!printer.outputFileName().isEmpty() && !platform::makePrivateFile(printer.outputFileName()))
        return nullptr;
    return std::make_unique<QtJob>(printer, documentName, layout, copies);
}

std::unique_ptr<CancelBox> QtPrintService::cancelBox(const QString &documentName, QWidget *parent)
{
    return std::make_unique<QtCancelBox>(documentName, parent);
}

// ---- the scripted printer ----

namespace {

class ScriptedJob : public PrintJob {
public:
    // Keeps an index, not a reference, because the list of jobs may move its elements as it grows.
    ScriptedJob(ScriptedPrintService &service, size_t index, const QPageLayout &layout)
        : m_service(service), m_index(index), m_writer(service.jobs[index].file)
    {
        m_writer.setPageLayout(layout);
        // Dots per inch: A4, 210 mm wide, is about 2480 dots across.
        m_writer.setResolution(300);
        m_writer.setTitle(service.jobs[index].documentName);
        // The first page is there without newPage(); two calls make 3.
        m_service.jobs[m_index].pages = 1;
    }
    QPaintDevice *device() override { return &m_writer; }
    bool newPage() override
    {
        ++m_service.jobs[m_index].pages;
        return m_writer.newPage();
    }
    bool finish(const DrawnGlyphs &drawn) override
    {
        const QString &file = m_service.jobs[m_index].file;
        m_service.jobs[m_index].finished = repairTextMap(file) && addTextMapEntries(file, drawn);
        return m_service.jobs[m_index].finished;
    }
    // Only marks the job; the file is left where it is.
    void abort() override { m_service.jobs[m_index].aborted = true; }

private:
    ScriptedPrintService &m_service;
    size_t m_index;
    QPdfWriter m_writer;
};

class ScriptedCancelBox : public CancelBox {
public:
    explicit ScriptedCancelBox(int cancelAt) : m_cancelAt(cancelAt) {}
    void setPage(int page, int) override { m_page = page; }
    // 0 never cancels. With 3, pages 1 and 2 pass, and from page 3 on the answer stays true.
    bool cancelled() override { return m_cancelAt > 0 && m_page >= m_cancelAt; }

private:
    int m_cancelAt;
    int m_page = 0;
};

} // namespace

bool ScriptedPrintService::askPrint(PrintChoice &choice, int, QWidget *)
{
    ++printDialogs;
    if (printAnswers.empty())
        return true;
    std::optional<PrintChoice> answer = printAnswers.front();
    // Taken off the queue before it is looked at, so a cancel uses up its answer too.
    printAnswers.pop_front();
    if (!answer)
        return false;
    choice = *answer;
    return true;
}

std::unique_ptr<PrintJob> ScriptedPrintService::start(const QString &documentName, const QPageLayout &l, int copies)
{
    if (!printer)
        return nullptr;
    Job job;
    job.documentName = documentName;
    job.layout = l;
    job.copies = copies;
    job.file = QDir(folder.isEmpty() ? QDir::tempPath() : folder)
                   .filePath(QStringLiteral("job%1.pdf").arg(jobs.size() + 1));
    // The entry must be in the list before the job is made, whose constructor reads the file name
    // from it. The name was numbered before this, so the first is job1.pdf.
    jobs.push_back(job);
    return std::make_unique<ScriptedJob>(*this, jobs.size() - 1, l);
}

std::unique_ptr<CancelBox> ScriptedPrintService::cancelBox(const QString &, QWidget *)
{
    return std::make_unique<ScriptedCancelBox>(cancelAtPage);
}

struct ScriptedPrinting::Folder {
    QTemporaryDir dir;
};

ScriptedPrinting::ScriptedPrinting() : m_folder(std::make_unique<Folder>())
{
    auto service = std::make_unique<ScriptedPrintService>();
    service->folder = m_folder->dir.path();
    // The plain pointer is taken before ownership moves to install(); it is valid while the
    // service stays installed.
    m_service = service.get();
    m_previous = PrintService::install(std::move(service));
}

ScriptedPrinting::~ScriptedPrinting()
{
    // The scripted service comes back from install() and is destroyed here; the folder and its PDF
    // files go afterwards with m_folder. Nested instances must end in reverse order.
    PrintService::install(std::move(m_previous));
}

} // namespace rpt
