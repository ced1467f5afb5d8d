#include "platform/AnsiText.h"

#include "platform/NativeName.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kelmora {

namespace {

bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Windows-1252 as Qt's ICU back end knows it; QStringConverter::encodingForName
// does not know the name, and Latin-1 differs from it in 0x80..0x9F.
QByteArray encode1252(const QString &text, bool *ok)
{
    QStringEncoder enc("windows-1252", QStringConverter::Flag::Stateless);
    QByteArray out = enc.encode(text);
    *ok = enc.isValid() && !enc.hasError();
    if (*ok) {
        // ICU substitutes unmappable characters without always flagging them:
        // a round trip tells for certain.
        QStringDecoder dec("windows-1252", QStringConverter::Flag::Stateless);
        *ok = QString(dec.decode(out)) == text;
    }
    return out;
}

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString s = dec.decode(bytes);
    return !dec.hasError();
}

} // namespace

QByteArray CutUtf8(const QByteArray &utf8, int maxBytes)
{
    if (utf8.size() <= maxBytes)
        return utf8;
    int n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
        --n;
    return utf8.left(n);
}

QByteArray ToAnsi(const QString &text, int maxBytes)
{
    QByteArray out;
    if (HoldsRawBytes(text)) {
        // A name that is not UTF-8 is stored as its own bytes.
        out = ToNativeName(text);
    } else if (isAscii(text)) {
        out = text.toLatin1();
    } else {
        bool ok = false;
        out = encode1252(text, &ok);
        if (!ok) {
            out = text.toUtf8();
            return maxBytes >= 0 ? CutUtf8(out, maxBytes) : out;
        }
    }
    if (maxBytes >= 0 && out.size() > maxBytes)
        out.truncate(maxBytes);
    return out;
}

int AnsiLength(const QString &text)
{
    return int(ToAnsi(text).size());
}

QString FromAnsi(const QByteArray &bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    QStringDecoder dec("windows-1252", QStringConverter::Flag::Stateless);
    return dec.decode(bytes);
}

QByteArray UpperAZ(QByteArray bytes)
{
    for (char &c : bytes)
        c = UpperAZ(c);
    return bytes;
}

} // namespace kelmora
