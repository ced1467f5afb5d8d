// Placeholder: replaced by the profile file routines.
#include "platform/profile/IniFile.h"

namespace kelmora {

QString TIniFile::ReadString(const QString &, const QString &, const QString &defaultValue) const
{
    return defaultValue;
}

void TIniFile::WriteString(const QString &, const QString &, const QString &) {}

} // namespace kelmora
