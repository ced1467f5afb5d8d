// Folder names as the lists keep them, the folder test of the lists, and
// entering a folder.
#pragma once

#include <QString>

namespace kelmora {

// An absolute, clean form of a folder name: relative names are taken from the
// current folder, "." and ".." resolved by name, no doubled or trailing
// separator ("/" stays "/"). Empty stays empty.
QString NormalFolder(const QString &folder);

// Two folder names stand for the same folder: equal, or equal without regard
// to letter case below the root of a volume that finds names that way.
bool SameFolder(const QString &a, const QString &b);

// Makes folder the process's current folder and returns the current folder as
// the system reports it. Raises EInOutError when the folder cannot be entered.
// Every folder entered is remembered as the last one shown on its volume.
QString EnterFolder(const QString &folder);

// Goes back to a folder after a failure; a failure here is ignored.
void ReturnToFolder(const QString &folder);

// The folder last entered on a volume during this run, empty when none. The
// memory is the process's, as a system's current folder per drive is: every
// folder list and file list of the program adds to it.
QString RememberedFolderOn(const QString &volumeRoot);

} // namespace kelmora
