// The standard version resource (VS_VERSIONINFO, the 32-bit layout) read from
// its bytes: a tree of nodes, each a little-endian WORD wLength, WORD
// wValueLength, WORD wType, a zero-terminated UTF-16 key, padding to 32 bits,
// the value, padding, then the children up to wLength. The root is
// "VS_VERSION_INFO" with the fixed file information as its value;
// "StringFileInfo" holds string tables such as "040904E4" whose children are
// the text values; "VarFileInfo" holds "Translation".
//
// These bytes come from files, so every length and offset is checked against
// the node that holds it and the resource's own size; a node that does not fit
// ends its parent's list of children.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

namespace kelmora {

// Where a node's value lies in the resource.
struct VersionValue {
    qsizetype offset = 0; // from the start of the resource
    qsizetype size = 0; // in bytes, within the node
    bool text = false; // wType 1: UTF-16 text, wValueLength counting characters
};

// The length of the version resource at the start of bytes (the root's
// wLength), or 0 when the bytes do not start with a "VS_VERSION_INFO" node that
// fits in them.
qsizetype VersionResourceLength(QByteArrayView bytes);

// The value of the node that subBlock names: "\" is the root (the fixed file
// information), "\StringFileInfo\040904E4\FileVersion" a text value. Keys match
// without regard to case, separators at either end or doubled are ignored, and
// the first matching child wins.
std::optional<VersionValue> FindVersionValue(QByteArrayView resource, QStringView subBlock);

// Every text value in the resource, in file order.
void ForEachVersionText(QByteArrayView resource, const std::function<void(const VersionValue &)> &visit);

// A text value up to its terminating zero (or the end of the value).
QString VersionText(QByteArrayView resource, const VersionValue &value);

} // namespace kelmora
