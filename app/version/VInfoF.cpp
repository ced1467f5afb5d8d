/*
 * Turns a file's version resource into display texts. The whole resource is loaded into one
 * buffer, and the numbers and strings are then looked up in it by path. The two groups are
 * independent: the numbers come from the binary fixed block, the strings from a string table, so
 * either can be filled while the other stays empty.
 */
#include "app/version/VInfoF.h"

#include "platform/AnsiText.h"
#include "platform/version/VersionInfo.h"

#include <QtEndian>
#include <cstring>
#include <vector>

namespace kelmora {

void ReadVersionInfo(TVersionStrings &texts, const QString &path)
{
    // Cleared first, so an early return leaves no text from an earlier call.
    texts = TVersionStrings{};
    uint32_t handle = 0;
    const uint32_t size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0)
        return;
    // Released on every way out of this routine.
    std::vector<char> buffer(size);
    if (!GetFileVersionInfoA(path, 0, size, buffer.data()))
        return;

    const void *value = nullptr;
    uint32_t length = 0;
    if (VerQueryValueA(buffer.data(), QStringLiteral("\\"), &value, &length) && length >= sizeof(VSFixedFileInfo)) {
        VSFixedFileInfo info;
        std::memcpy(&info, value, sizeof info);
        // A wrong signature skips the numbers alone; the strings below are still read.
        if (qFromLittleEndian(info.dwSignature) == kFixedFileInfoSignature) {
            const uint32_t ms = qFromLittleEndian(info.dwFileVersionMS);
            const uint32_t ls = qFromLittleEndian(info.dwFileVersionLS);
            texts.MajorVersion = QString::number(ms >> 16);
            texts.MinorVersion = QString::number(ms & 0xFFFF);
            texts.ReleaseNumber = QString::number(ls >> 16);
            texts.BuildNumber = QString::number(ls & 0xFFFF);
        }
    }

    // Each text depends on its own query only.
    static const struct {
        const char *key;
        QString TVersionStrings::*text;
    } strings[] = {
        {"FileDescription", &TVersionStrings::FileDescription},
        {"FileVersion", &TVersionStrings::FileVersion},
        {"InternalName", &TVersionStrings::InternalName},
        {"LegalCopyright", &TVersionStrings::LegalCopyright},
        {"ProductDescription", &TVersionStrings::ProductDescription},
        {"ProductVersion", &TVersionStrings::ProductVersion},
        {"ProductName", &TVersionStrings::ProductName},
        {"Comments", &TVersionStrings::Comments},
        {"CompanyName", &TVersionStrings::CompanyName},
    };
    for (const auto &s : strings) {
        // Strings in a block of another name are not found, and their texts stay empty.
        const QString subBlock = QStringLiteral("\\StringFileInfo\\040904E4\\") + QLatin1String(s.key);
        if (VerQueryValueA(buffer.data(), subBlock, &value, &length))
            texts.*s.text = FromAnsi(QByteArray(static_cast<const char *>(value))); // up to its zero
    }
}

} // namespace kelmora
