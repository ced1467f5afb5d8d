// kelmora-desc: the descriptions of Kelmora's folders from a terminal.
//
// This program holds every command but those that need the picture kinds or
// exiv2 (reattach and the XMP sidecars): it loads QtCore and little else, so
// that list, get, set, find and check start at once. Those commands run in a
// companion program with the same arguments (see MediaCommands.cpp).
#include "cli/Command.h"
#include "cli/MediaCommands.h"

int main(int argc, char **argv)
{
    // Arguments are taken as the bytes they are; no QCoreApplication is made,
    // so nothing decodes them.
    kelmora::cli::KeepArgumentsForCompanion(argv);
    std::vector<QByteArray> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return kelmora::cli::RunKelmoraDesc(args);
}
