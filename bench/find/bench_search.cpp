// The description search over 100,000 described records whose only hit is the
// last record, side by side with a plain loop making the same test: each
// description upper-cased by the a-to-z rule into a new byte array, then
// searched for the upper-cased text.
#include "descriptions/Search.h"
#include "platform/AnsiText.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QStringList>

using namespace kelmora;

namespace {

constexpr int kRecords = 100000;
const QString kText = QStringLiteral("zanzibar");

// Descriptions of 20 to 200 characters made of ordinary words, none of which
// contains the search text; the last record's description holds it.
const std::vector<TDescRecord> &Records()
{
    static const std::vector<TDescRecord> records = [] {
        const QStringList words = {QStringLiteral("Holiday"), QStringLiteral("beach"), QStringLiteral("sunset"),
            QStringLiteral("Grandma"), QStringLiteral("garden"), QStringLiteral("birthday"), QStringLiteral("ZANZIBA"),
            QStringLiteral("zebra"), QStringLiteral("mountains"), QStringLiteral("snow"), QStringLiteral("Café"),
            QStringLiteral("river"), QStringLiteral("and"), QStringLiteral("the"), QStringLiteral("1998"),
            QStringLiteral("harbour"), QStringLiteral("boats"), QStringLiteral("Zanzi bar")};
        QRandomGenerator rng(20240601);
        std::vector<TDescRecord> out(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            QString d;
            const int target = 20 + int(rng.bounded(181));
            while (d.size() < target)
                d += words[int(rng.bounded(int(words.size())))] + QLatin1Char(' ');
            if (i == kRecords - 1)
                d = d.left(100) + QStringLiteral(" Zanzibar");
            out[size_t(i)].FileName.Assign(ToAnsi(QStringLiteral("picture%1.jpg").arg(i, 6, 10, QLatin1Char('0'))));
            out[size_t(i)].Description.Assign(ToAnsi(d, 255));
        }
        return out;
    }();
    return records;
}

int PlainLoop(const std::vector<TDescRecord> &records, int from, const QByteArray &upperText)
{
    if (upperText.isEmpty())
        return -1;
    for (int i = from; i < int(records.size()); ++i)
        if (UpperAZ(records[size_t(i)].Description.Bytes()).contains(upperText))
            return i;
    return -1;
}

// Find: from the first record.
void BM_Find(benchmark::State &state)
{
    const auto &records = Records();
    for (auto _ : state) {
        const TSearchKey key = MakeSearchKey(kText);
        const int hit = FindDescription(records, 0, key);
        if (hit != kRecords - 1)
            state.SkipWithError("wrong hit");
        benchmark::DoNotOptimize(hit);
    }
}

// Find Next after a hit on the first record.
void BM_FindNext(benchmark::State &state)
{
    const auto &records = Records();
    for (auto _ : state) {
        const TSearchKey key = MakeSearchKey(kText);
        const int hit = FindDescription(records, 1, key);
        if (hit != kRecords - 1)
            state.SkipWithError("wrong hit");
        benchmark::DoNotOptimize(hit);
    }
}

void BM_PlainLoop(benchmark::State &state)
{
    const auto &records = Records();
    for (auto _ : state) {
        const int hit = PlainLoop(records, 0, UpperAZ(ToAnsi(kText)));
        if (hit != kRecords - 1)
            state.SkipWithError("wrong hit");
        benchmark::DoNotOptimize(hit);
    }
}

// A search text above 127: every record with such a byte is classified by the
// form it was stored in.
void BM_FindNonAscii(benchmark::State &state)
{
    const auto &records = Records();
    for (auto _ : state) {
        const TSearchKey key = MakeSearchKey(QStringLiteral("Zanzibár"));
        benchmark::DoNotOptimize(FindDescription(records, 0, key));
    }
}

} // namespace

BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindNonAscii)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
