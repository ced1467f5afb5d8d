// Descriptions that follow their pictures: what the companion file costs a
// load, and Find in Folders beside cat of the same description files.
//
//   bench_follow [folder] [runs] [text, "kelmora" unless given]
//
// Makes (once) under folder:
//   flat/   100,000 small pictures with a "@.KMD" of one record each, every
//           tenth described, and the companion a save writes; one picture is
//           then renamed, so that a load has an absent record to re-attach
//   tree/   1,000 folders of 1,000 records each (1,000,000 records), ten
//           pictures of each folder present and described with the text
//           searched for, the others' records describing absent pictures
// and prints the median of each measurement, warm (each is run once before):
//   load             the table built from the names and the file read
//   load+reattach    the same, then the re-attach (companion read, the
//                    unrecorded picture looked at)
//   write            the folder's "@.KMD" written (a save without companion)
//   save+companion   the save with its companion
//   cat              cat of every "@.KMD" of the tree to /dev/null
//   find             the tree scan for the text, all results
//   first            time from the start of the scan to its first result
#include "../support/Median.h"
#include "descriptions/Companion.h"
#include "descriptions/DescFile.h"
#include "descriptions/Reattach.h"
#include "descriptions/TreeScan.h"
#include "tests/support/KmdRecord.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace kelmora;

namespace {

constexpr int kPictures = 100000;
constexpr int kFolders = 1000;
constexpr int kRecords = 1000;
constexpr int kPresent = 10;

using kelmora::test::KmdRecord;

// A small file of its own content (its name), so that no two are the same.
void touch(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const QByteArray content = QFile::encodeName(path);
        if (::write(fd, content.constData(), size_t(content.size())) < 0)
            std::perror("write");
        ::close(fd);
    }
}

QByteArray pictureName(int i)
{
    return "img_" + QByteArray::number(i).rightJustified(6, '0') + ".jpg";
}

QStringList listed(const QString &dir)
{
    QStringList names = QDir(dir).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    return names;
}

void makeFlat(const QString &dir)
{
    if (QFile::exists(dir + QStringLiteral("/img_renamed.jpg")))
        return;
    std::printf("making %d pictures in %s\n", kPictures, qPrintable(dir));
    QDir().mkpath(dir);
    QByteArray kmd;
    for (int i = 0; i < kPictures; ++i) {
        touch(dir + QLatin1Char('/') + QString::fromLatin1(pictureName(i)));
        kmd += KmdRecord(pictureName(i), i % 10 == 0 ? "a described picture" : "");
    }
    QFile f(DescFilePath(dir));
    f.open(QIODevice::WriteOnly);
    f.write(kmd);
    f.close();
    TDescTable t;
    t.Rebuild(listed(dir));
    t.FilePath = DescFilePath(dir);
    ReadDescFile(t, t.FilePath, TReadOpenMode::ReadOnly);
    SaveDescTable(t); // writes the companion
    QFile::rename(dir + QStringLiteral("/img_000500.jpg"), dir + QStringLiteral("/img_renamed.jpg"));
}

void makeTree(const QString &dir)
{
    if (QFile::exists(dir + QStringLiteral("/f0999/@.KMD")))
        return;
    std::printf("making %d folders of %d records in %s\n", kFolders, kRecords, qPrintable(dir));
    for (int d = 0; d < kFolders; ++d) {
        const QString folder = dir + QStringLiteral("/f%1").arg(d, 4, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        QByteArray kmd;
        for (int i = 0; i < kRecords; ++i) {
            const bool present = i % (kRecords / kPresent) == 0;
            if (present)
                touch(folder + QLatin1Char('/') + QString::fromLatin1(pictureName(i)));
            kmd += KmdRecord(pictureName(i), present ? "the sea at Kelmora bay" : "a description of something else");
        }
        QFile f(DescFilePath(folder));
        f.open(QIODevice::WriteOnly);
        f.write(kmd);
    }
}

double median(int runs, const std::function<void()> &fn)
{
    fn(); // warm
    return kelmora::bench::MedianMs(runs, fn);
}

struct Count : TTreeScanSink {
    int64_t found = 0;
    qint64 firstNs = -1;
    QElapsedTimer *timer = nullptr;
    void Found(const TFoundPicture &) override
    {
        if (found++ == 0)
            firstNs = timer->nsecsElapsed();
    }
    void Skipped(const TSkippedPath &) override { }
};

} // namespace

int main(int argc, char **argv)
{
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/kelmora-bench-follow");
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const QString flat = base + QStringLiteral("/flat");
    const QString tree = base + QStringLiteral("/tree");
    makeFlat(flat);
    makeTree(tree);

    const QStringList names = listed(flat);
    int attached = 0;
    auto load = [&](bool reattach) {
        TDescTable t;
        t.Rebuild(names);
        t.FilePath = DescFilePath(flat);
        ReadDescFile(t, t.FilePath, TReadOpenMode::ReadOnly);
        if (reattach)
            attached = ReattachAbsent(t, flat).Attached;
    };
    const double plain = median(runs, [&] { load(false); });
    const double withCompanion = median(runs, [&] { load(true); });
    std::printf("load            %8.2f ms  (%d pictures)\n", plain, kPictures);
    std::printf("load+reattach   %8.2f ms  ratio %.3f, %d re-attached, companion %lld bytes\n", withCompanion,
        withCompanion / plain, attached, qint64(QFileInfo(CompanionFilePath(flat)).size()));

    // The save of the same folder: the file alone, and with the companion
    // (10,000 described pictures looked at, their digests taken over).
    // Put back afterwards, so that the next run finds the picture to re-attach.
    auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray kmdBefore = bytesOf(DescFilePath(flat));
    const QByteArray companionBefore = bytesOf(CompanionFilePath(flat));
    TDescTable saved;
    saved.Rebuild(names);
    saved.FilePath = DescFilePath(flat);
    ReadDescFile(saved, saved.FilePath, TReadOpenMode::ReadOnly);
    const double write = median(runs, [&] { WriteDescFile(saved, saved.FilePath); });
    const double save = median(runs, [&] { SaveDescTable(saved); });
    for (const auto &[path, bytes] :
        {std::pair{DescFilePath(flat), kmdBefore}, {CompanionFilePath(flat), companionBefore}}) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
    std::printf("write           %8.2f ms\n", write);
    std::printf("save+companion  %8.2f ms  ratio %.3f\n", save, save / write);

    const double cat = median(runs, [&] {
        QProcess::execute(QStringLiteral("sh"),
            {QStringLiteral("-c"), QStringLiteral("find '%1' -name '@.KMD' -exec cat {} + > /dev/null").arg(tree)});
    });
    const QString text = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("kelmora");
    const TSearchKey key = MakeSearchKey(text);
    int64_t found = 0;
    std::vector<double> firsts;
    const double find = median(runs, [&] {
        QElapsedTimer timer;
        timer.start();
        Count c;
        c.timer = &timer;
        ScanDescriptionTree(tree, key, c);
        found = c.found;
        firsts.push_back(double(c.firstNs) / 1e6);
    });
    std::sort(firsts.begin(), firsts.end());
    std::printf("cat             %8.2f ms  (%d files, %d records)\n", cat, kFolders, kFolders * kRecords);
    std::printf("find            %8.2f ms  ratio %.3f, %lld found\n", find, find / cat, qint64(found));
    std::printf("first           %8.2f ms  (median; worst %.2f ms)\n", firsts[firsts.size() / 2], firsts.back());
    return 0;
}
