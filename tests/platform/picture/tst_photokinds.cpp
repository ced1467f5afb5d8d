// The picture kinds read by Qt's readers, libheif and libjxl: size from the
// header, pixels at the first draw, the errors of damaged and truncated files
// and of the memory budget, orientation and colour profiles.
#include "../../support/HeifWriting.h"
#include "../../support/PictureFiles.h"
#include "DrawnPicture.h"
#include "JpegWriter.h"
#include "platform/Errors.h"
#include "platform/picture/DecodeCancel.h"
#include "platform/picture/DecodedImage.h"
#include "platform/picture/Jpeg.h"
#include "platform/picture/PhotoKinds.h"
#include "platform/picture/Picture.h"
#include "platform/picture/ReaderImage.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTest>
#include <condition_variable>
#include <exiv2/exiv2.hpp>
#include <jxl/encode_cxx.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <mutex>
#include <thread>

using namespace kelmora;
using namespace kelmora::test;

namespace {

std::unique_ptr<TGraphic> makeKind(const QString &extension)
{
    for (const TFileFormat &f : TPicture::FileFormats())
        if (f.Extension == extension)
            return f.Make();
    qFatal("no kind %s", qPrintable(extension));
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The colours at the centres of the four quadrants: top-left, top-right,
// bottom-left, bottom-right.
QList<QRgb> quadrantColours(const QImage &image)
{
    const int w = image.width(), h = image.height();
    return {image.pixel(w / 4, h / 4), image.pixel(3 * w / 4, h / 4), image.pixel(w / 4, 3 * h / 4),
        image.pixel(3 * w / 4, 3 * h / 4)};
}

QString describe(const QList<QRgb> &colours)
{
    QStringList s;
    for (QRgb c : colours)
        s << QColor(c).name();
    return s.join(QLatin1Char(' '));
}

void compareQuadrants(const QImage &image, const QList<QRgb> &expected, int tolerance)
{
    const QList<QRgb> got = quadrantColours(image);
    for (int i = 0; i < 4; ++i)
        if (!near(got[i], expected[i], tolerance))
            QFAIL(qPrintable(QStringLiteral("quadrants %1, expected %2").arg(describe(got), describe(expected))));
}

const QRgb Red = qRgb(255, 0, 0), Lime = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255), Yellow = qRgb(255, 255, 0),
           White = qRgb(255, 255, 255);

// The file with its EXIF Orientation set to value, written by exiv2.
QByteArray withOrientation(const QByteArray &file, int value)
{
    Exiv2::Image::AutoPtr image
        = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(file.constData()), long(file.size()));
    image->readMetadata();
    image->exifData()["Exif.Image.Orientation"] = uint16_t(value);
    image->writeMetadata();
    Exiv2::BasicIo &io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf buf = io.read(long(io.size()));
    return QByteArray(reinterpret_cast<const char *>(buf.pData_), qsizetype(buf.size_));
}

// An RGB profile like sRGB but with the red and green primaries swapped, made
// with lcms2: sRGB red stored under it is sRGB green, and the other way round.
// With a curve of its own (none of the named ones libjxl knows), a JPEG XL
// file keeps it as an ICC profile rather than as libjxl's own encoding.
QByteArray swappedPrimariesProfile(bool ownCurve = false)
{
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.3000, 0.6000, 1.0}, {0.6400, 0.3300, 1.0}, {0.1500, 0.0600, 1.0}};
    const cmsFloat64Number srgbCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    const cmsFloat64Number otherCurve[5] = {2.6, 1.0 / 1.05, 0.05 / 1.05, 1.0 / 10, 0.03};
    cmsToneCurve *curve = cmsBuildParametricToneCurve(nullptr, 4, ownCurve ? otherCurve : srgbCurve);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray icc(qsizetype(size), Qt::Uninitialized);
    cmsSaveProfileToMem(profile, icc.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return icc;
}

// A CMYK profile made with lcms2 whose inks are the naive ones (each ink
// takes its colour away from white, black darkens all three) with cyan and
// magenta swapped: a red stored under it (magenta and yellow ink) shows
// green, and the other way round.
int swappedInks(const cmsUInt16Number in[], cmsUInt16Number out[], void *srgbToLab)
{
    const double magenta = in[0] / 65535.0, cyan = in[1] / 65535.0, yellow = in[2] / 65535.0, black = in[3] / 65535.0;
    const double rgb[3] = {(1 - cyan) * (1 - black), (1 - magenta) * (1 - black), (1 - yellow) * (1 - black)};
    cmsCIELab lab;
    cmsDoTransform(srgbToLab, rgb, &lab, 1);
    cmsFloat2LabEncodedV2(out, &lab); // a version 2 profile: its Lab encoding
    return 1;
}

