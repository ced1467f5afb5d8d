// The printer object: the current printer with its settings, one document at a
// time, the page's printable size in device pixels and a drawing surface whose
// origin is the printable area's top-left corner.
#pragma once

#include <QPainter>
#include <memory>

class QPrinter;

namespace kelmora {

class TPrinter {
public:
    TPrinter();
    ~TPrinter();
    QPrinter &Device();
    void BeginDoc();
    void EndDoc();
    bool Printing() const;
    int PageWidth() const;
    int PageHeight() const;
    QPainter &Canvas();

private:
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
};

} // namespace kelmora
