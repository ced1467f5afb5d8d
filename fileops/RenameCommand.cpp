// The Rename command: renames the one selected picture and its record.
#include "app/Unit1.h"
#include "dialogs/RenameDialog.h"
#include "fileops/Rename.h"
#include "platform/AnsiText.h"
#include "platform/Application.h"
#include "platform/StatusBar.h"
#include "platform/lists/ListControls.h"

#include <QSignalBlocker>
#include <utility>
#include <vector>

namespace kelmora {

namespace {

int selectedEntry(const TFileListBox &list)
{
    for (int i = 0; i < list.Count(); ++i)
        if (list.Selected(i))
            return i;
    return -1;
}

// Asks for the new name until it is one that can be taken; false when the
// user cancels.
bool askNewName(TForm1 &f, const QString &oldName, int record, QString &name)
{
    TRenameDialog dialog(&f);
    name = oldName;
    for (;;) {
        dialog.SetName(name);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        name = dialog.Name();
        const QString refusal = RenameRefusal(f.U.PicDir, oldName, name, f.U.SourceDescs, record);
        if (refusal.isEmpty())
            return true;
        MessageDlg(refusal, mtWarning, mbOK);
    }
}

// Shows the list with the renamed picture's entry selected, as it was.
void relist(TForm1 &f, const QString &name)
{
    {
        // The list is read again only to show the new name: nothing else of
        // a change of the list must happen.
        const QSignalBlocker quiet(f.FLB);
        f.FLB->Update();
    }
    for (int j = 0; j < f.FLB->Count(); ++j) {
        if (f.FLB->Item(j) != name)
            continue;
        f.FLB->SetItemIndex(j);
        f.FLB->SetSelected(j, true);
        if (QAbstractItemModel *m = f.FLB->model(); m && j < m->rowCount())
            f.FLB->scrollTo(m->index(j, 0));
        break;
    }
    f.StatusBar1->Panels(2).SetText(QStringLiteral("Selected: ") + QString::number(f.FLB->SelCount()));
}

} // namespace

void TForm1::Rename1Click(QObject *)
{
    RenameSelected();
}

void TForm1::UpdateFileMenu()
{
    if (Rename1)
        Rename1->setEnabled(FLB->SelCount() == 1 && !U.SourceDescs.ReadOnly);
}

void TForm1::RenameSelected()
{
    if (FLB->SelCount() != 1)
        return;
    if (U.SourceDescs.ReadOnly) {
        MessageDlg(QStringLiteral("This folder cannot be written, so its pictures cannot be renamed."), mtError, mbOK);
        return;
    }
    // A description being typed belongs to the picture under its old name.
    if (U.DescDirty)
        txtDescExit(this);
    const int entry = selectedEntry(*FLB);
    const QString oldName = FLB->Item(entry);
    TDescTable &table = U.SourceDescs;
    const QByteArray oldRecord = ToAnsi(oldName, 255);
    QString name;
    if (!askNewName(*this, oldName, table.IndexOf(oldRecord), name) || name == oldName)
        return;
    if (const int code = RenameNoReplace(U.PicDir, oldName, name)) {
        MessageDlg(
            QStringLiteral("I could not rename ") + oldName + QStringLiteral(": ") + IOErrorText(code), mtError, mbOK);
        return;
    }

    // The picture's records bear the new name in the same save; when that
    // save fails, file and records go back to what they were.
    const QByteArray newRecord = ToAnsi(name, 255);
    std::vector<std::pair<size_t, TShortString>> renamed;
    table.ForEachMatch(oldRecord.constData(), int(oldRecord.size()),
        [&](int i) { renamed.emplace_back(size_t(i), table.Records[size_t(i)].FileName); });
    for (auto &r : renamed)
        table.Records[r.first].FileName.Assign(newRecord);
    table.Reindex();
    if (!renamed.empty()) {
        try {
            SaveDescriptions(TDescSide::Source);
        } catch (...) {
            for (auto &r : renamed)
                table.Records[r.first].FileName = r.second;
            table.Reindex();
            if (RenameNoReplace(U.PicDir, name, oldName) != 0)
                MessageDlg(QStringLiteral("I could not give ") + name + QStringLiteral(" its old name ") + oldName
                        + QStringLiteral(" back."),
                    mtError, mbOK);
            throw;
        }
    }

    const QString folder = IncludeTrailingPathDelimiter(U.PicDir);
    if (U.LastFile == folder + oldName) {
        U.LastFile = folder + name;
        setWindowTitle(name);
    }
    if (U.DescShown.Valid && U.DescShown.Name == oldRecord)
        U.DescShown.Name = newRecord;
    relist(*this, name);
    UpdateFileMenu();
}

} // namespace kelmora
