// Start-up to the first paint of the main window, side by side with a minimal
// Qt Widgets program, alternating runs in one go.
// usage: bench_startup KELMORA_PROBE MINIMAL_PROBE [RUNS] [FOLDER] [MINIMAL_TEXT_PROBE] [OTHER_KELMORA_PROBE]
// (another build of the program, "before" a change, run interleaved with the rest)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

// Times whole child processes from launch to exit and compares their medians. main runs every
// probe once untimed, then once per round, collects the times in one vector per program and prints
// the medians with their ratios. A probe that fails ends the whole benchmark, so no partial
// figures are printed.
static double runOnce(const QString &exe, const QString &folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    QElapsedTimer t;
    t.start();
    p.start(exe, {});
    // False if the probe could not start or is still running after 60 s; the probe must end by
    // itself with code 0 to count.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(exe));
        std::exit(1);
    }
    return t.nsecsElapsed() / 1e6;
}

// Takes v by value, so sorting leaves the caller's order alone. v must not be empty. With 21 runs
// it picks index 10, the eleventh smallest; with 4, index 2, the upper of the middle two.
static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s KELMORA_PROBE MINIMAL_PROBE [RUNS] [FOLDER]\n", argv[0]);
        return 2;
    }
    // Made absolute because the probes run with folder as their working directory.
    const QString kelmora = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString minimal = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const int runs = argc > 3 ? std::atoi(argv[3]) : 21;
    const QString folder = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral(".");
    runOnce(kelmora, folder); // warm the caches
    runOnce(minimal, folder);
    const QString text = argc > 5 ? QFileInfo(QString::fromLocal8Bit(argv[5])).absoluteFilePath() : QString();
    const QString other = argc > 6 ? QFileInfo(QString::fromLocal8Bit(argv[6])).absoluteFilePath() : QString();
    if (!other.isEmpty())
        runOnce(other, folder);
    std::vector<double> k, m, t, o;
    // One run of each per round, so a slow spell of the machine falls on all programs alike.
    for (int i = 0; i < runs; ++i) {
        k.push_back(runOnce(kelmora, folder));
        m.push_back(runOnce(minimal, folder));
        if (!text.isEmpty())
            t.push_back(runOnce(text, folder));
        if (!other.isEmpty())
            o.push_back(runOnce(other, folder));
    }
    const double mk = median(k), mm = median(m);
    std::printf("start-up to first paint, median of %d runs (QT_QPA_PLATFORM=%s)\n", runs,
        qEnvironmentVariableIsSet("QT_QPA_PLATFORM") ? qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM")) : "default");
    std::printf("  Kelmora          %8.1f ms\n", mk);
    std::printf("  minimal Qt       %8.1f ms\n", mm);
    // The goal is only printed: 260 ms against 200 ms gives 1.30, and a higher ratio still returns
    // 0.
    std::printf("  ratio            %8.2f (goal <= 1.30)\n", mk / mm);
    if (!t.empty()) {
        const double mt = median(t);
        std::printf("  minimal + text   %8.1f ms (ratio to it %.2f)\n", mt, mk / mt);
        // Nested here because its ratio divides by mt.
        if (!o.empty())
            std::printf("  other Kelmora    %8.1f ms (ratio to minimal + text %.2f)\n", median(o), median(o) / mt);
    }
    return 0;
}
