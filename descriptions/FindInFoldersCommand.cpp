#include "app/Unit1.h"
namespace kelmora {
void TForm1::FindInFolders1Click(QObject *) { }
void TForm1::OpenFoundPicture(const QString &, const QByteArray &) { }
} // namespace kelmora
