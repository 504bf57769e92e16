#pragma once
// The one printer of the application: the printer set-up chooses the printer,
// the paper and the other settings on it, and later prints start from it.
#include <functional>

class QPrinter;
class QWidget;

namespace platform {

// The application's printer (created on first use).
QPrinter &applicationPrinter();

// The printer set-up dialog: edits the printer, true when the user confirmed.
using PrinterSetupDialog = std::function<bool(QPrinter &printer, QWidget *parent)>;

// Shows the printer set-up dialog on the application printer.
bool printerSetup(QWidget *parent = nullptr);

// Replaces the dialog (tests install a stand-in); an empty function restores
// the real dialog. Returns the previous one.
PrinterSetupDialog installPrinterSetupDialog(PrinterSetupDialog dialog);

} // namespace platform
