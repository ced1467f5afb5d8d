// Replacing a file whole or not at all: the program's one writer of files
// that must never be left half-written (the description files, the settings
// file).
//
// The new content goes to a temporary file in the same folder (unnamed where
// the file system has O_TMPFILE, else a hidden unique name made exclusively
// without following links). Every write is checked to have stored every byte;
// the file gets the old file's mode and owner, is flushed, renamed over the
// old name and the folder is flushed. A crash, a full disk or a failing medium
// therefore leaves the old file as it was. A symlink at the path is replaced
// by the new file, never written through.
//
// The replacement happens only where creating the file in place would have
// been allowed: an existing file that may not be written, or a folder, pipe,
// device or socket at the path (a link followed), fails with "File access
// denied" before anything is written. None of these checks opens the file, so
// none blocks.
#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <sys/types.h>

namespace kelmora {

class TFileReplacement {
public:
    // Checks the path and makes the temporary file (raising EInOutError).
    explicit TFileReplacement(const QString &path);
    // Discards the temporary file unless Commit succeeded.
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement &) = delete;
    TFileReplacement &operator=(const TFileReplacement &) = delete;

    void Write(const char *data, size_t size); // raising
    void Commit(); // raising
    bool Committed() const { return m_committed; }

private:
    void openTemporary();
    void linkTemporary();
    void fsyncFolder();
    QByteArray m_path;
    QByteArray m_dir;
    QByteArray m_name;
    QByteArray m_tmpPath; // the temporary file's name once it has one
    UniqueFd m_fd;
    bool m_hasOld = false;
    mode_t m_oldMode = 0;
    uid_t m_oldUid = 0;
    gid_t m_oldGid = 0;
    bool m_committed = false;
};

struct ReplaceOptions {
    // Raise: a failure throws its EInOutError. Report: it returns false.
    enum class OnFailure { Raise, Report } onFailure = OnFailure::Raise;
    // Where the folder takes no temporary file or refuses the rename, and the
    // file itself may be written, rewrite it in place instead: its new size
    // is reserved before the first byte changes, and a write that still fails
    // puts the old bytes back. Reported as a failure when that fails too.
    bool inPlaceFallback = false;
};

// Replaces the file at path with bytes as TFileReplacement does. True when
// the new bytes are stored; with OnFailure::Report, false leaves the file as
// it was (once the rename is done, a folder that cannot be flushed is no
// failure).
bool ReplaceFileContents(const QString &path, QByteArrayView bytes, ReplaceOptions options = {});

} // namespace kelmora
