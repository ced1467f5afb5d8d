// kelmora-desc as it is started: the plain listing ("list" or "list FOLDER")
// is answered here, by a program that loads no Qt and lists large files on a
// few threads; every other command, option or case that needs a message
// (a folder that cannot be opened, a description file that is missing,
// damaged or unreadable) makes the process the full tool, with the same
// arguments, so that its output, messages and exit code are the tool's own.
#include "cli/Listing.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#ifndef KELMORA_DESC_TOOL
#error "the full tool's name is set by the build"
#endif

namespace {

// Beside this program (a build folder), else where the package installs it
// relative to the program's folder.
std::string toolPath()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return std::string();
    std::string dir(self, size_t(n));
    dir.resize(dir.rfind('/') + 1);
    for (const char *relative : {KELMORA_DESC_TOOL, KELMORA_DESC_TOOL_INSTALLED}) {
        const std::string path = dir + relative;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return dir + KELMORA_DESC_TOOL_INSTALLED;
}

[[noreturn]] void becomeTool(char **argv)
{
    kelmora::cli::FlushOut();
    const std::string path = toolPath();
    if (!path.empty())
        ::execv(path.c_str(), argv);
    const int err = errno;
    std::fprintf(stderr, "kelmora-desc: %s: cannot be started: %s\n", path.empty() ? KELMORA_DESC_TOOL : path.c_str(),
        std::strerror(err));
    std::_Exit(1);
}

// The folder of a plain listing, or nullptr when the arguments ask for
// anything else: no option of any kind, at most one folder.
const char *plainListing(int argc, char **argv)
{
    if (argc < 2 || argc > 3 || std::strcmp(argv[1], "list") != 0)
        return nullptr;
    if (argc == 2)
        return ".";
    const char *folder = argv[2];
    return folder[0] == '-' && folder[1] != '\0' ? nullptr : folder;
}

std::string joinPath(const std::string &folder, const char *name)
{
    if (folder.empty() || folder == ".")
        return name;
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace kelmora::cli;
    const char *folder = plainListing(argc, argv);
    if (!folder)
        becomeTool(argv);
    const int dirfd = ::open(folder, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (dirfd < 0)
        becomeTool(argv);
    const TRecordFile f = OpenRecordFile(dirfd);
    if (f.Status != TReadStatus::Ok || f.Size % int64_t(sizeof(kelmora::TDescRecord)) != 0)
        becomeTool(argv);
    const TListResult listed = ListRecords(f.Fd, f.Size, dirfd);
    if (listed.Outcome == TListOutcome::Failed)
        becomeTool(argv); // nothing was written: the tool says why
    if (listed.Outcome == TListOutcome::Shortened) {
        const std::string message = ShortenedMessage(joinPath(folder, f.Name));
        std::fwrite(message.data(), 1, message.size(), stderr);
        return 1;
    }
    return 0;
}
