// The companion of kelmora-desc that runs the commands needing the picture
// kinds and exiv2; kelmora-desc hands those commands over to it. It takes the
// same arguments and runs every command the same way.
#include "cli/Command.h"

int main(int argc, char **argv)
{
    std::vector<QByteArray> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return kelmora::cli::RunKelmoraDesc(args);
}
