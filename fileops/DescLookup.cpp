/*
 * Finds records by a linear scan that folds both names as it compares, so no index is needed.
 */
#include "fileops/DescLookup.h"

#include "platform/AnsiText.h"

namespace kelmora
{

const TDescRecord *FindDescRecord(const TDescTable &table, const QByteArray &name)
{
    const QByteArray key = UpperAZ(name);
    for (const TDescRecord &r : table.Records) {
        if (UpperAZ(r.FileName.Bytes()) == key)
            return &r;
    }
    return nullptr;
}

TDescRecord *FindDescRecord(TDescTable &table, const QByteArray &name)
{
    return const_cast<TDescRecord *>(FindDescRecord(std::as_const(table), name));
}

bool IsBlankDescription(const QByteArray &text)
{
    for (char c : text) {
        // Without the cast, bytes from 128 up would be negative where char is signed and pass as
        // blank.
        if (uint8_t(c) > 32)
            return false;
    }
    return true;
}

} // namespace kelmora
