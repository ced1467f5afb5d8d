/*
 * Turns the argument list into a TArgs, finds the command in a table, runs it and hands back its
 * exit code. It also holds what the commands share: printing, complaining, walking folders and
 * editing one folder. Results are buffered by Out while messages go straight to standard error, so
 * each complaint flushes the buffer first. An edit goes through EditFolder, which proves the
 * folder writable, reads its records, lets the command change them in memory and saves only when
 * the command says that something changed.
 */
#include "cli/Command.h"

#include "cli/TreeWalk.h"
#include "platform/Errors.h"
#include "platform/WriteProbe.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kelmora::cli {

namespace {

// Run is a plain function pointer, so a lambda in the table must capture nothing; set and clear
// use one to fix the second argument of CmdSet.
struct TCommand {
    const char *Name;
    const char *Second; // "descript.ion" or "xmp" for export and import
    int (*Run)(const TArgs &);
};

const TCommand kCommands[] = {
    {"list", nullptr, CmdList},
    {"get", nullptr, CmdGet},
    {"set", nullptr, [](const TArgs &a) { return CmdSet(a, false); }},
    {"clear", nullptr, [](const TArgs &a) { return CmdSet(a, true); }},
    {"find", nullptr, CmdFind},
    {"check", nullptr, CmdCheck},
    {"reattach", nullptr, CmdReattach},
    {"export", "descript.ion", CmdExportIon},
    {"import", "descript.ion", CmdImportIon},
    {"export", "xmp", CmdExportXmp},
    {"import", "xmp", CmdImportXmp},
};

// For mistakes found before a command runs. A topic of "find" gives "kelmora-desc find --help", an
// empty one "kelmora-desc --help". ExitUsage is returned so that callers can return the call
// itself.
int usage(const QByteArray &command, const QString &message)
{
    Complain(message);
    const QByteArray topic = command.isEmpty() ? QByteArray() : command;
    fprintf(
        stderr, "Try 'kelmora-desc %s%s--help' for more information.\n", topic.constData(), topic.isEmpty() ? "" : " ");
    return ExitUsage;
}

} // namespace

void Out(const QByteArray &bytes)
{
    Out(bytes.constData(), size_t(bytes.size()));
}

