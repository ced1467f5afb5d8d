// Placeable Windows metafiles. The placeable header's checksum is made right,
// so that mutations of the header reach the records instead of the check.
#include "MetafileFuzz.h"

#include "platform/metafile/MetafileHeader.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    kelmora::fuzz::InitializeGui();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size >= 22) {
        uchar *h = reinterpret_cast<uchar *>(bytes.data());
        const quint16 sum = kelmora::metafile::PlaceableChecksum(h);
        h[20] = uchar(sum & 0xFF);
        h[21] = uchar(sum >> 8);
    }
    kelmora::fuzz::LoadAndDraw(bytes);
    return 0;
}
