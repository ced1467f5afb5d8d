// Searching the descriptions of a whole tree of folders.
//
// The scan walks the folder and every folder below it, depth first, without
// following symbolic links and without entering hidden folders (names
// beginning with "."), and reads each folder's description file ("@.KMD", or
// a legacy "@.KMX" / "@.KMY" where there is no "@.KMD"; nothing is renamed).
// A picture is found when its folder holds it and the record that describes
// it (the last of its name, as a load applies them) holds the search text,
// under the same rule as Find. Folders and description files that cannot be
// read (or a description file that is not a regular file) are reported as
// skipped, and the scan goes on.
//
// It holds only a few descriptors open whatever the depth (a deeper folder is
// reached again from an open ancestor), keeps no more than one folder's
// entries at a time besides the names of folders still to visit, and does not
// enter a folder that is one of its own ancestors (a bind mount), so deep
// trees, huge folders and loops end.
#pragma once

#include "descriptions/Search.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <vector>

namespace kelmora {

struct TFoundPicture {
    QString Folder; // the folder's path, without a trailing separator unless a root
    QString Name; // the picture's file name as the folder holds it
    QByteArray RecordName; // the record's FileName bytes
    QString Description;
};

struct TSkippedPath {
    QString Path;
    QString Reason;
};

class TTreeScanSink {
public:
    virtual ~TTreeScanSink() = default;
    virtual void Found(const TFoundPicture &picture) = 0;
    virtual void Skipped(const TSkippedPath &skipped) = 0;
    // Called after each folder: folders read so far.
    virtual void Progress(int64_t folders) { (void)folders; }
};

// The walk under the scan, which kelmora-desc's tree commands take too: the
// folder and, when recursive, every folder below it, depth first and in the
// byte order of their names, a folder before the folders in it, without
// following symbolic links, holding only a few descriptors open whatever the
// depth. A folder that is one of its own ancestors (a bind mount) is not
// entered, so loops end.
struct TFolderWalkRules {
    bool Recursive = true;
    bool SkipHidden = true; // folders whose names begin with "." are not entered
    // A folder reached a second time anywhere in the walk (not only below
    // itself) is passed over.
    bool OncePerFolder = false;
    // A sub-folder that cannot be opened because it was replaced by a link or
    // a file since it was listed is reported as skipped (else passed over).
    bool ReportReplaced = false;
};

class TFolderVisitor {
public:
    virtual ~TFolderVisitor() = default;
    // A folder of the walk, open as dirfd. path: the root's shown path joined
    // by "/" with the names below it (an empty shown root gives bare names).
    // files: its entries that are not folders, in the order the folder lists
    // them; listed is false when its entries could not be read at all.
    virtual void Visit(int dirfd, const QByteArray &path, const std::vector<QByteArray> &files, bool listed) = 0;
    // A folder that could not be opened or listed, with errno's value.
    virtual void Skipped(const QByteArray &path, int err) = 0;
    // Asked between two folders: true stops the walk.
    virtual bool Cancelled() const { return false; }
};

// Walks the tree at root (opened as those bytes; shownRoot is how paths
// begin). Returns false, with errno set, when root cannot be opened as a
// folder; nothing is visited then.
bool WalkFolderTree(
    const QByteArray &root, const QByteArray &shownRoot, const TFolderWalkRules &rules, TFolderVisitor &visitor);

// Runs the scan on the calling thread; stops early (between two records or
// two folders) once *cancel becomes true. Returns the number of folders read.
int64_t ScanDescriptionTree(
    const QString &root, const TSearchKey &key, TTreeScanSink &sink, const std::atomic<bool> *cancel = nullptr);

} // namespace kelmora