QByteArray swappedInksProfile()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1); // a plain CLUT is a lut16 tag
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline *lut = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage *clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(clut, swappedInks, toLab, 0);
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, clut);
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray icc(qsizetype(size), Qt::Uninitialized);
    cmsSaveProfileToMem(profile, icc.data(), &size);
    cmsPipelineFree(lut);
    cmsCloseProfile(profile);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return icc;
}

QByteArray pngWithProfile(QImage image, const QByteArray &icc)
{
    image.setColorSpace(QColorSpace::fromIccProfile(icc));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// The picture as a JPEG XL file carrying the profile, written by libjxl's
// encoder: lossless, or lossy in XYB (which libjxl may give back in another
// colour space than the profile's); with alpha, as RGBA (all opaque).
QByteArray jxlWithProfile(const QImage &image, const QByteArray &icc, bool alpha, bool xyb = false)
{
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(pixels.width());
    info.ysize = uint32_t(pixels.height());
    info.bits_per_sample = 8;
    info.uses_original_profile = xyb ? JXL_FALSE : JXL_TRUE;
    if (alpha) {
        info.num_extra_channels = 1;
        info.alpha_bits = 8;
    }
    const JxlPixelFormat format{alpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 4};
    JxlEncoderFrameSettings *settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS
        || JxlEncoderSetICCProfile(
               encoder.get(), reinterpret_cast<const uint8_t *>(icc.constData()), size_t(icc.size()))
            != JXL_ENC_SUCCESS
        || (xyb ? JxlEncoderSetFrameDistance(settings, 0.1f) : JxlEncoderSetFrameLossless(settings, JXL_TRUE))
            != JXL_ENC_SUCCESS
        || JxlEncoderAddImageFrame(settings, &format, pixels.constBits(), size_t(pixels.sizeInBytes()))
            != JXL_ENC_SUCCESS)
        qFatal("libjxl refused the picture");
    JxlEncoderCloseInput(encoder.get());
    QByteArray out(1 << 16, Qt::Uninitialized);
    auto *next = reinterpret_cast<uint8_t *>(out.data());
    size_t avail = size_t(out.size());
    if (JxlEncoderProcessOutput(encoder.get(), &next, &avail) != JXL_ENC_SUCCESS)
        qFatal("libjxl could not write the picture");
    out.truncate(out.size() - qsizetype(avail));
    return out;
}

// Quadrants whose top-left one is a dark grey (20, 20, 20): a level whose
// sRGB value is far from its value under another curve (12 under a gamma of
// 2.2, 2 in linear light), where red, green and blue are the same under all.
QImage darkGreyQuadrants(int width, int height)
{
    QImage image = Quadrants(width, height);
    QPainter(&image).fillRect(0, 0, width / 2, height / 2, QColor(20, 20, 20));
    return image;
}

// The colours in sRGB, as lcms2 converts them from the profile.
QList<QRgb> inSrgb(const QList<QRgb> &colours, const QByteArray &icc)
{
    cmsHPROFILE source = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    QList<QRgb> out(colours.size());
    cmsDoTransform(transform, colours.constData(), out.data(), cmsUInt32Number(colours.size()));
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    return out;
}

// The picture as a lossless AVIF file carrying the profile, written by
// libheif with its AV1 encoder.
QByteArray avifWithProfile(const QImage &image, const QByteArray &icc)
{
    const QImage pixels = image.convertToFormat(QImage::Format_RGB888);
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_image *picture = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_AV1, &encoder).code == heif_error_Ok
        && heif_image_create(
               pixels.width(), pixels.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &picture)
                .code
            == heif_error_Ok
        && heif_image_add_plane(picture, heif_channel_interleaved, pixels.width(), pixels.height(), 8).code
            == heif_error_Ok) {
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
        for (int y = 0; y < pixels.height(); ++y)
            std::copy_n(pixels.constScanLine(y), pixels.width() * 3, plane + ptrdiff_t(y) * stride);
        heif_image_set_raw_color_profile(picture, "prof", icc.constData(), size_t(icc.size()));
        heif_encoder_set_lossless(encoder, 1);
    }
    return WriteHeif(context, encoder, picture, nullptr);
}

void appendBe32(QByteArray &b, quint32 v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(char((v >> shift) & 0xFF));
}

