// Printing the shown picture, and the printer setup.
#include "app/Unit1.h"
#include "browse/PrintRect.h"
#include "platform/picture/ImageControl.h"
#include "platform/print/PrintDialogs.h"
#include "platform/print/Printer.h"

#include <QScopeGuard>

namespace kelmora {

TPrinter &TForm1::Printer()
{
    if (!m_printer)
        m_printer = std::make_unique<TPrinter>();
    return *m_printer;
}

void TForm1::Print1Click(QObject *)
{
    TPrinter &printer = Printer();
    printer.SelectCurrentPrinter();
    TPrintDialog PrintDialog1(this);
    if (!PrintDialog1.Execute(printer))
        return;

    printer.BeginDoc();
    // The page goes to the printer however the drawing ends, empty when the
    // size cannot be worked out.
    const auto endDoc = qScopeGuard([&printer] { printer.EndDoc(); });
    TPicture &picture = Image1->Picture();
    const QRect rect = PrintRect(picture.Width(), picture.Height(), printer.PageWidth(), printer.PageHeight());
    if (TGraphic *graphic = picture.Graphic())
        graphic->Draw(printer.Canvas(), rect);
}

void TForm1::PrinterSetup1Click(QObject *)
{
    TPrinter &printer = Printer();
    printer.SelectCurrentPrinter();
    TPrinterSetupDialog PrinterSetupDialog1(this);
    PrinterSetupDialog1.Execute(printer);
}

} // namespace kelmora
