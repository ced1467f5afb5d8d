// Find in Folders: the described pictures of the main window's folder and of
// every folder below it whose description holds a text, listed in a results
// window; choosing one shows it in the main window.
#include "app/Unit1.h"
#include "descriptions/Search.h"
#include "dialogs/FindInFolders.h"
#include "dialogs/Unit4.h"
#include "platform/AnsiText.h"
#include "platform/Application.h"
#include "platform/StatusBar.h"
#include "platform/lists/ListControls.h"

#include <QInputDialog>

namespace kelmora {

namespace {

// The entry bearing the record's name: the same bytes as a record stores
// them, else the same name under the upper-case rule.
int entryOf(const TFileListBox &list, const QByteArray &recordName)
{
    const QByteArray upper = UpperAZ(recordName);
    int folded = -1;
    for (int j = 0; j < list.Count(); ++j) {
        const QByteArray name = ToAnsi(list.Item(j), 255);
        if (name == recordName)
            return j;
        if (folded < 0 && UpperAZ(name) == upper)
            folded = j;
    }
    return folded;
}

} // namespace

void TForm1::FindInFolders1Click(QObject *)
{
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Find in Folders"),
        QStringLiteral(
            "Find the pictures of this folder and of every folder below it\nwhose description holds this text:"),
        QLineEdit::Normal, U.Form4->Edit1->text(), &ok);
    if (!ok)
        return;
    const TSearchKey key = MakeSearchKey(text);
    if (key.Empty()) {
        MessageDlg(QStringLiteral("Sorry, text not found"), mtError, mbOK);
        return;
    }
    auto *window = new TFindInFoldersWindow(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &TFindInFoldersWindow::PictureChosen, this,
        [this](const QString &folder, const QByteArray &name) { Guarded([&] { OpenFoundPicture(folder, name); }); });
    window->show();
    window->Start(U.PicDir, key);
}

void TForm1::OpenFoundPicture(const QString &Folder, const QByteArray &Name)
{
    // A description being typed belongs to the picture shown now.
    if (U.DescDirty)
        txtDescExit(this);
    if (!DLB1->IsSameFolder(Folder))
        DLB1->SetDirectory(Folder);
    const int entry = entryOf(*FLB, Name);
    if (entry < 0) {
        MessageDlg(QStringLiteral("Sorry, the picture is no longer in ") + Folder, mtInformation, mbOK);
        return;
    }
    OpenFile(IncludeTrailingPathDelimiter(U.PicDir) + FLB->Item(entry));
    FLB->SetSelected(entry, true);
    if (QAbstractItemModel *m = FLB->model(); m && entry < m->rowCount())
        FLB->scrollTo(m->index(entry, 0));
    StatusBar1->Panels(2).SetText(QStringLiteral("Selected: ") + QString::number(FLB->SelCount()));
    activateWindow();
}

} // namespace kelmora
