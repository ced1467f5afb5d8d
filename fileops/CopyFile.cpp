// Copying one file of a copy command and carrying its description.
#include "app/Unit1.h"

#include "fileops/CopyBlocks.h"
#include "platform/Application.h"

namespace kelmora {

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

void TForm1::CarryDescription()
{
    // Each side names the file as its own table stores it.
    const QString fileName = ExtractFileName(U.DestFilePath);
    const int source = U.SourceDescs.IndexOf(U.SourceDescs.NameKey(fileName));
    const QByteArray text = source >= 0 ? U.SourceDescs.Records[size_t(source)].Description.Bytes() : QByteArray();
    if (IsBlank(text))
        return;

    LoadDescriptions(TDescSide::Dest, ExtractFileDir(U.DestFilePath));
    const int dest = U.DestDescs.IndexOf(U.DestDescs.NameKey(fileName));
    if (dest >= 0)
        U.DestDescs.Records[size_t(dest)].Description.Assign(text);
    SaveDescriptions(TDescSide::Dest);
}

} // namespace kelmora
