#include "cli/FolderRecords.h"

#include "descriptions/DescFile.h"
#include "platform/AnsiText.h"
#include "platform/FileIO.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace kelmora::cli {

QString TFolderRecords::Reason() const
{
    if (Status == TReadStatus::Special)
        return QStringLiteral("not a regular file (a pipe, device, socket or folder); not read");
    if (Status == TReadStatus::Failed)
        return QStringLiteral("cannot be read: %1").arg(ErrnoText(Error));
    return QString();
}

TFolderRecords ReadFolderRecords(int dirfd)
{
    TFolderRecords out;
    for (const char *name : {"@.KMD", "@.KMX", "@.KMY"}) {
        TFileBytes file = ReadRegularFileAt(dirfd, name);
        if (file.Status == TReadStatus::Missing)
            continue;
        out.FileName = name;
        out.Status = file.Status;
        out.Error = file.Error;
        if (file.Status != TReadStatus::Ok)
            return out;
        constexpr size_t rec = sizeof(TDescRecord);
        const size_t size = size_t(file.Data.size());
        out.Table.Records.resize(size / rec);
        if (size >= rec)
            std::memcpy(static_cast<void *>(out.Table.Records.data()), file.Data.constData(), (size / rec) * rec);
        out.TrailingBytes = size % rec;
        out.Table.Reindex();
        return out;
    }
    return out;
}

int EffectiveRecord(const TDescTable &table, const QByteArray &name)
{
    int last = -1;
    table.ForEachMatch(name.constData(), int(name.size()), [&](int i) { last = i; });
    return last;
}

bool IsEffective(const TDescTable &table, int i)
{
    const TShortString &n = table.Records[size_t(i)].FileName;
    int last = -1;
    table.ForEachMatch(n.Chars, n.Length, [&](int j) { last = j; });
    return last == i;
}

QByteArray TrimmedDescription(const TShortString &description)
{
    int begin = 0;
    int end = description.Length;
    while (begin < end && static_cast<unsigned char>(description.Chars[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(description.Chars[end - 1]) <= 32)
        --end;
    return QByteArray(description.Chars + begin, end - begin);
}

QByteArray RecordNameFor(const QByteArray &fileName)
{
    if (IsValidUtf8(fileName))
        return ToAnsi(QString::fromUtf8(fileName));
    return fileName;
}

QByteArray StoredTextFor(const QByteArray &argument)
{
    return RecordNameFor(argument);
}

QByteArray TextForOutput(const QByteArray &stored)
{
    if (IsValidUtf8(stored))
        return stored;
    return FromAnsi(stored).toUtf8();
}

QByteArray FileNameForRecord(int dirfd, const QByteArray &recordName)
{
    if (IsValidUtf8(recordName))
        return recordName;
    struct stat st;
    if (::fstatat(dirfd, recordName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return recordName;
    return FromAnsi(recordName).toUtf8();
}

void SaveCurrentFolder(TDescTable &table)
{
    const QString here = QStringLiteral(".");
    LocateDescFile(here);
    table.FilePath = DescFilePath(here);
    table.ReadOnly = false;
    table.Unread = false;
    SaveDescTable(table);
}

} // namespace kelmora::cli
