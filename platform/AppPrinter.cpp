/*
 * Keeps one printer and one replaceable dialog function in function-local statics; printerSetup
 * runs the installed function on that printer, or the Qt print dialog when the function is empty.
 */
#include "platform/AppPrinter.h"

#include <QPrintDialog>
#include <QPrinter>

namespace platform {

namespace {

bool realDialog(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintShowPageSize, true);
    return dialog.exec() == QDialog::Accepted;
}

PrinterSetupDialog &installedDialog()
{
    static PrinterSetupDialog dialog;
    return dialog;
}

} // namespace

QPrinter &applicationPrinter()
{
    // Built on the first call because QPrinter needs the application object to exist.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

bool printerSetup(QWidget *parent)
{
    const PrinterSetupDialog &dialog = installedDialog();
    return dialog ? dialog(applicationPrinter(), parent) : realDialog(applicationPrinter(), parent);
}

PrinterSetupDialog installPrinterSetupDialog(PrinterSetupDialog dialog)
{
    // The previous function is empty if the real dialog was in use, so handing it back later
    // restores that dialog.
    PrinterSetupDialog previous = std::move(installedDialog());
    installedDialog() = std::move(dialog);
    return previous;
}

} // namespace platform
