// Loading, saving, showing and editing the description tables.
#include "app/Unit1.h"
#include "descriptions/DescFile.h"
#include "platform/WriteProbe.h"
#include "dialogs/Unit2.h"
#include "platform/AnsiText.h"
#include "platform/Application.h"
#include "platform/lists/ListControls.h"

namespace kelmora {

namespace {

TDescTable *tableOf(Unit1State &U, TDescSide Side)
{
    switch (Side) {
    case TDescSide::Source:
        return &U.SourceDescs;
    case TDescSide::Dest:
        return &U.DestDescs;
    }
    return nullptr;
}

// The record of SourceDescs that a commit of text goes to: the record of the
// picture the memo shows, found again by its name when the table was rebuilt
// for the same folder since, added when that picture has none. -1 when the text
// belongs to no record of this table (nothing shown yet, another folder's
// picture, or an empty text for a picture without a record).
int recordForCommit(Unit1State &U, const QByteArray &text)
{
    TDescTable &t = U.SourceDescs;
    TDescShown &shown = U.DescShown;
    if (!shown.Valid || t.FilePath.isEmpty() || shown.FilePath != t.FilePath)
        return -1;
    const int n = int(t.Records.size());
    if (shown.Generation == t.Generation && U.CurDescIndex >= 0 && U.CurDescIndex < n)
        return U.CurDescIndex;
    int i = t.IndexOf(shown.Name);
    if (i < 0) {
        if (text.isEmpty())
            return -1;
        i = t.Append(shown.Name);
    }
    U.CurDescIndex = i;
    shown.Generation = t.Generation;
    return i;
}

} // namespace

void TForm1::LoadDescriptions(TDescSide Side, const QString &Folder)
{
    TDescTable *table = tableOf(U, Side);
    if (!table) {
        MessageDlg(QStringLiteral("Error: Source/Dest indicator incorrect"), mtError, mbOK);
        return;
    }
    TFileListBox *list = Side == TDescSide::Source ? FLB : U.Form2->FLB;
    list->Update();
    QStringList names;
    names.reserve(list->Count());
    for (int i = 0; i < list->Count(); ++i)
        names.append(list->Item(i));
    table->Rebuild(names);
    // Until the probe has passed, the records belong to a folder whose file is
    // not yet known: a probe that fails half-way must not leave the previous
    // folder's path under them.
    table->FilePath.clear();

    const QString folder = IncludeTrailingPathDelimiter(Folder);
    CheckFolderWritable(Side, folder);
    table->FilePath = folder + DescFileName();
    if (!LocateDescFile(folder))
        return;
    ReadDescFile(*table, table->FilePath, U.ReadOpenMode);
    if (Side == TDescSide::Source)
        U.DescDirty = false;
}

void TForm1::CheckFolderWritable(TDescSide Side, const QString &Folder)
{
    TDescTable *table = tableOf(U, Side);
    if (!table)
        return;
    TWriteProbe probe;
    const bool writable = probe.Create(Folder);
    table->ReadOnly = !writable;
    if (writable)
        probe.Remove();
    else
        U.ReadOpenMode = TReadOpenMode::ReadOnly; // for the rest of the process
    if (Side != TDescSide::Source)
        return;
    txtDesc->SetReadOnly(!writable);
    txtDesc->SetTabStop(writable);
    Move1->setEnabled(txtDesc->TabStop());
    Delete1->setEnabled(Move1->isEnabled());
}

void TForm1::SaveDescriptions(TDescSide Side)
{
    if (const TDescTable *table = tableOf(U, Side))
        SaveDescTable(*table);
}

void TForm1::ShowDescription(const QString &Path)
{
    TDescTable &t = U.SourceDescs;
    const QByteArray name = ToAnsi(ExtractFileName(Path), 255);
    const int i = t.IndexOf(name);
    U.DescShown = TDescShown{true, t.FilePath, t.Generation, name};
    U.CurDescIndex = i;
    // A picture without a record shows no text, so that no other picture's
    // description is taken for its own.
    txtDesc->SetText(i >= 0 ? FromAnsi(t.Records[size_t(i)].Description.Bytes()) : QString());
}

void TForm1::txtDescChange(QObject *)
{
    U.DescDirty = true;
}

void TForm1::txtDescExit(QObject *)
{
    if (!U.DescDirty)
        return;
    const QByteArray text = ToAnsi(txtDesc->Text(), 255);
    const int i = recordForCommit(U, text);
    if (i >= 0) {
        U.SourceDescs.Records[size_t(i)].Description.Assign(text);
        SaveDescriptions(TDescSide::Source);
    }
    U.DescDirty = false;
}

} // namespace kelmora
