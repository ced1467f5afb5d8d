// The delete command.
#include "app/Unit1.h"

namespace kelmora {

void TForm1::DeleteSelected() {}
void TForm1::Delete1Click(QObject *) { DeleteSelected(); }
void TForm1::FLBKeyDown(QObject *, uint16_t &, Qt::KeyboardModifiers) {}

} // namespace kelmora
