// Playing the office suite's chart EMF (about 1,650 records) into the picture
// area's size, 625 x 432, and opening it: reading its bytes, loading and one
// play, against reading its bytes and playing an already loaded copy.
#include "platform/metafile/Metafile.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

const QString ChartEmf = QStringLiteral(KELMORA_METAFILE_DATA "/chart.emf");
const QString ChartWmf = QStringLiteral(KELMORA_METAFILE_DATA "/chart.wmf");
const QSize Area(625, 432);

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(path));
    return f.readAll();
}

void play(kelmora::TMetafile &mf, QImage &img)
{
    img.fill(Qt::white);
    QPainter p(&img);
    mf.Draw(p, img.rect());
}

void playOnly(benchmark::State &state, const QString &path)
{
    kelmora::TMetafile mf;
    mf.LoadFromBytes(readBytes(path));
    QImage img(Area, QImage::Format_RGB32);
    play(mf, img); // warm the font caches
    for (auto _ : state) {
        play(mf, img);
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_PlayChartEmf(benchmark::State &state)
{
    playOnly(state, ChartEmf);
}
void BM_PlayChartWmf(benchmark::State &state)
{
    playOnly(state, ChartWmf);
}

// The yardstick of "open": the file's bytes read, and one play of a metafile
// that is already loaded.
void BM_ReadBytesAndPlay(benchmark::State &state)
{
    kelmora::TMetafile mf;
    mf.LoadFromBytes(readBytes(ChartEmf));
    QImage img(Area, QImage::Format_RGB32);
    play(mf, img);
    for (auto _ : state) {
        const QByteArray bytes = readBytes(ChartEmf);
        benchmark::DoNotOptimize(bytes.constData());
        play(mf, img);
    }
}

void BM_OpenChartEmf(benchmark::State &state)
{
    QImage img(Area, QImage::Format_RGB32);
    for (auto _ : state) {
        kelmora::TMetafile mf;
        mf.LoadFromBytes(readBytes(ChartEmf));
        play(mf, img);
        benchmark::DoNotOptimize(img.constBits());
    }
}

BENCHMARK(BM_PlayChartEmf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayChartWmf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytesAndPlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenChartEmf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
