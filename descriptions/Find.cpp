// Find and Find Next: the first picture, in table order, whose description
// contains the text of the find dialog, and the next one after the last found.
#include "app/Unit1.h"
#include "descriptions/Search.h"
#include "dialogs/Unit4.h"
#include "platform/AnsiText.h"
#include "platform/Application.h"
#include "platform/StatusBar.h"
#include "platform/lists/ListControls.h"

#include <QHash>

namespace kelmora {

namespace {

// The file list's entry that bears a record's name, exactly. Records keep the
// order of the list at the last load, while deletions since then have taken
// entries out of the list, so a record's index is only a first guess. A hash is
// built only once a hit has proved to be unlisted: a long run of such hits then
// stays linear instead of scanning the list for each.
class ListedNames {
public:
    ListedNames(const TFileListBox &list, const TDescTable &table) : m_list(list), m_table(table) { }

    int IndexOf(const QByteArray &name, int guess)
    {
        if (m_indexed)
            return m_index.value(name, -1);
        const int n = m_list.Count();
        if (guess >= 0 && guess < n && bears(guess, name))
            return guess;
        for (int j = 0; j < n; ++j)
            if (bears(j, name))
                return j;
        m_indexed = true;
        m_index.reserve(n);
        // The first entry of a name wins, as the scan above would have it.
        for (int j = n - 1; j >= 0; --j)
            m_index.insert(recordName(j), j);
        return -1;
    }

private:
    // A record's name is the entry's name as the records store text.
    QByteArray recordName(int j) const { return m_table.NameKey(m_list.Item(j)); }
    bool bears(int j, const QByteArray &name) const { return recordName(j) == name; }

    const TFileListBox &m_list;
    const TDescTable &m_table;
    bool m_indexed = false;
    QHash<QByteArray, int> m_index;
};

// Shows the hit of record `record`, listed as entry `entry`, as a selection of
// that entry would, and adds the entry to the selection. When the picture
// cannot be opened the error ends the command before anything is selected.
void ShowHit(TForm1 &f, int record, int entry)
{
    f.OpenFile(IncludeTrailingPathDelimiter(f.U.PicDir) + f.FLB->Item(entry));
    f.FLB->SetSelected(entry, true);
    if (QAbstractItemModel *m = f.FLB->model(); m && entry < m->rowCount())
        f.FLB->scrollTo(m->index(entry, 0));
    f.StatusBar1->Panels(2).SetText(QStringLiteral("Selected: ") + QString::number(f.FLB->SelCount()));
    f.U.LastFoundIndex = record;
}

// Scans the Source records from `from` upward and shows the first hit whose
// file is still listed; a hit on a file deleted since the folder was loaded is
// passed over. Returns whether a hit was shown.
bool FindFrom(TForm1 &f, const TSearchKey &key, int from)
{
    const std::vector<TDescRecord> &records = f.U.SourceDescs.Records;
    ListedNames listed(*f.FLB, f.U.SourceDescs);
    for (int i = FindDescription(records, from, key); i >= 0; i = FindDescription(records, i + 1, key)) {
        const int entry = listed.IndexOf(records[size_t(i)].FileName.Bytes(), i);
        if (entry >= 0) {
            ShowHit(f, i, entry);
            return true;
        }
    }
    return false;
}

// The memo's edit belongs to the picture shown now and may hold the very text
// searched for: it is committed before the scan, so the scan sees it.
void CommitTyping(TForm1 &f)
{
    if (f.U.DescDirty)
        f.txtDescExit(&f);
}

TSearchKey TakeSearchText(TForm1 &f)
{
    TSearchKey key = MakeSearchKey(f.U.Form4->Edit1->text());
    f.U.SearchText = key.Ansi;
    return key;
}

} // namespace

void TForm1::FindClick(QObject *)
{
    U.Form4->exec();
    // Only the dialog's buttons set the outcome; its close box leaves the last one.
    if (U.FindConfirmed != 1)
        return;
    CommitTyping(*this);
    const TSearchKey key = TakeSearchText(*this);
    if (!FindFrom(*this, key, 0))
        MessageDlg(QStringLiteral("Sorry, text not found"), mtError, mbOK);
}

void TForm1::FindNext1Click(QObject *)
{
    CommitTyping(*this);
    const qsizetype from = qsizetype(U.LastFoundIndex) + 1;
    if (from >= qsizetype(U.SourceDescs.Records.size())) {
        MessageDlg(QStringLiteral("Sorry, no more text found"), mtInformation, mbOK);
        return;
    }
    // The dialog's text counts whether or not the dialog was last confirmed.
    const TSearchKey key = TakeSearchText(*this);
    if (!FindFrom(*this, key, int(from)))
        MessageDlg(QStringLiteral("Sorry, no more text found"), mtInformation, mbOK);
}

} // namespace kelmora