// A PNG chunk with its length and CRC.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    const QByteArray body = type + data;
    quint32 crc = 0xFFFFFFFFu;
    for (char c : body) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    QByteArray chunk;
    appendBe32(chunk, quint32(data.size()));
    chunk += body;
    appendBe32(chunk, crc ^ 0xFFFFFFFFu);
    return chunk;
}

// A PNG file whose header claims width x height, with no pixel data.
QByteArray pngHeader(quint32 width, quint32 height)
{
    QByteArray ihdr;
    appendBe32(ihdr, width);
    appendBe32(ihdr, height);
    ihdr.append("\x08\x06\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", QByteArray())
        + pngChunk("IEND", QByteArray());
}

} // namespace

class TestPhotoKinds : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void kindsInOrder();
    void qtKindsKnownWithoutLoadingThePlugins();
    void sizeAndPixels_data();
    void sizeAndPixels();
    void zeroBytesIsAnEmptyPicture();
    void damagedContent_data();
    void damagedContent();
    void endsInsideTheHeader_data();
    void endsInsideTheHeader();
    void chunkBeyondTheEnd();
    void sizeBeyondWhatTheDataCanHold_data();
    void sizeBeyondWhatTheDataCanHold();
    void otherThreadsLeaveTheAnimationItsLimit_data();
    void otherThreadsLeaveTheAnimationItsLimit();
    void frameBeyondItsOwnLimitBesideALargerOne();
    void damagedPixelsFailTheDraw();
    void memoryBudget_data();
    void memoryBudget();
    void jpegOrientation_data();
    void jpegOrientation();
    void exifOrientationOfOtherKinds_data();
    void exifOrientationOfOtherKinds();
    void formatOwnOrientation_data();
    void formatOwnOrientation();
    void profileConvertsToSrgb_data();
    void profileConvertsToSrgb();
    void jxlInXybComesOutInSrgb_data();
    void jxlInXybComesOutInSrgb();
    void animationFramesAndLoop_data();
    void animationFramesAndLoop();
    void jxlDecodeGivesWay_data();
    void jxlDecodeGivesWay();
};

void TestPhotoKinds::initTestCase()
{
    RegisterStandardPictureKinds();
}

void TestPhotoKinds::kindsInOrder()
{
    const auto &formats = TPicture::FileFormats();
    const QStringList extensions{
        "wmf", "emf", "ico", "bmp", "jpeg", "jpg", "png", "gif", "tif", "tiff", "webp", "heic", "heif", "avif", "jxl"};
    const QStringList descriptions{"Metafiles", "Enhanced Metafiles", "Icons", "Bitmaps", "JPEG Image File",
        "JPEG Image File", "Portable Network Graphics", "GIF Image", "TIFF Image", "TIFF Image", "WebP Image",
        "HEIF Image", "HEIF Image", "AVIF Image", "JPEG XL Image"};
    QCOMPARE(int(formats.size()), int(extensions.size()));
    for (int i = 0; i < extensions.size(); ++i) {
        QCOMPARE(formats[size_t(i)].Extension, extensions[i]);
        QCOMPARE(formats[size_t(i)].Description, descriptions[i]);
    }
    QCOMPARE(TPicture::FileMask(),
        QStringLiteral(
            "*.jxl;*.avif;*.heif;*.heic;*.webp;*.tiff;*.tif;*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf"));
}

void TestPhotoKinds::qtKindsKnownWithoutLoadingThePlugins()
{
    // Learned from the plugins' metadata, the kinds are those Qt reports once
    // it has loaded every plugin and asked it.
    const QSet<QByteArray> fromMetadata = QtReadableKinds();
    const QList<QByteArray> loaded = QImageReader::supportedImageFormats();
    for (const char *kind : {"png", "gif", "tiff", "webp"})
        QCOMPARE(fromMetadata.contains(kind), loaded.contains(kind));
    for (const QByteArray &kind : fromMetadata)
        QVERIFY2(loaded.contains(kind), kind.constData());
}

void TestPhotoKinds::sizeAndPixels_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("tolerance");
    QTest::newRow("png") << "corners.png"
                         << "png" << 0;
    QTest::newRow("gif") << "corners.gif"
                         << "gif" << 0;
    QTest::newRow("tif") << "corners.tif"
                         << "tif" << 0;
    QTest::newRow("tiff, first of two pages") << "two-pages.tif"
                                              << "tiff" << 0;
    QTest::newRow("webp") << "corners.webp"
                          << "webp" << 0;
    QTest::newRow("heic") << "corners.heic"
                          << "heic" << 24;
    QTest::newRow("heif") << "corners.heic"
                          << "heif" << 24;
    QTest::newRow("avif") << "corners.avif"
                          << "avif" << 2;
    QTest::newRow("jxl") << "corners.jxl"
                         << "jxl" << 0;
}

