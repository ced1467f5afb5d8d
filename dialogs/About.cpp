#include "dialogs/About.h"
#include "platform/LayoutProperties.h"

#include <QGuiApplication>
#include <QScreen>

// The picture of the box is a resource of the library that holds this window;
// nothing else refers to it, so the linker keeps it only when it is registered.
static void initAboutResources()
{
    Q_INIT_RESOURCE(kelmora);
}

namespace kelmora {

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    initAboutResources();
    setupUi(this);
    ApplyLayoutProperties(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint);
    setFixedSize(418, 321);
    setModal(false);
    // An open box never keeps the program running once the main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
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
