// The handlers of the drive, folder and file lists.
#include "app/Unit1.h"
#include "app/settings/Settings.h"
#include "platform/lists/ListControls.h"

namespace kelmora {

void TForm1::DLB1Change(QObject *)
{
    U.PicDir = DLB1->Directory();
    // The picture stays on show; its animation does not outlive its folder.
    Image1->StopAnimation();
    WriteSetting(*U.IniFile, QStringLiteral("PicDirPath"), U.PicDir);
    // The file list has already been read for the new folder.
    StatusBar1->Panels(3).SetText(QStringLiteral("Total files: ") + QString::number(FLB->Count()));
    LoadDescriptions(TDescSide::Source, U.PicDir);
}

void TForm1::FLBChange(QObject *)
{
    StatusBar1->Panels(2).SetText(QStringLiteral("Selected: ") + QString::number(FLB->SelCount()));
    const QString path = FLB->FileName();
    if (!path.isEmpty())
        OpenFile(path);
}

void TForm1::FLBClick(QObject *Sender)
{
    FLBChange(Sender);
}

void TForm1::FLBDblClick(QObject *)
{
    OpenFile(FLB->FileName());
}

} // namespace kelmora
