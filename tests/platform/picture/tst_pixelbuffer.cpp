// Large pictures' memory: kept for a moment after a picture is let go, taken
// by the next picture of the same size, given back otherwise; a picture never
// shows what an earlier one left in the memory.
#include "JpegWriter.h"
#include "platform/picture/Jpeg.h"
#include "platform/picture/PixelBuffer.h"
#include "platform/picture/ReaderImage.h"

#include <QBuffer>

#include <QTest>
#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace kelmora;
using namespace kelmora::test;

namespace {

// The process's resident size in bytes.
size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

// Lets go of an image of this size whose every byte is `fill`: what the
// next picture of the size finds in the memory it takes back.
const uchar *leaveBehind(int width, int height, QImage::Format format, uchar fill)
{
    QImage image = AllocatePictureImage(width, height, format);
    std::memset(image.bits(), fill, size_t(image.sizeInBytes()));
    return image.constBits();
}

bool allBytes(const QImage &image, qsizetype from, qsizetype to, uchar value)
{
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        for (qsizetype x = from; x < to; ++x)
            if (row[x] != value)
                return false;
    }
    return true;
}

// Detail everywhere, so that every scan carries data for every row.
QImage grainy(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb((x * 7 + y * 3) & 255, (x * y) % 251, (x ^ y) & 255);
    }
    return image;
}

// The pixels of a JPEG file that decodes with a warning.
QImage decodedWithWarning(const QByteArray &file)
{
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(file);
    jpeg.Decode();
    return jpeg.LastWarningCode() ? jpeg.Image() : QImage();
}

} // namespace

class TestPixelBuffer : public QObject {
    Q_OBJECT
private slots:
    void init() { ReleaseKeptPixelMemory(); }
    void cleanup() { ReleaseKeptPixelMemory(); }
    void memoryTakenBackShowsNothingOfThePictureBefore_data();
    void memoryTakenBackShowsNothingOfThePictureBefore();
    void onlyTheSameMappedSizeIsTakenBack_data();
    void onlyTheSameMappedSizeIsTakenBack();
    void memoryGoesBackToTheSystem();
    void damagedJpegDecodesAlikeIntoFreshAndTakenBackMemory_data();
    void damagedJpegDecodesAlikeIntoFreshAndTakenBackMemory();
    void aBlockHasOneHolderAcrossThreads();
    void aDecoderWithMemoryOfItsOwnFindsNothingKept();
};

void TestPixelBuffer::memoryTakenBackShowsNothingOfThePictureBefore_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<bool>("everyPixelWritten");
    QTest::newRow("not every pixel written: all cleared") << 1024 << 1024 << QImage::Format_RGB32 << false;
    QTest::newRow("8 bits, rows padded, not every pixel written") << 2050 << 1100 << QImage::Format_Indexed8 << false;
    // The decoder writes the pixels; the padding is cleared.
    QTest::newRow("8 bits, rows padded, every pixel written") << 2050 << 1100 << QImage::Format_Indexed8 << true;
}

void TestPixelBuffer::memoryTakenBackShowsNothingOfThePictureBefore()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QImage::Format, format);
    QFETCH(bool, everyPixelWritten);
    const uchar *before = leaveBehind(width, height, format, 0xAB);
    QCOMPARE(KeptPixelMemory().blocks, 1);
    const uint64_t reused = KeptPixelMemory().reused;
    const QImage image = AllocatePictureImage(width, height, format, everyPixelWritten);
    QCOMPARE(image.constBits(), before);
    QCOMPARE(KeptPixelMemory().reused, reused + 1);
    QCOMPARE(KeptPixelMemory().blocks, 0);
    const qsizetype rowBytes = (qsizetype(width) * image.depth() + 7) / 8;
    QVERIFY(rowBytes < image.bytesPerLine() || !everyPixelWritten);
    QVERIFY(allBytes(image, everyPixelWritten ? rowBytes : 0, image.bytesPerLine(), 0));
}

void TestPixelBuffer::onlyTheSameMappedSizeIsTakenBack_data()
{
    QTest::addColumn<QSize>("first");
    QTest::addColumn<QSize>("next");
    QTest::addColumn<bool>("takenBack");
    QTest::addColumn<int>("keptAfterFirst");
    // 16 MiB against 32 MiB.
    QTest::newRow("another size") << QSize(2048, 2048) << QSize(4096, 2048) << false << 1;
    // 6000 x 4000 and 4000 x 6000 map the same 92 MiB.
    QTest::newRow("upright and sideways") << QSize(6000, 4000) << QSize(4000, 6000) << true << 1;
    // 1.5 MiB: ordinary heap memory, never kept.
    QTest::newRow("small") << QSize(768, 512) << QSize(768, 512) << false << 0;
}

void TestPixelBuffer::onlyTheSameMappedSizeIsTakenBack()
{
    QFETCH(QSize, first);
    QFETCH(QSize, next);
    QFETCH(bool, takenBack);
    QFETCH(int, keptAfterFirst);
    leaveBehind(first.width(), first.height(), QImage::Format_RGB32, 0x5A);
    QCOMPARE(KeptPixelMemory().blocks, keptAfterFirst);
    const uint64_t reused = KeptPixelMemory().reused;
    const QImage image = AllocatePictureImage(next.width(), next.height(), QImage::Format_RGB32);
    QCOMPARE(KeptPixelMemory().reused, reused + (takenBack ? 1 : 0));
    // A block of another size is given back, not kept beside the new one.
    QCOMPARE(KeptPixelMemory().blocks, 0);
    if (keptAfterFirst)
        QVERIFY(allBytes(image, 0, image.bytesPerLine(), 0));
}

