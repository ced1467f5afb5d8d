// The HEIF module's own HEVC decoder (libde265 on several threads) against
// libheif's own libde265 decoder: libheif chooses ours, and every picture
// decodes to the same pixels, every damaged one fails the same way.
#include "../../support/PictureFiles.h"
#include "platform/Errors.h"
#include "platform/picture/DecodedImage.h"
#include "platform/picture/Heif.h"
#include "platform/picture/Picture.h"
#include "platform/picture/ReaderModule.h"

#include <QFile>
#include <QTest>
#include <libheif/heif.h>
#include <random>

using namespace kelmora;
using kelmora::test::PhotoFixture;

namespace {

// Smooth gradients under fine noise, like a photograph: every block of the
// coded picture carries detail, so that no row decodes as a copy of another.
QImage photoLike(int width, int height, bool alpha)
{
    QImage image(width, height, QImage::Format_RGBA64);
    // The seed comes from the size alone, 480 x 320 giving 15200, so a given size yields the same
    // noise on every run and the opaque and alpha pictures of one size share it.
    std::mt19937 noise(uint32_t(width * 31 + height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // One draw from 0 to 4095 per pixel goes to all three colours; at 8 bits that is at
            // most 15 steps.
            const int n = int(noise() % 4096);
            // Gradient plus noise can pass 65535, and the mask wraps it: in the last of 480
            // columns red is 65398, and with noise 4095 the sum 69493 becomes 3957. Alpha takes no
            // noise and so needs no mask.
            image.setPixelColor(x, y,
                QColor::fromRgba64(quint16((x * 65535 / width + n) & 0xFFFF),
                    quint16((y * 65535 / height + n) & 0xFFFF),
                    quint16(((x + y) * 32768 / (width + height) + n) & 0xFFFF),
                    alpha ? quint16((x * 65535) / width) : 0xFFFF));
        }
    }
    return image;
}

// The write callback for heif_context_write: it appends, so the file may arrive in several pieces.
// `out` is the QByteArray that heicOf passes as user data.
heif_error appendBytes(heif_context *, const void *data, size_t size, void *out)
{
    static_cast<QByteArray *>(out)->append(static_cast<const char *>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// The defaults give an opaque, unturned 8-bit 4:2:0 picture, so a test row names just what it
// changes. More than 8 bits makes heicOf store each sample in two bytes.
struct Coding {
    const char *chroma = "420";
    int bits = 8;
    bool alpha = false;
    heif_orientation orientation = heif_orientation_normal;
};

// The picture as a HEIC file written by libheif with x265 (lossy, quality 85
// at the fastest preset, as heif-enc writes the benchmark's files).
QByteArray heicOf(const QImage &picture, const Coding &coding)
{
    const int w = picture.width(), h = picture.height();
    const bool deep = coding.bits > 8;
    const heif_chroma layout = deep
        ? (coding.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
        : (coding.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    const int channels = coding.alpha ? 4 : 3;
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_image *image = nullptr;
    heif_encoding_options *options = heif_encoding_options_alloc();
    QByteArray out;
    // Each step runs only if the one before it succeeded. A failure leaves `out` empty and falls
    // through to the releases below, then to the fatal message.
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok
        && heif_image_create(w, h, heif_colorspace_RGB, layout, &image).code == heif_error_Ok
        && heif_image_add_plane(image, heif_channel_interleaved, w, h, coding.bits).code == heif_error_Ok) {
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < h; ++y) {
            // Reading the row as QRgba64 relies on the picture being Format_RGBA64, as photoLike
            // makes it; another format would be misread. The target row is found through the
            // stride, since libheif may pad its rows.
            const auto *row = reinterpret_cast<const QRgba64 *>(picture.constScanLine(y));
            uint8_t *to = plane + ptrdiff_t(y) * stride;
            for (int x = 0; x < w; ++x) {
                const quint16 v[4] = {row[x].red(), row[x].green(), row[x].blue(), row[x].alpha()};
                for (int c = 0; c < channels; ++c) {
                    if (deep) {
                        // Keeps the top bits and stores them low byte first, as the _LE layouts
                        // require: at 10 bits 65398 becomes 1021 (0x3FD), written as FD 03.
                        const quint16 s = quint16(v[c] >> (16 - coding.bits));
                        to[(x * channels + c) * 2] = uint8_t(s & 0xFF);
                        to[(x * channels + c) * 2 + 1] = uint8_t(s >> 8);
                    } else {
                        to[x * channels + c] = uint8_t(v[c] >> 8);
                    }
                }
            }
        }
        heif_encoder_set_lossy_quality(encoder, 85);
        heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
        // The input is RGB at full resolution; this parameter decides the subsampling of the coded
        // picture.
        heif_encoder_set_parameter_string(encoder, "chroma", coding.chroma);
        options->image_orientation = coding.orientation;
        heif_writer writer{1, appendBytes};
        // Clearing drops whatever was written before a failure, so that a partial file cannot pass
        // for a picture.
        if (heif_context_encode_image(context, image, encoder, options, nullptr).code != heif_error_Ok
            || heif_context_write(context, &writer, &out).code != heif_error_Ok)
            out.clear();
    }
    heif_encoding_options_free(options);
    // Either pointer is still null if the chain above stopped early.
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    // Ends the whole run: without its input a row would compare nothing of use.
    if (out.isEmpty())
        qFatal("libheif could not write the picture");
    return out;
}

// Where the coded picture begins: the payload of the "mdat" box.
qsizetype codedDataAt(const QByteArray &file)
{
    // The type follows a 4-byte box size, so a match before offset 4 cannot be a box; the same
    // check catches -1 for no match.
    const qsizetype box = file.indexOf("mdat");
    if (box < 4)
        qFatal("no mdat box");
    return box + 4;
}

// Takes the file by value, so the caller's copy stays whole for the next row. As many bytes go out
// as come in, which keeps the offsets stated in the boxes valid.
QByteArray damaged(QByteArray file, qsizetype at, const QByteArray &bytes)
{
    file.replace(at, bytes.size(), bytes);
    return file;
}

// What the HEIF kind makes of the file: its decoded pixels, or the error.
struct Outcome {
    QImage image;
    QString error;
};

// Loading and decoding share one try block, so an error counts the same at either stage. The image
// is assigned last and stays null whenever an error is set.
Outcome decode(const QByteArray &file)
{
    Outcome outcome;
    try {
        const std::unique_ptr<TGraphic> graphic = [] {
            for (const TFileFormat &f : TPicture::FileFormats())
                if (f.Extension == QLatin1String("heic"))
                    return f.Make();
            qFatal("no HEIC kind");
        }();
        graphic->LoadFromBytes(file);
        auto *decoded = dynamic_cast<TDecodedImage *>(graphic.get());
        if (!decoded)
            qFatal("the HEIC kind decodes no pixels");
        decoded->Decode();
        outcome.image = decoded->Image();
    } catch (const EReadError &) {
        outcome.error = QStringLiteral("read error");
    } catch (const EOutOfMemory &) {
        outcome.error = QStringLiteral("out of memory");
    } catch (const EInvalidGraphic &e) {
        outcome.error = e.Message();
    }
    return outcome;
}

using UseOwnHevcDecoder = void (*)(bool);

// libheif lists decoders by falling priority, so asking for one gives the decoder it would choose.
// With none registered the name is empty and the comparison fails.
QByteArray bestHevcDecoder()
{
    const heif_decoder_descriptor *best = nullptr;
    if (heif_get_decoder_descriptors(heif_compression_HEVC, &best, 1) != 1 || !best)
        return QByteArray();
    return heif_decoder_descriptor_get_id_name(best);
}

} // namespace

// `useOwn` switches a setting inside the HEIF module that outlasts a single test, so each test
// expects it on at the start and cleanup restores it.
class TestHevcDecoder : public QObject {
    Q_OBJECT
    UseOwnHevcDecoder useOwn = nullptr;

private slots:
    void initTestCase()
    {
        RegisterStandardPictureKinds();
        QString error;
        // The symbol is found by name, so the compiler cannot check the cast: the pointer type
        // must match the exported function.
        useOwn = reinterpret_cast<UseOwnHevcDecoder>(
            ReaderModuleSymbol(HeifModuleFile, "KelmoraHeifUseOwnHevcDecoder", &error));
        // A failure here keeps the tests from running, so they can call `useOwn` without a null
        // check.
        QVERIFY2(useOwn, qPrintable(error));
    }
    // Qt runs this after every data row, even a failed one.
    void cleanup() { useOwn(true); }

    void oursIsChosenOnceAReaderIsMade()
    {
        // The result is dropped; the decode is here to have a reader made before the decoders are
        // listed.
        decode(PhotoFixture(QStringLiteral("corners.heic")));
        QCOMPARE(bestHevcDecoder(), QByteArray("kelmora-libde265"));
        useOwn(false);
        QCOMPARE(bestHevcDecoder(), QByteArray("libde265"));
    }

    void sameOutcomeAsLibheifsDecoder_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("decodes");
        const QImage photo = photoLike(480, 320, false);
        // Serves as a row of its own and as the base of the damaged files below.
        const QByteArray plain = heicOf(photo, {});
        QTest::newRow("fixture") << PhotoFixture(QStringLiteral("corners.heic")) << true;
        QTest::newRow("4:2:0, 8 bits") << plain << true;
        QTest::newRow("4:4:4, 8 bits") << heicOf(photo, {.chroma = "444"}) << true;
        QTest::newRow("4:2:2, 8 bits") << heicOf(photo, {.chroma = "422"}) << true;
        QTest::newRow("10 bits from 16") << heicOf(photo, {.bits = 10}) << true;
        QTest::newRow("with alpha") << heicOf(photoLike(480, 320, true), {.alpha = true}) << true;
        QTest::newRow("10 bits with alpha") << heicOf(photoLike(480, 320, true), {.bits = 10, .alpha = true}) << true;
        // Odd sizes are coded padded and cut back by the file's boxes.
        QTest::newRow("odd size") << heicOf(photoLike(333, 211, false), {}) << true;
        QTest::newRow("one pixel") << heicOf(photoLike(1, 1, false), {}) << true;
        // The sides differ, so a turn that failed to swap width and height would show in the size.
        QTest::newRow("turned a quarter")
            << heicOf(photoLike(301, 157, false), {.orientation = heif_orientation_rotate_90_cw}) << true;
        // The rows below take the middle of the coded data from this: with 400 here and a file of
        // 10400 bytes, 400 + 5200 - 200 = 5400.
        const qsizetype coded = codedDataAt(plain);
        // libde265 hides damage inside a picture: the rows still decode.
        QTest::newRow("coded rows overwritten")
            << damaged(plain, coded + plain.size() / 2 - coded / 2, QByteArray(64, '\xA5')) << true;
        // A unit holding a start code is given to libde265 whole, as before.
        QTest::newRow("start code in the coded rows")
            << damaged(plain, coded + plain.size() / 2 - coded / 2, QByteArray("\x00\x00\x01\x26\x01", 5)) << true;
        // Overwrites the 4-byte length in front of the first unit with 0x7FFFFFF0, about 2 GB.
        QTest::newRow("unit longer than the data") << damaged(plain, coded, QByteArray("\x7F\xFF\xFF\xF0", 4)) << false;
        QTest::newRow("no coded units") << damaged(plain, coded, QByteArray(plain.size() - coded, '\0')) << false;
        // A coded picture larger than the file's boxes claim (a fuzzer's find).
        QTest::newRow("coded size beyond the boxes")
            << PhotoFixture(QStringLiteral("../../../fuzz/corpus/heif/oom-coded-size-larger-than-boxes")) << false;
        QTest::newRow("cut in the coded data") << plain.left(coded + (plain.size() - coded) / 2) << false;
    }
    void sameOutcomeAsLibheifsDecoder()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, decodes);
        // Ours goes first, while the switch is still on; each call builds a new graphic from the
        // same bytes.
        const Outcome ours = decode(file);
        useOwn(false);
        const Outcome theirs = decode(file);
        QCOMPARE(ours.error, theirs.error);
        // Checked on our side only; the format and size comparisons below fail if just one of the
        // images is null.
        QCOMPARE(ours.image.isNull(), !decodes);
        QCOMPARE(ours.image.format(), theirs.image.format());
        QCOMPARE(ours.image.size(), theirs.image.size());
        // The same bytes in every row (the ends of rows beyond the pixels aside).
        const qsizetype rowBytes = qsizetype(ours.image.width()) * ours.image.depth() / 8;
        // The sizes already match here, so both images have every row read. A null image has
        // height 0 and skips the loop. At 32 bits per pixel, 333 pixels compare 1332 bytes.
        for (int y = 0; y < ours.image.height(); ++y)
            if (std::memcmp(ours.image.constScanLine(y), theirs.image.constScanLine(y), size_t(rowBytes)) != 0)
                QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(y)));
    }
};

// The test class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(TestHevcDecoder)
#include "tst_hevcdecoder.moc"
