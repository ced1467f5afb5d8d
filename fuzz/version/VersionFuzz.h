// What both version fuzz targets do with a version resource: make the block
// that GetFileVersionInfoA would fill and query it as the start-up does, plus
// queries that exercise the key matching. Every answer must lie inside the
// block. The block is allocated at exactly
// its size, so that AddressSanitizer sees any byte read past it.
#pragma once

#include "platform/version/VersionInfo.h"
#include "platform/version/VersionResource.h"

#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kelmora::fuzz
{

inline void QueryVersionResource(QByteArrayView resource)
{
    const qsizetype length = VersionResourceLength(resource);
    if (length < 0 || length > resource.size())
        std::abort();
    if (length > 0) {
        ForEachVersionText(resource.first(length), [&](const VersionValue &v) {
            if (v.offset < 0 || v.size < 0 || v.offset + v.size > length)
                std::abort();
            static_cast<void>(VersionText(resource.first(length), v));
        });
    }

    const uint32_t size = VersionInfoBlockSize(resource);
    if ((size == 0) != (length == 0))
        std::abort();
    if (size == 0)
        return;
    auto block = std::make_unique<char[]>(size);
    if (FillVersionInfoBlock(resource, size - 1, block.get()))
        std::abort(); // too small a block is refused
    if (!FillVersionInfoBlock(resource, size, block.get()))
        std::abort();

    static const QStringList queries = [] {
        QStringList q{QStringLiteral("\\"), QStringLiteral("\\VarFileInfo\\Translation"),
            QStringLiteral("\\\\stringfileinfo\\\\040904e4\\\\COMMENTS\\\\"), QStringLiteral(""),
            QStringLiteral("\\StringFileInfo"), QStringLiteral("\\StringFileInfo\\040904E4")};
        for (const char *key : {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                 "LegalTrademarks", "OriginalFilename", "ProductName", "ProductVersion", "Comments"})
            q << QStringLiteral("\\StringFileInfo\\040904E4\\") + QLatin1String(key);
        return q;
    }();
    const char *const begin = block.get();
    const char *const end = begin + size;
    for (const QString &q : queries) {
        const void *buffer = nullptr;
        uint32_t len = 0;
        if (!VerQueryValueA(block.get(), q, &buffer, &len))
            continue;
        const char *p = static_cast<const char *>(buffer);
        if (p < begin || p > end || len > size_t(end - p))
            std::abort();
    }
}

} // namespace kelmora::fuzz
