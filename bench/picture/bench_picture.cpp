// Times loading a JPEG file and the first complete paint of the picture area,
// side by side with djpeg decoding the same file, and measures the memory the
// picture takes at its peak.
//
//   bench_picture [--runs N] [--dir FOLDER]
//       writes 1, 12 and 24 megapixel files (baseline and progressive) into
//       FOLDER (a temporary folder by default), then runs every case N times
//       in a fresh process each and prints a Markdown table.
//   bench_picture --case FILE fitted|full
//       one run: prints "load_ms paint_ms peak_kb" for FILE shown fitted into
//       the 625 x 432 area or at its full size.
//   bench_picture --photos [--runs N] [--dir FOLDER]
//       a 24 megapixel photo of each newer kind, made with the format's own
//       encoder, opened and painted fitted, against a plain decode of the same
//       file with the same library (--floor); and a 24 megapixel JPEG with an
//       EXIF orientation and an ICC profile against the same JPEG without.
//   bench_picture --replace [--runs N] [--dir FOLDER]
//       12 and 24 megapixel JPEGs, each shown after the same picture was
//       shown and let go: into the memory kept from it, and into fresh memory
//       (what is kept given back first), against djpeg.
//   bench_picture --case FILE replace|replace-fresh
//       one run of that: prints "load_ms paint_ms peak_kb".
//   bench_picture --floor FILE
//       one run: prints "decode_ms" for a plain decode of FILE into memory.
#include "JpegWriter.h"
#include "platform/picture/ImageControl.h"
#include "platform/picture/PixelBuffer.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <exiv2/exiv2.hpp>
#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner_cxx.h>
#include <lcms2.h>
#include <libheif/heif.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace kelmora;

