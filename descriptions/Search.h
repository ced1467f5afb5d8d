// Searching descriptions for a piece of text: both texts are upper-cased by the
// a-to-z rule (every other byte stays as it is) and the search text must occur
// as a contiguous piece of the description. File names are not searched.
#pragma once

#include "descriptions/DescRecord.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace kelmora {

// A search text as the records store text, upper-cased.
//
// A record holds its text in Windows-1252 when that code page can hold it and
// in UTF-8 otherwise, and is read back as UTF-8 exactly when its bytes are valid
// UTF-8 with a byte above 127 (see platform/AnsiText.h). So the same word can be
// stored in either form, and a search must look for the form that the record
// was written in: "é" is one byte in "café" and two in "café 日本".
struct TSearchKey {
    QByteArray Ansi; // UpperAZ(ToAnsi(text)): how a record of this text alone stores it
    QByteArray As1252; // the Windows-1252 form, upper-cased; empty when the code page cannot hold the text
    QByteArray AsUtf8; // the UTF-8 form, upper-cased
    bool Ascii = true; // all three forms are the same bytes
    bool Empty() const { return AsUtf8.isEmpty(); }
};

TSearchKey MakeSearchKey(const QString &text);

// Whether the description contains the key; an empty key is in no description.
bool DescriptionContains(const TShortString &description, const TSearchKey &key);

// Index of the first record at or after `from` whose description contains the
// key, or -1 when there is none.
int FindDescription(const std::vector<TDescRecord> &records, int from, const TSearchKey &key);

} // namespace kelmora
