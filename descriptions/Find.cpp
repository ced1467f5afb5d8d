// Find and Find Next.
#include "app/Unit1.h"

namespace kelmora {

void TForm1::FindClick(QObject *) {}
void TForm1::FindNext1Click(QObject *) {}

} // namespace kelmora