namespace {

constexpr int MaxImageWidth = 625;
constexpr int MaxImageHeight = 432;

long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Resets the peak so that it counts from here (Linux 4.0 and later).
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QSize fitted(int w, int h)
{
    int64_t sw = w, sh = h;
    if (w > MaxImageWidth || h > MaxImageHeight) {
        if (w > MaxImageWidth) {
            sw = MaxImageWidth;
            sh = int64_t(MaxImageWidth) * h / w;
        }
        if (sh > MaxImageHeight) {
            sh = MaxImageHeight;
            sw = int64_t(w) * MaxImageHeight / h;
        }
    }
    return QSize(int(sw), int(sh));
}

// How a case shows its picture: into a fresh process's area, or after the
// same picture was shown there and let go (a jump from one photo to another
// of the same size), its memory kept for the next picture or given back first.
enum class CaseMode { Fitted, Full, Replace, ReplaceFresh };

int runCase(const QString &path, CaseMode mode)
{
    RegisterStandardPictureKinds();
    TPicture probe;
    probe.LoadFromFile(path);
    const QSize own(probe.Width(), probe.Height());
    probe.Clear();
    const QSize shown = mode == CaseMode::Full ? own : fitted(own.width(), own.height());

    // The "screen": allocated and touched before the clock starts.
    QImage screen(shown, QImage::Format_RGB32);
    screen.fill(Qt::black);
    TImage image;
    image.SetStretch(shown != own);
    image.resize(shown);
    if (mode == CaseMode::Replace || mode == CaseMode::ReplaceFresh) {
        image.Picture().LoadFromFile(path);
        image.render(&screen, QPoint(), QRegion(), QWidget::DrawChildren);
        image.Picture().Clear();
        if (mode == CaseMode::ReplaceFresh)
            ReleaseKeptPixelMemory();
    }

    resetPeak();
    const long idleKb = peakResidentKb();
    QElapsedTimer clock;
    clock.start();
    image.Picture().LoadFromFile(path);
    const qint64 loadNs = clock.nsecsElapsed();
    image.render(&screen, QPoint(), QRegion(), QWidget::DrawChildren);
    const qint64 totalNs = clock.nsecsElapsed();
    const long peakKb = peakResidentKb() - idleKb;
    std::printf("%.2f %.2f %ld\n", loadNs / 1e6, (totalNs - loadNs) / 1e6, peakKb);
    return 0;
}

QImage photoLike(int w, int h)
{
    // Smooth light, some texture and a little noise: files of the size and
    // entropy of a camera picture, not a flat test card.
    QImage image(w, h, QImage::Format_RGB888);
    QRandomGenerator rng(42);
    for (int y = 0; y < h; ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double fx = double(x) / w, fy = double(y) / h;
            const double texture = 30 * std::sin(x * 0.05 + std::sin(y * 0.02) * 4) * std::cos(y * 0.03);
            const int noise = int(rng.bounded(24)) - 12;
            auto clamp = [](double v) { return uchar(std::clamp(int(v), 0, 255)); };
            p[3 * x] = clamp(200 * fx + 40 + texture + noise);
            p[3 * x + 1] = clamp(180 * (1 - fy) + 30 + texture * 0.5 + noise);
            p[3 * x + 2] = clamp(120 + 100 * fx * fy - texture + noise);
        }
    }
    return image;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double djpegMs(const QString &path)
{
    QElapsedTimer clock;
    clock.start();
    QProcess djpeg;
    djpeg.start(QStringLiteral("djpeg"),
        {QStringLiteral("-dct"), QStringLiteral("int"), QStringLiteral("-outfile"), QStringLiteral("/dev/null"), path});
    djpeg.waitForFinished(-1);
    return clock.nsecsElapsed() / 1e6;
}

// djpeg's own start-up (a 16 x 16 file), taken off its figures so that both
// sides count decoding only; printed.
double djpegStartUpMs(const QString &dir, int runs, QTextStream &out)
{
    const QString tiny = dir + QStringLiteral("/tiny.jpg");
    {
        QFile f(tiny);
        f.open(QIODevice::WriteOnly);
        f.write(test::WriteJpeg(photoLike(16, 16)));
    }
    std::vector<double> startup;
    for (int r = 0; r < runs * 2; ++r)
        startup.push_back(djpegMs(tiny));
    const double ms = median(startup);
    out << "djpeg start-up (16 x 16 file): " << QString::number(ms, 'f', 1) << " ms, taken off below\n\n";
    return ms;
}

struct CaseResult {
    double loadMs, paintMs;
    long peakKb;
};

CaseResult selfCase(const QString &path, const QString &mode)
{
    QProcess self;
    self.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), path, mode});
    self.waitForFinished(-1);
    const QList<QByteArray> f = self.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 3)
        return {0, 0, 0};
    return {f[0].toDouble(), f[1].toDouble(), f[2].toLong()};
}

int runAll(int runs, QString dir)
{
    QTemporaryDir temp;
    if (dir.isEmpty())
        dir = temp.path();
    struct Size {
        const char *name;
        int w, h;
    } sizes[] = {{"1 MP", 1224, 816}, {"12 MP", 4240, 2832}, {"24 MP", 6000, 4000}};

    QTextStream out(stdout);
    const double djpegStartMs = djpegStartUpMs(dir, runs, out);
    out << "| file | size | djpeg ms | fitted: load + paint ms | ratio | full size: load + paint ms | ratio | "
           "peak MB (fitted) | peak / w*h*4 |\n";
    out << "|---|---|---|---|---|---|---|---|---|\n";
    for (const Size &s : sizes) {
        const QImage picture = photoLike(s.w, s.h);
        for (bool progressive : {false, true}) {
            test::JpegWriteOptions options;
            options.progressive = progressive;
            const QByteArray bytes = test::WriteJpeg(picture, options);
            const QString path = QStringLiteral("%1/%2-%3.jpg").arg(dir).arg(s.w).arg(progressive ? "prog" : "base");
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            f.close();

            std::vector<double> dj, fit, full, peak;
            for (int r = 0; r < runs; ++r) {
                dj.push_back(djpegMs(path) - djpegStartMs);
                const CaseResult a = selfCase(path, QStringLiteral("fitted"));
                fit.push_back(a.loadMs + a.paintMs);
                peak.push_back(a.peakKb);
                const CaseResult b = selfCase(path, QStringLiteral("full"));
                full.push_back(b.loadMs + b.paintMs);
            }
            const double d = median(dj), fm = median(fit), fu = median(full), pk = median(peak);
            const double decoded = double(s.w) * s.h * 4;
            out << "| " << s.name << (progressive ? " progressive" : " baseline") << " | "
                << QString::number(bytes.size() / 1048576.0, 'f', 1) << " MB | " << QString::number(d, 'f', 1) << " | "
                << QString::number(fm, 'f', 1) << " | " << QString::number(fm / d, 'f', 2) << " | "
                << QString::number(fu, 'f', 1) << " | " << QString::number(fu / d, 'f', 2) << " | "
                << QString::number(pk / 1024, 'f', 1) << " | " << QString::number(pk * 1024 / decoded, 'f', 2)
                << " |\n";
            out.flush();
        }
    }
    return 0;
}

