// Loading, saving, showing and editing the description tables.
#include "app/Unit1.h"

namespace kelmora {

void TForm1::LoadDescriptions(TDescSide, const QString &) {}
void TForm1::CheckFolderWritable(TDescSide, const QString &) {}
void TForm1::SaveDescriptions(TDescSide) {}
void TForm1::ShowDescription(const QString &) {}
void TForm1::txtDescChange(QObject *) { U.DescDirty = true; }
void TForm1::txtDescExit(QObject *) {}

} // namespace kelmora
