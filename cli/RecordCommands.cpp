// list, get, set, clear, find and check.
#include "cli/Command.h"
#include "cli/TreeWalk.h"
#include "descriptions/Search.h"
#include "platform/AnsiText.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::cli {

namespace {

// Plain output is one line per record, name and description separated by a
// tab: tabs, line breaks and backslashes inside them are written as \t, \n, \r
// and \\ so that every line can be split and read back.
QByteArray escaped(const QByteArray &text)
{
    // A text with none of the four bytes goes back unchanged. Otherwise each of them becomes two
    // bytes: the three bytes a, tab, b turn into the four characters a\tb.
    bool plain = true;
    for (char c : text)
        plain = plain && c != '\t' && c != '\n' && c != '\r' && c != '\\';
    if (plain)
        return text;
    QByteArray out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        // The backslash itself has to be doubled, or a name that really holds a backslash followed
        // by t would read back as a tab.
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One output line: prefix, name, a tab, the description trimmed as shown.
void writeLine(int dirfd, const QByteArray &prefix, const TDescRecord &rec)
{
    // 1532 bytes: two fields of up to 255 bytes at three output bytes for each, plus the tab and
    // the line end. An escape takes two bytes for one, so it fits in the same room.
    char line[2 * 3 * 255 + 2];
    char *const end = PutLine(line, dirfd, rec);
    if (!prefix.isEmpty()) {
        char escapedPrefix[4096];
        // Escaping at most doubles a text, so a prefix of up to 2048 bytes is sure to fit in the
        // 4096 of the buffer. A longer one takes the slower way through the heap.
        if (prefix.size() <= qsizetype(sizeof escapedPrefix / 2))
            Out(escapedPrefix,
                size_t(PutEscaped(escapedPrefix, prefix.constData(), size_t(prefix.size())) - escapedPrefix));
        else
            Out(escaped(prefix));
    }
    Out(line, size_t(end - line));
}

// Callers test the result as a condition and go on when it is zero, so ExitOk must stay 0. The
// command's own words are not in Positional and are not counted.
int wrongCount(const TArgs &a, size_t least, size_t most)
{
    if (a.Positional.size() < least) {
        Complain(QStringLiteral("%1: missing argument").arg(QString::fromUtf8(a.Command)));
        return ExitUsage;
    }
    if (a.Positional.size() > most) {
        Complain(QStringLiteral("%1: too many arguments").arg(QString::fromUtf8(a.Command)));
        return ExitUsage;
    }
    return ExitOk;
}

QByteArray folderArgument(const TArgs &a, size_t index)
{
    return a.Positional.size() > index ? a.Positional[index] : QByteArray(".");
}

// The caller owns the descriptor and closes it; on a negative result the complaint has already
// been made. O_DIRECTORY makes the open fail with ENOTDIR on a plain file, which gets its own
// wording.
int openFolder(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        Complain(path, errno == ENOTDIR ? QStringLiteral("not a folder") : ErrnoText(errno));
    return fd;
}

// Says what went wrong reading a folder's records for the read-only commands;
// false when they could not be read at all.
bool complainOfRead(const QByteArray &folderPath, const TFolderRecords &records)
{
    // A damaged tail still returns true, because the whole records before it can be used. CmdList
    // and CmdGet therefore look at TrailingBytes themselves for their exit code.
    if (records.Unreadable()) {
        Complain(JoinPath(folderPath, records.FileName), records.Reason());
        return false;
    }
    if (records.TrailingBytes)
        Complain(JoinPath(folderPath, records.FileName),
            QStringLiteral("damaged: its last %1 bytes are not a whole record (Read beyond end of file)")
                .arg(records.TrailingBytes));
    return true;
}

// Reads a folder's records for the read-only commands, saying what went wrong.
bool readForQuery(int dirfd, const QByteArray &folderPath, TFolderRecords *records)
{
    ReadFolderRecords(dirfd, records);
    return complainOfRead(folderPath, *records);
}

} // namespace

// Plain output is made straight from the file by ListRecords; JSON needs the whole table in memory
// first. Both ways share complainOfRead, and both print what can be read of a file with a damaged
// tail while returning ExitFindings.
int CmdList(const TArgs &a)
{
    if (const int rc = wrongCount(a, 0, 1))
        return rc;
    const QByteArray folder = folderArgument(a, 0);
    const int fd = openFolder(folder);
    if (fd < 0)
        return ExitFindings;
    TFolderRecords r;
    int rc = ExitOk;
    if (!a.Json) {
        // Each record is read once, straight from the file, and its line made
        // on the way (see ListRecords).
        const TRecordFile f = OpenRecordFile(fd);
        // The outcome of the open is copied into r only so that complainOfRead can judge it as it
        // does for the other commands. Its table stays empty here.
        r.FileName = f.Name ? QByteArray(f.Name) : QByteArray();
        r.Status = f.Status;
        r.Error = f.Error;
        // What is left after the last whole record: a file of three records and 10 more bytes
        // gives 10.
        r.TrailingBytes = size_t(f.Size % int64_t(sizeof(TDescRecord)));
        if (!complainOfRead(folder, r) || r.TrailingBytes)
            rc = ExitFindings;
        if (f.Fd >= 0) {
            const TListResult listed = ListRecords(f.Fd, f.Size, fd);
            ::close(f.Fd);
            // The error is taken from the result and not from errno, which the close just above
            // may have changed.
            if (listed.Outcome == TListOutcome::Failed) {
                Complain(
                    JoinPath(folder, r.FileName), QStringLiteral("cannot be read: %1").arg(ErrnoText(listed.Error)));
                rc = ExitFindings;
            } else if (listed.Outcome == TListOutcome::Shortened) {
                const std::string message = ShortenedMessage(JoinPath(folder, r.FileName).toStdString());
                fwrite(message.data(), 1, message.size(), stderr);
                rc = ExitFindings;
            }
        }
        ::close(fd);
        return rc;
    }
    ReadFolderRecords(fd, &r);
    if (!complainOfRead(folder, r) || r.TrailingBytes)
        rc = ExitFindings;
    // A shortened file ends the command before any JSON is printed, while plain output may already
    // have written lines by the time it learns of this.
    if (r.Shortened) {
        const std::string message = ShortenedMessage(JoinPath(folder, r.FileName).toStdString());
        fwrite(message.data(), 1, message.size(), stderr);
        ::close(fd);
        return ExitFindings;
    }
    const std::vector<TDescRecord> &records = r.Table.Records;
    // The flags run parallel to records, index for index. All records are passed at once, since
    // whether one is superseded depends on the others.
    const std::vector<uint8_t> superseded = SupersededRecords(records.data(), records.size());
    QJsonArray json;
    for (size_t i = 0; i < records.size(); ++i) {
        const TDescRecord &rec = records[i];
        if (IsBlank(rec.Description) || superseded[i])
            continue;
        const QByteArray desc = TrimmedDescription(rec.Description);
        const QByteArray name = FileNameForRecord(fd, rec.FileName.Bytes());
        QJsonObject o;
        // JSON strings are Unicode, but a file name on disk may be any bytes. A name that is not
        // UTF-8 is shown decoded by FromAnsi, with its exact bytes in hex beside it so that a
        // script can still find the file: c, a, f and the byte E9 give nameBytes "636166e9".
        o[QStringLiteral("name")] = IsValidUtf8(name) ? QString::fromUtf8(name) : FromAnsi(name);
        if (!IsValidUtf8(name))
            o[QStringLiteral("nameBytes")] = QString::fromLatin1(name.toHex());
        // Descriptions always go through FromAnsi, without the UTF-8 test that names get.
        o[QStringLiteral("description")] = FromAnsi(desc);
        json.append(o);
    }
    // With nothing to list this still prints an empty array, so a reader of the output always has
    // valid JSON to parse at this point.
    Out(QJsonDocument(json).toJson(QJsonDocument::Indented));
    ::close(fd);
    return rc;
}

// Prints the description of one picture, looked up by the name its record would bear. The lookup
// goes by record, with no check here that the picture exists.
int CmdGet(const TArgs &a)
{
    if (const int rc = wrongCount(a, 1, 1))
        return rc;
    QByteArray folder, name;
    SplitPath(a.Positional[0], &folder, &name);
    const int fd = openFolder(folder);
    if (fd < 0)
        return ExitFindings;
    TFolderRecords r;
    const bool ok = readForQuery(fd, folder, &r);
    // RecordNameIn needs the open folder, so it runs before the close; the read result is tested
    // only afterwards, so that the descriptor is closed either way.
    const QByteArray recordName = RecordNameIn(fd, name);
    ::close(fd);
    if (!ok)
        return ExitFindings;
    const int i = EffectiveRecord(r.Table, recordName);
    // No record and a blank record look the same to the user: nothing is printed, not even an
    // empty line, and neither counts as a failure.
    if (i >= 0) {
        const QByteArray desc = TrimmedDescription(r.Table.Records[size_t(i)].Description);
        if (!desc.isEmpty())
            Out(TextForOutput(desc) + '\n');
    }
    return r.TrailingBytes ? ExitFindings : ExitOk;
}

// Serves both set and clear; clear is a set with an empty text. Everything that can be judged from
// the arguments alone is checked before EditFolder, so a refused text or name never touches the
// folder.
int CmdSet(const TArgs &a, bool clear)
{
    if (const int rc = wrongCount(a, clear ? 1 : 2, clear ? 1 : 2))
        return rc;
    const QByteArray path = a.Positional[0];
    QByteArray folder, name;
    SplitPath(path, &folder, &name);
    // These can only mean a folder. Refusing them here spares entering the folder and probing it
    // for writing.
    if (name.isEmpty() || name == "." || name == "..") {
        Complain(path, QStringLiteral("not a picture file"));
        return ExitFindings;
    }
    QByteArray text;
    if (!clear) {
        text = a.Positional[1];
        if (text == "-") {
            text.clear();
            char buf[4096];
            size_t n;
            // The size is tested after each read, so at most two full buffers, 8192 bytes, are
            // kept and endless input cannot fill the memory. Of the text's end just one line end
            // is dropped: "abc" with two newlines keeps the first.
            while ((n = fread(buf, 1, sizeof buf, stdin)) > 0 && text.size() <= 4096)
                text.append(buf, qsizetype(n));
            // The line end that echo and editors put after a text is not part of it.
            if (text.endsWith('\n'))
                text.chop(text.endsWith("\r\n") ? 2 : 1);
        }
    }
    const QByteArray stored = StoredTextFor(text);
    // Measured on the stored form, not on what was typed, since that is what has to fit in the
    // record: 255 bytes pass, 256 are refused.
    if (stored.size() > 255) {
        Complain(path,
            QStringLiteral("the description is too long: %1 bytes when stored, a record holds 255; nothing changed")
                .arg(stored.size()));
        return ExitFindings;
    }
    // Only standard input can bring a NUL in, because a program argument ends at its first one.
    if (stored.contains('\0')) {
        Complain(path, QStringLiteral("the description holds a NUL byte; nothing changed"));
        return ExitFindings;
    }
    const QByteArray recordName = RecordNameFor(name);
    if (recordName.size() > 255) {
        Complain(path, QStringLiteral("the name is longer than a record can hold"));
        return ExitFindings;
    }
    // By the time this runs EditFolder has made the folder the current one, so the bare name is
    // looked up there; path, as the user gave it, serves only for messages. Returning false means
    // that nothing is saved.
    return EditFolder(folder, [&](TEditFolder &f) {
        struct stat st;
        // Links are not followed: a link whose target is gone still counts as a file that can be
        // described, and a link to a folder is not taken for a folder.
        if (::fstatat(AT_FDCWD, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            Complain(path, ErrnoText(errno));
            f.Findings = true;
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            Complain(path, QStringLiteral("a folder, not a picture file"));
            f.Findings = true;
            return false;
        }
        // Named as the window names it among this folder's files.
        return f.SetDescription(RecordNameIn(AT_FDCWD, name), stored);
    });
}

// The search key is made once, and r and found live outside the walk so that their memory serves
// folder after folder.
int CmdFind(const TArgs &a)
{
    if (const int rc = wrongCount(a, 1, 2))
        return rc;
    const QByteArray textArg = a.Positional[0];
    const TSearchKey key = MakeSearchKey(IsValidUtf8(textArg) ? QString::fromUtf8(textArg) : FromAnsi(textArg));
    const QByteArray root = folderArgument(a, 1);
    bool trouble = false;
    TFolderRecords r;
    std::vector<TDescRecord> found;
    const auto matches = [&key](const TDescRecord &rec) { return DescriptionContains(rec.Description, key); };
    const bool opened = WalkForCommand(
        root, a.Recursive,
        [&](int dirfd, const QByteArray &folder) {
            FindInFolderRecords(dirfd, matches, &r, &found);
            // The return leaves this folder only; the walk goes on, and trouble keeps the failure
            // for the exit code.
            if (!complainOfRead(folder, r)) {
                trouble = true;
                return;
            }
            const QByteArray prefix = JoinPath(folder, QByteArray());
            for (const TDescRecord &rec : found)
                writeLine(dirfd, prefix, rec);
        },
        &trouble);
    if (!opened)
        return ExitFindings;
    return trouble ? ExitFindings : ExitOk;
}

// Findings are the result of this command, so they go to standard output through report, folders
// that cannot be read included. That is why it calls WalkFolders itself and not WalkForCommand,
// which would complain on standard error.
int CmdCheck(const TArgs &a)
{
    if (const int rc = wrongCount(a, 1, 1))
        return rc;
    const QByteArray root = a.Positional[0];
    bool findings = false;
    auto report = [&](const QByteArray &path, const QString &what) {
        Out(path + ": " + what.toUtf8() + '\n');
        findings = true;
    };
    TFolderRecords r; // one buffer for every folder of the walk
    const bool opened = WalkFolders(
        root, a.Recursive,
        [&](int dirfd, const QByteArray &folder) {
            ReadFolderRecords(dirfd, &r);
            const QByteArray file = JoinPath(folder, r.FileName);
            if (r.Status == TReadStatus::Special)
                report(file, QStringLiteral("damaged: not a regular file (a pipe, device, socket or folder)"));
            else if (r.Status == TReadStatus::Failed)
                report(file, QStringLiteral("damaged: unreadable (%1)").arg(ErrnoText(r.Error)));
            else if (r.TrailingBytes)
                report(file,
                    QStringLiteral("damaged: a short last piece of %1 bytes (Read beyond end of file)")
                        .arg(r.TrailingBytes));
            // A short last piece does not stop the check: Status is still Ok then, and the whole
            // records are compared with the files. An empty table needs no listing of the folder.
            if (r.Status != TReadStatus::Ok || r.Table.Records.empty())
                return;
            std::vector<TEntry> entries;
            if (!ListEntries(dirfd, &entries)) {
                report(folder, QStringLiteral("cannot be listed (%1)").arg(ErrnoText(errno)));
                return;
            }
            // Files per record name under the a-to-z rule.
            QHash<QByteArray, QList<QByteArray>> files;
            // Collected from all entries before the loop, since the record name of one file can
            // depend on the others in the folder.
            const QSet<QByteArray> rawNames = RawNamesOf(entries);
            for (const TEntry &e : entries)
                if (!e.Folder)
                    files[UpperAZ(RecordNameFor(e.Name, rawNames))].append(e.Name);
            // Counts every record, superseded ones too, under the same key as files. Records A.JPG
            // and a.jpg give a count of 2, yet are reported once, as the loop below passes over
            // those not in effect.
            QHash<QByteArray, int> recordCount;
            const TDescTable &t = r.Table;
            for (const TDescRecord &rec : t.Records)
                ++recordCount[UpperAZ(rec.FileName.Bytes())];
            for (int i = 0; i < int(t.Records.size()); ++i) {
                if (!IsEffective(t, i))
                    continue;
                const TDescRecord &rec = t.Records[size_t(i)];
                const QByteArray key = UpperAZ(rec.FileName.Bytes());
                const QByteArray shown = JoinPath(folder, FileNameForRecord(dirfd, rec.FileName.Bytes()));
                const auto matches = files.constFind(key);
                // A blank record without a picture loses nothing and is not reported. Clearing a
                // description can leave one, since SetDescription empties a record and does not
                // remove it.
                const bool described = !TrimmedDescription(rec.Description).isEmpty();
                if (matches == files.constEnd()) {
                    if (described)
                        report(shown, QStringLiteral("a record of an absent picture"));
                } else if (matches->size() > 1) {
                    // Two files such as IMG.JPG and img.jpg can stand side by side on Linux but
                    // share one key, so the record cannot tell which it describes. All are named
                    // in the message.
                    QByteArray names;
                    for (const QByteArray &n : *matches)
                        names += (names.isEmpty() ? "" : ", ") + n;
                    report(shown,
                        QStringLiteral("ambiguous: the record matches %1 files (%2)")
                            .arg(matches->size())
                            .arg(QString::fromUtf8(TextForOutput(names))));
                }
                // Independent of the tests above, so one record may be reported twice: for its
                // files and for its namesakes.
                if (const int n = recordCount.value(key); n > 1)
                    report(shown, QStringLiteral("ambiguous: %1 records bear this name (the last one counts)").arg(n));
            }
        },
        [&](const QByteArray &path, int err) {
            report(path, QStringLiteral("cannot be read (%1)").arg(ErrnoText(err)));
        });
    if (!opened) {
        Complain(root, errno == ENOTDIR ? QStringLiteral("not a folder") : ErrnoText(errno));
        return ExitFindings;
    }
    return findings ? ExitFindings : ExitOk;
}

} // namespace kelmora::cli
