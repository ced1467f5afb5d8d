// The HEIF module's own decoders against libheif's own: HEVC (libde265 on
// several threads) against libheif's libde265 decoder, AV1 (dav1d with its
// threads bounded and no frame delay) against libheif's dav1d decoder.
// libheif chooses ours, and every picture decodes to the same pixels, every
// damaged one fails the same way.
#include "../../support/HeifWriting.h"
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
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace kelmora;
using kelmora::test::PhotoFixture;

namespace {

// Smooth gradients under fine noise, like a photograph: every block of the
// coded picture carries detail, so that no row decodes as a copy of another.
QImage photoLike(int width, int height, bool alpha)
{
    QImage image(width, height, QImage::Format_RGBA64);
    std::mt19937 noise(uint32_t(width * 31 + height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int n = int(noise() % 4096);
            image.setPixelColor(x, y,
                QColor::fromRgba64(quint16((x * 65535 / width + n) & 0xFFFF),
                    quint16((y * 65535 / height + n) & 0xFFFF),
                    quint16(((x + y) * 32768 / (width + height) + n) & 0xFFFF),
                    alpha ? quint16((x * 65535) / width) : 0xFFFF));
        }
    }
    return image;
}

struct Coding {
    const char *chroma = "420";
    int bits = 8;
    bool alpha = false;
    heif_orientation orientation = heif_orientation_normal;
    bool mono = false; // grey: the luma plane alone
};

// The picture as a HEIC file written by libheif with x265 (lossy, quality 85
// at the fastest preset, as heif-enc writes the benchmark's files), or as an
// AVIF file written with libaom (quality 85, its fastest speed).
QByteArray heifOf(heif_compression_format format, const QImage &picture, const Coding &coding)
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
    if (coding.mono && heif_context_get_encoder_for_format(context, format, &encoder).code == heif_error_Ok
        && heif_image_create(w, h, heif_colorspace_monochrome, heif_chroma_monochrome, &image).code == heif_error_Ok
        && heif_image_add_plane(image, heif_channel_Y, w, h, 8).code == heif_error_Ok) {
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(image, heif_channel_Y, &stride);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                plane[ptrdiff_t(y) * stride + x] = uint8_t(qGray(picture.pixel(x, y)));
    } else if (!coding.mono && heif_context_get_encoder_for_format(context, format, &encoder).code == heif_error_Ok
        && heif_image_create(w, h, heif_colorspace_RGB, layout, &image).code == heif_error_Ok
        && heif_image_add_plane(image, heif_channel_interleaved, w, h, coding.bits).code == heif_error_Ok) {
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < h; ++y) {
            const auto *row = reinterpret_cast<const QRgba64 *>(picture.constScanLine(y));
            uint8_t *to = plane + ptrdiff_t(y) * stride;
            for (int x = 0; x < w; ++x) {
                const quint16 v[4] = {row[x].red(), row[x].green(), row[x].blue(), row[x].alpha()};
                for (int c = 0; c < channels; ++c) {
                    if (deep) {
                        const quint16 s = quint16(v[c] >> (16 - coding.bits));
                        to[(x * channels + c) * 2] = uint8_t(s & 0xFF);
                        to[(x * channels + c) * 2 + 1] = uint8_t(s >> 8);
                    } else {
                        to[x * channels + c] = uint8_t(v[c] >> 8);
                    }
                }
            }
        }
    }
    if (image) {
        heif_encoder_set_lossy_quality(encoder, 85);
        if (format == heif_compression_HEVC)
            heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
        else
            heif_encoder_set_parameter_integer(encoder, "speed", 9);
        heif_encoder_set_parameter_string(encoder, "chroma", coding.chroma);
        options->image_orientation = coding.orientation;
    }
    const QByteArray out = test::WriteHeif(context, encoder, image, options);
    heif_encoding_options_free(options);
    return out;
}

// Where the coded picture begins: the payload of the "mdat" box.
qsizetype codedDataAt(const QByteArray &file)
{
    const qsizetype box = file.indexOf("mdat");
    if (box < 4)
        qFatal("no mdat box");
    return box + 4;
}

QByteArray damaged(QByteArray file, qsizetype at, const QByteArray &bytes)
{
    file.replace(at, bytes.size(), bytes);
    return file;
}

