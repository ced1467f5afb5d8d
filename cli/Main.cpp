// kelmora-desc: the descriptions of Kelmora's folders from a terminal.
#include "cli/Command.h"

int main(int argc, char **argv)
{
    // Arguments are taken as the bytes they are; no QCoreApplication is made,
    // so nothing decodes them.
    std::vector<QByteArray> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return kelmora::cli::RunKelmoraDesc(args);
}
