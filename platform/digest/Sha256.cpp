/*
 * Forwards hashing to a function looked up in a separately loaded module, and returns false when
 * that function is unavailable or itself reports failure.
 */
#include "platform/digest/Sha256.h"

#include "platform/picture/ReaderModule.h"

#include <QDebug>

namespace kelmora {

namespace {

decltype(&KelmoraSha256) moduleSha256()
{
    // Resolved once, by whichever thread takes the first digest.
    static const auto function = [] {
        QString error;
        auto *address
            = reinterpret_cast<decltype(&KelmoraSha256)>(ReaderModuleSymbol(DigestModuleFile, "KelmoraSha256", &error));
        // Logged once at most: the null result is kept too, so a failed load is not tried again.
        if (!address)
            qWarning().noquote() << QStringLiteral("The digest module cannot be loaded: %1").arg(error);
        return address;
    }();
    return function;
}

} // namespace

bool Sha256(const void *data, size_t size, unsigned char *digest)
{
    const auto function = moduleSha256();
    return function && function(data, size, digest);
}

} // namespace kelmora
