// Showing a picture fitted into the picture area.
#include "app/Unit1.h"
#include "browse/DecodeAhead.h"
#include "browse/Fit.h"
#include "platform/NativeName.h"
#include "platform/picture/ImageControl.h"

namespace kelmora {

void TForm1::OpenFile(const QString &Path)
{
    if (Path.isEmpty())
        return;
    // The same path, byte for byte, is not loaded again; another spelling is.
    if (Path == U.LastFile)
        return;
    U.LastFile = Path;

    if (!U.DecodeAhead)
        U.DecodeAhead = std::make_shared<TDecodeAhead>();
    TDecodeAhead &ahead = *U.DecodeAhead;
    TPicture &picture = Image1->Picture();
    const bool leftFailed = picture.DrawFailureReported();
    try {
        // A picture decoded ahead is taken only while its file is the one
        // decoded; else the file is loaded here, raising what it raises.
        TFileVersion identity;
        std::unique_ptr<TGraphic> left;
        bool known = false;
        if (std::unique_ptr<TGraphic> ready = ahead.Take(Path, &identity)) {
            left = picture.Assign(std::move(ready));
            known = true;
        } else {
            // The version loaded is known only when the file stayed the same
            // around its read.
            TFileVersion after;
            known = TFileVersion::Read(Path, &identity);
            left = picture.LoadFromFile(Path);
            known = known && TFileVersion::Read(Path, &after) && after == identity;
        }
        // The picture left is kept for stepping back to it, instead of being
        // read and decoded again.
        const TGraphic *shown = picture.Graphic();
        ahead.HandBack(std::move(left), leftFailed);
        ahead.Showing(Path, known ? &identity : nullptr, shown);
    } catch (const EInvalidGraphic &) {
        // Content the picture kinds cannot read clears the area, without a message.
        picture.Clear();
        ahead.Showing(Path, nullptr, nullptr);
    }
    // Any other failure has left the previous picture, caption and panels in place.

    setWindowTitle(DisplayName(ExtractFileName(Path)));
    Print1->setEnabled(true);

    const int32_t w = Image1->Picture().Width();
    const int32_t h = Image1->Picture().Height();
    const FitResult fit = FitPicture(w, h, U.MaxImageWidth, U.MaxImageHeight);
    Image1->SetStretch(fit.Stretch);
    Image1->SetWidth(fit.Width);
    Image1->SetHeight(fit.Height);
    Image1->update();

    StatusBar1->Panels(0).SetText(
        QStringLiteral(" O:") + QString::number(w) + QStringLiteral(" X ") + QString::number(h));
    StatusBar1->Panels(1).SetText(
        QStringLiteral("A:") + QString::number(fit.Width) + QStringLiteral(" X ") + QString::number(fit.Height));
    ShowDescription(Path);
}

} // namespace kelmora