void TestPhotoKinds::sizeAndPixels()
{
    QFETCH(QString, file);
    QFETCH(QString, extension);
    QFETCH(int, tolerance);
    const std::unique_ptr<TGraphic> graphic = makeKind(extension);
    const QByteArray bytes = PhotoFixture(file);
    graphic->LoadFromBytes(bytes);
    QCOMPARE(graphic->Width(), 32);
    QCOMPARE(graphic->Height(), 16);
    auto *decoded = dynamic_cast<TDecodedImage *>(graphic.get());
    QVERIFY(decoded);
    QVERIFY(decoded->Image().isNull()); // nothing decoded at load
    QVERIFY(!bytes.isDetached()); // the file's bytes are kept for the decode
    compareQuadrants(DrawnAtOwnSize(*graphic), {Red, Lime, Blue, Yellow}, tolerance);
    QVERIFY(!decoded->Image().isNull()); // kept for the next draw
    QVERIFY(bytes.isDetached()); // and the file's bytes let go
    compareQuadrants(DrawnAtOwnSize(*graphic), {Red, Lime, Blue, Yellow}, tolerance);
}

void TestPhotoKinds::zeroBytesIsAnEmptyPicture()
{
    for (const char *extension : {"png", "gif", "tif", "webp", "heic", "avif", "jxl"}) {
        const std::unique_ptr<TGraphic> graphic = makeKind(QLatin1String(extension));
        graphic->LoadFromBytes(QByteArray());
        QCOMPARE(graphic->Width(), 0);
        QCOMPARE(graphic->Height(), 0);
        QImage canvas(4, 4, QImage::Format_RGB32);
        QPainter painter(&canvas);
        graphic->Draw(painter, canvas.rect());
    }
}

void TestPhotoKinds::damagedContent_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("message");
    QTest::newRow("png") << "png"
                         << "PNG image is not valid";
    QTest::newRow("gif") << "gif"
                         << "GIF image is not valid";
    QTest::newRow("tif") << "tif"
                         << "TIFF image is not valid";
    QTest::newRow("webp") << "webp"
                          << "WebP image is not valid";
    QTest::newRow("heic") << "heic"
                          << "HEIF image is not valid";
    QTest::newRow("avif") << "avif"
                          << "AVIF image is not valid";
    QTest::newRow("jxl") << "jxl"
                         << "JPEG XL image is not valid";
}

void TestPhotoKinds::damagedContent()
{
    QFETCH(QString, extension);
    QFETCH(QString, message);
    const QByteArray text
        = QByteArray("This is a text file with a picture's name, long enough for any header.\n").repeated(2);
    const std::unique_ptr<TGraphic> graphic = makeKind(extension);
    try {
        graphic->LoadFromBytes(text);
        QFAIL("loaded");
    } catch (const EInvalidGraphic &e) {
        QCOMPARE(e.Message(), message);
    }
}

void TestPhotoKinds::endsInsideTheHeader_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<int>("length");
    QTest::newRow("png") << "corners.png"
                         << "png" << 20;
    QTest::newRow("gif") << "corners.gif"
                         << "gif" << 10;
    QTest::newRow("tif") << "corners.tif"
                         << "tif" << 6;
    QTest::newRow("webp") << "corners.webp"
                          << "webp" << 20;
    QTest::newRow("heic") << "corners.heic"
                          << "heic" << 8;
    QTest::newRow("heic inside its boxes") << "corners.heic"
                                           << "heic" << 200;
    QTest::newRow("avif inside its boxes") << "corners.avif"
                                           << "avif" << 100;
    QTest::newRow("jxl") << "corners.jxl"
                         << "jxl" << 1;
    QTest::newRow("jxl inside its basic information") << "corners.jxl"
                                                      << "jxl" << 4;
}

void TestPhotoKinds::endsInsideTheHeader()
{
    QFETCH(QString, file);
    QFETCH(QString, extension);
    QFETCH(int, length);
    const std::unique_ptr<TGraphic> graphic = makeKind(extension);
    QVERIFY_THROWS_EXCEPTION(EReadError, graphic->LoadFromBytes(PhotoFixture(file).left(length)));
}

