#pragma once

#include "ui_Form2.h"

#include <QDialog>

namespace kelmora {

struct Unit1State;

// The destination dialog of the copy and move commands. Its answer is
// DestCancelled, set by its buttons; closing it by its close box (or Esc)
// counts as Cancel.
class TForm2 : public QDialog, public Ui::Form2Layout {
    Q_OBJECT
public:
    TForm2(Unit1State &state, QWidget *parent = nullptr);
    Unit1State &U;

public slots:
    void btnOKClick();
    void btnCancelClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    bool m_closingByButton = false;
};

} // namespace kelmora
