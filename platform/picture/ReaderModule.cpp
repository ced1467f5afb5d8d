#include "platform/picture/ReaderModule.h"

#include "platform/Errors.h"
#include "platform/ProgramFolder.h"
#include "platform/metadata/ColorProfile.h"
#include "platform/metadata/Orientation.h"
#include "platform/picture/DecodedImage.h"
#include "platform/version/ElfSection.h"

#include <QFile>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>
#include <unistd.h>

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

void *ReaderModuleFunction(const char *file, const char *symbol, const QString &reader)
{
    QString error;
    if (void *address = ReaderModuleSymbol(file, symbol, &error))
        return address;
    throw EInvalidGraphic(QStringLiteral("The %1 reader cannot be loaded: %2").arg(reader, error));
}

QByteArrayList NeededLibraries(const QByteArray &path)
{
    const QString name = QString::fromLocal8Bit(path);
    // The entries are read in this machine's layout (<link.h>'s ElfW).
    QFile file(name);
    char ident[EI_NIDENT];
    if (!file.open(QIODevice::ReadOnly) || file.read(ident, sizeof ident) != qint64(sizeof ident)
        || ident[EI_CLASS] != (__ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32)
        || ident[EI_DATA] != (__BYTE_ORDER == __LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB))
        return {};
    constexpr qsizetype maxBytes = 4 << 20; // far more than a library's names
    const std::optional<QByteArray> dynamic = FindElfSectionInFile(name, ".dynamic", maxBytes);
    const std::optional<QByteArray> strings = FindElfSectionInFile(name, ".dynstr", maxBytes);
    if (!dynamic || !strings)
        return {};
    QByteArrayList names;
    for (qsizetype at = 0; at + qsizetype(sizeof(ElfW(Dyn))) <= dynamic->size(); at += sizeof(ElfW(Dyn))) {
        ElfW(Dyn) entry;
        std::memcpy(&entry, dynamic->constData() + at, sizeof entry);
        if (entry.d_tag == DT_NULL)
            break;
        if (entry.d_tag != DT_NEEDED)
            continue;
        // A name must end inside the string table.
        if (entry.d_un.d_val >= uint64_t(strings->size()))
            return {};
        const char *begin = strings->constData() + entry.d_un.d_val;
        const void *end = std::memchr(begin, '\0', size_t(strings->size()) - entry.d_un.d_val);
        if (!end)
            return {};
        names << QByteArray(begin, static_cast<const char *>(end) - begin);
    }
    return names;
}

} // namespace kelmora
