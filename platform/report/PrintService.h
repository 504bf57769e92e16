#pragma once
// The printer behind every print of the application: the application's one
// printer (platform/AppPrinter.h: the menu item "设置打印机" edits it, every
// later print uses it); the print dialog for the prints that ask for one; and
// the box in which the operator cancels a job while it is sent.
// Like MessageService, the service is replaceable: the real one talks to the
// system's printers, tests install ScriptedPrinting, which writes every job to
// a PDF file and answers the dialogs from a queue, so that no test opens a
// dialog or needs a printer.
#include "platform/report/PdfText.h"

#include <QPageLayout>
#include <QString>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QPaintDevice;
class QWidget;

namespace rpt {

// What the print dialog lets the operator choose.
struct PrintChoice {
    int copies = 1;
    int fromPage = 0, toPage = 0; // from 1; 0 and 0: every page
};

// One job on its way to the printer. Paint on device(): (0, 0) is the top-left
// corner of the paper.
class PrintJob {
public:
    virtual ~PrintJob();
    virtual QPaintDevice *device() = 0;
    virtual bool newPage() = 0;
    // Ends the job after the painter has ended; false when it failed.
    // `drawn`: the glyphs drawn for characters beyond the basic plane, for
    // the text layer of a job written to a PDF file.
    virtual bool finish(const DrawnGlyphs &drawn) = 0;
    virtual void abort() = 0;
};

// The box shown while a job is sent, with its cancel button.
class CancelBox {
public:
    virtual ~CancelBox();
    virtual void setPage(int page, int pages) = 0;
    virtual bool cancelled() = 0;
};

class PrintService {
public:
    virtual ~PrintService();

    static PrintService &instance();
    // Installs a service for the whole application; the previous one is returned.
    static std::unique_ptr<PrintService> install(std::unique_ptr<PrintService> service);

    // A printer is configured and there to print on.
    virtual bool hasPrinter() const = 0;
    virtual QString printerName() const = 0;
    // The paper and orientation of the application's printer.
    virtual QPageLayout pageLayout() const = 0;
    // The print dialog; false when the operator cancels.
    virtual bool askPrint(PrintChoice &choice, int pageCount, QWidget *parent) = 0;
    // Starts a job on the application's printer; nullptr when it cannot start.
    virtual std::unique_ptr<PrintJob> start(const QString &documentName, const QPageLayout &layout,
                                            int copies) = 0;
    virtual std::unique_ptr<CancelBox> cancelBox(const QString &documentName, QWidget *parent) = 0;
};

// The system's printers through Qt, on the application printer.
class QtPrintService : public PrintService {
public:
    bool hasPrinter() const override;
    QString printerName() const override;
    QPageLayout pageLayout() const override;
    bool askPrint(PrintChoice &choice, int pageCount, QWidget *parent) override;
    std::unique_ptr<PrintJob> start(const QString &documentName, const QPageLayout &layout, int copies) override;
    std::unique_ptr<CancelBox> cancelBox(const QString &documentName, QWidget *parent) override;
};

// A printer for tests: every job becomes a PDF file in `folder`.
class ScriptedPrintService : public PrintService {
public:
    struct Job {
        QString documentName;
        QPageLayout layout;
        int copies = 1;
        int pages = 0;
        QString file; // the PDF the job was written to
        bool finished = false;
        bool aborted = false;
    };

    bool printer = true;                                 // hasPrinter()
    QString name = QStringLiteral("测试打印机");
    QPageLayout layout{QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()};
    QString folder;                                      // where jobs are written
    std::deque<std::optional<PrintChoice>> printAnswers; // nullopt cancels; empty queue: print as offered
    int cancelAtPage = 0;                                // the cancel box is pressed when this page is reached

    std::vector<Job> jobs;
    int printDialogs = 0;

    bool hasPrinter() const override { return printer; }
    QString printerName() const override { return printer ? name : QString(); }
    QPageLayout pageLayout() const override { return layout; }
    bool askPrint(PrintChoice &choice, int pageCount, QWidget *parent) override;
    std::unique_ptr<PrintJob> start(const QString &documentName, const QPageLayout &layout, int copies) override;
    std::unique_ptr<CancelBox> cancelBox(const QString &documentName, QWidget *parent) override;
};

// Installs a ScriptedPrintService for its lifetime (jobs go to a temporary
// folder) and restores the previous service afterwards.
class ScriptedPrinting {
public:
    ScriptedPrinting();
    ~ScriptedPrinting();
    ScriptedPrinting(const ScriptedPrinting &) = delete;
    ScriptedPrinting &operator=(const ScriptedPrinting &) = delete;

    ScriptedPrintService &service() { return *m_service; }
    const std::vector<ScriptedPrintService::Job> &jobs() const { return m_service->jobs; }

private:
    struct Folder;
    std::unique_ptr<Folder> m_folder;
    ScriptedPrintService *m_service;
    std::unique_ptr<PrintService> m_previous;
};

} // namespace rpt
