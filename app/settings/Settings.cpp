#include "app/settings/Settings.h"

#include "platform/FileIO.h"

namespace kelmora {

static const QString kSection = QStringLiteral("Main");

QString ReadFolderSetting(const TIniFile &ini, const QString &key, const QString &defaultFolder)
{
    const QString value = ini.ReadString(kSection, key, defaultFolder);
    return DirectoryExists(value) ? value : defaultFolder;
}

void WriteSetting(TIniFile &ini, const QString &key, const QString &value)
{
    try {
        ini.WriteString(kSection, key, value);
    } catch (...) {
        // Settings writes fail silently.
    }
}

} // namespace kelmora
