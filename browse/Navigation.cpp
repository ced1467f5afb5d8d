// The handlers of the drive, folder and file lists.
#include "app/Unit1.h"
#include "app/settings/Settings.h"
#include "browse/DecodeAhead.h"
#include "platform/lists/ListControls.h"

namespace kelmora {

namespace {

// Has the pictures that the arrow keys reach next from the focus entry
// decoded ahead: two in the direction the user last moved, one the other way.
void DecodeAround(TForm1 &form)
{
    Unit1State &U = form.U;
    const int at = form.FLB->ItemIndex();
    if (at < 0)
        return;
    if (!U.DecodeAhead)
        U.DecodeAhead = std::make_shared<TDecodeAhead>();
    const int step = at < U.DecodedAround ? -1 : 1;
    U.DecodedAround = at;
    const QString folder = IncludeTrailingPathDelimiter(form.FLB->Directory());
    QStringList paths;
    for (int i : {at + step, at - step, at + 2 * step}) {
        if (i >= 0 && i < form.FLB->Count())
            paths << folder + form.FLB->Item(i);
    }
    U.DecodeAhead->Want(paths);
}

} // namespace

void TForm1::DLB1Change(QObject *)
{
    U.PicDir = DLB1->Directory();
    WriteSetting(*U.IniFile, QStringLiteral("PicDirPath"), U.PicDir);
    // The file list has already been read for the new folder.
    StatusBar1->Panels(3).SetText(QStringLiteral("Total files: ") + QString::number(FLB->Count()));
    // Pictures of files that went with the old folder are not kept.
    if (U.DecodeAhead)
        U.DecodeAhead->DropGone();
    LoadDescriptions(TDescSide::Source, U.PicDir);
}

void TForm1::FLBChange(QObject *)
{
    StatusBar1->Panels(2).SetText(QStringLiteral("Selected: ") + QString::number(FLB->SelCount()));
    const QString path = FLB->FileName();
    if (!path.isEmpty()) {
        OpenFile(path);
        DecodeAround(*this);
    }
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
