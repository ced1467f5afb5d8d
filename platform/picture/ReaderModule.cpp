#include "platform/picture/ReaderModule.h"

#include <QByteArrayList>
#include <climits>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

#if !defined(KELMORA_MODULE_INSTALLED) || !defined(KELMORA_MODULE_BUILD_DIR) || !defined(KELMORA_BUILD_ROOT)
#error "the modules' places are set by the build"
#endif

namespace kelmora {

namespace {

QByteArray programFolder()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return QByteArray();
    QByteArray dir(self, n);
    dir.truncate(dir.lastIndexOf('/') + 1);
    return dir;
}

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
    const QByteArray dir = programFolder();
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

} // namespace kelmora
