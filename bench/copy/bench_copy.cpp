// The copy command against cp(1): one large file, many described pictures,
// and the cost of carrying descriptions into folders of growing size.
//
// Each measurement runs twice, ours and cp alternating, with the destination
// emptied and the file system synced before each run; the second (warm) run
// is reported, so both read their sources from the page cache.
//
// usage: bench_copy [WORK_FOLDER] [BIG_MB] [PICTURES]
#include "app/Program.h"
#include "descriptions/Companion.h"
#include "dialogs/Unit2.h"
#include "fileops/CarryRun.h"
#include "fileops/CopyBlocks.h"
#include "platform/Application.h"
#include "platform/lists/DirectoryListBox.h"
#include "platform/lists/FileListBox.h"
#include "tests/support/KmdRecord.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace kelmora;

namespace {

using kelmora::test::KmdRecord;

void writeFile(const QString &path, qint64 size, char fill)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    const QByteArray chunk(1 << 20, fill);
    for (qint64 left = size; left > 0; left -= chunk.size())
        f.write(chunk.constData(), std::min<qint64>(left, chunk.size()));
}

// A folder of n pictures named p00000.jpg..., each described; returns the names.
QStringList makePictures(const QString &folder, int n, qint64 size)
{
    QDir().mkpath(folder);
    QStringList names;
    QByteArray kmd;
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("p%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        writeFile(folder + QLatin1Char('/') + name, size, char('a' + i % 26));
        names << name;
        kmd += KmdRecord(name.toLatin1(), "Picture number " + QByteArray::number(i) + " of the holiday");
    }
    QFile f(folder + QStringLiteral("/@.KMD"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(kmd);
    return names;
}

void emptyFolder(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    ::sync();
}

double timed(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

void runCp(const QStringList &sources, const QString &destFolder)
{
    QProcess p;
    p.start(QStringLiteral("cp"), QStringList(sources) << destFolder);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "cp failed\n");
        std::exit(1);
    }
}

// Twice each, alternating; the warm (second) figures.
std::pair<double, double> sideBySide(
    const QString &dest, const std::function<void()> &ours, const std::function<void()> &theirs)
{
    double o = 0, c = 0;
    for (int run = 0; run < 2; ++run) {
        emptyFolder(dest);
        o = timed(ours);
        emptyFolder(dest);
        c = timed(theirs);
    }
    return {o, c};
}

// The program with its main window on source and the destination dialog on
// dest, every picture selected: runs the copy loop as the Copy command does
// after OK.
struct Program {
    TKelmora kelmora;
    Program(const QString &source)
    {
        QDir::setCurrent(source);
        kelmora.CreateForms();
    }
    TForm1 &form() { return *kelmora.MainForm(); }
    Unit1State &state() { return kelmora.State(); }
    void copySelected(const QStringList &names, const QString &dest)
    {
        TForm1 &f = form();
        if (f.DLB1->Directory() != state().PicDir)
            f.DLB1->SetDirectory(state().PicDir);
        const QSet<QString> wanted(names.cbegin(), names.cend()); // a list's contains() would be quadratic
        for (int i = 0; i < f.FLB->Count(); ++i)
            f.FLB->SetSelected(i, wanted.contains(f.FLB->Item(i)));
        state().Form2->DLB1->SetDirectory(dest);
        state().Copy = TCopyRun();
        state().Copy.DestFolder = IncludeTrailingPathDelimiter(dest);
        state().Copy.CopyOK = true;
        f.ProgressBar1->setMaximum(f.FLB->SelCount());
        TCarryRun carried(f); // as the command runs it: the descriptions saved once at the end
        f.CopyMarkedFiles();
        carried.Finish();
        if (state().Copy.CopiedCount != names.size()) {
            std::fprintf(stderr, "copied %d of %d files (are the list controls in?)\n", state().Copy.CopiedCount,
                int(names.size()));
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    InitializeApplication();
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const qint64 bigMb = argc > 2 ? std::atoll(argv[2]) : 500;
    const int pictures = argc > 3 ? std::atoi(argv[3]) : 1000;
    QTemporaryDir work(base + QStringLiteral("/kelmora-copy-bench-XXXXXX"));
    const QString dest = work.path() + QStringLiteral("/dest");

    std::printf("copy benchmark in %s (warm runs, ms)\n", qPrintable(work.path()));

    // 1. One large file, bytes only.
    const QString bigFolder = work.path() + QStringLiteral("/big");
    QDir().mkpath(bigFolder);
    const QString big = bigFolder + QStringLiteral("/big.jpg");
    writeFile(big, bigMb << 20, 'k');
    const auto [oBig, cBig] = sideBySide(
        dest, [&] { CopyFileBlocks(big, dest + QStringLiteral("/big.jpg"), TReadOpenMode::ReadWrite); },
        [&] { runCp({big}, dest); });
    std::printf("  one %lld MB file        Kelmora %9.1f   cp %9.1f   ratio %5.2f\n", bigMb, oBig, cBig, oBig / cBig);

    // 2. Many described pictures through the copy loop, descriptions carried.
    const QString pics = work.path() + QStringLiteral("/pics");
    const QStringList names = makePictures(pics, pictures, 300 * 1024);
    QStringList paths;
    for (const QString &n : names)
        paths << pics + QLatin1Char('/') + n;
    Program program(pics);
    const auto [oPics, cPics] = sideBySide(
        dest, [&] { program.copySelected(names, dest); }, [&] { runCp(paths, dest); });
    const auto [oBytes, cBytes2] = sideBySide(
        dest,
        [&] {
            for (const QString &n : names)
                CopyFileBlocks(pics + QLatin1Char('/') + n, dest + QLatin1Char('/') + n, TReadOpenMode::ReadWrite);
        },
        [&] { runCp(paths, dest); });
    std::printf("  %d pictures of 300 KB  Kelmora %9.1f   cp %9.1f   ratio %5.2f   %6.3f ms per file\n", pictures,
        oPics, cPics, oPics / cPics, oPics / pictures);
    // The same with the source folder as the program leaves it after a save:
    // its companion file knows every picture's digest.
    UpdateCompanion(program.state().SourceDescs);
    const auto [oKnown, cKnown] = sideBySide(
        dest, [&] { program.copySelected(names, dest); }, [&] { runCp(paths, dest); });
    std::printf("    source's digests known Kelmora %9.1f   cp %9.1f   ratio %5.2f   %6.3f ms per file\n", oKnown,
        cKnown, oKnown / cKnown, oKnown / pictures);
    std::printf(
        "    of which bytes only    Kelmora %9.1f   cp %9.1f   ratio %5.2f\n", oBytes, cBytes2, oBytes / cBytes2);

    // 2b. The same pictures moved: the copy run, then the delete command (its
    // confirmation answered Yes), from a fresh copy of the folder each time.
    {
        const QString moving = work.path() + QStringLiteral("/moving");
        double ours = 0, theirs = 0, rmTime = 0, deleting = 0;
        for (int run = 0; run < 2; ++run) {
            emptyFolder(dest);
            emptyFolder(moving);
            runCp(QStringList(paths) << pics + QStringLiteral("/@.KMD"), moving);
            ::sync();
            TForm1 &f = program.form();
            f.DLB1->SetDirectory(pics); // away and back: the folder listed and its descriptions loaded anew
            f.DLB1->SetDirectory(moving);
            UpdateCompanion(program.state().SourceDescs); // as the program leaves a folder it saved
            ours = timed([&] {
                program.copySelected(names, dest);
                QTimer yes;
                QObject::connect(&yes, &QTimer::timeout, [] {
                    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                        box->button(QMessageBox::Yes)->click();
                });
                yes.start(1);
                deleting = timed([&] { f.DeleteSelected(); });
            });
            if (QDir(moving).entryList(QDir::Files).size() > 1)
                std::fprintf(stderr, "the move left files behind\n");
            emptyFolder(dest);
            theirs = timed([&] { runCp(paths, dest); });
            // rm of the same files, as the delete step of a move by hand.
            emptyFolder(moving);
            runCp(paths, moving);
            ::sync();
            QStringList moved;
            for (const QString &n : names)
                moved << moving + QLatin1Char('/') + n;
            rmTime = timed([&] {
                QProcess p;
                p.start(QStringLiteral("rm"), moved);
                p.waitForFinished(-1);
            });
        }
        std::printf("  %d pictures moved      Kelmora %9.1f   cp %9.1f   ratio %5.2f   cp + rm %9.1f   ratio %5.2f\n",
            pictures, ours, theirs, ours / theirs, theirs + rmTime, ours / (theirs + rmTime));
        std::printf(
            "    of which the delete    Kelmora %9.1f   rm %9.1f   ratio %5.2f\n", deleting, rmTime, deleting / rmTime);
        program.form().DLB1->SetDirectory(pics);
    }

    // 3. Carrying 20 descriptions into a folder that already holds n files.
    std::printf("  carrying 20 described pictures into a folder of n files:\n");
    const QStringList twenty = names.mid(0, 20);
    for (int n : {100, 1000, 10000}) {
        double ms = 0;
        for (int run = 0; run < 2; ++run) {
            emptyFolder(dest);
            QByteArray kmd;
            for (int i = 0; i < n; ++i) {
                const QString name = QStringLiteral("old%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
                QFile(dest + QLatin1Char('/') + name).open(QIODevice::WriteOnly);
                kmd += KmdRecord(name.toLatin1(), "An older picture");
            }
            QFile f(dest + QStringLiteral("/@.KMD"));
            f.open(QIODevice::WriteOnly);
            f.write(kmd);
            f.close();
            ::sync();
            ms = timed([&] { program.copySelected(twenty, dest); });
        }
        std::printf("    n = %5d   %9.1f ms   %7.2f ms per carried file\n", n, ms, ms / 20);
    }
    return 0;
}