// Without the flush, a message could appear on a terminal ahead of output written before it. The
// path goes out as its raw bytes, so it matches the name on disk even when that is not UTF-8.
void Complain(const QByteArray &path, const QString &reason)
{
    FlushOut();
    const QByteArray line = "kelmora-desc: " + path + ": " + reason.toUtf8() + '\n';
    fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

void Complain(const QString &message)
{
    FlushOut();
    const QByteArray line = "kelmora-desc: " + message.toUtf8() + '\n';
    fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// Gives the text to every record that matches, not just to the one in effect, so that namesakes
// cannot disagree. The result is true only if some text really differed, which spares EditFolder a
// save when the same text is set again.
bool TEditFolder::SetDescription(const QByteArray &recordName, const QByteArray &stored)
{
    TDescTable &t = Records.Table;
    bool changed = false;
    bool any = false;
    t.ForEachMatch(recordName.constData(), int(recordName.size()), [&](int i) {
        any = true;
        TShortString &d = t.Records[size_t(i)].Description;
        if (d.Bytes() != stored) {
            d.Assign(stored);
            changed = true;
        }
    });
    // An empty text adds no record, so clearing a picture that has none changes nothing. Append
    // may move the records in memory, hence the index and no kept reference.
    if (!any && !stored.isEmpty()) {
        t.Records[size_t(t.Append(recordName))].Description.Assign(stored);
        changed = true;
    }
    return changed;
}

// The trouble flag is only ever raised here, so the caller must start it at false. A false result
// means that the root itself could not be opened, which has then been complained of.
bool WalkForCommand(
    const QByteArray &root, bool recursive, const std::function<void(int, const QByteArray &)> &visit, bool *trouble)
{
    const bool opened = WalkFolders(root, recursive, visit, [&](const QByteArray &path, int err) {
        Complain(path, QStringLiteral("skipped: %1").arg(ErrnoText(err)));
        *trouble = true;
    });
    if (!opened)
        Complain(root, errno == ENOTDIR ? QStringLiteral("not a folder") : ErrnoText(errno));
    return opened;
}

// Leaves the process in the edited folder: all later steps work on the current folder, and
// folderPath is used only in messages. The order matters, as each check that fails returns before
// change has run and so before anything is saved.
int EditFolder(const QByteArray &folderPath, const std::function<bool(TEditFolder &)> &change)
{
    if (!EnterFolder(folderPath)) {
        Complain(folderPath, ErrnoText(errno));
        return ExitFindings;
    }
    TEditFolder folder;
    folder.Path = folderPath;
    {
        TWriteProbe probe;
        if (!probe.Create(QStringLiteral("."))) {
            Complain(folderPath, QStringLiteral("the folder cannot be written (read-only); nothing changed"));
            return ExitFindings;
        }
        try {
            // Removed explicitly, so that a failure is reported and ends the edit before the
            // records are read.
            probe.Remove();
        } catch (const Exception &e) {
            Complain(folderPath, e.Message());
            return ExitFindings;
        }
    }
    folder.Records = ReadFolderRecords(AT_FDCWD);
    const QByteArray descPath = JoinPath(folderPath, folder.Records.FileName);
    if (folder.Records.Unreadable()) {
        // Saving now would replace descriptions that were never read.
        Complain(
            descPath, folder.Records.Reason() + QStringLiteral("; it is kept, nothing changed (File access denied)"));
        return ExitFindings;
    }
    if (folder.Records.TrailingBytes)
        Complain(descPath,
            QStringLiteral("damaged: its last %1 bytes are not a whole record (Read beyond end of file); a save "
                           "keeps every whole record")
                .arg(folder.Records.TrailingBytes));
    if (!ListEntries(AT_FDCWD, &folder.Entries)) {
        Complain(folderPath, ErrnoText(errno));
        return ExitFindings;
    }
    // When nothing changed the file is not written at all, so a damaged tail stays as it was.
    // Findings is kept apart from this: it sets the exit code whether or not there was a save.
    if (change(folder)) {
        try {
            SaveCurrentFolder(folder.Records.Table);
        } catch (const Exception &e) {
            Complain(JoinPath(folderPath, "@.KMD"), QStringLiteral("cannot be saved: %1").arg(e.Message()));
            return ExitFindings;
        }
    }
    return folder.Findings ? ExitFindings : ExitOk;
}

// Options may stand anywhere among the words until "--", after which everything is a word: "find
// -- -r" searches for the text "-r". A lone "-" is a word too, which CmdSet relies on for reading
// standard input.
int RunKelmoraDesc(const std::vector<QByteArray> &argv)
{
    TArgs a;
    std::vector<QByteArray> words;
    bool options = true;
    for (size_t i = 0; i < argv.size(); ++i) {
        const QByteArray &w = argv[i];
        if (options && w == "--") {
            options = false;
        } else if (options && w.size() > 1 && w.startsWith('-')) {
            if (w == "-r" || w == "--recursive")
                a.Recursive = true;
            else if (w == "--json")
                a.Json = true;
            else if (w == "--dry-run")
                a.DryRun = true;
            else if (w == "--overwrite")
                a.Overwrite = true;
            else if (w == "-h" || w == "--help")
                a.Help = true;
            else if (w == "--encoding" && i + 1 < argv.size())
                a.Encoding = argv[++i];
            else if (w.startsWith("--encoding="))
                a.Encoding = w.mid(11);
            else
                return usage(words.empty() ? QByteArray() : words[0],
                    QStringLiteral("unknown option '%1'").arg(QString::fromUtf8(w)));
            // Catches an empty value in both spellings. Here w still refers to the option and not
            // to its value, although i may have moved on.
            if ((w == "--encoding" || w.startsWith("--encoding=")) && a.Encoding.isEmpty())
                return usage(QByteArray(), QStringLiteral("--encoding needs a value"));
        } else {
            words.push_back(w);
        }
    }
    if (words.empty()) {
        fputs(CommandHelp(""), a.Help ? stdout : stderr);
        return a.Help ? ExitOk : ExitUsage;
    }
    a.Command = words[0];
    // "export xmp pics" becomes the command "export xmp" with the one positional "pics". A lone
    // "export" keeps its single word, matches no table entry and can end at the hint after the
    // loop.
    const bool twoWords = a.Command == "export" || a.Command == "import";
    if (twoWords && words.size() > 1)
        a.Command += ' ' + words[1];
    a.Positional.assign(words.begin() + (twoWords && words.size() > 1 ? 2 : 1), words.end());
    const char *help = CommandHelp(a.Command);
    if (!help)
        return usage(QByteArray(), QStringLiteral("unknown command '%1'").arg(QString::fromUtf8(a.Command)));
    if (a.Help) {
        fputs(help, stdout);
        return ExitOk;
    }
    for (const TCommand &c : kCommands) {
        const QByteArray name = c.Second ? QByteArray(c.Name) + ' ' + c.Second : QByteArray(c.Name);
        if (name != a.Command)
            continue;
        const int rc = c.Run(a);
        // Commands leave their last output in the buffer, so it is written out here, before the
        // hint and before the program ends.
        FlushOut();
        if (rc == ExitUsage)
            fprintf(stderr, "Try 'kelmora-desc %s --help' for more information.\n", a.Command.constData());
        return rc;
    }
    if (twoWords)
        return usage(a.Command, QStringLiteral("%1: say descript.ion or xmp").arg(QString::fromUtf8(a.Command)));
    return usage(QByteArray(), QStringLiteral("unknown command '%1'").arg(QString::fromUtf8(a.Command)));
}

} // namespace kelmora::cli
