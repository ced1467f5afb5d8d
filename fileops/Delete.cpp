// The delete command: removes the selected pictures of the picture folder after
// one confirmation for the whole selection.
#include "app/Unit1.h"
#include "descriptions/Companion.h"
#include "platform/AnsiText.h"
#include "platform/Application.h"
#include "platform/StatusBar.h"
#include "platform/lists/ListControls.h"

namespace kelmora {

namespace {

QString ConfirmationText(TForm1 &f, int selected)
{
    const QString prefix = QStringLiteral("Are you sure you wish to delete ");
    if (selected > 1)
        return prefix + QString::number(selected) + QStringLiteral(" files?");
    for (int i = 0; i < f.FLB->Count(); ++i)
        if (f.FLB->Selected(i))
            return prefix + IncludeTrailingPathDelimiter(f.U.PicDir) + f.FLB->Item(i) + QLatin1Char('?');
    return prefix + QLatin1Char('?');
}

void SetTotal(TForm1 &f)
{
    f.StatusBar1->Panels(3).SetText(QStringLiteral("Total files: ") + QString::number(f.FLB->Count()));
}

} // namespace

void TForm1::DeleteSelected()
{
    const int selected = FLB->SelCount();
    bool forgotten = false;
    if (selected > 0 && MessageDlg(ConfirmationText(*this, selected), mtConfirmation, mbYesNo) == mrYes) {
        const QString folder = IncludeTrailingPathDelimiter(U.PicDir);
        // From the last entry down, so that removing one never moves an entry
        // still to be visited.
        for (int i = FLB->Count() - 1; i >= 0; --i) {
            if (!FLB->Selected(i))
                continue;
            const QString name = FLB->Item(i);
            if (DeleteFile(folder + name)) {
                FLB->Delete(i);
                SetTotal(*this);
                U.SourceDescs.Forget(ToAnsi(name, 255));
                forgotten = true;
            } else {
                // The entry stays, still selected.
                ShowMessage(QStringLiteral("I could not delete ") + name + QLatin1Char('!'));
            }
        }
        StatusBar1->Panels(2).SetText(QStringLiteral("Selected: NONE"));
    }
    // A folder without pictures keeps no descriptions. Only this folder's own
    // file goes: after a load that failed half-way the Source side can still
    // name the file of the folder shown before.
    const bool own = U.SourceDescs.FilePath == IncludeTrailingPathDelimiter(U.PicDir) + QStringLiteral("@.KMD");
    // Records of pictures that are merely absent keep the file alive.
    if (FLB->Count() == 0 && own && U.SourceDescs.Absent.empty()) {
        DeleteFile(U.SourceDescs.FilePath);
        RemoveCompanion(U.PicDir);
    } else if (forgotten && own) {
        // The deleted pictures' records go now: left in the file, they would
        // be kept as absent pictures' records by the next load.
        try {
            SaveDescriptions(TDescSide::Source);
        } catch (const EInOutError &) { }
    }
}

void TForm1::Delete1Click(QObject *)
{
    DeleteSelected();
}

void TForm1::FLBKeyDown(QObject *, uint16_t &Key, Qt::KeyboardModifiers)
{
    // The Delete key, with any of Shift, Ctrl and Alt, and also while the menu
    // item is disabled.
    if (Key == 46)
        DeleteSelected();
    else if (Key == 113) // F2
        RenameSelected();
}

} // namespace kelmora
