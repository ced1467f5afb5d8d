// Printing the shown picture.
#include "app/Unit1.h"
#include "platform/print/Printer.h"

namespace kelmora {

TPrinter &TForm1::Printer()
{
    if (!m_printer)
        m_printer = std::make_unique<TPrinter>();
    return *m_printer;
}

void TForm1::Print1Click(QObject *) {}
void TForm1::PrinterSetup1Click(QObject *) {}

} // namespace kelmora
