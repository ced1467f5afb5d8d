// The printer object: the current printer with its settings (paper,
// orientation, copies), one document at a time, the page's printable size in
// device pixels and a drawing surface whose origin is the printable area's
// top-left corner.
//
// One object lasts for the whole process; the print and printer setup dialogs
// start from its printer and settings and change them on OK.
#pragma once

#include <QPainter>
#include <memory>

class QPrinter;

namespace kelmora {

class TPrintDevice;

class TPrinter {
public:
    // Starts on the system's default printer, at the printer's own resolution.
    // Throws EPrinter naming the loader's error when Qt's print support
    // (PrintModule.h) cannot be opened.
    TPrinter();
    ~TPrinter();
    TPrinter(const TPrinter &) = delete;
    TPrinter &operator=(const TPrinter &) = delete;

    // The device behind the object; the dialogs work on it.
    QPrinter &Device();

    // Makes sure a printer is current: the one chosen before while it is still
    // installed, else the system's default. Throws EPrinter "There is no
    // default printer currently selected" when there is none.
    void SelectCurrentPrinter();

    // Begins a document without a name, and with it its first page. Throws
    // EPrinter "Printing in progress" while a document is open, "Printer
    // selected is not valid" when the printer cannot begin one; no document is
    // open then.
    void BeginDoc();
    // Ends the open document (if any); the page goes to the printer. Never
    // throws, so that it can end a document on every way out.
    void EndDoc() noexcept;
    // A document is open, from BeginDoc until EndDoc has handed it to the printer.
    bool Printing() const { return m_printing; }

    // The printable area in device pixels, for the current settings.
    int PageWidth() const;
    int PageHeight() const;

    // The page's drawing surface, while a document is open.
    QPainter &Canvas();

private:
    std::unique_ptr<TPrintDevice> m_device;
    std::unique_ptr<QPainter> m_painter;
    bool m_printing = false;
};

} // namespace kelmora
