#pragma once

#include "ui_Form3.h"

#include <QDialog>

namespace kelmora {

struct Unit1State;

// The overwrite dialog: its four buttons set ReplaceChoice to 1..4 and close
// it; its close box leaves ReplaceChoice as it was.
class TForm3 : public QDialog, public Ui::Form3Layout {
    Q_OBJECT
public:
    TForm3(Unit1State &state, QWidget *parent = nullptr);
    Unit1State &U;

public slots:
    void btn1Click();
    void btn2Click();
    void btn3Click();
    void btn4Click();

private:
    void choose(int value);
};

} // namespace kelmora
