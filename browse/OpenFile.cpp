// Showing a picture fitted into the picture area.
#include "app/Unit1.h"

namespace kelmora {

void TForm1::OpenFile(const QString &) {}

} // namespace kelmora
