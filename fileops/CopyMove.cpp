// The copy and move commands.
#include "app/Unit1.h"

#include "app/settings/Settings.h"
#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "platform/Application.h"
#include "platform/NativeName.h"
#include "platform/lists/ListControls.h"

namespace kelmora {

namespace {

// Shows the "Copying files..." label and the progress bar while a copy runs
// and hides them on every way out, an I/O error that abandons the command
// included.
class CopyProgressShown {
public:
    explicit CopyProgressShown(TForm1 &form) : m_form(form) { }
    ~CopyProgressShown()
    {
        m_form.Label2->setVisible(false);
        m_form.ProgressBar1->setVisible(false);
    }
    CopyProgressShown(const CopyProgressShown &) = delete;
    CopyProgressShown &operator=(const CopyProgressShown &) = delete;

private:
    TForm1 &m_form;
};

// Notes entry i as copied when the copy count grew while it was handled.
class CopiedIfCounted {
public:
    CopiedIfCounted(TCopyRun &run, int entry) : m_run(run), m_entry(entry), m_before(run.CopiedCount) { }
    ~CopiedIfCounted()
    {
        if (m_run.CopiedCount > m_before && m_entry < m_run.Copied.size())
            m_run.Copied[m_entry] = true;
    }
    CopiedIfCounted(const CopiedIfCounted &) = delete;
    CopiedIfCounted &operator=(const CopiedIfCounted &) = delete;

private:
    TCopyRun &m_run;
    int m_entry;
    int m_before;
};

} // namespace

void TForm1::Copy1Click(QObject *)
{
    U.Form2->setWindowTitle(QStringLiteral("Kelmora Copy Destination"));
    U.Form2->lbl1->setText(QStringLiteral("Select the destination for the copy"));
    CopySelected();
}

void TForm1::Move1Click(QObject *)
{
    U.Form2->setWindowTitle(QStringLiteral("Kelmora Move Destination"));
    U.Form2->lbl1->setText(QStringLiteral("Select the destination for the Move"));
    if (!CopySelected())
        return;
    // Only what was copied may go: the entries skipped or not copied are
    // unmarked, so the delete command neither counts nor removes them.
    for (int i = 0; i < FLB->Count(); ++i)
        if (FLB->Selected(i) && !(i < U.Copy.Copied.size() && U.Copy.Copied[i]))
            FLB->SetSelected(i, false);
    if (FLB->SelCount() > 0)
        DeleteSelected();
}

bool TForm1::CopySelected()
{
    U.Copy = TCopyRun();
    if (FLB->SelCount() == 0)
        return false;

    LoadDestFolder();
    U.Form2->exec();

    CopyProgressShown shown(*this);
    if (!U.DestCancelled) {
        Label2->setVisible(true);
        repaint();
        ProgressBar1->setMaximum(FLB->SelCount());
        ProgressBar1->setVisible(true);
        ProgressBar1->setValue(0);
        U.Copy.DestFolder = U.Form2->DLB1->Directory();
        if (U.IniFile) // absent only when the start-up failed before it
            WriteSetting(*U.IniFile, QStringLiteral("PicDestPath"), U.Copy.DestFolder);
        U.Copy.DestFolder = IncludeTrailingPathDelimiter(U.Copy.DestFolder);
        U.Copy.CopyOK = true;
        CopyMarkedFiles();
    }
    ShowMessage(QString::number(U.Copy.CopiedCount) + QStringLiteral(" files were copied."));
    return U.Copy.CopyOK;
}

void TForm1::LoadDestFolder()
{
    const QString folder
        = U.IniFile ? ReadFolderSetting(*U.IniFile, QStringLiteral("PicDestPath"), U.StartDir) : U.StartDir;
    U.Form2->DLB1->SetDirectory(folder);
}

void TForm1::CopyMarkedFiles()
{
    U.ReplaceChoice = 0;
    const bool several = FLB->SelCount() > 1;
    U.Copy.Copied.fill(false, FLB->Count());
    for (int i = 0; i < FLB->Count(); ++i) {
        if (!FLB->Selected(i))
            continue;
        const CopiedIfCounted counted(U.Copy, i);
        const QString name = FLB->Item(i);
        U.Copy.SourceFilePath = IncludeTrailingPathDelimiter(U.PicDir) + name;
        U.DestFilePath = U.Copy.DestFolder + name;
        if (!FileExists(U.DestFilePath)) {
            CopyAndCount();
            continue;
        }

        // The overwrite policy; a close of Form3 by its close box leaves the
        // choice at 0, so the same file is asked about again.
        for (;;) {
            switch (U.ReplaceChoice) {
            case 0:
                if (several) {
                    U.Form3->FN->setText(DisplayName(U.DestFilePath));
                    U.Form3->exec();
                    continue;
                }
                if (MessageDlg(QStringLiteral("Replace file ") + name + QLatin1Char('?'), mtConfirmation, mbYesNo)
                    == mrYes)
                    CopyAndCount();
                break;
            case 1:
                U.ReplaceChoice = 0;
                CopyAndCount();
                break;
            case 2:
                U.ReplaceChoice = 0;
                break;
            case 3:
                CopyAndCount();
                break;
            default: // 4: replace none
                break;
            }
            break;
        }
    }
}

} // namespace kelmora
