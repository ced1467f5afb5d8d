#include "platform/print/PrintDialogs.h"

#include "platform/print/Printer.h"

#include <QPageSetupDialog>
#include <QPrintDialog>

namespace kelmora {

namespace {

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

bool TPrintDialog::Execute(TPrinter &printer)
{
    SinglePagePrintDialog dialog(&printer.Device(), m_parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

bool TPrinterSetupDialog::Execute(TPrinter &printer)
{
    QPageSetupDialog dialog(&printer.Device(), m_parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace kelmora