// 12 and 24 MP JPEGs shown after the same picture was let go: into memory
// taken back from it, and into fresh memory, against djpeg, interleaved.
int runReplace(int runs, QString dir)
{
    QTemporaryDir temp;
    if (dir.isEmpty())
        dir = temp.path();
    QTextStream out(stdout);
    const double djpegStartMs = djpegStartUpMs(dir, runs, out);
    out << "| file | djpeg ms | after a picture let go, fresh memory: load + paint ms | ratio | memory taken back: "
           "load + paint ms | ratio |\n|---|---|---|---|---|---|\n";
    for (const QSize size : {QSize(4240, 2832), QSize(6000, 4000)}) {
        const QImage picture = photoLike(size.width(), size.height());
        for (bool progressive : {false, true}) {
            test::JpegWriteOptions options;
            options.progressive = progressive;
            const QString path
                = QStringLiteral("%1/%2-%3.jpg").arg(dir).arg(size.width()).arg(progressive ? "prog" : "base");
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(test::WriteJpeg(picture, options));
            f.close();
            std::vector<double> dj, fresh, reused;
            for (int r = 0; r < runs; ++r) {
                dj.push_back(djpegMs(path) - djpegStartMs);
                const CaseResult a = selfCase(path, QStringLiteral("replace-fresh"));
                fresh.push_back(a.loadMs + a.paintMs);
                const CaseResult b = selfCase(path, QStringLiteral("replace"));
                reused.push_back(b.loadMs + b.paintMs);
            }
            const double d = median(dj), fm = median(fresh), rm = median(reused);
            out << "| " << (size.width() == 6000 ? "24 MP" : "12 MP") << (progressive ? " progressive" : " baseline")
                << " | " << QString::number(d, 'f', 1) << " | " << QString::number(fm, 'f', 1) << " | "
                << QString::number(fm / d, 'f', 2) << " | " << QString::number(rm, 'f', 1) << " | "
                << QString::number(rm / d, 'f', 2) << " |\n";
            out.flush();
        }
    }
    return 0;
}

