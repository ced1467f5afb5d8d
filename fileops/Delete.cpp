// The delete command: removes the selected pictures of the picture folder after
// one confirmation for the whole selection.
#include "app/Unit1.h"
#include "browse/DecodeAhead.h"
#include "descriptions/Companion.h"
#include "platform/AnsiText.h"
#include "platform/Application.h"
#include "platform/StatusBar.h"
#include "platform/lists/DirectoryListBox.h"
#include "platform/lists/FileListBox.h"

#include <vector>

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

// The records of the pictures deleted so far, taken out of the Source side's
// table in memory, and that table saved once, durably, when the delete loop is
// left, by its end or by an error: the deleted pictures' records must not stay
// in the file, where the next load would keep them as absent pictures'
// records. Each picture's description lies in "@.KMD" until the save, so a
// loop stopped half-way loses nothing.
class ForgottenRecords {
public:
    explicit ForgottenRecords(TForm1 &form) : m_form(form) { }
    ~ForgottenRecords()
    {
        try {
            Save();
        } catch (...) {
            // The error leaving the command is the one reported.
        }
    }
    ForgottenRecords(const ForgottenRecords &) = delete;
    ForgottenRecords &operator=(const ForgottenRecords &) = delete;

    void Add(const QString &name) { m_names.push_back(ToAnsi(name, 255)); }
    bool Any() const { return !m_names.empty(); }

    // Forgets the names in the table; when the folder keeps pictures or the
    // records of absent ones, saves the table. Without raising on a failed
    // save: the pictures are gone either way, and the next load keeps their
    // records as absent pictures' ones.
    void Save()
    {
        if (m_names.empty())
            return;
        Unit1State &U = m_form.U;
        for (const QByteArray &name : m_names)
            U.SourceDescs.Forget(name);
        m_names.clear();
        if (OwnFile(U) && (m_form.FLB->Count() > 0 || !U.SourceDescs.Absent.empty())) {
            try {
                m_form.SaveDescriptions(TDescSide::Source);
            } catch (const EInOutError &) { }
        }
    }

    // Only this folder's own file: after a load that failed half-way the
    // Source side can still name the file of the folder shown before.
    static bool OwnFile(const Unit1State &U)
    {
        return U.SourceDescs.FilePath == IncludeTrailingPathDelimiter(U.PicDir) + QStringLiteral("@.KMD");
    }

private:
    TForm1 &m_form;
    std::vector<QByteArray> m_names;
};

} // namespace

void TForm1::DeleteSelected()
{
    const int selected = FLB->SelCount();
    ForgottenRecords forgotten(*this);
    if (selected > 0 && MessageDlg(ConfirmationText(*this, selected), mtConfirmation, mbYesNo) == mrYes) {
        const QString folder = IncludeTrailingPathDelimiter(U.PicDir);
        // The files go in the list's order, which is mostly the order they
        // were made in: ext4 unlinks a folder's files a tenth to a quarter
        // faster that way round than from the last down.
        struct Attempt {
            int entry;
            QString name;
            bool deleted;
        };
        std::vector<Attempt> attempts;
        attempts.reserve(size_t(selected));
        for (int i = 0; i < FLB->Count(); ++i) {
            if (!FLB->Selected(i))
                continue;
            QString name = FLB->Item(i);
            const bool deleted = DeleteFile(folder + name);
            attempts.push_back({i, std::move(name), deleted});
        }
        // The list follows from the last entry down, so that removing one
        // never moves an entry still to be visited; a failure is reported
        // where that walk meets it.
        for (auto a = attempts.rbegin(); a != attempts.rend(); ++a) {
            if (a->deleted) {
                FLB->Delete(a->entry);
                forgotten.Add(a->name);
            } else {
                // The entry stays, still selected. The total shown with the
                // message counts the entries removed so far.
                SetTotal(*this);
                ShowMessage(QStringLiteral("I could not delete ") + a->name + QLatin1Char('!'));
            }
        }
        // Nothing is painted during the loop, so the total is set once.
        SetTotal(*this);
        StatusBar1->Panels(2).SetText(QStringLiteral("Selected: NONE"));
        if (U.DecodeAhead)
            U.DecodeAhead->DropGone(); // nothing is kept for the deleted files
    }
    forgotten.Save();
    // A folder without pictures keeps no descriptions; records of pictures
    // that are merely absent keep the file alive.
    if (FLB->Count() == 0 && ForgottenRecords::OwnFile(U) && U.SourceDescs.Absent.empty()) {
        DeleteFile(U.SourceDescs.FilePath);
        RemoveCompanion(U.PicDir);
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
