// Texts stored as single bytes: in description records and the settings file.
// A text that Windows-1252 can hold is stored in Windows-1252, so that files
// written on Windows read the same here and the other way round; any other text
// is stored as UTF-8. A file or folder name holding bytes that are not UTF-8
// (see NativeName.h) is stored as those bytes. Reading takes valid UTF-8 that has non-ASCII bytes as
// UTF-8, and everything else as Windows-1252.
#pragma once

#include <QByteArray>
#include <QString>

namespace kelmora {

// Encodes text; with maxBytes >= 0 the result is cut to at most that many bytes,
// only ever at a character boundary.
QByteArray ToAnsi(const QString &text, int maxBytes = -1);
QString FromAnsi(const QByteArray &bytes);
inline QString FromAnsi(const char *data, int size)
{
    return FromAnsi(QByteArray::fromRawData(data, size));
}

// UTF-8 cut to at most maxBytes, never inside a character.
QByteArray CutUtf8(const QByteArray &utf8, int maxBytes);

// Number of bytes that ToAnsi would store for text, uncut.
int AnsiLength(const QString &text);

// The a-to-z upper-case rule: only the letters "a" to "z" are folded, every
// other byte stays as it is.
QByteArray UpperAZ(QByteArray bytes);
inline char UpperAZ(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

} // namespace kelmora
