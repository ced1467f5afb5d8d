#pragma once

#include "ui_AboutBox.h"

#include <QDialog>

namespace kelmora {

// The About box: shown without blocking the main window, hidden by OK or its
// close box, kept for the next opening.
class TAboutBox : public QDialog, public Ui::AboutBoxLayout {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    // Shows the box without blocking, centred on the screen; an open box is
    // brought to the front.
    void ShowModeless();

public slots:
    void OKButtonClick();
};

// The primary screen's size in pixels, as reported at the moment of the call.
QSize ScreenSize();

} // namespace kelmora
