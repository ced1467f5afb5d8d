#include "app/settings/Settings.h"

#include "platform/AnsiText.h"
#include "platform/FileIO.h"
#include "platform/NativeName.h"

namespace kelmora {

static const QString kSection = QStringLiteral("Main");

QString ReadFolderSetting(const TIniFile &ini, const QString &key, const QString &defaultFolder)
{
    const QString value = ini.ReadString(kSection, key, defaultFolder);
    // A folder whose name is not UTF-8 is written as its own bytes, which read
    // back as Windows-1252 text; the folder of those bytes comes first, the
    // text (as a file written on Windows means it) next.
    const QString native = FromNativeName(ToAnsi(value));
    if (HoldsRawBytes(native) && DirectoryExists(native))
        return native;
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
