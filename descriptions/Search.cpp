#include "descriptions/Search.h"

#include "platform/AnsiText.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace kelmora
{

namespace
{

bool hasHighByte(const char *data, int size)
{
    for (int i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return true;
    return false;
}

// Whether a stored text reads back as UTF-8: the same test that FromAnsi makes.
bool readsAsUtf8(const char *data, int size)
{
    if (!hasHighByte(data, size))
        return false;
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = dec.decode(QByteArrayView(data, size));
    return !dec.hasError();
}

// The a-to-z rule into a buffer of at least size bytes; a record's text is at
// most 255 bytes, so the caller's buffer lives on the stack and no search
// allocates.
void upperAZInto(char *out, const char *in, int size)
{
    for (int i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        out[i] = char(unsigned(c - 'a') < 26u ? c - ('a' - 'A') : c);
    }
}

bool contains(const char *hay, int hayLen, const QByteArray &needle)
{
    if (needle.isEmpty() || needle.size() > hayLen)
        return false;
    return ::memmem(hay, size_t(hayLen), needle.constData(), size_t(needle.size())) != nullptr;
}

} // namespace

TSearchKey MakeSearchKey(const QString &text)
{
    TSearchKey key;
    key.Ansi = UpperAZ(ToAnsi(text));
    key.AsUtf8 = UpperAZ(text.toUtf8());
    key.Ascii = !hasHighByte(key.AsUtf8.constData(), int(key.AsUtf8.size()));
    if (key.Ascii) {
        key.As1252 = key.AsUtf8;
    } else if (key.Ansi != key.AsUtf8) {
        // ToAnsi stores UTF-8 only for text that Windows-1252 cannot hold, and a
        // text with a character above 127 is shorter in the code page than in UTF-8.
        key.As1252 = key.Ansi;
    }
    return key;
}

bool DescriptionContains(const TShortString &description, const TSearchKey &key)
{
    if (key.Empty())
        return false;
    const int len = description.Length;
    char folded[255];
    upperAZInto(folded, description.Chars, len);
    if (key.Ascii)
        return contains(folded, len, key.AsUtf8);
    // A character above 127 is in a text only in the form the text was stored in.
    const QByteArray &needle = readsAsUtf8(description.Chars, len) ? key.AsUtf8 : key.As1252;
    return contains(folded, len, needle);
}

int FindDescription(const std::vector<TDescRecord> &records, int from, const TSearchKey &key)
{
    if (key.Empty())
        return -1;
    const int n = int(records.size());
    for (int i = std::max(from, 0); i < n; ++i)
        if (DescriptionContains(records[size_t(i)].Description, key))
            return i;
    return -1;
}

} // namespace kelmora
