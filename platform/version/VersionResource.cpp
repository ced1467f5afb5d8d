/*
 * Reads a version resource as a tree of nodes, each holding its length, a zero-terminated UTF-16
 * key, a value and child nodes aligned to 4 bytes. readNode does the bounds checks, and both the
 * path lookup and the text walk descend through forEachChild, which keeps children inside their
 * parent. Values are passed around as offsets into the caller's bytes until VersionText decodes
 * one.
 */
#include "platform/version/VersionResource.h"

#include <algorithm>

namespace kelmora {

namespace {

constexpr qsizetype kHeaderBytes = 6; // wLength, wValueLength, wType
constexpr int kMaxDepth = 16; // real resources nest four deep

// The caller must have checked that at + 1 is inside r.
uint16_t word(QByteArrayView r, qsizetype at)
{
    return uint16_t(uint8_t(r[at]) | (uint8_t(r[at + 1]) << 8));
}

qsizetype align4(qsizetype offset)
{
    return (offset + 3) & ~qsizetype(3);
}

// Offsets count from the start of the resource. childrenAt may lie up to 3 bytes past end after
// alignment; readNode then finds no room and reports no child.
struct Node {
    qsizetype end = 0; // one past the node's last byte
    qsizetype keyAt = 0;
    qsizetype keyUnits = 0;
    VersionValue value;
    qsizetype childrenAt = 0;
};

// The node at offset at, which must end by limit (limit <= r.size()).
std::optional<Node> readNode(QByteArrayView r, qsizetype at, qsizetype limit)
{
    if (at < 0 || limit - at < kHeaderBytes + 2)
        return std::nullopt;
    const qsizetype length = word(r, at);
    if (length < kHeaderBytes + 2 || length > limit - at)
        return std::nullopt;
    Node n;
    n.end = at + length;
    const qsizetype valueLength = word(r, at + 2);
    const bool text = word(r, at + 4) == 1;
    n.keyAt = at + kHeaderBytes;
    qsizetype p = n.keyAt;
    for (;;) {
        if (n.end - p < 2)
            return std::nullopt; // a key without its terminating zero
        if (word(r, p) == 0)
            break;
        p += 2;
    }
    n.keyUnits = (p - n.keyAt) / 2;
    // A node may end right after its key, before the padding: with a three-unit key at offset 6
    // and length 14, alignment gives 16 and the minimum brings it back to 14, an empty value.
    const qsizetype valueAt = std::min(align4(p + 2), n.end);
    // Text lengths count UTF-16 units, so 5 means 10 bytes. A length that overruns the node is cut
    // to its end.
    const qsizetype wanted = text ? valueLength * 2 : valueLength;
    n.value = VersionValue{valueAt, std::min(wanted, n.end - valueAt), text};
    n.childrenAt = align4(n.value.offset + n.value.size);
    return n;
}

bool keyIs(QByteArrayView r, const Node &n, QStringView key)
{
    if (n.keyUnits != key.size())
        return false;
    QString stored(n.keyUnits, Qt::Uninitialized);
    for (qsizetype i = 0; i < n.keyUnits; ++i)
        stored[i] = QChar(word(r, n.keyAt + 2 * i));
    return stored.compare(key, Qt::CaseInsensitive) == 0;
}

// Stops when visit returns false or at the first unreadable child, since the next sibling is found
// only through that child's length.
template <typename Visit> void forEachChild(QByteArrayView r, const Node &parent, Visit visit)
{
    qsizetype at = parent.childrenAt;
    while (std::optional<Node> child = readNode(r, at, parent.end)) {
        if (!visit(*child))
            return;
        at = align4(child->end); // every node is at least 8 bytes: this moves on
    }
}

void walkTexts(QByteArrayView r, const Node &n, int depth, const std::function<void(const VersionValue &)> &visit)
{
    if (n.value.text)
        visit(n.value);
    // Bounds the recursion: a node can be as small as 8 bytes, so a crafted 64 KB resource could
    // otherwise nest thousands deep.
    if (depth >= kMaxDepth)
        return;
    forEachChild(r, n, [&](const Node &child) {
        walkTexts(r, child, depth + 1, visit);
        return true;
    });
}

std::optional<Node> readRoot(QByteArrayView r)
{
    return readNode(r, 0, r.size());
}

} // namespace

qsizetype VersionResourceLength(QByteArrayView bytes)
{
    const std::optional<Node> root = readRoot(bytes);
    if (!root || !keyIs(bytes, *root, u"VS_VERSION_INFO"))
        return 0;
    return root->end;
}

std::optional<VersionValue> FindVersionValue(QByteArrayView resource, QStringView subBlock)
{
    std::optional<Node> node = readRoot(resource);
    qsizetype at = 0;
    while (node) {
        // Repeated and trailing backslashes are skipped, so "\" or an empty path yields the root's
        // value. For "\A\B", at goes 0, 1, 2, 3, 4, and B's value is returned.
        while (at < subBlock.size() && subBlock[at] == QLatin1Char('\\'))
            ++at;
        if (at == subBlock.size())
            return node->value;
        qsizetype end = subBlock.indexOf(QLatin1Char('\\'), at);
        if (end < 0)
            end = subBlock.size();
        const QStringView key = subBlock.sliced(at, end - at);
        std::optional<Node> found;
        forEachChild(resource, *node, [&](const Node &child) {
            if (keyIs(resource, child, key))
                found = child;
            // Ends the scan at the first match. There is no backtracking into a later sibling with
            // the same key.
            return !found;
        });
        node = found;
        at = end;
    }
    return std::nullopt;
}

void ForEachVersionText(QByteArrayView resource, const std::function<void(const VersionValue &)> &visit)
{
    if (const std::optional<Node> root = readRoot(resource))
        walkTexts(resource, *root, 0, visit);
}

QString VersionText(QByteArrayView resource, const VersionValue &value)
{
    QString text;
    // A size larger than the resource makes the right side negative, so this one comparison
    // rejects it without adding offset and size.
    if (value.offset < 0 || value.size < 0 || value.offset > resource.size() - value.size)
        return text;
    for (qsizetype p = value.offset; p + 2 <= value.offset + value.size; p += 2) {
        const uint16_t unit = word(resource, p);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

} // namespace kelmora
