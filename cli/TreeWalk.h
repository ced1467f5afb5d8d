// Walking the folders of a tree without following symbolic links, so that a
// link loop cannot make the walk endless; a folder reached twice (a bind
// mount of an ancestor) is visited once. The walk keeps one open folder per
// level and no recursion, so deep trees need no stack.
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
