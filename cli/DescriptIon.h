// The "descript.ion" convention of file managers (4DOS, Total Commander,
// Double Commander, Far): one line per file, the name, a blank and the
// description; a name holding a blank is put in double quotes. A description
// of several lines is held as Total Commander writes it: its line breaks as
// "\n", a backslash as "\\", and the bytes 0x04 0xC2 at its end.
//
// The convention knows no way to hold a name with a double quote or a line
// break, nor a bare carriage return, nor a character its encoding lacks; such
// entries are refused, never changed.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace kelmora::cli {

enum class TIonEncoding { Utf8, Windows1252, Cp437, Cp850 };

std::optional<TIonEncoding> IonEncodingFromName(const QByteArray &name);
const char *IonEncodingName(TIonEncoding encoding);

struct TIonEntry {
    QString Name;
    QString Description;
};

struct TIonFile {
    std::vector<TIonEntry> Entries; // in file order
    TIonEncoding Encoding = TIonEncoding::Utf8;
    int BadLines = 0; // lines with no name (an unclosed quote, an empty one)
};

// Reads a descript.ion file of any bytes. Without an encoding it is detected:
// a UTF-8 byte order mark or valid UTF-8 with non-ASCII bytes is UTF-8,
// anything else Windows-1252.
TIonFile ParseDescriptIon(const QByteArray &bytes, std::optional<TIonEncoding> encoding = std::nullopt);

// The bytes that begin a file of that encoding (the byte order mark of UTF-8).
QByteArray IonFileStart(TIonEncoding encoding);

// One line for an entry, without its line end; empty with *why set when the
// convention or the encoding cannot hold the entry.
QByteArray FormatIonLine(const TIonEntry &entry, TIonEncoding encoding, QString *why);

// Entry for a fuzz target: parses the bytes in every encoding and checks that
// each entry written again reads back the same. Aborts on a broken promise.
int FuzzDescriptIon(const char *data, size_t size);

} // namespace kelmora::cli
