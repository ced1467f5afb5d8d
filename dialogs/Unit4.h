#pragma once

#include "ui_Form4.h"

#include <QDialog>

namespace kelmora {

struct Unit1State;

// The find dialog: OK sets FindConfirmed to 1, Cancel (and Esc) to 0; the
// close box sets nothing. Edit1 keeps its text from one use to the next.
class TForm4 : public QDialog, public Ui::Form4Layout {
    Q_OBJECT
public:
    TForm4(Unit1State &state, QWidget *parent = nullptr);
    Unit1State &U;

public slots:
    void OKBtnClick();
    void CancelBtnClick();
    void FormActivate();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};

} // namespace kelmora
