// The module of Qt's print support (PrintModule.h).
#include "platform/print/PrintModule.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace kelmora {

namespace {

class QtPrintDevice final : public TPrintDevice {
public:
    QtPrintDevice() : m_printer(QPrinter::HighResolution)
    {
        // The printable area, not the paper, is the page: the painter's
        // origin is the area's top-left corner.
        m_printer.setFullPage(false);
    }

    QPrinter &Printer() override { return m_printer; }
    QPaintDevice &PaintDevice() override { return m_printer; }

    bool SelectCurrentPrinter() override
    {
        // Without a printer Qt falls back to writing a PDF file, which this
        // program never does: a real, installed printer must be current.
        if (m_printer.outputFormat() == QPrinter::NativeFormat && !m_printer.printerName().isEmpty()
            && !QPrinterInfo::printerInfo(m_printer.printerName()).isNull())
            return true;
        const QPrinterInfo fallback = QPrinterInfo::defaultPrinter();
        if (fallback.isNull())
            return false;
        m_printer.setOutputFormat(QPrinter::NativeFormat);
        m_printer.setPrinterName(fallback.printerName());
        m_printer.setFullPage(false);
        return true;
    }

    bool IsValid() const override { return m_printer.isValid(); }
    void SetDocName(const QString &name) override { m_printer.setDocName(name); }

private:
    QPrinter m_printer;
};

// With CUPS, Qt's dialog offers the server's own page range and page set even
// when the program asks for no page range; for one page they can only leave
// it out. Qt sets those controls up each time the dialog is shown, so they are
// hidden right after.
class SinglePagePrintDialog : public QPrintDialog {
public:
    using QPrintDialog::QPrintDialog;
    void setVisible(bool visible) override
    {
        QPrintDialog::setVisible(visible);
        if (!visible)
            return;
        for (const char *name : {"gbPrintRange", "pageSetCombo", "pageSetLabel"})
            if (QWidget *w = findChild<QWidget *>(QLatin1String(name)))
                w->setVisible(false);
    }
};

} // namespace

} // namespace kelmora

extern "C" kelmora::TPrintDevice *KelmoraNewPrintDevice()
{
    return new kelmora::QtPrintDevice;
}

extern "C" bool KelmoraExecutePrintDialog(QPrinter *printer, QWidget *parent)
{
    kelmora::SinglePagePrintDialog dialog(printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

extern "C" bool KelmoraExecutePrinterSetupDialog(QPrinter *printer, QWidget *parent)
{
    QPageSetupDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}
