// reattach, export xmp and import xmp in kelmora-desc itself: the process
// becomes the companion program (the same process, so its output, messages and
// exit code are the command's), which links the picture kinds and exiv2 that
// these commands need and the others do not.
#include "cli/MediaCommands.h"
#include "cli/Command.h"
#include "platform/ProgramFolder.h"

#include <cerrno>
#include <unistd.h>

#ifndef KELMORA_DESC_COMPANION
#error "the companion program's name is set by the build"
#endif

namespace kelmora::cli {

namespace {

char **g_argv = nullptr;

// Beside this program (a build folder), else where the package installs it
// relative to the program's folder.
QByteArray companionPath()
{
    const QByteArray dir = ProgramFolder();
    if (dir.isEmpty())
        return QByteArray();
    for (const char *relative : {KELMORA_DESC_COMPANION, KELMORA_DESC_COMPANION_INSTALLED}) {
        const QByteArray path = dir + relative;
        if (::access(path.constData(), X_OK) == 0)
            return path;
    }
    return dir + KELMORA_DESC_COMPANION_INSTALLED;
}

int runCompanion(const TArgs &)
{
    FlushOut();
    const QByteArray path = companionPath();
    if (g_argv && !path.isEmpty())
        ::execv(path.constData(), g_argv);
    Complain(path.isEmpty() ? QByteArray(KELMORA_DESC_COMPANION) : path,
        QStringLiteral("cannot be started: %1").arg(ErrnoText(errno)));
    return ExitFindings;
}

} // namespace

void KeepArgumentsForCompanion(char **argv)
{
    g_argv = argv;
}

int CmdReattach(const TArgs &a)
{
    return runCompanion(a);
}

int CmdExportXmp(const TArgs &a)
{
    return runCompanion(a);
}

int CmdImportXmp(const TArgs &a)
{
    return runCompanion(a);
}

} // namespace kelmora::cli