// What the HEIF or AVIF kind makes of the file: its decoded pixels, or the
// error.
struct Outcome {
    QImage image;
    QString error;
};

Outcome decode(const QString &kind, const QByteArray &file)
{
    Outcome outcome;
    try {
        const std::unique_ptr<TGraphic> graphic = [&kind] {
            for (const TFileFormat &f : TPicture::FileFormats())
                if (f.Extension == kind)
                    return f.Make();
            qFatal("no %s kind", qPrintable(kind));
        }();
        graphic->LoadFromBytes(file);
        auto *decoded = dynamic_cast<TDecodedImage *>(graphic.get());
        if (!decoded)
            qFatal("the kind decodes no pixels");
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

// The same through libheif's own decoders. libheif 1.15's dav1d decoder
// never lets go of the reference dav1d makes for an item of no bytes (ours
// does): what libheif's own decoders leak is not this program's to find.
Outcome decodeByLibheif(const QString &kind, const QByteArray &file)
{
#if defined(__SANITIZE_ADDRESS__)
    const __lsan::ScopedDisabler theirs;
#endif
    return decode(kind, file);
}

using UseOwnDecoder = void (*)(bool);

QByteArray bestDecoder(heif_compression_format format)
{
    const heif_decoder_descriptor *best = nullptr;
    if (heif_get_decoder_descriptors(format, &best, 1) != 1 || !best)
        return QByteArray();
    return heif_decoder_descriptor_get_id_name(best);
}

const QString heic = QStringLiteral("heic");
const QString avif = QStringLiteral("avif");

} // namespace

class TestHeifDecoders : public QObject {
    Q_OBJECT
    UseOwnDecoder useOwnHevc = nullptr;
    UseOwnDecoder useOwnAv1 = nullptr;

    // Our decoder for the kind's codec on or off.
    void useOwn(const QString &kind, bool own) { (kind == heic ? useOwnHevc : useOwnAv1)(own); }

private slots:
    void initTestCase()
    {
        RegisterStandardPictureKinds();
        QString error;
        useOwnHevc = reinterpret_cast<UseOwnDecoder>(
            ReaderModuleSymbol(HeifModuleFile, "KelmoraHeifUseOwnHevcDecoder", &error));
        QVERIFY2(useOwnHevc, qPrintable(error));
        useOwnAv1 = reinterpret_cast<UseOwnDecoder>(
            ReaderModuleSymbol(HeifModuleFile, "KelmoraHeifUseOwnAv1Decoder", &error));
        QVERIFY2(useOwnAv1, qPrintable(error));
    }
    void cleanup()
    {
        useOwnHevc(true);
        useOwnAv1(true);
    }

    void oursIsChosenOnceAReaderIsMade_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("ours");
        QTest::addColumn<QByteArray>("theirs");
        QTest::newRow("HEVC") << heic << int(heif_compression_HEVC) << QByteArray("kelmora-libde265")
                              << QByteArray("libde265");
        QTest::newRow("AV1") << avif << int(heif_compression_AV1) << QByteArray("kelmora-dav1d") << QByteArray("dav1d");
    }
    void oursIsChosenOnceAReaderIsMade()
    {
        QFETCH(QString, kind);
        QFETCH(int, format);
        QFETCH(QByteArray, ours);
        QFETCH(QByteArray, theirs);
        decode(kind, PhotoFixture(QStringLiteral("corners.") + kind));
        QCOMPARE(bestDecoder(heif_compression_format(format)), ours);
        useOwn(kind, false);
        QCOMPARE(bestDecoder(heif_compression_format(format)), theirs);
    }

    void sameOutcomeAsLibheifsDecoder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("decodes");
        const QImage photo = photoLike(480, 320, false);
        for (const QString &kind : {heic, avif}) {
            const heif_compression_format format = kind == heic ? heif_compression_HEVC : heif_compression_AV1;
            const auto row = [&kind](const char *name) { return &(QTest::newRow(qPrintable(kind + ": " + name)) << kind); };
            const auto coded = [format](const QImage &picture, const Coding &coding) {
                return heifOf(format, picture, coding);
            };
            const QByteArray plain = coded(photo, {});
            *row("fixture") << PhotoFixture(QStringLiteral("corners.") + kind) << true;
            *row("4:2:0, 8 bits") << plain << true;
            *row("4:4:4, 8 bits") << coded(photo, {.chroma = "444"}) << true;
            *row("with alpha") << coded(photoLike(480, 320, true), {.alpha = true}) << true;
            *row("grey") << coded(photo, {.mono = true}) << true;
            // Odd sizes are coded padded and cut back by the file's boxes.
            *row("odd size") << coded(photoLike(333, 211, false), {}) << true;
            *row("odd size, 4:2:0 with alpha") << coded(photoLike(333, 211, true), {.alpha = true}) << true;
            *row("one pixel") << coded(photoLike(1, 1, false), {}) << true;
            *row("turned a quarter")
                << coded(photoLike(301, 157, false), {.orientation = heif_orientation_rotate_90_cw}) << true;
            const qsizetype at = codedDataAt(plain);
            const qsizetype middle = at + plain.size() / 2 - at / 2;
            // Both codecs hide damage inside a picture: the rows still decode.
            *row("coded rows overwritten") << damaged(plain, middle, QByteArray(64, '\xA5')) << true;
            *row("no coded data") << damaged(plain, at, QByteArray(plain.size() - at, '\0')) << false;
            *row("cut in the coded data") << plain.left(at + (plain.size() - at) / 2) << false;
            if (kind == heic) {
                *row("4:2:2, 8 bits") << coded(photo, {.chroma = "422"}) << true;
                *row("10 bits from 16") << coded(photo, {.bits = 10}) << true;
                *row("10 bits with alpha") << coded(photoLike(480, 320, true), {.bits = 10, .alpha = true}) << true;
                // A unit holding a start code is given to libde265 whole, as before.
                *row("start code in the coded rows")
                    << damaged(plain, middle, QByteArray("\x00\x00\x01\x26\x01", 5)) << true;
                *row("unit longer than the data") << damaged(plain, at, QByteArray("\x7F\xFF\xFF\xF0", 4)) << false;
                // A coded picture larger than the file's boxes claim (a fuzzer's find).
                *row("coded size beyond the boxes")
                    << PhotoFixture(QStringLiteral("../../../fuzz/corpus/heif/oom-coded-size-larger-than-boxes"))
                    << false;
            } else {
                // What libheif's AV1 encoder does not write (avifenc's files).
                *row("4:2:2, 8 bits") << PhotoFixture(QStringLiteral("yuv422.avif")) << true;
                *row("10 bits") << PhotoFixture(QStringLiteral("yuv420-10bit.avif")) << true;
                *row("10 bits with alpha") << PhotoFixture(QStringLiteral("alpha-10bit.avif")) << true;
                *row("4:4:4, 12 bits") << PhotoFixture(QStringLiteral("yuv444-12bit.avif")) << true;
                *row("film grain") << PhotoFixture(QStringLiteral("film-grain.avif")) << true;
                // The first unit's header: a unit type dav1d does not know,
                // or a unit longer than the data.
                *row("unknown unit type") << damaged(plain, at, QByteArray("\xF8", 1)) << false;
                *row("unit longer than the data") << damaged(plain, at + 1, QByteArray("\xFF\xFF\xFF\x0F", 4))
                                                  << false;
                // An item of no bytes (a fuzzer's find): no data at all.
                *row("no coded data in the item")
                    << PhotoFixture(QStringLiteral("../../../fuzz/corpus/avif/crash-empty-coded-data")) << false;
            }
        }
    }
    void sameOutcomeAsLibheifsDecoder()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, file);
        QFETCH(bool, decodes);
        const Outcome ours = decode(kind, file);
        useOwn(kind, false);
        const Outcome theirs = decodeByLibheif(kind, file);
        QCOMPARE(ours.error, theirs.error);
        QCOMPARE(ours.image.isNull(), !decodes);
        QCOMPARE(ours.image.format(), theirs.image.format());
        QCOMPARE(ours.image.size(), theirs.image.size());
        // The same bytes in every row (the ends of rows beyond the pixels aside).
        const qsizetype rowBytes = qsizetype(ours.image.width()) * ours.image.depth() / 8;
        for (int y = 0; y < ours.image.height(); ++y)
            if (std::memcmp(ours.image.constScanLine(y), theirs.image.constScanLine(y), size_t(rowBytes)) != 0)
                QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(y)));
    }
};

QTEST_MAIN(TestHeifDecoders)
#include "tst_heifdecoders.moc"
