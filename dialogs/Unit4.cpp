#include "dialogs/Unit4.h"
#include "platform/LayoutProperties.h"

#include "app/Unit1.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace kelmora {

TForm4::TForm4(Unit1State &state, QWidget *parent) : QDialog(parent), U(state)
{
    setupUi(this);
    ApplyLayoutProperties(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    // As on Windows, Enter presses the button that has the focus, and the
    // default button (OK) otherwise.
    CancelBtn->setAutoDefault(true);
}

void TForm4::OKBtnClick()
{
    U.FindConfirmed = 1;
    done(1);
}

void TForm4::CancelBtnClick()
{
    U.FindConfirmed = 0;
    done(2);
}

void TForm4::FormActivate()
{
    Edit1->setFocus(Qt::ActiveWindowFocusReason);
}

bool TForm4::event(QEvent *e)
{
    if (e->type() == QEvent::Show) {
        // Each showing is centred on the screen.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    } else if (e->type() == QEvent::WindowActivate) {
        FormActivate();
    }
    return QDialog::event(e);
}

void TForm4::keyPressEvent(QKeyEvent *e)
{
    // Esc presses the cancel button, as Enter presses the default one.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        CancelBtn->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace kelmora
