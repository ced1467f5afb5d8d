#include "platform/profile/IniFile.h"

#include "platform/Errors.h"
#include "platform/FileReplacement.h"
#include "platform/WholeFile.h"
#include "platform/profile/IniText.h"

namespace kelmora {

namespace {
// Largest file that is read at all; anything bigger is not a settings file.
constexpr qint64 kIniFileMaxBytes = 16 * 1024 * 1024;
} // namespace

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    // A file that is missing, no regular file, too big or unreadable holds no keys.
    const FileContents file = ReadCappedFile(m_path, kIniFileMaxBytes);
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
    const FileContents file = ReadCappedFile(m_path, kIniFileMaxBytes);
    if (file.state != FileState::Read && file.state != FileState::Missing)
        refuse();
    // The file is replaced only where it may be written; a folder that takes
    // no new names still gets its file rewritten in place.
    const ReplaceOptions options{ReplaceOptions::OnFailure::Report, true};
    if (m_path.isEmpty() || !ReplaceFileContents(m_path, IniWriteValue(file.bytes, section, key, value), options))
        refuse();
}

} // namespace kelmora
