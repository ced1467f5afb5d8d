// Re-attaching the descriptions of pictures renamed or moved by other programs.
//
// ReattachFolder runs the window's own re-attach rule (the same file by device,
// inode, size and modification time, recorded beside "@.KMD"; see
// descriptions/Reattach.h) over one folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace kelmora::cli {

struct TReattachResult {
    int Reattached = 0; // records re-attached (or, with dryRun, that would be)
    int Ambiguous = 0; // pictures left alone because several records match
    QString Error; // not empty when the folder could not be handled
};

// Re-attaches in the folder dirfd (path as the user gave it), calling say with
// one line per re-attached picture ("OLD -> NEW"); with dryRun nothing is
// written.
TReattachResult ReattachFolder(
    int dirfd, const QByteArray &path, bool dryRun, const std::function<void(const QByteArray &)> &say);

} // namespace kelmora::cli
