// export and import of descript.ion files, and what the XMP commands share
// with them.
#include "cli/Interchange.h"
#include "cli/DescriptIon.h"
#include "platform/AnsiText.h"
#include "platform/Errors.h"
#include "platform/FileReplacement.h"

#include <QHash>
#include <fcntl.h>

namespace kelmora::cli {

namespace {

const QByteArray kIonName("descript.ion");

} // namespace

// Callers return the result at once when it is not zero, so ExitOk has to stay 0.
int FolderOnly(const TArgs &a)
{
    if (a.Positional.size() > 1) {
        Complain(QStringLiteral("%1: too many arguments").arg(QString::fromUtf8(a.Command)));
        return ExitUsage;
    }
    return ExitOk;
}

QByteArray FolderOf(const TArgs &a)
{
    return a.Positional.empty() ? QByteArray(".") : a.Positional[0];
}

// Replaces name in the current folder whole or not at all; false after a message.
bool WriteWhole(const QByteArray &folder, const QByteArray &name, const QByteArray &bytes)
{
    QString path;
    // The path is relative to the current folder, so the process must already be in that folder;
    // the folder argument serves only the messages.
    if (!TextPathFor(name, &path)) {
        Complain(JoinPath(folder, name), QStringLiteral("this name cannot be written by this build; skipped"));
        return false;
    }
    // Opening, writing and committing can each throw. The exception ends here as a message and
    // false, so a caller's loop over several files can go on.
    try {
        TFileReplacement out(path);
        out.Write(bytes.constData(), size_t(bytes.size()));
        out.Commit();
        return true;
    } catch (const Exception &e) {
        Complain(JoinPath(folder, name), QStringLiteral("cannot be written: %1").arg(e.Message()));
        return false;
    }
}

namespace {

// The text of a record's name, as a file manager shows the file's name.
QString nameText(const QByteArray &fileName)
{
    return IsValidUtf8(fileName) ? QString::fromUtf8(fileName) : FromAnsi(fileName);
}

// The folder's files by the text of their names; a name that is UTF-8 comes
// before one that only reads as that text in Windows-1252.
QHash<QString, QByteArray> filesByText(const std::vector<TEntry> &entries)
{
    QHash<QString, QByteArray> files;
    // QHash::insert replaces an existing value, so the pass that runs last wins. If one file is
    // named with the byte E9 and another with C3 A9, both read as "é", and the UTF-8 one, inserted
    // second, is kept. Swapping the loops would reverse that.
    for (const TEntry &e : entries)
        if (!e.Folder && !IsValidUtf8(e.Name))
            files.insert(nameText(e.Name), e.Name);
    for (const TEntry &e : entries)
        if (!e.Folder && IsValidUtf8(e.Name))
            files.insert(nameText(e.Name), e.Name);
    return files;
}

} // namespace

// Sets one imported description unless another is there and overwrite is off.
void ImportOne(TEditFolder &f, const QByteArray &fileName, const QString &text, bool overwrite, bool *changed)
{
    const QByteArray shown = JoinPath(f.Path, fileName);
    const QByteArray stored = ToAnsi(text);
    // The length is taken after conversion, since the limit applies to the stored form: a text of
    // 300 bytes in a UTF-8 file may still fit. It is tested before the bytes go into a
    // TShortString below.
    if (stored.size() > 255) {
        Complain(shown,
            QStringLiteral("the description is too long: %1 bytes when stored, a record holds 255; skipped")
                .arg(stored.size()));
        f.Findings = true;
        return;
    }
    // The name is resolved against the current folder, which must therefore be the folder of f.
    const QByteArray recordName = RecordNameIn(AT_FDCWD, fileName);
    const int i = EffectiveRecord(f.Records.Table, recordName);
    // No record and a record with a blank description both count as empty, so either can be filled
    // without --overwrite.
    const QByteArray old = i >= 0 ? TrimmedDescription(f.Records.Table.Records[size_t(i)].Description) : QByteArray();
    TShortString incoming;
    incoming.Assign(stored);
    // The new text goes through the same trimming as the old one, so "Beach " against a stored
    // "Beach" is no difference: nothing is changed and no finding is reported.
    const QByteArray now = TrimmedDescription(incoming);
    if (old == now)
        return;
    if (!old.isEmpty() && !overwrite) {
        Complain(shown, QStringLiteral("has another description, kept (--overwrite replaces it)"));
        f.Findings = true;
        return;
    }
    *changed = f.SetDescription(recordName, stored) || *changed;
}

// Goes through the records in file order and passes on the name of the file each stands for, with
// its trimmed description as text. File names are looked up in the current folder, so f's folder
// must have been entered.
void ForEachDescribed(const TEditFolder &f, const std::function<void(const QByteArray &, const QString &)> &fn)
{
    const TDescTable &t = f.Records.Table;
    for (int i = 0; i < int(t.Records.size()); ++i) {
        const TDescRecord &rec = t.Records[size_t(i)];
        const QByteArray desc = TrimmedDescription(rec.Description);
        // Only the last record of a name counts, even when it is blank: with a.jpg "x" followed by
        // a.jpg "", nothing is passed on for a.jpg, and the older text does not come back.
        if (!desc.isEmpty() && IsEffective(t, i))
            fn(FileNameForRecord(AT_FDCWD, rec.FileName.Bytes()), FromAnsi(desc));
    }
}

namespace {

// An empty result has two meanings: no option was given, or the name is unknown and bad is set.
// Callers must test bad before they use the result.
std::optional<TIonEncoding> encodingOption(const TArgs &a, bool *bad)
{
    *bad = false;
    if (a.Encoding.isEmpty())
        return std::nullopt;
    const auto e = IonEncodingFromName(a.Encoding);
    if (!e) {
        Complain(QStringLiteral("unknown encoding '%1' (utf-8, windows-1252, cp437 or cp850)")
                     .arg(QString::fromUtf8(a.Encoding)));
        *bad = true;
    }
    return e;
}

} // namespace

int CmdExportIon(const TArgs &a)
{
    if (const int rc = FolderOnly(a))
        return rc;
    bool bad = false;
    // An unknown name also becomes Utf8 here; the test of bad that follows keeps it from being
    // used.
    const TIonEncoding encoding = encodingOption(a, &bad).value_or(TIonEncoding::Utf8);
    if (bad)
        return ExitUsage;
    // Only descript.ion is written; the records are read, never saved.
    return EditFolder(FolderOf(a), [&](TEditFolder &f) {
        const QByteArray target = JoinPath(f.Path, kIonName);
        // Anything but Missing counts as existing, so a descript.ion that cannot be read, or is
        // not a regular file, is also left alone without --overwrite.
        if (ReadRegularFileAt(AT_FDCWD, kIonName).Status != TReadStatus::Missing && !a.Overwrite) {
            Complain(target, QStringLiteral("exists; not replaced (--overwrite replaces it)"));
            f.Findings = true;
            return false;
        }
        QByteArray bytes = IonFileStart(encoding);
        ForEachDescribed(f, [&](const QByteArray &fileName, const QString &text) {
            QString why;
            // An empty line means that the entry cannot be expressed, and why holds the reason.
            // The entry is reported and left out, and the export goes on with the others.
            const QByteArray line = FormatIonLine({nameText(fileName), text}, encoding, &why);
            if (line.isEmpty()) {
                Complain(JoinPath(f.Path, fileName), why + QStringLiteral("; not exported"));
                f.Findings = true;
            } else {
                bytes += line + "\r\n";
            }
        });
        // The file is written even when no entry made it in; it then holds only what IonFileStart
        // gave.
        if (!WriteWhole(f.Path, kIonName, bytes))
            f.Findings = true;
        return false;
    });
}

int CmdImportIon(const TArgs &a)
{
    if (const int rc = FolderOnly(a))
        return rc;
    bool bad = false;
    // Without the option the value stays empty, which leaves the choice of encoding to
    // ParseDescriptIon.
    const std::optional<TIonEncoding> encoding = encodingOption(a, &bad);
    if (bad)
        return ExitUsage;
    return EditFolder(FolderOf(a), [&](TEditFolder &f) {
        const QByteArray source = JoinPath(f.Path, kIonName);
        const TFileBytes file = ReadRegularFileAt(AT_FDCWD, kIonName);
        if (file.Status != TReadStatus::Ok) {
            Complain(source,
                file.Status == TReadStatus::Missing       ? QStringLiteral("File not found")
                    : file.Status == TReadStatus::Special ? QStringLiteral("not a regular file; not read")
                                                          : ErrnoText(file.Error));
            f.Findings = true;
            return false;
        }
        const TIonFile ion = ParseDescriptIon(file.Data, encoding);
        // Lines without a name count as a finding but do not stop the import; the entries that
        // were parsed are still applied.
        if (ion.BadLines) {
            Complain(source, QStringLiteral("%1 lines without a name were skipped").arg(ion.BadLines));
            f.Findings = true;
        }
        const QHash<QString, QByteArray> files = filesByText(f.Entries);
        bool changed = false;
        for (const TIonEntry &entry : ion.Entries) {
            // The lookup compares whole names and respects case, so an entry "IMG.JPG" does not
            // find a file "img.jpg". Folders are not in the table, so an entry for one is reported
            // as missing too.
            const auto it = files.constFind(entry.Name);
            if (it == files.constEnd()) {
                Complain(JoinPath(f.Path, entry.Name.toUtf8()), QStringLiteral("no such file in the folder; skipped"));
                f.Findings = true;
                continue;
            }
            ImportOne(f, *it, entry.Description, a.Overwrite, &changed);
        }
        // Stays false when each entry was skipped or already had the same description.
        return changed;
    });
}

} // namespace kelmora::cli
