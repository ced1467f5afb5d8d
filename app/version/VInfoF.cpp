#include "app/version/VInfoF.h"

#include "platform/version/VersionInfo.h"

namespace kelmora {

void ReadVersionInfo(TVersionStrings &texts, const QString &path)
{
    Q_UNUSED(texts);
    Q_UNUSED(path);
}

} // namespace kelmora