// A chunk that claims more bytes than the file has (here a text chunk of
// 2 GB in 748 bytes) ends the file inside it: refused before the reader
// allocates what the chunk claims.
void TestPhotoKinds::chunkBeyondTheEnd()
{
    QByteArray png = PhotoFixture(QStringLiteral("corners.png"));
    const qsizetype idat = png.indexOf("IDAT") - 4;
    QVERIFY(idat > 0);
    QByteArray text("\x7e\x00\x00\x4e"
                    "zTXt"
                    "k\0\0",
        11);
    text += QByteArray(64, 'x');
    png.insert(idat, text);
    TReaderImage image(PngKind);
    QVERIFY_THROWS_EXCEPTION(EReadError, image.LoadFromBytes(png));
}

void TestPhotoKinds::sizeBeyondWhatTheDataCanHold_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("message");
    // 78 bytes whose second frame widens the canvas to 65,527 x 237 pixels:
    // two seconds of work.
    QTest::newRow("gif") << "hostile/tiny-gif-huge-screen.gif"
                         << "gif"
                         << "GIF image is not valid";
    // A GIF named .png is read by the PNG reader alone.
    QTest::newRow("gif named png") << "hostile/gif-named-png.png"
                                   << "png"
                                   << "PNG image is not valid";
    // A grid stored 32 x 32,272 whose canvas states 26,456 x 22,874: libheif
    // made the canvas (gigabytes, seconds) before its decode failed.
    QTest::newRow("heic grid canvas") << "hostile/grid-canvas-beyond-stored.heic"
                                      << "heic"
                                      << "HEIF image is not valid";
    // Stored 32 x 8,192, coded 8,192 x 8,192 (heif-enc, then the stored
    // width made 32): libde265 decoded the whole coded picture (400 MB).
    QTest::newRow("heic coded beyond stored") << "hostile/coded-beyond-stored.heic"
                                              << "heic"
                                              << "HEIF image is not valid";
    // The same for AV1 (avifenc's 8,192 x 8,192 picture): dav1d decoded it
    // whole (860 MB).
    QTest::newRow("avif coded beyond stored") << "hostile/coded-beyond-stored.avif"
                                              << "avif"
                                              << "AVIF image is not valid";
}

namespace {
// The process's peak resident size, and setting it back to the present size.
qint64 peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        qFatal("no /proc/self/status");
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    qFatal("no VmHWM");
}
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1)
        qFatal("the peak resident size cannot be reset");
}
} // namespace

// Found by fuzzing with a one-second limit: refused, at the load or the first
// draw, before the reader allocates what the file claims.
void TestPhotoKinds::sizeBeyondWhatTheDataCanHold()
{
    QFETCH(QString, file);
    QFETCH(QString, extension);
    QFETCH(QString, message);
    const std::unique_ptr<TGraphic> graphic = makeKind(extension);
    const QByteArray bytes = PhotoFixture(file);
    resetPeak();
    const qint64 before = peakKilobytes();
    try {
        graphic->LoadFromBytes(bytes);
        DrawnAtOwnSize(*graphic);
        QFAIL("drawn");
    } catch (const EInvalidGraphic &e) {
        QCOMPARE(e.Message(), message);
    }
    // Refused before, not after, what the file claims was allocated.
    QCOMPARE_LT(peakKilobytes() - before, 64 * 1024);
}

namespace {
// Another thread reading a picture with the given allocation limit until
// released.
class OtherRead {
public:
    explicit OtherRead(int megabytes)
        : m_thread([this, megabytes] {
              const TReaderLimitScope limit(megabytes);
              std::unique_lock lock(m_mutex);
              m_reading = true;
              m_changed.notify_all();
              m_changed.wait(lock, [this] { return m_done; });
          })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_reading; });
    }
    ~OtherRead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reading = false;
    bool m_done = false;
    std::thread m_thread;
};

QString drawnOnAThread(const QByteArray &bytes, const QString &extension)
{
    QString outcome;
    std::thread([&] {
        try {
            const std::unique_ptr<TGraphic> graphic = makeKind(extension);
            graphic->LoadFromBytes(bytes);
            DrawnAtOwnSize(*graphic);
            outcome = QStringLiteral("drawn");
        } catch (const EInvalidGraphic &e) {
            outcome = e.Message();
        }
    }).join();
    return outcome;
}
} // namespace

// Qt's readers share one allocation limit in a process: decoding ahead reads
// small pictures on its workers while the user's animation plays.
void TestPhotoKinds::otherThreadsLeaveTheAnimationItsLimit_data()
{
    QTest::addColumn<QString>("extension");
    QTest::newRow("gif") << "gif";
    QTest::newRow("webp") << "webp";
}

