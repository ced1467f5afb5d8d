// Copying one file of a copy command and carrying its description.
#include "app/Unit1.h"

#include "dialogs/Unit2.h"
#include "fileops/CopyBlocks.h"
#include "fileops/DescLookup.h"
#include "platform/AnsiText.h"
#include "platform/Application.h"

namespace kelmora
{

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
    ProgressBar1->setValue(U.Copy.CopiedCount);
    CarryDescription();
}

void TForm1::CarryDescription()
{
    const QByteArray name = ToAnsi(ExtractFileName(U.DestFilePath), 255);
    const TDescRecord *source = FindDescRecord(U.SourceDescs, name);
    const QByteArray text = source ? source->Description.Bytes() : QByteArray();
    if (IsBlankDescription(text))
        return;

    LoadDescriptions(TDescSide::Dest, ExtractFileDir(U.DestFilePath));
    if (TDescRecord *dest = FindDescRecord(U.DestDescs, name))
        dest->Description.Assign(text);
    SaveDescriptions(TDescSide::Dest);
}

} // namespace kelmora
