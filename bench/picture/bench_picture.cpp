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
#include "JpegWriter.h"
#include "platform/picture/ImageControl.h"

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

int runCase(const QString &path, bool full)
{
    RegisterStandardPictureKinds();
    TPicture probe;
    probe.LoadFromFile(path);
    const QSize own(probe.Width(), probe.Height());
    probe.Clear();
    const QSize shown = full ? own : fitted(own.width(), own.height());

    // The "screen": allocated and touched before the clock starts.
    QImage screen(shown, QImage::Format_RGB32);
    screen.fill(Qt::black);
    TImage image;
    image.SetStretch(shown != own);
    image.resize(shown);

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
    // djpeg's own start-up, taken off its figures so that both sides count decoding only.
    const QString tiny = dir + QStringLiteral("/tiny.jpg");
    {
        QFile f(tiny);
        f.open(QIODevice::WriteOnly);
        f.write(test::WriteJpeg(photoLike(16, 16)));
    }
    std::vector<double> startup;
    for (int r = 0; r < runs * 2; ++r)
        startup.push_back(djpegMs(tiny));
    const double djpegStartMs = median(startup);
    out << "djpeg start-up (16 x 16 file): " << QString::number(djpegStartMs, 'f', 1) << " ms, taken off below\n\n";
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

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--case"))
        return runCase(args[2], args[3] == QLatin1String("full"));
    int runs = 5;
    QString dir;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
    }
    return runAll(runs, dir);
}
