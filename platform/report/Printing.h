#pragma once
// Putting a report out: to the application's printer (platform/AppPrinter.h,
// whose set-up the menu item "设置打印机" shows) or to a PDF file. With no
// printer configured a print becomes a PDF file the operator names (after a
// message saying so); it never does nothing silently.
#include "platform/report/Report.h"

#include <QString>

class QWidget;

namespace rpt {

enum class PrintResult { Printed, SavedAsPdf, Cancelled, Failed };

struct PrintOptions {
    // Show the print dialog first (copies, page range, printer). Without it
    // the report goes straight to the application's printer, with only the
    // box that lets the operator cancel while the pages are sent.
    bool dialog = false;
    QWidget *parent = nullptr;
};

PrintResult print(const Report &report, const PrintOptions &options = {});

// Writes every page to a PDF file; false (with `error` set) when it cannot.
bool writePdf(const Report &report, const QString &path, QString *error = nullptr);

// The title of the messages of printing: the system title, as the grid's messages.
QString messageTitle();

} // namespace rpt
