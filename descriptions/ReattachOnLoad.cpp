// Re-attaching, when the main window's folder is loaded, the descriptions of
// pictures that another program renamed or moved.
#include "app/Unit1.h"
#include "descriptions/Reattach.h"
#include "platform/StatusBar.h"

#include <QTimer>

namespace kelmora {

void TForm1::ReattachDescriptions(TDescSide Side, const QString &Folder)
{
    // A destination folder's table is saved by the carry that loaded it.
    TDescTable &table = Side == TDescSide::Source ? U.SourceDescs : U.DestDescs;
    const TReattachOutcome outcome = ReattachAbsent(table, Folder);
    if (outcome.Attached == 0 || Side != TDescSide::Source)
        return;
    const QString text = QStringLiteral("Re-attached: ") + QString::number(outcome.Attached);
    StatusBar1->Panels(2).SetText(text);
    // The start-up empties the panels after it has loaded the start folder.
    QTimer::singleShot(0, this, [this, text] {
        if (StatusBar1->Panels(2).Text().isEmpty())
            StatusBar1->Panels(2).SetText(text);
    });
    // Saved at once, so that the next load finds them attached; a folder that
    // cannot be written keeps them for this visit only.
    SaveDescriptions(TDescSide::Source);
}

} // namespace kelmora