void TestPhotoKinds::otherThreadsLeaveTheAnimationItsLimit()
{
    QFETCH(QString, extension);
    const std::unique_ptr<TGraphic> graphic = makeKind(extension);
    graphic->LoadFromBytes(PhotoFixture(QStringLiteral("animated-large.") + extension));
    QCOMPARE(DrawnAtOwnSize(*graphic).pixel(699, 699), QColor(Qt::red).rgb());
    auto *animation = dynamic_cast<TAnimation *>(graphic.get());
    QVERIFY(animation);
    const OtherRead small(1);
    QVERIFY(animation->NextFrame());
    QCOMPARE(animation->FrameNumber(), 1);
    QCOMPARE(DrawnAtOwnSize(*graphic).pixel(699, 699), qRgb(0, 255, 0));
}

// Read on a thread beside another read with a far larger limit, the hostile
// GIF is refused as it is alone.
void TestPhotoKinds::frameBeyondItsOwnLimitBesideALargerOne()
{
    const QByteArray gif = PhotoFixture(QStringLiteral("hostile/tiny-gif-huge-screen.gif"));
    QCOMPARE(drawnOnAThread(gif, QStringLiteral("gif")), QStringLiteral("GIF image is not valid"));
    const OtherRead large(1000);
    QCOMPARE(drawnOnAThread(gif, QStringLiteral("gif")), QStringLiteral("GIF image is not valid"));
}

void TestPhotoKinds::damagedPixelsFailTheDraw()
{
    // A good header and no pixel data: the load succeeds, the draw fails with
    // the kind's invalid-picture error, and so does every later draw.
    QByteArray png = PhotoFixture(QStringLiteral("corners.png"));
    const qsizetype idat = png.indexOf("IDAT");
    QVERIFY(idat > 0);
    png = png.left(idat + 4);
    TReaderImage image(PngKind);
    image.LoadFromBytes(png);
    QCOMPARE(image.Width(), 32);
    for (int i = 0; i < 2; ++i) {
        try {
            DrawnAtOwnSize(image);
            QFAIL("drawn");
        } catch (const EInvalidGraphic &e) {
            QCOMPARE(e.Message(), QStringLiteral("PNG image is not valid"));
        }
    }
}

void TestPhotoKinds::memoryBudget_data()
{
    QTest::addColumn<quint32>("width");
    QTest::addColumn<quint32>("height");
    QTest::newRow("100,000 x 100,000") << 100000u << 100000u;
    QTest::newRow("20,000 x 20,000") << 20000u << 20000u;
}

void TestPhotoKinds::memoryBudget()
{
    QFETCH(quint32, width);
    QFETCH(quint32, height);
    TReaderImage image(PngKind);
    QVERIFY_THROWS_EXCEPTION(EOutOfMemory, image.LoadFromBytes(pngHeader(width, height)));
}

void TestPhotoKinds::jpegOrientation_data()
{
    // The stored picture: red, green / blue, white. Where each corner goes
    // for every EXIF value.
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QList<QRgb>>("corners");
    QTest::addColumn<bool>("turned");
    QTest::newRow("1 as stored") << 1 << QList<QRgb>{Red, Lime, Blue, White} << false;
    QTest::newRow("2 mirrored") << 2 << QList<QRgb>{Lime, Red, White, Blue} << false;
    QTest::newRow("3 turned half") << 3 << QList<QRgb>{White, Blue, Lime, Red} << false;
    QTest::newRow("4 flipped") << 4 << QList<QRgb>{Blue, White, Red, Lime} << false;
    QTest::newRow("5 transposed") << 5 << QList<QRgb>{Red, Blue, Lime, White} << true;
    QTest::newRow("6 turned right") << 6 << QList<QRgb>{Blue, Red, White, Lime} << true;
    QTest::newRow("7 transversed") << 7 << QList<QRgb>{White, Lime, Blue, Red} << true;
    QTest::newRow("8 turned left") << 8 << QList<QRgb>{Lime, White, Red, Blue} << true;
    QTest::newRow("9 damaged: as stored") << 9 << QList<QRgb>{Red, Lime, Blue, White} << false;
    QTest::newRow("0 damaged: as stored") << 0 << QList<QRgb>{Red, Lime, Blue, White} << false;
}

void TestPhotoKinds::jpegOrientation()
{
    QFETCH(int, orientation);
    QFETCH(QList<QRgb>, corners);
    QFETCH(bool, turned);
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(withOrientation(WriteJpeg(Quadrants(64, 32), {.quality = 95, .icc = {}}), orientation));
    QCOMPARE(QSize(jpeg.Width(), jpeg.Height()), turned ? QSize(32, 64) : QSize(64, 32));
    compareQuadrants(DrawnAtOwnSize(jpeg), corners, 12);
}

