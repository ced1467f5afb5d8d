#include "descriptions/Search.h"

#include "platform/AnsiText.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kelmora {

namespace {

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

// The a-to-z rule over the text of a short string, into a buffer on the stack
// that keeps the search free of allocations. Only the text's own bytes, and
// sixteen at a time with SSE2 (every x86-64 processor has it) whatever the
// build's optimisation level: this fold is most of a search's time.
void upperAZn(char *out, const char *in, int n)
{
    int i = 0;
#ifdef __SSE2__
    // c + (0x80 - 'a') puts "a" to "z" at the lowest 26 signed byte values.
    const __m128i shift = _mm_set1_epi8(char(0x80 - 'a'));
    const __m128i limit = _mm_set1_epi8(char(0x80 + 26));
    const __m128i caseBit = _mm_set1_epi8(0x20);
    for (; i + 16 <= n; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i lower = _mm_cmplt_epi8(_mm_add_epi8(c, shift), limit);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_sub_epi8(c, _mm_and_si128(lower, caseBit)));
    }
#endif
    const auto *src = reinterpret_cast<const uint8_t *>(in);
    auto *dst = reinterpret_cast<uint8_t *>(out);
    for (; i < n; ++i) {
        const uint8_t c = src[i];
        const uint8_t lower = uint8_t(uint8_t(c - uint8_t('a')) < uint8_t(26));
        dst[i] = uint8_t(c - uint8_t(lower << 5));
    }
}

// The first byte found by memchr, the rest compared in place: at most 255
// bytes to search, so this beats a general substring search, whose set-up for
// the needle would be paid once per record.
bool contains(const char *hay, int hayLen, const QByteArray &needle)
{
    const int n = int(needle.size());
    if (n == 0 || n > hayLen)
        return false;
    const char first = needle.front();
    const char *rest = needle.constData() + 1;
    const char *p = hay;
    const char *const last = hay + (hayLen - n); // the last place the needle can start
    while (p <= last) {
        p = static_cast<const char *>(std::memchr(p, first, size_t(last - p) + 1));
        if (!p)
            return false;
        if (std::memcmp(p + 1, rest, size_t(n - 1)) == 0)
            return true;
        ++p;
    }
    return false;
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
    if (len < key.As1252.size() && len < key.AsUtf8.size())
        return false;
    char folded[255];
    upperAZn(folded, description.Chars, len);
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
