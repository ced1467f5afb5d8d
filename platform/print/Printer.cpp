/*
 * Drives the device object that the print module makes, looking the module's functions up by name.
 * BeginDoc puts a painter on that device, Canvas lends it out for drawing and EndDoc finishes it;
 * BeginDoc during an open document, or Canvas without one, throws EPrinter.
 */
#include "platform/print/Printer.h"

#include "platform/Errors.h"
#include "platform/picture/ReaderModule.h"
#include "platform/print/PrintModule.h"

namespace kelmora {

void *PrintFunction(const char *symbol)
{
    QString error;
    if (void *address = ReaderModuleSymbol(PrintModuleFile, symbol, &error))
        return address;
    throw EPrinter(QStringLiteral("The print support cannot be loaded: %1").arg(error));
}

TPrinter::TPrinter()
    : m_device(reinterpret_cast<decltype(&KelmoraNewPrintDevice)>(PrintFunction("KelmoraNewPrintDevice"))())
{ }

TPrinter::~TPrinter()
{
    // A document still open is finished here, while the device its painter draws on still exists.
    EndDoc();
}

QPrinter &TPrinter::Device()
{
    return m_device->Printer();
}

void TPrinter::SelectCurrentPrinter()
{
    if (!m_device->SelectCurrentPrinter())
        throw EPrinter(QStringLiteral("There is no default printer currently selected"));
}

void TPrinter::BeginDoc()
{
    if (m_printing)
        throw EPrinter(QStringLiteral("Printing in progress"));
    if (!m_device->IsValid())
        throw EPrinter(QStringLiteral("Printer selected is not valid"));
    m_device->SetDocName(QString());
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(&m_device->PaintDevice()))
        throw EPrinter(QStringLiteral("Printer selected is not valid"));
    // Stored only once begin() has succeeded, so a throw above leaves m_painter null and
    // m_printing false, and BeginDoc can be tried again.
    m_painter = std::move(painter);
    m_printing = true;
}

void TPrinter::EndDoc() noexcept
{
    if (!m_printing)
        return;
    // Spooling happens inside end(); the document counts as open until then.
    m_painter->end();
    m_painter.reset();
    m_printing = false;
}

int TPrinter::PageWidth() const
{
    return m_device->PaintDevice().width();
}

int TPrinter::PageHeight() const
{
    return m_device->PaintDevice().height();
}

QPainter &TPrinter::Canvas()
{
    if (!m_painter)
        throw EPrinter(QStringLiteral("Printing not in progress"));
    return *m_painter;
}

} // namespace kelmora
