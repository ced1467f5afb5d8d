// The two remembered folders in the settings file, section "Main".
#pragma once

#include "platform/profile/IniFile.h"

namespace kelmora {

// Reads a folder key with defaultFolder as the default: the text read if it
// names an existing folder, else defaultFolder.
QString ReadFolderSetting(const TIniFile &ini, const QString &key, const QString &defaultFolder);
// Writes a key; any failure is swallowed, the caller goes on as after success.
void WriteSetting(TIniFile &ini, const QString &key, const QString &value);

} // namespace kelmora
