#include "platform/picture/HeifBoxes.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace kelmora {

namespace {

// libheif 1.15 gives no access to an item's data, so the few boxes that lead
// to it are read here: "meta" and, inside it, "pitm" (the primary item),
// "iinf" with its "infe" entries (the item's type), "iloc" (where its data
// lies) and "idat" (data kept inside "meta"). Every read is checked against
// the end of the box it belongs to; anything that does not read as the
// format says ends the search with no answer.

constexpr uint32_t fourCc(const char (&s)[5])
{
    return uint32_t(uchar(s[0])) << 24 | uint32_t(uchar(s[1])) << 16 | uint32_t(uchar(s[2])) << 8 | uint32_t(uchar(s[3]));
}

// Big-endian fields from a range of the file.
class TFields {
public:
    TFields(const QByteArray &data, qint64 begin, qint64 end) : m_data(data), m_at(begin), m_end(end) { }

    // bytes: 0 to 8. A field that would end beyond the range fails the reader.
    uint64_t Read(int bytes)
    {
        if (!m_ok || bytes < 0 || bytes > 8 || m_end - m_at < bytes) {
            m_ok = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | uchar(m_data[qsizetype(m_at + i)]);
        m_at += bytes;
        return v;
    }
    void Skip(qint64 bytes)
    {
        if (!m_ok || bytes < 0 || m_end - m_at < bytes)
            m_ok = false;
        else
            m_at += bytes;
    }
    bool Ok() const { return m_ok; }
    qint64 At() const { return m_at; }
    qint64 End() const { return m_end; }

private:
    const QByteArray &m_data;
    qint64 m_at;
    qint64 m_end;
    bool m_ok = true;
};

struct TBox {
    uint32_t Type = 0;
    qint64 Body = 0; // after the header
    qint64 End = 0;
};

// The boxes that follow one another in [begin, end). The search is lenient
// where libheif may be too: it stops at bytes too few for a header, and a box
// that claims to run past what holds it is taken to end there.
std::vector<TBox> boxesIn(const QByteArray &data, qint64 begin, qint64 end)
{
    std::vector<TBox> boxes;
    qint64 at = begin;
    while (at < end) {
        TFields f(data, at, end);
        uint64_t size = f.Read(4);
        TBox box;
        box.Type = uint32_t(f.Read(4));
        if (size == 1)
            size = f.Read(8);
        else if (size == 0)
            size = uint64_t(end - at); // to the end of what holds it
        if (!f.Ok() || size < uint64_t(f.At() - at))
            break;
        box.Body = f.At();
        box.End = size > uint64_t(end - at) ? end : at + qint64(size);
        boxes.push_back(box);
        at = box.End;
    }
    return boxes;
}

const TBox *find(const std::vector<TBox> &boxes, uint32_t type)
{
    for (const TBox &b : boxes)
        if (b.Type == type)
            return &b;
    return nullptr;
}

struct TExtent {
    uint64_t Offset = 0;
    uint64_t Length = 0; // 0: to the end of the data it lies in
};

struct TLocation {
    bool Found = false;
    int ConstructionMethod = 0; // 0: in the file, 1: in "idat"
    uint64_t DataReference = 0;
    uint64_t BaseOffset = 0;
    std::vector<TExtent> Extents;
};

TLocation locate(const QByteArray &data, const TBox &iloc, uint32_t item, bool &ok)
{
    TLocation where;
    TFields f(data, iloc.Body, iloc.End);
    const int version = int(f.Read(1));
    f.Skip(3);
    const int sizes = int(f.Read(1));
    const int offsetSize = sizes >> 4;
    const int lengthSize = sizes & 15;
    const int more = int(f.Read(1));
    const int baseOffsetSize = more >> 4;
    const int indexSize = version == 1 || version == 2 ? more & 15 : 0;
    auto valid = [](int s) { return s == 0 || s == 4 || s == 8; };
    if (version > 2 || !valid(offsetSize) || !valid(lengthSize) || !valid(baseOffsetSize) || !valid(indexSize)) {
        ok = false;
        return where;
    }
    const uint64_t count = f.Read(version < 2 ? 2 : 4);
    for (uint64_t i = 0; i < count && f.Ok(); ++i) {
        const uint64_t id = f.Read(version < 2 ? 2 : 4);
        int method = 0;
        if (version == 1 || version == 2)
            method = int(f.Read(2) & 15);
        const uint64_t reference = f.Read(2);
        const uint64_t base = f.Read(baseOffsetSize);
        const uint64_t extents = f.Read(2);
        TLocation here;
        for (uint64_t e = 0; e < extents && f.Ok(); ++e) {
            f.Read(indexSize);
            TExtent extent;
            extent.Offset = f.Read(offsetSize);
            extent.Length = f.Read(lengthSize);
            if (id == item)
                here.Extents.push_back(extent);
        }
        if (f.Ok() && id == item && !where.Found) {
            where = std::move(here);
            where.Found = true;
            where.ConstructionMethod = method;
            where.DataReference = reference;
            where.BaseOffset = base;
        }
    }
    if (!f.Ok())
        ok = false;
    return where;
}

// The first bytes of the item's data (at most want), its extents one after
// the other; empty when they cannot be read.
QByteArray itemBytes(const QByteArray &data, const TLocation &where, const TBox *idat, int want)
{
    qint64 begin = 0;
    qint64 end = data.size();
    if (where.ConstructionMethod == 1) {
        if (!idat)
            return {};
        begin = idat->Body;
        end = idat->End;
    } else if (where.ConstructionMethod != 0 || where.DataReference != 0) {
        return {}; // in another item or another file: libheif's to read
    }
    QByteArray out;
    for (const TExtent &e : where.Extents) {
        const uint64_t room = uint64_t(end - begin);
        if (where.BaseOffset > room || e.Offset > room - where.BaseOffset)
            return {};
        const qint64 from = begin + qint64(where.BaseOffset + e.Offset);
        const qint64 left = end - from;
        if (e.Length > uint64_t(left))
            return {};
        const qint64 length = e.Length == 0 ? left : qint64(e.Length);
        out.append(data.constData() + from, qsizetype(std::min<qint64>(length, want - out.size())));
        if (out.size() >= want)
            break;
    }
    return out;
}

int asInt(uint64_t v)
{
    return v > uint64_t(INT_MAX) ? INT_MAX : int(v);
}

} // namespace

std::optional<QSize> DerivedPrimaryCanvas(const QByteArray &file)
{
    bool ok = true;
    const std::vector<TBox> top = boxesIn(file, 0, file.size());
    const TBox *meta = find(top, fourCc("meta"));
    if (!meta || meta->End - meta->Body < 4)
        return std::nullopt;
    const std::vector<TBox> inMeta = boxesIn(file, meta->Body + 4, meta->End);
    const TBox *pitm = find(inMeta, fourCc("pitm"));
    const TBox *iinf = find(inMeta, fourCc("iinf"));
    const TBox *iloc = find(inMeta, fourCc("iloc"));
    if (!pitm || !iinf || !iloc)
        return std::nullopt;

    TFields p(file, pitm->Body, pitm->End);
    const int pitmVersion = int(p.Read(1));
    p.Skip(3);
    const uint64_t primary = p.Read(pitmVersion == 0 ? 2 : 4);
    if (!p.Ok())
        return std::nullopt;

    // The primary item's type, from its "infe" entry (versions 2 and 3 carry one).
    TFields i(file, iinf->Body, iinf->End);
    const int iinfVersion = int(i.Read(1));
    i.Skip(3);
    i.Read(iinfVersion == 0 ? 2 : 4);
    if (!i.Ok())
        return std::nullopt;
    uint32_t type = 0;
    for (const TBox &infe : boxesIn(file, i.At(), iinf->End)) {
        if (infe.Type != fourCc("infe"))
            continue;
        TFields e(file, infe.Body, infe.End);
        const int version = int(e.Read(1));
        e.Skip(3);
        if (version < 2)
            continue;
        const uint64_t id = e.Read(version == 2 ? 2 : 4);
        e.Read(2); // protection index
        const uint32_t itemType = uint32_t(e.Read(4));
        if (e.Ok() && id == primary) {
            type = itemType;
            break;
        }
    }
    const bool grid = type == fourCc("grid");
    if (!grid && type != fourCc("iovl"))
        return std::nullopt;

    const TLocation where = locate(file, *iloc, uint32_t(primary), ok);
    if (!ok || !where.Found)
        return std::nullopt;
    // grid: version, flags, rows - 1, columns - 1, then the two sides;
    // iovl: version, flags, four fill values of 16 bits, then the two sides.
    // Bit 0 of the flags: sides of 32 bits, not 16.
    const QByteArray item = itemBytes(file, where, find(inMeta, fourCc("idat")), 20);
    TFields f(item, 0, item.size());
    f.Read(1);
    const int flags = int(f.Read(1));
    f.Skip(grid ? 2 : 8);
    const int side = (flags & 1) ? 4 : 2;
    const uint64_t width = f.Read(side);
    const uint64_t height = f.Read(side);
    if (!f.Ok())
        return std::nullopt;
    return QSize(asInt(width), asInt(height));
}

} // namespace kelmora
