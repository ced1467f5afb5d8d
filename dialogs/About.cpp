#include "dialogs/About.h"
#include "platform/LayoutProperties.h"

#include <QGuiApplication>
#include <QScreen>

namespace kelmora {

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    ApplyLayoutProperties(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    setFixedSize(418, 321);
    setModal(false);
}

void TAboutBox::ShowModeless()
{
    if (!isVisible()) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        move(screen.center() - QPoint(width() / 2, height() / 2));
        show();
    }
    raise();
    activateWindow();
}

void TAboutBox::OKButtonClick()
{
    close();
}

QSize ScreenSize()
{
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->size() : QSize();
}

} // namespace kelmora
