#include "platform/metafile/TextCharset.h"

#include <QStringDecoder>

namespace kelmora::metafile {

namespace {

// The ICU name of the code page of a character set; null where the bytes are
// taken as Latin-1 (the symbol set, whose fonts map bytes to their glyphs).
const char *codecName(quint8 charset)
{
    switch (charset) {
    case 2: // SYMBOL_CHARSET
        return nullptr;
    case 77: // MAC_CHARSET
        return "macintosh";
    case 128: // SHIFTJIS_CHARSET
        return "Shift_JIS";
    case 129: // HANGUL_CHARSET
        return "windows-949";
    case 130: // JOHAB_CHARSET
        return "johab";
    case 134: // GB2312_CHARSET
        return "GBK";
    case 136: // CHINESEBIG5_CHARSET
        return "Big5";
    case 161: // GREEK_CHARSET
        return "windows-1253";
    case 162: // TURKISH_CHARSET
        return "windows-1254";
    case 163: // VIETNAMESE_CHARSET
        return "windows-1258";
    case 177: // HEBREW_CHARSET
        return "windows-1255";
    case 178: // ARABIC_CHARSET
        return "windows-1256";
    case 186: // BALTIC_CHARSET
        return "windows-1257";
    case 204: // RUSSIAN_CHARSET
        return "windows-1251";
    case 222: // THAI_CHARSET
        return "windows-874";
    case 238: // EASTEUROPE_CHARSET
        return "windows-1250";
    case 255: // OEM_CHARSET
        return "IBM437";
    default: // ANSI_CHARSET, DEFAULT_CHARSET and the rest
        return "windows-1252";
    }
}

} // namespace

bool IsMultiByteCharset(quint8 charset)
{
    return charset == 128 || charset == 129 || charset == 130 || charset == 134 || charset == 136;
}

QString DecodeCharset(const QByteArray &bytes, quint8 charset)
{
    const char *name = codecName(charset);
    if (!name)
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(name);
    if (!decoder.isValid())
        decoder = QStringDecoder("windows-1252");
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace kelmora::metafile
