// The records of one folder's description file as the command-line tool sees
// them: every record of the file, in file order and with its bytes, so that a
// change to one description keeps all the others (absent pictures' records
// included) exactly as they were.
#pragma once

#include "cli/Files.h"
#include "descriptions/DescTable.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace kelmora::cli {

struct TFolderRecords {
    TDescTable Table; // the file's records in file order
    QByteArray FileName; // the name that was read: "@.KMD" or a legacy name
    TReadStatus Status = TReadStatus::Missing;
    int Error = 0;
    size_t TrailingBytes = 0; // a last piece shorter than a record, not in Table
    bool Shortened = false; // the file ended before the size it had when opened

    bool Unreadable() const { return Status == TReadStatus::Special || Status == TReadStatus::Failed; }
    // Why the file could not be read, for a message.
    QString Reason() const;
};

// Reads the description file of the folder dirfd: "@.KMD", else the legacy
// "@.KMX", else "@.KMY" (read where it is; only a save renames it). The
// records are read straight into out's table, whose storage is reused from
// one folder to the next.
void ReadFolderRecords(int dirfd, TFolderRecords *out);
TFolderRecords ReadFolderRecords(int dirfd);

// Reads the description file of the folder dirfd as ReadFolderRecords does
// (setting out's status, file name, error and trailing bytes, but not its
// table), through one small buffer reused from one folder to the next, and
// gives in found the records that match and are the last of their name, in
// file order. found is empty when the file could not be read whole.
void FindInFolderRecords(int dirfd, const std::function<bool(const TDescRecord &)> &matches, TFolderRecords *out,
    std::vector<TDescRecord> *found);

// The record that describes name: the last of its records, as the reader
// applies them (a-to-z upper-case rule). -1 when there is none.
int EffectiveRecord(const TDescTable &table, const QByteArray &name);
// Whether record i is the one that counts for its name.
bool IsEffective(const TDescTable &table, int i);

// A description as the window shows it: without bytes 0 to 32 at either end.
QByteArray TrimmedDescription(const TShortString &description);

// How a record stores the name of a file: a name that is valid UTF-8 is
// stored as text (Windows-1252 where it can hold it), any other name as its
// own bytes.
QByteArray RecordNameFor(const QByteArray &fileName);
// The same as the window stores it in a folder: a UTF-8 name whose Windows-1252
// form is also the name (under the a-to-z rule) of a file of the folder that
// is not UTF-8 keeps its UTF-8 bytes, so that each keeps its own record.
// rawNames: RawNamesOf the folder's entries.
QByteArray RecordNameFor(const QByteArray &fileName, const QSet<QByteArray> &rawNames);
QSet<QByteArray> RawNamesOf(const std::vector<TEntry> &entries);
// RecordNameFor in the folder dirfd (or AT_FDCWD), listing it.
QByteArray RecordNameIn(int dirfd, const QByteArray &fileName);

// How a text from the command line is stored: valid UTF-8 as text by the
// record rule, any other bytes as they are (they read back as Windows-1252).
QByteArray StoredTextFor(const QByteArray &argument);

// A stored text (a description, or a record's name) for output in UTF-8.
QByteArray TextForOutput(const QByteArray &stored);

// A record's name as the name of the file it stands for: its own bytes when
// they are UTF-8 or name a file of the folder dirfd, else its text.
QByteArray FileNameForRecord(int dirfd, const QByteArray &recordName);

// Saves the table over "@.KMD" of the current folder with the program's
// durable save (a legacy file is first renamed, as a load does). Raising.
void SaveCurrentFolder(TDescTable &table);

} // namespace kelmora::cli
