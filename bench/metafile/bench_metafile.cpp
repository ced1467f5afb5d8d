// Playing the office suite's chart EMF (about 1,650 records) into the picture
// area's size, 625 x 432, and opening it: reading its bytes, loading and one
// play, against reading its bytes and playing an already loaded copy. And the
// players' own cost a record: files of records that only change the state.
#include "platform/metafile/Metafile.h"
#include "platform/metafile/RecordTypes.h"
#include "tests/platform/metafile/MetafileBuilder.h"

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

// 110,000 records that change modes, colours, origins and the current
// position, with an unknown record and one too short to play among them, so
// that a play costs what reading and dispatching the records cost.
constexpr int StateRecordRounds = 10000;

QByteArray stateRecordsEmf()
{
    using namespace kelmora::metafile;
    kelmora::test::TEmfBuilder b;
    for (int i = 0; i < StateRecordRounds; ++i) {
        b.Add(EMR_SETBKMODE, {1 + i % 2})
            .Add(EMR_SETTEXTCOLOR, {i & 0xFFFFFF})
            .Add(EMR_MOVETOEX, {i % 90, i % 70})
            .Add(EMR_SETROP2, {13})
            .Add(EMR_SETPOLYFILLMODE, {1 + i % 2})
            .Add(EMR_SETTEXTALIGN, {0})
            .Add(EMR_SETWINDOWORGEX, {0, i % 3})
            .Add(EMR_SAVEDC, {})
            .Add(EMR_RESTOREDC, {-1})
            .Add(70, {0}) // a comment: no row
            .Add(EMR_SETBKCOLOR, {}); // too short
    }
    return b.Bytes();
}

QByteArray stateRecordsWmf()
{
    using namespace kelmora::metafile;
    kelmora::test::TWmfBuilder b;
    for (int i = 0; i < StateRecordRounds; ++i) {
        b.Add(META_SETBKMODE, {1 + i % 2})
            .Add(META_SETTEXTCOLOR, {i & 0xFFFF, 0})
            .Add(META_MOVETO, {i % 70, i % 90})
            .Add(META_SETROP2, {13})
            .Add(META_SETPOLYFILLMODE, {1 + i % 2})
            .Add(META_SETTEXTALIGN, {0})
            .Add(META_SETWINDOWORG, {i % 3, 0})
            .Add(META_SAVEDC, {})
            .Add(META_RESTOREDC, {-1})
            .Add(META_SETRELABS, {0}) // no row
            .Add(META_SETBKCOLOR, {}); // too short
    }
    return b.Bytes();
}

void playStateRecords(benchmark::State &state, const QByteArray &bytes)
{
    kelmora::TMetafile mf;
    mf.LoadFromBytes(bytes);
    QImage img(Area, QImage::Format_RGB32);
    for (auto _ : state) {
        play(mf, img);
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetItemsProcessed(state.iterations() * StateRecordRounds * 11);
}

void BM_PlayStateRecordsEmf(benchmark::State &state)
{
    playStateRecords(state, stateRecordsEmf());
}
void BM_PlayStateRecordsWmf(benchmark::State &state)
{
    playStateRecords(state, stateRecordsWmf());
}

BENCHMARK(BM_PlayChartEmf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayChartWmf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBytesAndPlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenChartEmf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayStateRecordsEmf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayStateRecordsWmf)->Unit(benchmark::kMillisecond);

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
