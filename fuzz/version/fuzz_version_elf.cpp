// The version resource as the program finds it in an executable: the ELF
// section reader, on the whole image in memory and through the file routines
// (which read only the headers and the section: the two must agree), then the
// resource it yields.
#include "VersionFuzz.h"
#include "platform/version/ElfSection.h"

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
int g_fd = -1;
QString g_path;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_fd = ::memfd_create("fuzz_version_elf", MFD_CLOEXEC);
    if (g_fd < 0)
        std::abort();
    g_path = QStringLiteral("/proc/self/fd/%1").arg(g_fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView image(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray resource = kelmora::ExtractVersionResource(image);

    if (::ftruncate(g_fd, 0) != 0 || ::pwrite(g_fd, data, size, 0) != ssize_t(size))
        std::abort();
    if (kelmora::ReadVersionResource(g_path) != resource)
        std::abort();
    const std::optional<QByteArray> anySection = kelmora::FindElfSection(image, ".text", 4096);
    if (anySection && anySection->size() > 4096)
        std::abort();

    kelmora::fuzz::QueryVersionResource(resource);
    return 0;
}
