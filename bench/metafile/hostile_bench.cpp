// Plays every hostile metafile of the tests and the bad-file fixtures into
// the picture area's size, 625 x 432, and reports each play's time (the best
// of three) and the slowest. The goal: no play above 250 ms in a release build.
#include "platform/Errors.h"
#include "platform/metafile/Metafile.h"
#include "tests/platform/metafile/HostileMetafiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

double playMs(const QByteArray &bytes)
{
    kelmora::TMetafile mf;
    try {
        mf.LoadFromBytes(bytes);
    } catch (const kelmora::Exception &) {
        return 0;
    }
    QImage img(625, 432, QImage::Format_RGB32);
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        img.fill(Qt::white);
        QElapsedTimer t;
        t.start();
        {
            QPainter p(&img);
            mf.Draw(p, img.rect());
        }
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<kelmora::test::THostileMetafile> files = kelmora::test::HostileMetafiles();
    const QDir bad(QStringLiteral(KELMORA_METAFILE_DATA "/bad"));
    for (const QString &name : bad.entryList(QDir::Files, QDir::Name)) {
        QFile f(bad.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // As the fuzz target plays them: an EMF's byte count set to its
        // length, so that a cut file's records are played too.
        files.push_back({QStringLiteral("bad/") + name, kelmora::test::WithWholeByteCount(f.readAll())});
    }
    QString slowest;
    double worst = 0;
    for (const auto &file : files) {
        const double ms = playMs(file.Bytes);
        std::printf("%9.2f ms  %s\n", ms, qPrintable(file.Name));
        std::fflush(stdout);
        if (ms >= worst) {
            worst = ms;
            slowest = file.Name;
        }
    }
    std::printf("slowest: %.2f ms, %s (%zu files)\n", worst, qPrintable(slowest), files.size());
    return 0;
}