void TestPixelBuffer::memoryGoesBackToTheSystem()
{
    constexpr size_t block = size_t(4096) * 4096 * 4; // 64 MiB
    const size_t idle = residentBytes();
    {
        // Three pictures let go at once: two blocks are kept, the third goes.
        QImage images[3];
        for (QImage &image : images) {
            image = AllocatePictureImage(4096, 4096, QImage::Format_RGB32);
            std::memset(image.bits(), 1, block);
        }
        QVERIFY(residentBytes() >= idle + 3 * block - block / 4);
    }
    QCOMPARE(KeptPixelMemory().blocks, 2);
    QCOMPARE(KeptPixelMemory().bytes, 2 * block);
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer holds freed memory in its quarantine
    QVERIFY(residentBytes() < idle + 2 * block + block / 4);
#endif
    // Nothing takes them: they go back within the hold time.
    QTRY_COMPARE_WITH_TIMEOUT(KeptPixelMemory().blocks, 0, kPixelBlockHoldMs * 4);
#if !defined(__SANITIZE_ADDRESS__)
    QVERIFY(residentBytes() < idle + block / 4);
#endif
}

void TestPixelBuffer::damagedJpegDecodesAlikeIntoFreshAndTakenBackMemory_data()
{
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<bool>("grayscale");
    QTest::addColumn<QSize>("size");
    QTest::newRow("baseline") << false << false << QSize(1024, 768);
    QTest::newRow("progressive") << true << false << QSize(1024, 768);
    // One byte a pixel, rows padded to four bytes.
    QTest::newRow("grey, odd width") << false << true << QSize(2050, 1100);
}

void TestPixelBuffer::damagedJpegDecodesAlikeIntoFreshAndTakenBackMemory()
{
    QFETCH(bool, progressive);
    QFETCH(bool, grayscale);
    QFETCH(QSize, size);
    JpegWriteOptions options;
    options.progressive = progressive;
    options.grayscale = grayscale;
    const QByteArray good = WriteJpeg(grainy(size.width(), size.height()), options);
    QVERIFY(!good.isEmpty());
    // Cut off in the middle of its last scan, every table read: libjpeg
    // warns and makes up what is missing.
    const qsizetype lastScan = good.lastIndexOf(QByteArray("\xFF\xDA", 2));
    QVERIFY(lastScan > 0);
    const QByteArray cut = good.left(lastScan + (good.size() - lastScan) / 2);

    const QImage fresh = decodedWithWarning(cut);
    QVERIFY(!fresh.isNull());
    QCOMPARE(KeptPixelMemory().blocks, 0); // the decoded picture is still held
    const QImage::Format format = fresh.format();
    const uchar *before = leaveBehind(size.width(), size.height(), format, 0xC3);
    const uint64_t reused = KeptPixelMemory().reused;
    const QImage again = decodedWithWarning(cut);
    QCOMPARE(KeptPixelMemory().reused, reused + 1);
    QCOMPARE(again.constBits(), before);
    QCOMPARE(again.format(), format);
    for (int y = 0; y < fresh.height(); ++y)
        QVERIFY2(std::memcmp(fresh.constScanLine(y), again.constScanLine(y), size_t(fresh.bytesPerLine())) == 0,
            qPrintable(QStringLiteral("row %1").arg(y)));
}

void TestPixelBuffer::aBlockHasOneHolderAcrossThreads()
{
    // Decoding ahead allocates on its worker while the user interface lets
    // pictures go: each thread marks its picture and checks that the mark
    // stays.
    std::atomic<bool> shared{false};
    auto work = [&shared](uchar mark) {
        for (int i = 0; i < 40; ++i) {
            QImage image = AllocatePictureImage(1024, 1024, QImage::Format_RGB32, true);
            std::memset(image.bits(), mark, size_t(image.sizeInBytes()));
            std::this_thread::yield();
            if (!allBytes(image, 0, image.bytesPerLine(), mark))
                shared = true;
        }
    };
    std::thread a(work, uchar(1)), b(work, uchar(2)), c(work, uchar(3));
    a.join();
    b.join();
    c.join();
    QVERIFY(!shared);
    QVERIFY(KeptPixelMemory().blocks <= kKeptPixelBlocks);
}

void TestPixelBuffer::aDecoderWithMemoryOfItsOwnFindsNothingKept()
{
    // A PNG after a JPEG: the image library allocates the pixels, so the
    // memory kept from the JPEG must not stay on top of them.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(Quadrants(64, 48).save(&buffer, "PNG"));
    leaveBehind(1024, 1024, QImage::Format_RGB32, 0);
    QCOMPARE(KeptPixelMemory().blocks, 1);
    TReaderImage image(PngKind);
    image.LoadFromBytes(png);
    image.Decode();
    QCOMPARE(image.Image().size(), QSize(64, 48));
    QCOMPARE(KeptPixelMemory().blocks, 0);
}

QTEST_GUILESS_MAIN(TestPixelBuffer)
#include "tst_pixelbuffer.moc"
