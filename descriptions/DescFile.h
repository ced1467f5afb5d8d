// The description file "@.KMD" of a folder: locating it (with the legacy
// names), reading it into a table and writing a table to it.
//
// The file is a bare sequence of 513-byte TDescRecord values. A read record
// describes every table record of the same name (a-to-z upper-case rule); its
// description is trimmed of bytes 0 to 32 at both ends; a later record wins.
#pragma once

#include "descriptions/DescTable.h"
#include "platform/FileIO.h"

#include <QString>
#include <cstddef>
#include <cstdint>

namespace kelmora {

inline QString DescFileName()
{
    return QStringLiteral("@.KMD");
}

// The folder's description file path: the folder, the trailing separator
// rule, "@.KMD".
QString DescFilePath(const QString &folder);

// Looks for the folder's description file: "@.KMD", else "@.KMX", else "@.KMY",
// a legacy file being renamed to "@.KMD" (the rename's outcome is not
// examined). Only files count, not folders. Returns whether the folder has one.
bool LocateDescFile(const QString &folder);

// Reads path into table, whose records are fresh from Rebuild. The open is
// tested: when it fails the table keeps its empty descriptions and the result
// is false. A read error is raised after every whole record read before it
// was applied; a last piece shorter than a record raises "Read beyond end of
// file". Keeps table.Unread up to date (see TDescTable).
bool ReadDescFile(TDescTable &table, const QString &path, TReadOpenMode mode);

// Applies every whole record of the bytes to the table; a short last piece
// then raises "Read beyond end of file". Returns the number of whole records.
size_t ApplyDescRecords(TDescTable &table, const char *data, size_t size);

// A stored description as a read applies it: bytes 0 to 32 removed at both
// ends. `to` may be `from`.
void AssignTrimmed(TShortString &to, const TShortString &from);

// Writes every record of the table, in table order, to path, replacing the
// file whole or not at all (see platform/FileReplacement.h). The bytes behind each text's
// length are written as zeros. Raising.
void WriteDescFile(const TDescTable &table, const QString &path);

// Saves a side's table to its FilePath: nothing when the side is read-only;
// "File not found" when the table has no path (its load ended before the
// folder was probed); "File access denied" when the folder's file exists but
// its descriptions never made it into the table (Unread), so that the file is
// kept. Else WriteDescFile, and the folder's companion file brought up to
// date (UpdateCompanion). Raising.
void SaveDescTable(const TDescTable &table);
// The same without the companion file, for a caller that updates it itself
// once its work on the folder is done. Raising.
void SaveDescTableFile(const TDescTable &table);

// Entry for a fuzz target: builds a table from names, applies the bytes as a
// description file and checks what the reader promises (texts within their
// records, descriptions trimmed, names untouched). Aborts when a promise is
// broken; returns 0.
int FuzzDescRecords(const uint8_t *data, size_t size, const QStringList &names);
// The same with names taken from the input's own records (every other one in
// another letter case), so that the matching is exercised too.
int FuzzDescRecords(const uint8_t *data, size_t size);

} // namespace kelmora
