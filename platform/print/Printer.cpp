// Placeholder: replaced by the printer object.
#include "platform/print/Printer.h"

#include <QPrinter>

namespace kelmora {

TPrinter::TPrinter() : m_printer(std::make_unique<QPrinter>()) {}
TPrinter::~TPrinter() = default;
QPrinter &TPrinter::Device() { return *m_printer; }
void TPrinter::BeginDoc() {}
void TPrinter::EndDoc() {}
bool TPrinter::Printing() const { return false; }
int TPrinter::PageWidth() const { return 0; }
int TPrinter::PageHeight() const { return 0; }
QPainter &TPrinter::Canvas() { return *m_painter; }

} // namespace kelmora
