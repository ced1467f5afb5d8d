/*
 * Runs each dialog inside the print module: the function is looked up by name, cast to its
 * declared type and given the printer's own QPrinter to change in place.
 */
#include "platform/print/PrintDialogs.h"

#include "platform/print/PrintModule.h"
#include "platform/print/Printer.h"

namespace kelmora {

bool TPrintDialog::Execute(TPrinter &printer)
{
    return reinterpret_cast<decltype(&KelmoraExecutePrintDialog)>(PrintFunction("KelmoraExecutePrintDialog"))(
        &printer.Device(), m_parent);
}

bool TPrinterSetupDialog::Execute(TPrinter &printer)
{
    return reinterpret_cast<decltype(&KelmoraExecutePrinterSetupDialog)>(
        PrintFunction("KelmoraExecutePrinterSetupDialog"))(&printer.Device(), m_parent);
}

} // namespace kelmora