void TestPhotoKinds::exifOrientationOfOtherKinds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("extension");
    QTest::newRow("png") << "corners.png"
                         << "png";
    QTest::newRow("webp") << "corners.webp"
                          << "webp";
    QTest::newRow("tif") << "corners.tif"
                         << "tif";
}

void TestPhotoKinds::exifOrientationOfOtherKinds()
{
    QFETCH(QString, file);
    QFETCH(QString, extension);
    const std::unique_ptr<TGraphic> graphic = makeKind(extension);
    graphic->LoadFromBytes(withOrientation(PhotoFixture(file), 6));
    QCOMPARE(QSize(graphic->Width(), graphic->Height()), QSize(16, 32));
    compareQuadrants(DrawnAtOwnSize(*graphic), {Blue, Red, Yellow, Lime}, 0);
}

// The orientation the format itself records: HEIF's and AVIF's
// transformations, JPEG XL's orientation field.
void TestPhotoKinds::formatOwnOrientation_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRgb>>("corners");
    QTest::newRow("avif turned a quarter anticlockwise")
        << "rotated.avif" << QSize(16, 32) << QList<QRgb>{Lime, Yellow, Red, Blue};
    QTest::newRow("avif mirrored left to right")
        << "mirrored.avif" << QSize(32, 16) << QList<QRgb>{Lime, Red, Yellow, Blue};
    QTest::newRow("jxl orientation 6, turned right")
        << "rotated.jxl" << QSize(16, 32) << QList<QRgb>{Blue, Red, Yellow, Lime};
    QTest::newRow("jxl orientation 2, mirrored")
        << "mirrored.jxl" << QSize(32, 16) << QList<QRgb>{Lime, Red, Yellow, Blue};
}

void TestPhotoKinds::formatOwnOrientation()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(QList<QRgb>, corners);
    const std::unique_ptr<TGraphic> graphic = makeKind(QFileInfo(file).suffix());
    graphic->LoadFromBytes(PhotoFixture(file));
    QCOMPARE(QSize(graphic->Width(), graphic->Height()), size);
    compareQuadrants(DrawnAtOwnSize(*graphic), corners, 2);
}

void TestPhotoKinds::profileConvertsToSrgb_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("tolerance");
    const QByteArray icc = swappedPrimariesProfile();
    QTest::newRow("png") << "png" << pngWithProfile(Quadrants(32, 16), icc) << 1;
    QTest::newRow("jxl") << "jxl" << jxlWithProfile(Quadrants(32, 16), icc, false) << 1;
    QTest::newRow("jxl with alpha") << "jxl" << jxlWithProfile(Quadrants(32, 16), icc, true) << 1;
    QTest::newRow("avif") << "avif" << avifWithProfile(Quadrants(32, 16), icc) << 12;
    QTest::newRow("jpeg") << "jpg" << WriteJpeg(Quadrants(64, 32), {.quality = 95, .icc = icc}) << 12;
    QTest::newRow("cmyk jpeg") << "jpg"
                               << WriteJpeg(
                                      Quadrants(64, 32), {.quality = 95, .cmyk = true, .icc = swappedInksProfile()})
                               << 24;
}

void TestPhotoKinds::profileConvertsToSrgb()
{
    QFETCH(QString, extension);
    QFETCH(QByteArray, file);
    QFETCH(int, tolerance);
    const std::unique_ptr<TGraphic> graphic = makeKind(extension);
    graphic->LoadFromBytes(file);
    // Red and green trade places; blue and white stay.
    compareQuadrants(DrawnAtOwnSize(*graphic), {Lime, Red, Blue, White}, tolerance);
}

