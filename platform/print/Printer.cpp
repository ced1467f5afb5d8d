#include "platform/print/Printer.h"

#include "platform/Errors.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace kelmora {

TPrinter::TPrinter() : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // The printable area, not the paper, is the page: the painter's origin is
    // the area's top-left corner.
    m_printer->setFullPage(false);
}

TPrinter::~TPrinter()
{
    EndDoc();
}

QPrinter &TPrinter::Device()
{
    return *m_printer;
}

void TPrinter::SelectCurrentPrinter()
{
    // Without a printer Qt falls back to writing a PDF file, which this
    // program never does: a real, installed printer must be current.
    if (m_printer->outputFormat() == QPrinter::NativeFormat && !m_printer->printerName().isEmpty()
        && !QPrinterInfo::printerInfo(m_printer->printerName()).isNull())
        return;
    const QPrinterInfo fallback = QPrinterInfo::defaultPrinter();
    if (fallback.isNull())
        throw EPrinter(QStringLiteral("There is no default printer currently selected"));
    m_printer->setOutputFormat(QPrinter::NativeFormat);
    m_printer->setPrinterName(fallback.printerName());
    m_printer->setFullPage(false);
}

void TPrinter::BeginDoc()
{
    if (m_printing)
        throw EPrinter(QStringLiteral("Printing in progress"));
    if (!m_printer->isValid())
        throw EPrinter(QStringLiteral("Printer selected is not valid"));
    m_printer->setDocName(QString());
    auto painter = std::make_unique<QPainter>();
    if (!painter->begin(m_printer.get()))
        throw EPrinter(QStringLiteral("Printer selected is not valid"));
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
    return m_printer->width();
}

int TPrinter::PageHeight() const
{
    return m_printer->height();
}

QPainter &TPrinter::Canvas()
{
    if (!m_painter)
        throw EPrinter(QStringLiteral("Printing not in progress"));
    return *m_painter;
}

} // namespace kelmora
