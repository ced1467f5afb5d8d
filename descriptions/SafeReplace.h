// Replacing a file whole or not at all.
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
// been allowed: an existing file that may not be written, or a folder at the
// path, fails with "File access denied" before anything is written.
#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace kelmora {

class TFileReplacement {
public:
    // Checks the path and makes the temporary file (raising).
    explicit TFileReplacement(const QString &path);
    // Discards the temporary file unless Commit succeeded.
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement &) = delete;
    TFileReplacement &operator=(const TFileReplacement &) = delete;

    void Write(const char *data, size_t size); // raising
    void Commit(); // raising

private:
    void openTemporary();
    void linkTemporary();
    void fsyncFolder();
    QByteArray m_path;
    QByteArray m_dir;
    QByteArray m_name;
    QByteArray m_tmpPath; // the temporary file's name once it has one
    int m_fd = -1;
    bool m_hasOld = false;
    mode_t m_oldMode = 0;
    uid_t m_oldUid = 0;
    gid_t m_oldGid = 0;
    bool m_committed = false;
};

} // namespace kelmora
