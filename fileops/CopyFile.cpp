// Copying one file of a copy command and carrying its description.
#include "app/Unit1.h"

#include "descriptions/Companion.h"
#include "descriptions/DescFile.h"
#include "fileops/CarryRun.h"
#include "fileops/CopyBlocks.h"
#include "platform/Application.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <utility>

namespace kelmora {

namespace {

// The bar takes every count, but paints it at most once a screen frame and
// at the last file: the bar repaints itself at once for every visible step,
// and a small file copies in a fraction of a frame, so that most of those
// paints would never reach the screen and cost as much as copying another
// file. The steps held back are painted by the next paint, or by the first
// event loop (a dialog's), since the value is always the count.
void ShowCopied(QProgressBar &bar, int count)
{
    static QElapsedTimer painted;
    constexpr qint64 kFrameMs = 16;
    if (!painted.isValid() || painted.hasExpired(kFrameMs) || count >= bar.maximum()) {
        bar.setValue(count);
        painted.start();
        return;
    }
    bar.setUpdatesEnabled(false);
    bar.setValue(count);
    bar.setUpdatesEnabled(true); // a paint asked for, at the next event loop
}

} // namespace

bool TForm1::CopyOneFile(const QString &Source, const QString &Dest)
{
    if (CopyFileBlocks(Source, Dest, U.ReadOpenMode))
        return true;
    MessageDlg(QStringLiteral("There Was A Problem Copying ") + Source, mtWarning, mbOK);
    return false;
}

void TForm1::CopyAndCount()
{
    // Whatever stops this copy also stops a following move from deleting.
    struct FailUnlessCopied {
        bool &ok;
        bool copied = false;
        ~FailUnlessCopied()
        {
            if (!copied)
                ok = false;
        }
    } outcome{U.Copy.CopyOK};

    if (!CopyOneFile(U.Copy.SourceFilePath, U.DestFilePath))
        return;
    outcome.copied = true;
    ++U.Copy.CopiedCount;
    ShowCopied(*ProgressBar1, U.Copy.CopiedCount);
    CarryDescription();
}

namespace {

// Bytes 0 to 32 count as blanks, at either end of a description.
bool IsBlank(const QByteArray &text)
{
    for (char c : text) {
        if (uint8_t(c) > 32)
            return false;
    }
    return true;
}

} // namespace

void TForm1::KeepSourcesUnlessStored()
{
    // A destination whose probe failed is never saved: the descriptions
    // carried there would be stored nowhere but in their sources, so a
    // following move must not delete those.
    if (U.DestDescs.ReadOnly)
        U.Copy.CopyOK = false;
}

void TForm1::CarryDescription()
{
    // Each side names the file as its own table stores it.
    const QString fileName = ExtractFileName(U.DestFilePath);
    const int source = U.SourceDescs.IndexOf(U.SourceDescs.NameKey(fileName));
    const QByteArray text = source >= 0 ? U.SourceDescs.Records[size_t(source)].Description.Bytes() : QByteArray();
    if (IsBlank(text))
        return;
    if (TCarryRun *carry = TCarryRun::Active())
        carry->NoteCopy(U.Copy.SourceFilePath, U.DestFilePath, U.SourceDescs.Records[size_t(source)].FileName.Bytes());

    const QString folder = ExtractFileDir(U.DestFilePath);
    TCopyRun &run = U.Copy;
    if (run.CarryInBulk && !run.CarryFolder.isEmpty() && run.CarryFolder == folder) {
        run.Carried.emplace_back(fileName, text); // saved when the run ends
        return;
    }
    LoadDescriptions(TDescSide::Dest, folder);
    KeepSourcesUnlessStored();
    const int dest = U.DestDescs.IndexOf(U.DestDescs.NameKey(fileName));
    if (dest >= 0)
        U.DestDescs.Records[size_t(dest)].Description.Assign(text);
    if (!run.CarryInBulk) {
        SaveDescriptions(TDescSide::Dest);
        return;
    }
    // The run's save brings the companion file up to date, once.
    SaveDescTableFile(U.DestDescs);
    run.CarryFolder = folder;
}

void TForm1::SaveCarriedDescriptions()
{
    TCopyRun &run = U.Copy;
    // Taken out first: whatever happens below, nothing is saved twice.
    const QString folder = std::exchange(run.CarryFolder, QString());
    const std::vector<std::pair<QString, QByteArray>> carried = std::move(run.Carried);
    run.Carried.clear();
    if (folder.isEmpty())
        return; // nothing was carried
    if (carried.empty()) {
        // The first carry saved the description file and left its companion.
        if (!U.DestDescs.ReadOnly && U.DestDescs.FilePath == DescFilePath(folder))
            UpdateCompanion(U.DestDescs);
        return;
    }
    // Loaded again, so that the table lists the files copied since the first
    // carry, in the destination list's order, as a carry of each would.
    LoadDescriptions(TDescSide::Dest, folder);
    KeepSourcesUnlessStored();
    for (const auto &[fileName, text] : carried) {
        const int dest = U.DestDescs.IndexOf(U.DestDescs.NameKey(fileName));
        if (dest >= 0)
            U.DestDescs.Records[size_t(dest)].Description.Assign(text);
    }
    SaveDescriptions(TDescSide::Dest);
}

} // namespace kelmora
