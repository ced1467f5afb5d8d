// File access for the command-line tool, with names and paths kept as the
// bytes the command line and the file system give: a name that is not UTF-8
// stays its own bytes from the argument to every system call.
//
// Every file is looked at before it is opened and opened without blocking;
// only regular files are read, so a pipe, device or socket where a file is
// expected is reported and never waited on.
#pragma once

#include "cli/Listing.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace kelmora::cli {

struct TFileBytes {
    TReadStatus Status = TReadStatus::Missing;
    int Error = 0;
    QByteArray Data;
};

// Reads the regular file name in the folder dirfd (or AT_FDCWD) whole.
TFileBytes ReadRegularFileAt(int dirfd, const QByteArray &name);

struct TEntry {
    QByteArray Name;
    bool Folder = false; // a real folder, not a link to one
    bool Regular = false; // a regular file, or a link to one
};

// The entries of an open folder, without "." and "..", sorted by their bytes.
// Returns false (errno set) when the folder cannot be listed.
bool ListEntries(int dirfd, std::vector<TEntry> *entries);

// The folder part and the last name of a path as given ("a/b.jpg" gives "a"
// and "b.jpg"; "b.jpg" gives "." and "b.jpg").
void SplitPath(const QByteArray &path, QByteArray *folder, QByteArray *name);
QByteArray JoinPath(const QByteArray &folder, const QByteArray &name);

// Makes folder the current folder, so that the program's file routines, which
// take paths as text, are given names relative to it. Returns false with errno.
bool EnterFolder(const QByteArray &folder);

// A path in the program's text form for a name of the current folder; false
// when the program's path conversion cannot give these exact bytes back.
bool TextPathFor(const QByteArray &name, QString *path);

// The run-time library's text for an errno value ("File not found", ...).
QString ErrnoText(int err);

bool IsValidUtf8(const QByteArray &bytes);

} // namespace kelmora::cli
