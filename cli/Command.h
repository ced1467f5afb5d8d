// The commands of kelmora-desc and what they share: parsed arguments, output,
// messages and exit codes.
#pragma once

#include "cli/FolderRecords.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace kelmora::cli {

// Exit codes: everything done; findings or a refusal; a usage error.
enum TExit : int { ExitOk = 0, ExitFindings = 1, ExitUsage = 2 };

struct TArgs {
    QByteArray Command;
    std::vector<QByteArray> Positional; // as the command line gave them, bytes
    bool Recursive = false;
    bool Json = false;
    bool DryRun = false;
    bool Overwrite = false;
    bool Help = false;
    QByteArray Encoding; // empty unless --encoding was given
};

// Writes bytes to standard output (buffered, see Listing.h) and messages to
// standard error.
void Out(const QByteArray &bytes);
// "kelmora-desc: PATH: reason" on standard error.
void Complain(const QByteArray &path, const QString &reason);
void Complain(const QString &message);

int CmdList(const TArgs &a);
int CmdGet(const TArgs &a);
int CmdSet(const TArgs &a, bool clear);
int CmdFind(const TArgs &a);
int CmdCheck(const TArgs &a);
int CmdReattach(const TArgs &a);
int CmdExportIon(const TArgs &a);
int CmdImportIon(const TArgs &a);
int CmdExportXmp(const TArgs &a);
int CmdImportXmp(const TArgs &a);

// Help: the usage of one command ("" for the tool), or nullptr when unknown.
const char *CommandHelp(const QByteArray &command);

// Runs the tool on its arguments (bytes, without the program name).
int RunKelmoraDesc(const std::vector<QByteArray> &args);

// One folder being edited: its records and its entries, with the current
// folder made the folder itself.
struct TEditFolder {
    QByteArray Path; // as the user gave it
    TFolderRecords Records;
    std::vector<TEntry> Entries;
    bool Findings = false; // something was refused or left alone: exit 1

    // Sets the description of the records of a file's name (all of them, so
    // that every reader sees it), adding one when there is none; an empty text
    // adds nothing. Returns whether a stored byte changed.
    bool SetDescription(const QByteArray &recordName, const QByteArray &stored);
};

// Walks the folders of root (see TreeWalk.h) for a command: a folder that is
// skipped is named on standard error and sets *trouble; false, after a
// message, when root itself cannot be opened.
bool WalkForCommand(
    const QByteArray &root, bool recursive, const std::function<void(int, const QByteArray &)> &visit, bool *trouble);

// Applies changes to the descriptions of one folder: enters it, refuses a
// folder that fails the write probe or whose description file exists but
// cannot be read, lets change edit the records (true: something changed) and
// saves them durably. Messages name folderPath. Returns an exit code.
int EditFolder(const QByteArray &folderPath, const std::function<bool(TEditFolder &)> &change);

} // namespace kelmora::cli
