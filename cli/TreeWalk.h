// Walking the folders of a tree for the tree commands, with the walk of the
// window's Find in Folders (descriptions/TreeScan.h): symbolic links are not
// followed, so that a link loop cannot make the walk endless, and a folder
// reached twice (a bind mount) is visited once. Hidden folders are walked too.
#pragma once

#include <QByteArray>
#include <functional>

namespace kelmora::cli {

// Calls visit(dirfd, path) for root and, with recursive, every folder below it
// in name order, depth first; path is root joined with the names below it.
// A folder that cannot be opened or listed is passed to skipped(path, errno)
// and the walk goes on. Returns false when root itself cannot be opened.
bool WalkFolders(const QByteArray &root, bool recursive, const std::function<void(int, const QByteArray &)> &visit,
    const std::function<void(const QByteArray &, int)> &skipped);

} // namespace kelmora::cli
