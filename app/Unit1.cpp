#include "app/Unit1.h"
#include "platform/LayoutProperties.h"

#include "app/settings/Settings.h"
#include "dialogs/About.h"
#include "platform/Application.h"
#include "platform/lists/ListControls.h"
#include "platform/picture/Picture.h"
#include "platform/print/Printer.h"

#include <QCloseEvent>

namespace kelmora {

TForm1::TForm1(Unit1State &state, QWidget *parent) : QMainWindow(parent), U(state)
{
    setupUi(this);
    ApplyLayoutProperties(this);
}

TForm1::~TForm1() = default;

// The entries from Qt.
void TForm1::btnExitClick()
{
    Guarded([&] { btnExitClick(sender()); });
}
void TForm1::Exit1Click()
{
    Guarded([&] { Exit1Click(sender()); });
}
void TForm1::About1Click()
{
    Guarded([&] { About1Click(sender()); });
}
void TForm1::DLB1Change()
{
    Guarded([&] { DLB1Change(sender()); });
}
void TForm1::FLBChange()
{
    Guarded([&] { FLBChange(sender()); });
}
void TForm1::FLBClick()
{
    Guarded([&] { FLBClick(sender()); });
}
void TForm1::FLBDblClick()
{
    Guarded([&] { FLBDblClick(sender()); });
}
void TForm1::FLBKeyDown(int key, Qt::KeyboardModifiers shift)
{
    Guarded([&] {
        uint16_t k = uint16_t(key);
        FLBKeyDown(sender(), k, shift);
    });
}
void TForm1::Print1Click()
{
    Guarded([&] { Print1Click(sender()); });
}
void TForm1::txtDescChange()
{
    Guarded([&] { txtDescChange(sender()); });
}
void TForm1::txtDescExit()
{
    Guarded([&] { txtDescExit(sender()); });
}
void TForm1::FindClick()
{
    Guarded([&] { FindClick(sender()); });
}
void TForm1::FindNext1Click()
{
    Guarded([&] { FindNext1Click(sender()); });
}
void TForm1::Copy1Click()
{
    Guarded([&] { Copy1Click(sender()); });
}
void TForm1::Move1Click()
{
    Guarded([&] { Move1Click(sender()); });
}
void TForm1::Delete1Click()
{
    Guarded([&] { Delete1Click(sender()); });
}

void TForm1::FormCreate(QObject *)
{
    ReadVersionInfo(U.Version, U.VersionSource);
    lblCO->setText(QStringLiteral("Version ") + U.Version.MajorVersion + QLatin1Char('.') + U.Version.MinorVersion
        + QStringLiteral(", by ") + U.Version.CompanyName);
    setWindowTitle(U.Version.InternalName);
    try {
        FLB->SetMask(TPicture::FileMask());
    } catch (const std::exception &) {
        // A file list that could not read the start folder when it was made
        // holds no folder: the mask is in force all the same, and the folder
        // opened next lists with its own error. The settings and the
        // remembered folder must still open.
        if (!FLB->Directory().isEmpty())
            throw;
    }
    OpenStartFolder();
    U.MaxImageWidth = Image1->width();
    U.MaxImageHeight = Image1->height();
    const int widths[3] = {100, 80, 120};
    for (int i = 0; i < 3; ++i) {
        StatusBar1->Panels(i).SetText(QString());
        StatusBar1->Panels(i).SetWidth(widths[i]);
    }
    StatusBar1->Panels(3).SetText(QStringLiteral("Total files: ") + QString::number(FLB->Count()));
    StatusBar1->Panels(3).SetWidth(120);
    U.LastFile.clear();
}

void TForm1::OpenStartFolder()
{
    U.StartDir = GetCurrentDir();
    // The settings file sits in the start folder, the separator inserted even at a root.
    // A start folder that was removed has no name and no settings file: the
    // settings then read as empty and every write fails, rather than go to
    // the root's file.
    U.IniPath = U.StartDir.isEmpty() ? QString() : U.StartDir + PathDelim + QStringLiteral("Kelmora.INI");
    U.IniFile = std::make_unique<TIniFile>(U.IniPath);
    U.PicDir = ReadFolderSetting(*U.IniFile, QStringLiteral("PicDirPath"), U.StartDir);
    WriteSetting(*U.IniFile, QStringLiteral("PicDirPath"), U.PicDir);
    // The folder list still shows the folder that was current when it was made.
    if (DLB1->IsSameFolder(U.PicDir)) {
        // A start folder that could not be listed is listed once more, so
        // that its real error is the one shown.
        if (FLB->Directory().isEmpty())
            FLB->SetDirectory(U.PicDir);
        DLB1Change(DLB1); // the list raises no event for the folder it shows
    } else
        DLB1->SetDirectory(U.PicDir);
}

void TForm1::btnExitClick(QObject *)
{
    close();
}

void TForm1::Exit1Click(QObject *Sender)
{
    btnExitClick(Sender);
}

void TForm1::About1Click(QObject *)
{
    U.AboutBox->Version->setText(QStringLiteral("Version: ") + U.Version.FileVersion);
    U.AboutBox->Version->adjustSize();
    const QSize screen = ScreenSize();
    U.AboutBox->Label6->setText(
        QString::number(screen.width()) + QStringLiteral(" X ") + QString::number(screen.height()));
    U.AboutBox->Label6->adjustSize();
    U.AboutBox->ShowModeless();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A description still being typed is committed before the window goes.
    if (U.DescDirty)
        Guarded([&] { txtDescExit(this); });
    event->accept();
}

} // namespace kelmora
