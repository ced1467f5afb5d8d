// The copy and move commands against cp(1) and cp + rm: one large file, many
// described pictures, and the cost of carrying descriptions into folders of
// growing size.
//
// A copy measurement runs twice, ours and cp alternating, with the destination
// emptied and the file system synced before each run; the second (warm) run
// is reported, so both read their sources from the page cache. A move
// measurement runs MOVE_ROUNDS times, the Move command (every dialog answered
// at once) and cp followed by rm of the sources taking turns to go first, each
// from the same start: the sources freshly copied and written back, the
// destination empty (or holding 10,000 described files).
//
// usage: bench_copy [WORK_FOLDER] [BIG_MB] [PICTURES] [MOVE_ROUNDS]
#include "app/Program.h"
#include "descriptions/Companion.h"
#include "descriptions/DescFile.h"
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
void selectOnly(TForm1 &f, const QStringList &names);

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
        selectOnly(f, names);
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

// The descriptions makePictures writes, for these names.
QByteArray describe(const QStringList &names)
{
    QByteArray kmd;
    for (const QString &name : names)
        kmd += KmdRecord(name.toLatin1(), "Picture number " + name.mid(1, 5).toLatin1() + " of the holiday");
    return kmd;
}

// n empty files and an "@.KMD" describing them.
void makeDescribedFolder(const QString &folder, int n)
{
    emptyFolder(folder);
    QByteArray kmd;
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("old%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        QFile(folder + QLatin1Char('/') + name).open(QIODevice::WriteOnly);
        kmd += KmdRecord(name.toLatin1(), "An older picture");
    }
    QFile f(folder + QStringLiteral("/@.KMD"));
    f.open(QIODevice::WriteOnly);
    f.write(kmd);
}

QStringList within(const QString &folder, const QStringList &names)
{
    QStringList paths;
    for (const QString &n : names)
        paths << folder + QLatin1Char('/') + n;
    return paths;
}

void runRm(const QString &folder, const QStringList &names)
{
    QProcess p;
    p.start(QStringLiteral("rm"), within(folder, names));
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "rm failed\n");
        std::exit(1);
    }
}

// The same start for a move and for cp + rm: the pictures and their
// descriptions freshly copied into moving and written back, the destination
// empty or a copy of destTemplate.
void prepareMove(const QString &pics, const QStringList &names, const QString &moving, const QString &dest,
    const QString &destTemplate)
{
    emptyFolder(dest);
    if (!destTemplate.isEmpty()) {
        QProcess p;
        p.start(QStringLiteral("cp"), {QStringLiteral("-a"), destTemplate + QStringLiteral("/."), dest});
        p.waitForFinished(-1);
        // The companion as the program leaves a folder it saved: it names
        // these files (a copy has inodes of its own).
        TDescTable table;
        table.Rebuild(QDir(dest).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name));
        ReadDescFile(table, dest + QStringLiteral("/@.KMD"), TReadOpenMode::ReadWrite);
        table.FilePath = dest + QStringLiteral("/@.KMD");
        UpdateCompanion(table);
    }
    emptyFolder(moving);
    runCp(within(pics, names), moving);
    QFile kmd(moving + QStringLiteral("/@.KMD"));
    kmd.open(QIODevice::WriteOnly);
    kmd.write(describe(names));
    kmd.close();
    ::sync();
}

void selectOnly(TForm1 &f, const QStringList &names)
{
    const QSet<QString> wanted(names.cbegin(), names.cend()); // a list's contains() would be quadratic
    for (int i = 0; i < f.FLB->Count(); ++i)
        f.FLB->SetSelected(i, wanted.contains(f.FLB->Item(i)));
}

// Answers every dialog as soon as it is up: the destination dialog with dest
// and OK, a message box with Yes or OK.
class Answering {
public:
    static inline QElapsedTimer s_confirmed;
    Answering(const QString &dest)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [dest] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *form2 = qobject_cast<TForm2 *>(modal)) {
                if (form2->DLB1->Directory() != dest)
                    form2->DLB1->SetDirectory(dest);
                form2->btnOKClick();
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                QAbstractButton *b = box->button(QMessageBox::Yes);
                if (b)
                    s_confirmed.start(); // the delete's confirmation
                (b ? b : box->button(QMessageBox::Ok))->click();
            }
        });
        m_timer.start(0);
    }

private:
    QTimer m_timer;
};

void answeredDelete(TForm1 &f)
{
    const Answering answering{QString()};
    f.DeleteSelected();
}

struct MoveTimes {
    double ours = 0;
    double cpRm = 0;
    double deleting = 0; // of ours: from the confirmation to the end
    double rm = 0; // of cp + rm
};

