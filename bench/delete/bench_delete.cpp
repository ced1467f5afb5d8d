// Deleting 10,000 selected files of a 100,000-file folder through the delete
// command of the real main window (confirmation answered Yes), side by side
// with `rm` of the same files. Also the two halves of the command's loop on
// their own: the file deletions, and removing the entries from the list.
// usage: bench_delete [FOLDER_FOR_THE_FILES] [ROUNDS]
#include "app/Program.h"
#include "platform/Application.h"
#include "platform/FileIO.h"
#include "platform/lists/FileListBox.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace kelmora;

namespace {

constexpr int kFiles = 100000;
constexpr int kEvery = 10; // every tenth entry is selected: 10,000 files

QString Name(int i)
{
    return QStringLiteral("picture%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
}

void MakeFiles(const QString &dir)
{
    QDir().mkpath(dir);
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray p = QFile::encodeName(dir + QLatin1Char('/') + Name(i));
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, "x", 1) != 1) {
            std::perror("create");
            std::exit(1);
        }
        ::close(fd);
    }
}

// Fills in the missing files of a prepared folder.
void RestoreFiles(const QString &dir)
{
    for (int i = 0; i < kFiles; i += kEvery) {
        QFile f(dir + QLatin1Char('/') + Name(i));
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct WindowRun {
    double total = 0; // the whole command, confirmation included
    double afterConfirm = 0; // from the Yes to the end of the command
};

WindowRun DeleteThroughWindow(const QString &dir)
{
    QDir::setCurrent(dir);
    TKelmora program;
    program.CreateForms();
    TForm1 *f = program.MainForm();
    if (f->FLB->Count() != kFiles) {
        std::fprintf(stderr, "the list holds %d entries\n", f->FLB->Count());
        std::exit(1);
    }
    for (int i = 0; i < kFiles; i += kEvery)
        f->FLB->SetSelected(i, true);
    QElapsedTimer t;
    qint64 answered = 0;
    std::function<void()> answer = [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            QTimer::singleShot(0, answer);
            return;
        }
        answered = t.nsecsElapsed();
        box->button(QMessageBox::Yes)->click();
    };
    QTimer::singleShot(0, answer);
    t.start();
    f->DeleteSelected();
    const qint64 end = t.nsecsElapsed();
    if (f->FLB->Count() != kFiles - kFiles / kEvery) {
        std::fprintf(stderr, "%d entries left\n", f->FLB->Count());
        std::exit(1);
    }
    return {end / 1e6, (end - answered) / 1e6};
}

double DeleteWithRm(const QString &dir)
{
    QStringList args = {QStringLiteral("--")};
    for (int i = 0; i < kFiles; i += kEvery)
        args << Name(i);
    QProcess p;
    p.setWorkingDirectory(dir);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("rm"), args);
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "rm failed\n");
        std::exit(1);
    }
    return t.nsecsElapsed() / 1e6;
}

// The file deletions of the command's loop alone.
double DeleteFilesOnly(const QString &dir)
{
    const QString folder = IncludeTrailingPathDelimiter(dir);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kFiles; i += kEvery) // in the list's order, as the command goes
        if (!DeleteFile(folder + Name(i)))
            std::exit(1);
    return t.nsecsElapsed() / 1e6;
}

// Shows the pictures of the current folder in list, every kEvery-th selected.
void SelectEveryKth(TFileListBox &list)
{
    list.SetMask(QStringLiteral("*.jpg"));
    for (int i = 0; i < kFiles; i += kEvery)
        list.SetSelected(i, true);
}

// The list's part alone: a 100,000-entry list, 10,000 selected entries removed
// from the last down, each after a look at every entry's mark as the command
// makes it.
double ListRemovalsOnly(const QString &dir)
{
    QDir::setCurrent(dir);
    TFileListBox list;
    SelectEveryKth(list);
    QElapsedTimer t;
    t.start();
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list.Selected(i))
            list.Delete(i);
    return t.nsecsElapsed() / 1e6;
}

// What the list's parts cost: counting the marks, reading every mark, and the
// removals alone (the indexes known beforehand).
void ListParts(const QString &dir)
{
    QDir::setCurrent(dir);
    TFileListBox list;
    SelectEveryKth(list);
    QElapsedTimer t;
    t.start();
    const int count = list.SelCount();
    const double selCount = t.nsecsElapsed() / 1e6;
    t.restart();
    int marked = 0;
    for (int i = list.Count() - 1; i >= 0; --i)
        marked += list.Selected(i) ? 1 : 0;
    const double marks = t.nsecsElapsed() / 1e6;
    t.restart();
    for (int i = kFiles - kFiles % kEvery; i >= 0; i -= kEvery)
        if (i < list.Count())
            list.Delete(i);
    const double removals = t.nsecsElapsed() / 1e6;
    std::printf("list parts: SelCount %.1f ms (%d), %d x Selected %.1f ms (%d marked), %d x Delete %.1f ms\n", selCount,
        count, kFiles, marks, marked, kFiles / kEvery, removals);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    InitializeApplication();
    QTemporaryDir tmp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-delete-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/bench-delete-XXXXXX"));
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const QString dir = tmp.path() + QStringLiteral("/pics");
    MakeFiles(dir);

    if (qEnvironmentVariableIsSet("BENCH_DELETE_PARTS")) {
        ListParts(dir);
        return 0;
    }
    std::vector<double> window, afterConfirm, rm, files, list;
    for (int r = 0; r < rounds; ++r) {
        const WindowRun w = DeleteThroughWindow(dir);
        window.push_back(w.total);
        afterConfirm.push_back(w.afterConfirm);
        RestoreFiles(dir);
        rm.push_back(DeleteWithRm(dir));
        RestoreFiles(dir);
        files.push_back(DeleteFilesOnly(dir));
        RestoreFiles(dir);
        list.push_back(ListRemovalsOnly(dir));
        std::printf("round %d: window %.1f ms (after Yes %.1f), rm %.1f ms, files only %.1f ms, list only %.1f ms\n",
            r + 1, w.total, w.afterConfirm, rm.back(), files.back(), list.back());
    }
    QDir::setCurrent(QDir::tempPath());
    std::printf("median of %d: DeleteSelected %.1f ms (after Yes %.1f ms), rm %.1f ms, ratio %.2f; "
                "DeleteFile loop %.1f ms, list removals %.1f ms\n",
        rounds, Median(window), Median(afterConfirm), Median(rm), Median(afterConfirm) / Median(rm), Median(files),
        Median(list));
    return 0;
}
