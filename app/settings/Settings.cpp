#include "app/settings/Settings.h"

#include "platform/AnsiText.h"
#include "platform/FileIO.h"
#include "platform/NativeName.h"
#include "platform/WholeFile.h"
#include "platform/profile/IniText.h"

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
        // A write that would leave every byte of the file as it is, is not
        // made: the remembered folder is written back at every start as it
        // was read, and replacing the file costs two flushes to the disk.
        // (Larger files than a settings file ever is are simply written.)
        constexpr qint64 comparedBytes = 64 * 1024;
        if (IniCanStore(kSection, key, value)) {
            const FileContents file = ReadCappedFile(ini.FileName(), comparedBytes);
            if (file.state == FileState::Read && IniWriteValue(file.bytes, kSection, key, value) == file.bytes)
                return;
        }
        ini.WriteString(kSection, key, value);
    } catch (...) {
        // Settings writes fail silently.
    }
}

} // namespace kelmora
