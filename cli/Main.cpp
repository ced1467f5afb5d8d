// kelmora-desc-tool: the descriptions of Kelmora's folders from a terminal,
// the program that kelmora-desc becomes, with the same arguments, for every
// command but the plain listing (see FrontMain.cpp).
//
// This program holds every command but those that need the picture kinds or
// exiv2 (reattach and the XMP sidecars): it loads QtCore and little else, so
// that get, set, find and check start at once. Those commands run in a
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
