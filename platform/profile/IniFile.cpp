#include "platform/profile/IniFile.h"

#include "platform/Errors.h"
#include "platform/profile/IniText.h"
#include "platform/profile/SafeRewrite.h"

namespace kelmora {

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    // A file that is missing, no regular file, too big or unreadable holds no keys.
    const FileContents file = ReadCappedFile(m_path);
    if (file.state != FileState::Read)
        return defaultValue;
    return IniReadValue(file.bytes, section, key).value_or(defaultValue);
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    const auto refuse = [this] { throw EIniFileException(QStringLiteral("Unable to write to ") + m_path); };
    // A value that would break its line, and a file whose lines we could not
    // all read, are refused rather than stored damaged.
    if (!IniCanStore(section, key, value))
        refuse();
    const FileContents file = ReadCappedFile(m_path);
    if (file.state == FileState::Unusable)
        refuse();
    if (!ReplaceFileSafely(m_path, IniWriteValue(file.bytes, section, key, value)))
        refuse();
}

} // namespace kelmora
