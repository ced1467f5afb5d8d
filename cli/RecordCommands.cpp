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
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Copies text to out with tabs, line breaks and backslashes escaped as
// escaped() writes them; returns the end.
char *putEscaped(char *out, const char *text, int size)
{
    int i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time while none needs a second look: as signed
    // bytes, tab, line feed and carriage return are below 14, and so is
    // every byte above 127.
    const __m128i below = _mm_set1_epi8(14);
    const __m128i backslash = _mm_set1_epi8('\\');
    for (; i + 16 <= size; i += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(c, below), _mm_cmpeq_epi8(c, backslash))) != 0)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), c);
        out += 16;
    }
#endif
    for (; i < size; ++i) {
        const char c = text[i];
        if (c != '\t' && c != '\n' && c != '\r' && c != '\\') {
            *out++ = c;
            continue;
        }
        *out++ = '\\';
        *out++ = c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
    }
    return out;
}

// Copies a stored text to out as TextForOutput gives it, escaped.
char *putText(char *out, const char *text, int size)
{
    if (QByteArrayView(text, size).isValidUtf8()) // ASCII included
        return putEscaped(out, text, size);
    const QByteArray *asUtf8 = Windows1252AsUtf8();
    for (int i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out = putEscaped(out, text + i, 1);
        } else {
            const QByteArray &u = asUtf8[c];
            std::memcpy(out, u.constData(), size_t(u.size()));
            out += u.size();
        }
    }
    return out;
}

// One output line: prefix, name, a tab, the description trimmed as shown,
// formatted in place (a stored byte takes at most three in UTF-8).
void writeLine(int dirfd, const QByteArray &prefix, const TDescRecord &rec)
{
    const TShortString &d = rec.Description;
    int begin, end;
    TrimmedBounds(d, &begin, &end);
    const TShortString &n = rec.FileName;
    char line[2 * 3 * 255 + 2];
    char *at = line;
    if (QByteArrayView(n.Chars, n.Length).isValidUtf8()) {
        at = putEscaped(at, n.Chars, n.Length);
    } else {
        // The file's own bytes when the folder holds that name, else its text.
        const QByteArray name = FileNameForRecord(dirfd, n.Bytes());
        at = putEscaped(at, name.constData(), int(name.size()));
    }
    *at++ = '\t';
    at = putText(at, d.Chars + begin, end - begin);
    *at++ = '\n';
    if (!prefix.isEmpty()) {
        char escapedPrefix[4096];
        if (prefix.size() <= qsizetype(sizeof escapedPrefix / 2))
            Out(escapedPrefix,
                size_t(putEscaped(escapedPrefix, prefix.constData(), int(prefix.size())) - escapedPrefix));
        else
            Out(escaped(prefix));
    }
    Out(line, size_t(at - line));
}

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

int CmdList(const TArgs &a)
{
    if (const int rc = wrongCount(a, 0, 1))
        return rc;
    const QByteArray folder = folderArgument(a, 0);
    const int fd = openFolder(folder);
    if (fd < 0)
        return ExitFindings;
    // Each record is written as it comes, straight from the file.
    TFolderRecords r;
    TRecordView view;
    view.Read(fd, folder, &r);
    const bool ok = complainOfRead(folder, r);
    QJsonArray json;
    const TDescRecord *records = view.Records();
    for (size_t i = 0; i < view.Count(); ++i) {
        const TDescRecord &rec = records[i];
        bool blank = true;
        for (int k = 0; k < rec.Description.Length && blank; ++k)
            blank = static_cast<unsigned char>(rec.Description.Chars[k]) <= 32;
        if (blank || !view.IsLastOfName(i))
            continue;
        if (a.Json) {
            const QByteArray desc = TrimmedDescription(rec.Description);
            const QByteArray name = FileNameForRecord(fd, rec.FileName.Bytes());
            QJsonObject o;
            o[QStringLiteral("name")] = IsValidUtf8(name) ? QString::fromUtf8(name) : FromAnsi(name);
            if (!IsValidUtf8(name))
                o[QStringLiteral("nameBytes")] = QString::fromLatin1(name.toHex());
            o[QStringLiteral("description")] = FromAnsi(desc);
            json.append(o);
        } else {
            writeLine(fd, QByteArray(), rec);
        }
    }
    if (a.Json)
        Out(QJsonDocument(json).toJson(QJsonDocument::Indented));
    ::close(fd);
    return ok && !r.TrailingBytes ? ExitOk : ExitFindings;
}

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
    const QByteArray recordName = RecordNameIn(fd, name);
    ::close(fd);
    if (!ok)
        return ExitFindings;
    const int i = EffectiveRecord(r.Table, recordName);
    if (i >= 0) {
        const QByteArray desc = TrimmedDescription(r.Table.Records[size_t(i)].Description);
        if (!desc.isEmpty())
            Out(TextForOutput(desc) + '\n');
    }
    return r.TrailingBytes ? ExitFindings : ExitOk;
}

int CmdSet(const TArgs &a, bool clear)
{
    if (const int rc = wrongCount(a, clear ? 1 : 2, clear ? 1 : 2))
        return rc;
    const QByteArray path = a.Positional[0];
    QByteArray folder, name;
    SplitPath(path, &folder, &name);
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
            while ((n = fread(buf, 1, sizeof buf, stdin)) > 0 && text.size() <= 4096)
                text.append(buf, qsizetype(n));
            // The line end that echo and editors put after a text is not part of it.
            if (text.endsWith('\n'))
                text.chop(text.endsWith("\r\n") ? 2 : 1);
        }
    }
    const QByteArray stored = StoredTextFor(text);
    if (stored.size() > 255) {
        Complain(path,
            QStringLiteral("the description is too long: %1 bytes when stored, a record holds 255; nothing changed")
                .arg(stored.size()));
        return ExitFindings;
    }
    if (stored.contains('\0')) {
        Complain(path, QStringLiteral("the description holds a NUL byte; nothing changed"));
        return ExitFindings;
    }
    const QByteArray recordName = RecordNameFor(name);
    if (recordName.size() > 255) {
        Complain(path, QStringLiteral("the name is longer than a record can hold"));
        return ExitFindings;
    }
    return EditFolder(folder, [&](TEditFolder &f) {
        struct stat st;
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
            if (r.Status != TReadStatus::Ok || r.Table.Records.empty())
                return;
            std::vector<TEntry> entries;
            if (!ListEntries(dirfd, &entries)) {
                report(folder, QStringLiteral("cannot be listed (%1)").arg(ErrnoText(errno)));
                return;
            }
            // Files per record name under the a-to-z rule.
            QHash<QByteArray, QList<QByteArray>> files;
            const QSet<QByteArray> rawNames = RawNamesOf(entries);
            for (const TEntry &e : entries)
                if (!e.Folder)
                    files[UpperAZ(RecordNameFor(e.Name, rawNames))].append(e.Name);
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
                const bool described = !TrimmedDescription(rec.Description).isEmpty();
                if (matches == files.constEnd()) {
                    if (described)
                        report(shown, QStringLiteral("a record of an absent picture"));
                } else if (matches->size() > 1) {
                    QByteArray names;
                    for (const QByteArray &n : *matches)
                        names += (names.isEmpty() ? "" : ", ") + n;
                    report(shown,
                        QStringLiteral("ambiguous: the record matches %1 files (%2)")
                            .arg(matches->size())
                            .arg(QString::fromUtf8(TextForOutput(names))));
                }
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
