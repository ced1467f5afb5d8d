// Renaming one picture of a folder: which new names are refused, and the
// rename itself, which never replaces an existing file.
#pragma once

#include <QString>

namespace kelmora {

struct TDescTable;

// Why a new name is refused; the empty text when it is taken. `table` is the
// folder's description table: a name that one of its records still bears for
// another picture (one no longer listed) is refused, so that no description
// is taken for the renamed picture's own. `record` is the renamed picture's
// record, -1 when it has none.
QString RenameRefusal(
    const QString &folder, const QString &oldName, const QString &newName, const TDescTable &table, int record);

// Renames folder/oldName to folder/newName unless a file of the new name
// exists (checked by the rename itself where the file system can). Returns 0
// or the run-time library's error code.
int RenameNoReplace(const QString &folder, const QString &oldName, const QString &newName);

} // namespace kelmora
