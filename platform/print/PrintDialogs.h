// The print dialog and the printer setup dialog. Both start from the printer
// object's current printer and settings, are shown modally, and on OK make
// what the user chose the printer object's current printer and settings; on
// Cancel nothing changes.
#pragma once

class QWidget;

namespace kelmora {

class TPrinter;

// The user chooses the printer, its properties (paper, orientation) and the
// number of copies; there is no page range, no selection and no printing to a
// file. True when the user confirms.
class TPrintDialog {
public:
    explicit TPrintDialog(QWidget *parent) : m_parent(parent) { }
    bool Execute(TPrinter &printer);

private:
    QWidget *m_parent;
};

// The current printer's paper, orientation and margins.
class TPrinterSetupDialog {
public:
    explicit TPrinterSetupDialog(QWidget *parent) : m_parent(parent) { }
    bool Execute(TPrinter &printer);

private:
    QWidget *m_parent;
};

} // namespace kelmora
