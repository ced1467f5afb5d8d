#include "platform/NativeName.h"

#include <QStringDecoder>

namespace kelmora {

namespace {

constexpr char16_t kRawBase = 0xDC00; // + byte value, for bytes 0x80..0xFF

// Whether the unit at i stands for a byte: U+DC80..U+DCFF on its own, not the
// second half of a pair (a character beyond U+FFFF can end in those units).
bool isRawAt(const QString &s, qsizetype i)
{
    const char16_t c = s.at(i).unicode();
    return c >= 0xDC80 && c <= 0xDCFF && !(i > 0 && s.at(i - 1).isHighSurrogate());
}

// Length of the valid UTF-8 sequence at p (at most n bytes there), 0 when the
// bytes there are not one. Overlong forms, surrogates and code points above
// U+10FFFF are not valid.
int utf8Sequence(const unsigned char *p, qsizetype n)
{
    const unsigned char c = p[0];
    int len;
    char32_t min;
    char32_t cp;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        min = 0x80;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        min = 0x800;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        min = 0x10000;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

QString displayPart(const QString &part)
{
    if (!HoldsRawBytes(part))
        return part;
    QStringDecoder dec("windows-1252", QStringConverter::Flag::Stateless);
    return dec.decode(ToNativeName(part));
}

} // namespace

QString FromNativeName(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out;
    out.reserve(n);
    qsizetype i = 0;
    while (i < n) {
        // Runs of valid UTF-8 go to Qt's decoder whole.
        qsizetype j = i;
        int len;
        while (j < n && (len = utf8Sequence(p + j, n - j)) > 0)
            j += len;
        if (j > i)
            out += QString::fromUtf8(bytes.constData() + i, j - i);
        if (j < n) {
            out += QChar(char16_t(kRawBase + p[j]));
            ++j;
        }
        i = j;
    }
    return out;
}

QByteArray ToNativeName(const QString &name)
{
    if (!HoldsRawBytes(name))
        return name.toUtf8();
    QByteArray out;
    out.reserve(name.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !isRawAt(name, i))
            continue;
        out += QStringView(name).mid(start, i - start).toUtf8();
        if (i < name.size())
            out += char(name.at(i).unicode() - kRawBase);
        start = i + 1;
    }
    return out;
}

bool HoldsRawBytes(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i)
        if (isRawAt(name, i))
            return true;
    return false;
}

QString DisplayName(const QString &name)
{
    if (!HoldsRawBytes(name))
        return name;
    QString out;
    qsizetype start = 0;
    for (;;) {
        const qsizetype slash = name.indexOf(QLatin1Char('/'), start);
        out += displayPart(name.mid(start, slash < 0 ? -1 : slash - start));
        if (slash < 0)
            return out;
        out += QLatin1Char('/');
        start = slash + 1;
    }
}

} // namespace kelmora
