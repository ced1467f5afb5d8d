// Re-attaching, when the main window's folder is loaded, the descriptions of
// pictures that another program renamed or moved.
#include "app/Unit1.h"
#include "descriptions/Reattach.h"
#include "platform/StatusBar.h"

namespace kelmora {

void TForm1::ReattachDescriptions(const QString &Folder)
{
    const TReattachOutcome outcome = ReattachAbsent(U.SourceDescs, Folder);
    if (outcome.Attached == 0)
        return;
    StatusBar1->Panels(2).SetText(QStringLiteral("Re-attached: ") + QString::number(outcome.Attached));
    // Saved at once, so that the next load finds them attached; a folder that
    // cannot be written keeps them for this visit only.
    SaveDescriptions(TDescSide::Source);
}

} // namespace kelmora
