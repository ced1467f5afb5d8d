// Showing a picture fitted into the picture area.
#include "app/Unit1.h"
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

    try {
        Image1->Picture().LoadFromFile(Path);
    } catch (const EInvalidGraphic &) {
        // Content the picture kinds cannot read clears the area, without a message.
        Image1->Picture().Clear();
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
