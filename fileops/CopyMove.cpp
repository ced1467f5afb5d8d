// The copy and move commands.
#include "app/Unit1.h"

namespace kelmora {

void TForm1::Copy1Click(QObject *) {}
void TForm1::Move1Click(QObject *) {}
bool TForm1::CopySelected() { return false; }
void TForm1::LoadDestFolder() {}
void TForm1::CopyMarkedFiles() {}

} // namespace kelmora