// One move by the Move command and one by cp + rm from the same start, in
// the order given.
MoveTimes moveSideBySide(Program &program, const QString &pics, const QStringList &names, const QString &moving,
    const QString &dest, const QString &destTemplate, bool theirsFirst)
{
    MoveTimes t;
    const auto ours = [&] {
        prepareMove(pics, names, moving, dest, destTemplate);
        TForm1 &f = program.form();
        f.DLB1->SetDirectory(moving);
        UpdateCompanion(program.state().SourceDescs); // as the program leaves a folder it saved
        selectOnly(f, names);
        t.ours = timed([&] {
            const Answering answering(dest);
            f.Move1Click(nullptr);
        });
        t.deleting = double(Answering::s_confirmed.nsecsElapsed()) / 1e6;
        if (f.FLB->Count() != 0 || QDir(dest).entryList({QStringLiteral("p*.jpg")}, QDir::Files).size() != names.size())
            std::fprintf(stderr, "the move did not move every picture\n");
        f.DLB1->SetDirectory(pics);
    };
    const auto theirs = [&] {
        prepareMove(pics, names, moving, dest, destTemplate);
        t.cpRm = timed([&] {
            runCp(within(moving, names), dest);
            t.rm = timed([&] { runRm(moving, names); });
        });
    };
    if (theirsFirst) {
        theirs();
        ours();
    } else {
        ours();
        theirs();
    }
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    InitializeApplication();
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    const qint64 bigMb = argc > 2 ? std::atoll(argv[2]) : 500;
    const int pictures = argc > 3 ? std::atoi(argv[3]) : 1000;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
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

    // 2b. The same pictures moved by the Move command, then by cp followed by
    // rm of the sources; each from a fresh copy of the folder, written back.
    {
        const QString moving = work.path() + QStringLiteral("/moving");
        program.form().DLB1->SetDirectory(pics);
        for (int round = 0; round < rounds; ++round) {
            const MoveTimes t = moveSideBySide(program, pics, names, moving, dest, QString(), round % 2 == 1);
            std::printf("  %d pictures moved (round %d)  Kelmora %9.1f   cp + rm %9.1f   ratio %5.2f   "
                        "%6.3f ms per file\n",
                pictures, round + 1, t.ours, t.cpRm, t.ours / t.cpRm, t.ours / pictures);
            std::printf("    copy part  Kelmora %9.1f   cp %9.1f   ratio %5.2f;  delete part  Kelmora %9.1f   rm "
                        "%9.1f   ratio %5.2f\n",
                t.ours - t.deleting, t.cpRm - t.rm, (t.ours - t.deleting) / (t.cpRm - t.rm), t.deleting, t.rm,
                t.deleting / t.rm);
        }
        // The delete on its own, against rm of the same files.
        for (int round = 0; round < rounds; ++round) {
            prepareMove(pics, names, moving, dest, QString());
            program.form().DLB1->SetDirectory(moving);
            selectOnly(program.form(), names);
            const double ours = timed([&] { answeredDelete(program.form()); });
            prepareMove(pics, names, moving, dest, QString());
            const double theirs = timed([&] { runRm(moving, names); });
            program.form().DLB1->SetDirectory(pics);
            std::printf("    the delete alone (round %d)  Kelmora %9.1f   rm %9.1f   ratio %5.2f\n", round + 1, ours,
                theirs, ours / theirs);
        }
    }

    // 2c. A thousand pictures (or all, if fewer) copied and moved into a
    // folder that already holds 10,000 described files: the cost per file is
    // that of the move into an empty folder.
    {
        const QString moving = work.path() + QStringLiteral("/moving");
        const QString full = work.path() + QStringLiteral("/full-template");
        makeDescribedFolder(full, 10000);
        const QStringList some = names.mid(0, 1000);
        for (int round = 0; round < rounds; ++round) {
            const MoveTimes empty = moveSideBySide(program, pics, some, moving, dest, QString(), round % 2 == 1);
            const MoveTimes held = moveSideBySide(program, pics, some, moving, dest, full, round % 2 == 1);
            const auto line = [&](const char *into, const MoveTimes &t) {
                const double copyPart = t.ours - t.deleting;
                const double cpPart = t.cpRm - t.rm;
                std::printf("  %d moved into %s (round %d)  Kelmora %9.1f   cp + rm %9.1f   ratio %5.2f   %6.3f ms "
                            "per file;  its copy part %6.3f ms per file, ratio to cp %5.2f\n",
                    int(some.size()), into, round + 1, t.ours, t.cpRm, t.ours / t.cpRm, t.ours / some.size(),
                    copyPart / some.size(), copyPart / cpPart);
            };
            line("an empty folder    ", empty);
            line("a folder of 10,000 ", held);
        }
        QDir(full).removeRecursively();
    }

    // 3. Carrying 20 descriptions into a folder that already holds n files.
    std::printf("  carrying 20 described pictures into a folder of n files:\n");
    const QStringList twenty = names.mid(0, 20);
    for (int n : {100, 1000, 10000}) {
        double ms = 0;
        for (int run = 0; run < 2; ++run) {
            makeDescribedFolder(dest, n);
            ::sync();
            ms = timed([&] { program.copySelected(twenty, dest); });
        }
        std::printf("    n = %5d   %9.1f ms   %7.2f ms per carried file\n", n, ms, ms / 20);
    }
    return 0;
}
