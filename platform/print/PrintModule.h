// Qt's print support (QtPrintSupport, with the print and page setup dialogs)
// lives in a module, kelmora-print.so, opened when the user first prints or
// sets up the printer rather than loaded with the program at every start.
// Printer.h and PrintDialogs.h are the program's way to it.
#pragma once

class QPaintDevice;
class QPrinter;
class QString;
class QWidget;

namespace kelmora {

// One printer with its settings, made by the module.
class TPrintDevice {
public:
    virtual ~TPrintDevice() = default;
    virtual QPrinter &Printer() = 0;
    // The same printer, as what a painter draws on.
    virtual QPaintDevice &PaintDevice() = 0;
    // Makes a real, installed printer current: the one chosen before while it
    // is still installed, else the system's default. False when there is none.
    virtual bool SelectCurrentPrinter() = 0;
    virtual bool IsValid() const = 0;
    virtual void SetDocName(const QString &name) = 0;
};

// The module's function of that name, the module opened at the first call;
// EPrinter naming the loader's error when it cannot be opened.
void *PrintFunction(const char *symbol);

} // namespace kelmora

inline constexpr char PrintModuleFile[] = "kelmora-print.so";

// The module's functions.
extern "C" {
// On the system's default printer at the printer's own resolution, the
// printable area as the page; owned by the caller.
kelmora::TPrintDevice *KelmoraNewPrintDevice();
// The dialogs of PrintDialogs.h, shown modally over parent.
bool KelmoraExecutePrintDialog(QPrinter *printer, QWidget *parent);
bool KelmoraExecutePrinterSetupDialog(QPrinter *printer, QWidget *parent);
}
