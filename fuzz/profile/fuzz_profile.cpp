// The profile file reader and writer on a file's text. The input is the file,
// optionally followed by NUL-separated section, key and value (else the
// program's own "Main" / "PicDirPath"). Reads must never fail; a write that
// IniCanStore allows must read back as written and leave the program's other
// key as it read before.
#include "platform/AnsiText.h"
#include "platform/profile/IniText.h"

#include <QList>
#include <cstdlib>

using namespace kelmora;

namespace
{

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r';
}

// Whether text, and text without the blanks around it (as names are
// compared), survive being stored. Texts whose stored bytes read back as
// another text are a property of the encoding, not of the profile routines:
// Windows-1252 bytes that happen to be valid UTF-8, and a leading U+FEFF,
// which Qt's UTF-8 decoder takes for a byte order mark.
bool storable(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    const QString inner = s.sliced(b, e - b);
    return FromAnsi(ToAnsi(s)) == s && FromAnsi(ToAnsi(inner)) == inner;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\0');
    const QByteArray &text = parts[0];
    const QString section = parts.size() > 1 ? FromAnsi(parts[1]) : QStringLiteral("Main");
    const QString key = parts.size() > 2 ? FromAnsi(parts[2]) : QStringLiteral("PicDirPath");
    const QString value = parts.size() > 3 ? FromAnsi(parts[3]) : QStringLiteral(" C:\\Pictures\\ ");
    const QString other = key.compare(QLatin1String("PicDestPath"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("PicDirPath")
        : QStringLiteral("PicDestPath");

    const std::optional<QString> read = IniReadValue(text, section, key);
    if (read && ToAnsi(*read).size() > kIniMaxValueBytes)
        std::abort();
    const std::optional<QString> otherBefore = IniReadValue(text, section, other);

    if (!IniCanStore(section, key, value))
        return 0;
    const QByteArray written = IniWriteValue(text, section, key, value);
    if (!storable(section) || !storable(key) || !storable(value) || ToAnsi(value).size() > kIniMaxValueBytes)
        return 0;
    const std::optional<QString> back = IniReadValue(written, section, key);
    if (!back || *back != value)
        std::abort();
    // Another key of the section keeps its value, unless it is the same key
    // by the profile routines' matching.
    if (IniReadValue(written, section, other) != otherBefore && other.compare(key.trimmed(), Qt::CaseInsensitive) != 0)
        std::abort();
    return 0;
}