// The plain decode the newer kinds are measured against: the same library,
// the whole file into memory, nothing drawn.
double floorMs(const QString &path, long *peakKb)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    resetPeak();
    const long idleKb = peakResidentKb();
    QElapsedTimer clock;
    clock.start();
    const QByteArray bytes = f.readAll();
    const QString ext = QFileInfo(path).suffix();
    size_t checksum = 0;
    if (ext == QLatin1String("heic") || ext == QLatin1String("avif")) {
        heif_context *ctx = heif_context_alloc();
        heif_context_read_from_memory_without_copy(ctx, bytes.constData(), size_t(bytes.size()), nullptr);
        heif_image_handle *handle = nullptr;
        heif_context_get_primary_image_handle(ctx, &handle);
        heif_image *image = nullptr;
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
        int stride = 0;
        checksum = size_t(heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride)[0]);
        heif_image_release(image);
        heif_image_handle_release(handle);
        heif_context_free(ctx);
    } else if (ext == QLatin1String("jxl")) {
        JxlDecoderPtr dec = JxlDecoderMake(nullptr);
        JxlThreadParallelRunnerPtr runner
            = JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
        JxlDecoderSetParallelRunner(dec.get(), JxlThreadParallelRunner, runner.get());
        JxlDecoderSubscribeEvents(dec.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
        JxlDecoderSetInput(dec.get(), reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
        JxlDecoderCloseInput(dec.get());
        const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        std::vector<uint8_t> pixels;
        for (;;) {
            const JxlDecoderStatus st = JxlDecoderProcessInput(dec.get());
            if (st == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
                size_t size = 0;
                JxlDecoderImageOutBufferSize(dec.get(), &format, &size);
                pixels.resize(size);
                JxlDecoderSetImageOutBuffer(dec.get(), &format, pixels.data(), size);
            } else if (st != JXL_DEC_BASIC_INFO) {
                break;
            }
        }
        checksum = pixels.empty() ? 0 : pixels[0];
    } else {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAllocationLimit(1024);
        checksum = size_t(reader.read().width());
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    *peakKb = peakResidentKb() - idleKb;
    return checksum == size_t(-1) ? -1 : ms;
}

// The plain decode's time and peak memory, in a fresh process.
std::pair<double, long> floorCase(const QString &path)
{
    QProcess self;
    self.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--floor"), path});
    self.waitForFinished(-1);
    const QList<QByteArray> f = self.readAllStandardOutput().trimmed().split(' ');
    return f.size() == 2 ? std::pair(f[0].toDouble(), f[1].toLong()) : std::pair(0.0, 0L);
}

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// lcms2's own sRGB profile: the conversion runs in full but changes nothing
// visible, which is the common case of a camera photo.
QByteArray srgbProfile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray icc(qsizetype(size), Qt::Uninitialized);
    cmsSaveProfileToMem(profile, icc.data(), &size);
    cmsCloseProfile(profile);
    return icc;
}

void setOrientation(const QString &path, int value)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    image->exifData()["Exif.Image.Orientation"] = uint16_t(value);
    image->writeMetadata();
}

