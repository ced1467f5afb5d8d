// 8-bit text of a metafile is in its font's character set; ANSI text is
// Windows-1252.
#pragma once

#include <QByteArray>
#include <QString>

namespace kelmora::metafile {

// Decodes bytes in the character set of a font (LOGFONT lfCharSet).
QString DecodeCharset(const QByteArray &bytes, quint8 charset);

// True for the character sets whose characters take one or two bytes.
bool IsMultiByteCharset(quint8 charset);

} // namespace kelmora::metafile
