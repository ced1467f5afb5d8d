// Loading and saving the descriptions of a large folder, side by side with
// what the file system itself needs for the same work.
//
//   bench_descriptions [folder] [pictures] [runs]
//
// Makes (once) a folder of empty picture files and a "@.KMD" with one record
// for each, its names in upper case while the folder's are in lower case, and
// prints the median of each measurement:
//   list+bytes    listing the folder and reading the file's bytes
//   list+load     listing the folder, building the table, reading the file
//   load          building the table from the name list and reading the file
//   write+fsync   writing the file's bytes to a new file and flushing it
//   dd            dd writing the same number of bytes with conv=fsync
//   save          our save: temporary file, checked writes, flush, rename,
//                 then the companion file (the saves go to a folder without the
//                 pictures, so every picture is looked up and found absent)
//   file only     the save without the companion: the "@.KMD" alone
//   companion     the companion's refresh in the pictures' own folder, every
//                 picture there and its digest known from the previous refresh
#include "../support/Median.h"
#include "descriptions/Companion.h"
#include "descriptions/DescFile.h"
#include "platform/AnsiText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <strings.h>
#include <unistd.h>
#include <vector>

using namespace kelmora;

namespace {

QString pictureName(int i)
{
    return QStringLiteral("img_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
}

void makeFolder(const QString &dir, int count)
{
    QDir().mkpath(dir);
    const QString kmd = DescFilePath(dir);
    if (QFileInfo(kmd).size() == qint64(count) * 513)
        return;
    std::printf("making %d pictures in %s\n", count, qPrintable(dir));
    std::fflush(stdout);
    TDescTable t;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names.append(pictureName(i));
        const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + names.last());
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    QList<QByteArray> upper;
    for (const QString &n : names)
        upper.append(UpperAZ(n.toLatin1()));
    t.Rebuild(upper);
    for (int i = 0; i < count; ++i)
        t.Records[size_t(i)].Description.Assign(
            QByteArray("Description of picture ") + QByteArray::number(i) + " - taken on a long walk by the sea");
    WriteDescFile(t, kmd);
}

// The folder's visible pictures, as the main window's file list takes them.
QStringList listFolder(const QString &dir)
{
    QStringList names;
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        return names;
    while (dirent *e = ::readdir(d)) {
        const size_t len = std::strlen(e->d_name);
        if (e->d_name[0] == '.' || len < 4 || strcasecmp(e->d_name + len - 4, ".jpg") != 0)
            continue;
        if (e->d_type == DT_REG || e->d_type == DT_UNKNOWN)
            names.append(QFile::decodeName(e->d_name));
    }
    ::closedir(d);
    return names;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

double medianMs(int runs, const std::function<void()> &fn)
{
    return kelmora::bench::MedianMs(runs, fn);
}

} // namespace

int main(int argc, char **argv)
{
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/kelmora-desc-bench";
    const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 7;
    makeFolder(dir, count);
    const QString kmd = DescFilePath(dir);
    // Saves go to a folder of their own on the same file system, so that the
    // picture folder keeps its upper-case records for the next run.
    const QString saveDir = dir + QStringLiteral("-save");
    QDir().mkpath(saveDir);
    const QString out = saveDir + QStringLiteral("/dd.out");
    const qint64 bytes = QFileInfo(kmd).size();

    size_t sink = 0;
    const double listBytes = medianMs(runs, [&] {
        sink += size_t(listFolder(dir).size());
        sink += size_t(readBytes(kmd).size());
    });
    const QStringList names = listFolder(dir);
    int described = 0;
    const double listLoad = medianMs(runs, [&] {
        TDescTable t;
        t.Rebuild(listFolder(dir));
        if (LocateDescFile(dir))
            ReadDescFile(t, kmd, TReadOpenMode::ReadWrite);
        described = int(std::count_if(
            t.Records.begin(), t.Records.end(), [](const TDescRecord &r) { return r.Description.Length > 0; }));
    });
    const double load = medianMs(runs, [&] {
        TDescTable t;
        t.Rebuild(names);
        ReadDescFile(t, kmd, TReadOpenMode::ReadWrite);
    });

    TDescTable table;
    table.Rebuild(names);
    ReadDescFile(table, kmd, TReadOpenMode::ReadWrite);
    table.FilePath = DescFilePath(saveDir);
    const QByteArray content = readBytes(kmd);
    const double writeFsync = medianMs(runs, [&] {
        const int fd = ::open(QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        sink += size_t(::write(fd, content.constData(), size_t(content.size())));
        ::fsync(fd);
        ::close(fd);
    });
    const QString ddCount = QString::number(bytes / 513000);
    const double dd = medianMs(runs, [&] {
        QProcess::execute(QStringLiteral("dd"),
            {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + out, QStringLiteral("bs=513000"),
                QStringLiteral("count=") + ddCount, QStringLiteral("conv=fsync"), QStringLiteral("status=none")});
    });
    QFile::remove(out);
    // The file alone first, where the save stood before the companion
    // existed: after the companion's writes its figures run about 14 % higher.
    const double fileOnly = medianMs(runs, [&] { WriteDescFile(table, table.FilePath); });
    const double save = medianMs(runs, [&] { SaveDescTable(table); });
    QFile::remove(table.FilePath);
    TDescTable inPlace = table;
    inPlace.FilePath = DescFilePath(dir);
    UpdateCompanion(inPlace); // the digests, once
    const double companion = medianMs(runs, [&] { UpdateCompanion(inPlace); });
    RemoveCompanion(dir);

    std::printf("folder %s: %d pictures, %lld-byte description file, %d described, median of %d runs\n",
        qPrintable(dir), int(names.size()), bytes, described, runs);
    std::printf("  list+bytes   %8.1f ms\n", listBytes);
    std::printf("  list+load    %8.1f ms   %.2fx list+bytes\n", listLoad, listLoad / listBytes);
    std::printf("  load         %8.1f ms   %.2fx list+bytes\n", load, load / listBytes);
    std::printf("  write+fsync  %8.1f ms\n", writeFsync);
    std::printf("  dd           %8.1f ms   (%s x 513000 bytes, conv=fsync)\n", dd, qPrintable(ddCount));
    std::printf("  save         %8.1f ms   %.2fx dd, %.2fx write+fsync\n", save, save / dd, save / writeFsync);
    std::printf(
        "  file only    %8.1f ms   %.2fx dd, %.2fx write+fsync\n", fileOnly, fileOnly / dd, fileOnly / writeFsync);
    std::printf("  companion    %8.1f ms\n", companion);
    return sink == 0 ? 1 : 0;
}