int runPhotos(int runs, QString dir)
{
    QTemporaryDir temp;
    if (dir.isEmpty())
        dir = temp.path();
    QTextStream out(stdout);
    const int w = 6000, h = 4000;
    const QImage picture = photoLike(w, h);
    const QString png = dir + QStringLiteral("/photo.png");
    picture.save(png, "png");
    struct Kind {
        const char *name;
        QString file;
        std::function<bool()> make;
    };
    const QString tiff = dir + QStringLiteral("/photo.tif"), webp = dir + QStringLiteral("/photo.webp"),
                  gif = dir + QStringLiteral("/photo.gif"), heic = dir + QStringLiteral("/photo.heic"),
                  avif = dir + QStringLiteral("/photo.avif"), jxl = dir + QStringLiteral("/photo.jxl");
    const std::vector<Kind> kinds{
        {"PNG (Qt's writer)", png, [] { return true; }},
        {"GIF (ImageMagick)", gif,
            [&] {
                return run(QStringLiteral("convert"), {png, gif});
            }},
        {"TIFF (Qt's plugin, LZW)", tiff,
            [&] {
                QImageWriter writer(tiff, "tiff");
                writer.setCompression(1);
                return writer.write(picture);
            }},
        {"WebP (cwebp -q 90)", webp,
            [&] {
                return run(QStringLiteral("cwebp"),
                    {QStringLiteral("-quiet"), QStringLiteral("-q"), QStringLiteral("90"), png, QStringLiteral("-o"),
                        webp});
            }},
        {"HEIC (heif-enc, x265)", heic,
            [&] {
                return run(QStringLiteral("heif-enc"),
                    {QStringLiteral("-q"), QStringLiteral("85"), QStringLiteral("-p"),
                        QStringLiteral("preset=ultrafast"), png, QStringLiteral("-o"), heic});
            }},
        {"AVIF (avifenc, aom)", avif,
            [&] {
                return run(QStringLiteral("avifenc"),
                    {QStringLiteral("-s"), QStringLiteral("10"), QStringLiteral("-j"), QStringLiteral("all"), png,
                        avif});
            }},
        {"JPEG XL (cjxl -e 3)", jxl,
            [&] {
                return run(QStringLiteral("cjxl"), {png, jxl, QStringLiteral("-e"), QStringLiteral("3")});
            }},
    };
    out << "| 24 MP file | size | plain decode ms | fitted: load + paint ms | ratio | plain peak MB | peak MB | peak / "
           "w*h*4 |\n";
    out << "|---|---|---|---|---|---|---|---|\n";
    out.flush();
    for (const Kind &k : kinds) {
        if (!k.make() || !QFileInfo::exists(k.file)) {
            out << "| " << k.name << " | not made | | | | | | |\n";
            continue;
        }
        std::vector<double> plain, plainPeak, fit, peak;
        for (int r = 0; r < runs; ++r) {
            const auto [ms, kb] = floorCase(k.file);
            plain.push_back(ms);
            plainPeak.push_back(double(kb));
            const CaseResult a = selfCase(k.file, QStringLiteral("fitted"));
            fit.push_back(a.loadMs + a.paintMs);
            peak.push_back(a.peakKb);
        }
        const double d = median(plain), fm = median(fit), pk = median(peak);
        out << "| " << k.name << " | " << QString::number(QFileInfo(k.file).size() / 1048576.0, 'f', 1) << " MB | "
            << QString::number(d, 'f', 1) << " | " << QString::number(fm, 'f', 1) << " | "
            << QString::number(fm / d, 'f', 2) << " | " << QString::number(median(plainPeak) / 1024, 'f', 1) << " | "
            << QString::number(pk / 1024, 'f', 1) << " | " << QString::number(pk * 1024 / (double(w) * h * 4), 'f', 2)
            << " |\n";
        out.flush();
    }

    // Orientation and profile on the JPEG kind.
    const QString plainJpeg = dir + QStringLiteral("/plain.jpg"), taggedJpeg = dir + QStringLiteral("/tagged.jpg");
    for (const QString &path : {plainJpeg, taggedJpeg}) {
        test::JpegWriteOptions options;
        if (path == taggedJpeg)
            options.icc = srgbProfile();
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(test::WriteJpeg(picture, options));
    }
    setOrientation(taggedJpeg, 6);
    std::vector<double> plainMs, taggedMs;
    for (int r = 0; r < runs; ++r) {
        const CaseResult a = selfCase(plainJpeg, QStringLiteral("fitted"));
        plainMs.push_back(a.loadMs + a.paintMs);
        const CaseResult b = selfCase(taggedJpeg, QStringLiteral("fitted"));
        taggedMs.push_back(b.loadMs + b.paintMs);
    }
    const double p = median(plainMs), t = median(taggedMs);
    out << "\n| 24 MP JPEG, fitted | load + paint ms |\n|---|---|\n";
    out << "| no orientation, no profile | " << QString::number(p, 'f', 1) << " |\n";
    out << "| orientation 6 and an sRGB ICC profile | " << QString::number(t, 'f', 1) << " ("
        << QString::asprintf("%+.1f", (t / p - 1) * 100) << " %) |\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--case")) {
        const QString &m = args[3];
        return runCase(args[2],
            m == QLatin1String("full")                ? CaseMode::Full
                : m == QLatin1String("replace")       ? CaseMode::Replace
                : m == QLatin1String("replace-fresh") ? CaseMode::ReplaceFresh
                                                      : CaseMode::Fitted);
    }
    if (args.size() == 3 && args[1] == QLatin1String("--floor")) {
        long peakKb = 0;
        const double ms = floorMs(args[2], &peakKb);
        std::printf("%.2f %ld\n", ms, peakKb);
        return 0;
    }
    const bool photos = args.contains(QStringLiteral("--photos"));
    const bool replace = args.contains(QStringLiteral("--replace"));
    int runs = 5;
    QString dir;
    const bool mode
        = args.size() > 1 && (args[1] == QLatin1String("--photos") || args[1] == QLatin1String("--replace"));
    for (int i = 1 + int(mode); i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
    }
    if (replace)
        return runReplace(runs, dir);
    return photos ? runPhotos(runs, dir) : runAll(runs, dir);
}
