// The DIB reader: bitmap files as the picture kind reads them, and bitmaps
// inside metafile records as the players read them, made in memory (12
// megapixels for files, 1 to 4 for blits) so every run decodes the same bytes.
#include "platform/RecordReader.h"
#include "platform/metafile/Dib.h"
#include "platform/picture/DibReader.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <random>

using namespace kelmora;

namespace {

// Times two decoding paths over synthetic DIBs. Each benchmark picks a kind by its range argument,
// builds header, colour table and pixel data once before its loop, and decodes those same bytes in
// every iteration. Fixed random seeds keep the input equal from run to run. The helper here
// appends a value's low bytes, lowest first, as the DIB layout needs: 40 in four bytes becomes 28
// 00 00 00 in hex.
void put(QByteArray &b, quint32 v, int bytes)
{
    for (int k = 0; k < bytes; ++k)
        b.append(char(v >> (8 * k)));
}

// A packed DIB: 40-byte header, masks for bit fields, a colour table, bits.
QByteArray packedDib(int w, int h, int bitCount, quint32 compression, int colours, const QByteArray &bits)
{
    QByteArray b;
    for (quint32 v : {40u, quint32(w), quint32(h)})
        put(b, v, 4);
    // One plane, then the depth; with the six fields below, the header comes to 12 + 4 + 24 = 40
    // bytes.
    put(b, 1, 2);
    put(b, quint32(bitCount), 2);
    for (quint32 v : {compression, 0u, 0u, 0u, quint32(colours), 0u})
        put(b, v, 4);
    if (compression == BI_BITFIELDS)
        for (quint32 v : {0xF800u, 0x07E0u, 0x001Fu})
            put(b, v, 4);
    std::mt19937 random(1);
    // Four bytes an entry; the mask keeps the last, reserved one zero.
    for (int i = 0; i < colours; ++i)
        put(b, random() & 0xFFFFFF, 4);
    return b + bits;
}

// DIB rows are padded to four bytes, but the row sizes used here, such as 4000 * 3 = 12000,
// already divide by four.
QByteArray noise(qsizetype n)
{
    std::mt19937 random(7);
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(random());
    return b;
}

// Runs of ten pixels, a row end after every row.
QByteArray runs(int w, int h)
{
    // The width must be a multiple of ten, or the last run would pass the row's end. A 4000-pixel
    // row takes 400 count-and-value pairs and two zero bytes, 802 in all.
    std::mt19937 random(3);
    QByteArray b;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; x += 10) {
            b.append(char(10));
            b.append(char(random()));
        }
        b.append(2, '\0');
    }
    // Zero and one together end an RLE8 bitmap.
    b.append('\0');
    b.append('\1');
    return b;
}

QByteArray fileDib(int kind)
{
    constexpr int W = 4000, H = 3000;
    switch (kind) {
    case 0:
        return packedDib(W, H, 24, BI_RGB, 0, noise(qsizetype(W) * 3 * H));
    case 1:
        return packedDib(W, H, 8, BI_RGB, 256, noise(qsizetype(W) * H));
    case 2:
        return packedDib(W, H, 16, BI_BITFIELDS, 0, noise(qsizetype(W) * 2 * H));
    case 3:
        return packedDib(W, H, 32, BI_RGB, 0, noise(qsizetype(W) * 4 * H));
    default:
        return packedDib(W, H, 8, BI_RLE8, 256, runs(W, H));
    }
}

void BM_BitmapFileDib(benchmark::State &state)
{
    const QByteArray dib = fileDib(int(state.range(0)));
    const auto *p = reinterpret_cast<const unsigned char *>(dib.constData());
    const size_t n = size_t(dib.size());
    for (auto _ : state) {
        const DibInfo info = ReadDibInfo(p, n, 0);
        benchmark::DoNotOptimize(DecodeDibPixels(info, p + info.tableEnd, n - info.tableEnd));
    }
}
// The name lists the kinds in the order of the switch in fileDib, 0 to 4.
BENCHMARK(BM_BitmapFileDib)->ArgName("24bit_8bit_565_32bit_rle8")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

QByteArray blitDib(int kind)
{
    switch (kind) {
    case 0:
        return packedDib(1024, 1024, 24, BI_RGB, 0, noise(1024 * 3 * 1024));
    case 1:
        return packedDib(1024, 1024, 32, BI_RGB, 0, noise(1024 * 4 * 1024));
    default:
        return packedDib(2000, 2000, 8, BI_RLE8, 256, runs(2000, 2000));
    }
}

void BM_BlitDib(benchmark::State &state)
{
    const QByteArray dib = blitDib(int(state.range(0)));
    const TRecordReader r(reinterpret_cast<const uchar *>(dib.constData()), dib.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(metafile::DecodePackedDib(r, metafile::DIB_RGB_COLORS));
}
BENCHMARK(BM_BlitDib)->ArgName("24bit_32bit_rle8")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
