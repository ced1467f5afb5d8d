// Copying one file and carrying its description.
#include "app/Unit1.h"

namespace kelmora {

bool TForm1::CopyOneFile(const QString &, const QString &) { return false; }
void TForm1::CopyAndCount() {}
void TForm1::CarryDescription() {}

} // namespace kelmora
