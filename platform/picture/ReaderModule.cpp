#include "platform/picture/ReaderModule.h"

#include "platform/Errors.h"
#include "platform/ProgramFolder.h"
#include "platform/metadata/ColorProfile.h"
#include "platform/metadata/Orientation.h"
#include "platform/picture/DecodedImage.h"

#include <QFile>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#if !defined(KELMORA_MODULE_INSTALLED) || !defined(KELMORA_MODULE_BUILD_DIR) || !defined(KELMORA_BUILD_ROOT)
#error "the modules' places are set by the build"
#endif

namespace kelmora {

namespace {

// What the modules take from the program. A program links an object of the
// core only when it refers to it; referring to these here, where every module
// is opened, makes each program that can open a module hold all of them.
[[gnu::used]] const void *const ModulesTakeFromTheProgram[]
    = {&typeid(TDecodedImage), reinterpret_cast<const void *>(&ConvertToSrgb),
        reinterpret_cast<const void *>(&UprightSize), reinterpret_cast<const void *>(&ThrowNotValid)};

struct OpenedModule {
    void *handle = nullptr;
    QString error;
};

const OpenedModule &openModule(const char *file)
{
    static std::mutex lock;
    static std::map<std::string, OpenedModule> opened;
    const std::lock_guard guard(lock);
    auto [it, fresh] = opened.try_emplace(file);
    if (fresh) {
        const QByteArray path = ReaderModulePath(file);
        if (path.isEmpty())
            it->second.error = QStringLiteral("%1: not found").arg(QString::fromLatin1(file));
        // Every symbol is bound now: a module that does not fit this program
        // fails here, not in the middle of a decode. It is never closed.
        else if (!(it->second.handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL)))
            it->second.error = QString::fromLocal8Bit(::dlerror());
    }
    return it->second;
}

} // namespace

QByteArray ReaderModulePath(const char *file)
{
    const QByteArray dir = ProgramFolder();
    if (dir.isEmpty())
        return QByteArray();
    QByteArrayList candidates{dir + file, dir + KELMORA_MODULE_INSTALLED + file};
    // A program of the build folder (the tests) finds the modules built there;
    // an installed program never looks into a build folder.
    if (dir.startsWith(KELMORA_BUILD_ROOT "/"))
        candidates << QByteArray(KELMORA_MODULE_BUILD_DIR "/") + file;
    for (const QByteArray &path : candidates)
        if (::access(path.constData(), R_OK) == 0)
            return path;
    return QByteArray();
}

void *ReaderModuleSymbol(const char *file, const char *symbol, QString *error)
{
    const OpenedModule &module = openModule(file);
    if (!module.handle) {
        *error = module.error;
        return nullptr;
    }
    void *address = ::dlsym(module.handle, symbol);
    if (!address)
        *error = QString::fromLocal8Bit(::dlerror());
    return address;
}

// glibc's <elf.h> gives the layout; no library reads a dynamic section
// without loading the object, and this is all that is asked of one.
QByteArrayList NeededLibraries(const QByteArray &path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    const uchar *bytes = size > qint64(sizeof(ElfW(Ehdr))) ? file.map(0, size) : nullptr;
    if (!bytes)
        return {};
    // Whether [offset, offset + length) lies inside the file.
    auto inside = [size](uint64_t offset, uint64_t length) {
        return offset <= uint64_t(size) && length <= uint64_t(size) - offset;
    };
    ElfW(Ehdr) header;
    std::memcpy(&header, bytes, sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != (__ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32)
        || header.e_ident[EI_DATA] != (__BYTE_ORDER == __LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB)
        || header.e_type != ET_DYN || header.e_phentsize != sizeof(ElfW(Phdr))
        || !inside(header.e_phoff, uint64_t(header.e_phnum) * sizeof(ElfW(Phdr))))
        return {};
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    std::memcpy(segments.data(), bytes + header.e_phoff, segments.size() * sizeof(ElfW(Phdr)));
    // The dynamic section names its string table by address: the file
    // offset is found through the loaded segment that holds it.
    auto fileOffset = [&segments](uint64_t address, uint64_t *offset) {
        for (const ElfW(Phdr) & s : segments)
            if (s.p_type == PT_LOAD && address >= s.p_vaddr && address - s.p_vaddr < s.p_filesz) {
                *offset = address - s.p_vaddr + s.p_offset;
                return true;
            }
        return false;
    };
    for (const ElfW(Phdr) & dynamic : segments) {
        if (dynamic.p_type != PT_DYNAMIC || !inside(dynamic.p_offset, dynamic.p_filesz))
            continue;
        std::vector<uint64_t> needed;
        uint64_t strtab = 0, strsz = 0;
        for (uint64_t at = dynamic.p_offset; at + sizeof(ElfW(Dyn)) <= dynamic.p_offset + dynamic.p_filesz;
             at += sizeof(ElfW(Dyn))) {
            ElfW(Dyn) entry;
            std::memcpy(&entry, bytes + at, sizeof entry);
            if (entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag == DT_NEEDED)
                needed.push_back(entry.d_un.d_val);
            else if (entry.d_tag == DT_STRTAB)
                strtab = entry.d_un.d_ptr;
            else if (entry.d_tag == DT_STRSZ)
                strsz = entry.d_un.d_val;
        }
        uint64_t strings = 0;
        if (!fileOffset(strtab, &strings) || !inside(strings, strsz))
            return {};
        QByteArrayList names;
        for (const uint64_t name : needed) {
            if (name >= strsz)
                return {};
            const char *begin = reinterpret_cast<const char *>(bytes + strings + name);
            const void *end = std::memchr(begin, '\0', strsz - name);
            if (!end)
                return {};
            names << QByteArray(begin, static_cast<const char *>(end) - begin);
        }
        return names;
    }
    return {};
}

} // namespace kelmora
