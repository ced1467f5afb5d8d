// File and folder names as the file system gives them: strings of bytes, not
// always UTF-8. Inside the program a name is a QString; FromNativeName and
// ToNativeName are one exactly reversible pair, so an entry reaches every
// system call with the bytes it was listed with.
//
// Valid UTF-8 is decoded as UTF-8. Every byte of a sequence that is not valid
// UTF-8 becomes a code point reserved for it, the lone surrogate U+DC80 +
// (byte - 0x80) standing alone; encoding turns those back into their bytes.
// Valid UTF-8 never holds a surrogate, and the same units as the second half
// of a character beyond U+FFFF are that character, so no name can be mistaken
// for another.
#pragma once

#include <QByteArray>
#include <QString>

namespace kelmora {

QString FromNativeName(const QByteArray &bytes);
QByteArray ToNativeName(const QString &name);

// Whether the name holds bytes that are not UTF-8 (reserved code points).
bool HoldsRawBytes(const QString &name);

// The text the user sees for a name or a path: every part between separators
// that is not UTF-8 is read as Windows-1252, what such names are on Windows
// media; other parts are shown as they are.
QString DisplayName(const QString &name);

} // namespace kelmora
