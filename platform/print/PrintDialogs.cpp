#include "platform/print/PrintDialogs.h"

#include "platform/print/Printer.h"

#include <QPageSetupDialog>
#include <QPrintDialog>

namespace kelmora
{

bool TPrintDialog::Execute(TPrinter &printer)
{
    QPrintDialog dialog(&printer.Device(), m_parent);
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
