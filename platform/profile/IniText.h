// The text of a profile (INI) file, as the operating system's profile routines
// see it: "[Section]" lines, "Key=Value" lines, ";" comments, anything else kept
// as it is. Sections and keys are found without regard to case and the first
// match wins; a section's keys end at the next section line. Lines end with
// CR LF, LF or a lone CR. Pure functions over the file's bytes, so the file
// routines and their tests share one reading of the format.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace kelmora {

// Longest value that a read returns, in bytes of the stored text (the profile
// routines' 2048-byte buffer less its terminating zero).
constexpr qsizetype kIniMaxValueBytes = 2047;

// The value stored for key in section, as read: trimmed of surrounding blanks,
// one pair of matching surrounding quotes (" or ') removed, cut to
// kIniMaxValueBytes at a character boundary and decoded. Nothing when the
// section or the key does not exist.
std::optional<QString> IniReadValue(QByteArrayView text, const QString &section, const QString &key);

// True when section, key and value can be stored so that they read back as
// written: no line breaks or zero characters anywhere, a key that is not empty
// and holds no "=", and neither name starting or ending in a way that would
// make its line something else (a comment, a section line).
bool IniCanStore(const QString &section, const QString &key, const QString &value);

// The file text after writing value for key in section: the first matching
// key line gets the new value (its key and the blanks around "=" stay as they
// were), else a key line is added after the section's last entry, else the
// section and the key are added at the end. Every other byte stays as it was.
// A value that would read back differently (surrounding blanks, surrounding
// quotes) is stored in double quotes. Needs IniCanStore.
QByteArray IniWriteValue(QByteArrayView text, const QString &section, const QString &key, const QString &value);

} // namespace kelmora
