// Looking up the record of a file in a description table, for the carry of a
// description from the Source side to the Dest side.
#pragma once

#include "descriptions/DescRecord.h"

#include <QByteArray>

namespace kelmora
{

// The first record, in table order, whose FileName equals name under the
// a-to-z upper-case rule; nullptr when none does.
TDescRecord *FindDescRecord(TDescTable &table, const QByteArray &name);
const TDescRecord *FindDescRecord(const TDescTable &table, const QByteArray &name);

// True when text holds nothing but bytes of value 0 to 32.
bool IsBlankDescription(const QByteArray &text);

} // namespace kelmora