// A lossy JPEG XL picture (stored in XYB) shows its colours in sRGB, whatever
// space it was made in: libjxl is asked for sRGB and no profile is applied
// after, or the library keeps its own choice and its profile converts it.
void TestPhotoKinds::jxlInXybComesOutInSrgb_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<QRgb>>("corners");
    const QRgb darkGrey = qRgb(20, 20, 20);
    // cjxl from ImageMagick's PNG, gamma 0.45455 with sRGB's primaries, as
    // the benchmark's photos: its dark grey is 12 in sRGB.
    QTest::newRow("cjxl, gamma 2.2") << PhotoFixture(QStringLiteral("xyb-gamma.jxl"))
                                     << QList<QRgb>{qRgb(12, 12, 12), Lime, Blue, Red};
    // Primaries of its own, which libjxl records in its own encoding: red and
    // green trade places; grey, blue and white stay.
    const QImage picture = darkGreyQuadrants(64, 32);
    QTest::newRow("primaries of its own")
        << jxlWithProfile(picture, swappedPrimariesProfile(), false, true) << QList<QRgb>{darkGrey, Red, Blue, White};
    // Kept as an ICC profile, under which libjxl's own choice is linear sRGB.
    const QByteArray icc = swappedPrimariesProfile(true);
    const QList<QRgb> converted = inSrgb(quadrantColours(picture), icc);
    QTest::newRow("ICC profile") << jxlWithProfile(picture, icc, false, true) << converted;
    QTest::newRow("ICC profile, alpha") << jxlWithProfile(picture, icc, true, true) << converted;
    const QByteArray srgb = QColorSpace(QColorSpace::SRgb).iccProfile();
    QTest::newRow("sRGB") << jxlWithProfile(picture, srgb, false, true) << QList<QRgb>{darkGrey, Lime, Blue, White};
}

void TestPhotoKinds::jxlInXybComesOutInSrgb()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<QRgb>, corners);
    const std::unique_ptr<TGraphic> graphic = makeKind(QStringLiteral("jxl"));
    graphic->LoadFromBytes(file);
    compareQuadrants(DrawnAtOwnSize(*graphic), corners, 3);
}

void TestPhotoKinds::animationFramesAndLoop_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("extension");
    QTest::newRow("gif") << "animated.gif"
                         << "gif";
    QTest::newRow("webp") << "animated.webp"
                          << "webp";
}

void TestPhotoKinds::animationFramesAndLoop()
{
    QFETCH(QString, file);
    QFETCH(QString, extension);
    const std::unique_ptr<TGraphic> graphic = makeKind(extension);
    graphic->LoadFromBytes(PhotoFixture(file));
    auto *animation = dynamic_cast<TAnimation *>(graphic.get());
    QVERIFY(animation && animation->IsAnimated());
    QCOMPARE(QSize(graphic->Width(), graphic->Height()), QSize(8, 8));
    const QRgb frames[3] = {Red, Lime, Blue};
    for (int round = 0; round < 2; ++round) // the file loops for ever
        for (int i = 0; i < 3; ++i) {
            if (round || i)
                QVERIFY(animation->NextFrame());
            QCOMPARE(animation->FrameNumber(), i);
            QCOMPARE(animation->FrameDelay(), 100);
            QVERIFY(near(DrawnAtOwnSize(*graphic).pixel(4, 4), frames[i], 0));
        }
    animation->Stop();
    QVERIFY(animation->Ended());
    QVERIFY(!animation->NextFrame());
    QVERIFY(near(DrawnAtOwnSize(*graphic).pixel(4, 4), Blue, 0)); // the frame shown stays
}

// Work done ahead of the user stops half-way once it is no longer wanted: a
// JPEG XL decode under a set flag stops, on the library's threads as on this
// one alone, and an unset flag changes no pixel.
void TestPhotoKinds::jxlDecodeGivesWay_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("small, on this thread") << PhotoFixture(QStringLiteral("corners.jxl"));
    QTest::newRow("large, on the library's threads")
        << jxlWithProfile(Quadrants(1024, 1024), QColorSpace(QColorSpace::SRgb).iccProfile(), false);
}

void TestPhotoKinds::jxlDecodeGivesWay()
{
    QFETCH(QByteArray, bytes);
    const auto loaded = [&bytes] {
        std::unique_ptr<TGraphic> graphic = makeKind(QStringLiteral("jxl"));
        graphic->LoadFromBytes(bytes);
        return graphic;
    };
    const QImage expected = DrawnAtOwnSize(*loaded());
    const std::unique_ptr<TGraphic> givenUp = loaded();
    {
        const std::atomic<bool> cancel = true;
        const TDecodeCancelScope scope(cancel);
        QVERIFY_THROWS_EXCEPTION(EDecodeCancelled, DrawnAtOwnSize(*givenUp));
    }
    const std::atomic<bool> keepGoing = false;
    const TDecodeCancelScope scope(keepGoing);
    QCOMPARE(DrawnAtOwnSize(*loaded()), expected);
    // A decode given up is no failure of the picture: the next draw decodes it.
    QCOMPARE(DrawnAtOwnSize(*givenUp), expected);
}

QTEST_MAIN(TestPhotoKinds)
#include "tst_photokinds.moc"
