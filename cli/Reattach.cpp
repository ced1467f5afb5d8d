#include "cli/Reattach.h"

#include "cli/Command.h"
#include "cli/FolderRecords.h"
#include "descriptions/DescFile.h"
#include "descriptions/Reattach.h"
#include "platform/Errors.h"
#include "platform/FileIO.h"
#include "platform/NativeName.h"
#include "platform/lists/FileMask.h"
#include "platform/lists/FolderReader.h"
#include "platform/picture/Picture.h"

namespace kelmora::cli {

// The folder is loaded as the window loads it (its pictures, the description
// file read into their records with the absent pictures' records beside them)
// and handed to the window's own re-attach, so both follow one rule.
TReattachResult ReattachFolder(
    int, const QByteArray &path, bool dryRun, const std::function<void(const QByteArray &)> &say)
{
    TReattachResult r;
    const QString folder = FromNativeName(path);
    try {
        RegisterStandardPictureKinds();
        const TFileMask mask(TPicture::FileMask());
        QStringList names = ReadFolderNames(folder, TEntryKind::Files, &mask);
        SortNames(names);
        TDescTable table;
        table.Rebuild(names);
        table.FilePath = DescFilePath(folder);
        // Only "@.KMD" itself: a legacy name is renamed by a load, which a
        // dry run must not do.
        if (!FileExists(table.FilePath))
            return r;
        if (!ReadDescFile(table, table.FilePath, TReadOpenMode::ReadOnly) || table.Unread) {
            r.Error = QStringLiteral("the description file cannot be read");
            return r;
        }
        std::vector<bool> described(table.Records.size());
        for (size_t i = 0; i < table.Records.size(); ++i)
            described[i] = table.Records[i].Description.Length > 0;
        const std::vector<TDescRecord> absentBefore = table.Absent;
        const TReattachOutcome outcome = ReattachAbsent(table, folder);
        r.Reattached = outcome.Attached;
        r.Ambiguous = outcome.Ambiguous;
        // Which absent record each picture took: the one of the same text that
        // is no longer absent.
        for (size_t i = 0; i < table.Records.size(); ++i) {
            if (described[i] || table.Records[i].Description.Length == 0)
                continue;
            QByteArray old = "?";
            for (const TDescRecord &a : absentBefore) {
                TShortString text;
                AssignTrimmed(text, a.Description);
                if (text.Bytes() == table.Records[i].Description.Bytes()) {
                    old = a.FileName.Bytes();
                    break;
                }
            }
            say(TextForOutput(old) + " -> " + ToNativeName(names[qsizetype(i)]));
        }
        if (!dryRun && outcome.Attached > 0)
            SaveDescTable(table);
    } catch (const Exception &e) {
        r.Error = e.Message();
    }
    return r;
}

int CmdReattach(const TArgs &a)
{
    if (a.Positional.empty()) {
        Complain(QStringLiteral("reattach: missing argument"));
        return ExitUsage;
    }
    if (a.Positional.size() > 1) {
        Complain(QStringLiteral("reattach: too many arguments"));
        return ExitUsage;
    }
    const QByteArray root = a.Positional[0];
    bool trouble = false;
    int total = 0;
    const bool opened = WalkForCommand(
        root, a.Recursive,
        [&](int dirfd, const QByteArray &folder) {
            const TReattachResult r
                = ReattachFolder(dirfd, folder, a.DryRun, [](const QByteArray &line) { Out(line + '\n'); });
            total += r.Reattached;
            if (!r.Error.isEmpty()) {
                Complain(folder, r.Error);
                trouble = true;
            }
            if (r.Ambiguous) {
                Complain(folder, QStringLiteral("%1 pictures left alone: several records match").arg(r.Ambiguous));
                trouble = true;
            }
        },
        &trouble);
    if (!opened)
        return ExitFindings;
    Out(QByteArray::number(total)
        + (a.DryRun ? " descriptions would be re-attached\n" : " descriptions re-attached\n"));
    return trouble ? ExitFindings : ExitOk;
}

} // namespace kelmora::cli
