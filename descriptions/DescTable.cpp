/*
 * Keeps description records findable by name through a hash index over Records. Both Rebuild
 * overloads fill the records and end in rebuilt, which resets the state of the previous load and
 * calls Reindex; Append extends records and index together. Lookups go through findSlot, which
 * first checks that the index fits the number of records. Names are cut to 255 bytes and folded
 * from a-z to upper case before hashing and comparing, and records sharing a name are chained in
 * table order.
 */
#include "descriptions/DescTable.h"

#include "platform/AnsiText.h"
#include "platform/NativeName.h"

#include <QHashFunctions>

namespace kelmora {

namespace {

// A name's first 255 bytes with "a" to "z" folded into buf; returns the length.
int upperKey(const char *name, int size, char (&buf)[255])
{
    // Cut as Assign cuts a FileName, so a longer name still finds the record made from it.
    const int n = size < 255 ? (size > 0 ? size : 0) : 255;
    for (int i = 0; i < n; ++i)
        buf[i] = UpperAZ(name[i]);
    return n;
}

// Seeded per process, so that names cannot be chosen to collide.
inline uint32_t hashKey(const char *upper, int size)
{
    return uint32_t(qHashBits(upper, size_t(size), qGlobalQHashSeed()));
}

// Does the folded key equal the name under the upper-case rule?
inline bool sameName(const char *upper, int size, const TShortString &name)
{
    if (name.Length != size)
        return false;
    for (int i = 0; i < size; ++i)
        if (UpperAZ(name.Chars[i]) != upper[i])
            return false;
    return true;
}

// An ASCII name copied straight into the record, which is what NameKey gives
// for it; false for any other name.
bool assignAsciiName(TShortString &s, const QString &name)
{
    const qsizetype n = name.size();
    if (n > 255)
        return false;
    const QChar *c = name.constData();
    // The whole name is checked before anything is written, so a refused name leaves s untouched.
    for (qsizetype i = 0; i < n; ++i)
        if (c[i].unicode() >= 0x80)
            return false;
    for (qsizetype i = 0; i < n; ++i)
        s.Chars[i] = char(c[i].unicode());
    s.Length = uint8_t(n);
    return true;
}

} // namespace

void TDescTable::Rebuild(const QList<QByteArray> &names)
{
    Records.resize(size_t(names.size()));
    for (size_t i = 0; i < Records.size(); ++i) {
        TDescRecord &r = Records[i];
        r.FileName.Assign(names[qsizetype(i)]);
        r.Description.Length = 0;
        r.Status = 0;
    }
    m_rawNames.clear();
    rebuilt();
}

void TDescTable::Rebuild(const QStringList &names)
{
    m_rawNames.clear();
    // A pass of its own: NameKey below needs the complete set, since a clashing name may come
    // later in the list.
    for (const QString &name : names)
        if (HoldsRawBytes(name))
            m_rawNames.insert(UpperAZ(ToNativeName(name).left(255)));
    Records.resize(size_t(names.size()));
    for (size_t i = 0; i < Records.size(); ++i) {
        TDescRecord &r = Records[i];
        const QString &name = names[qsizetype(i)];
        if (!assignAsciiName(r.FileName, name))
            r.FileName.Assign(NameKey(name));
        r.Description.Length = 0;
        r.Status = 0;
    }
    rebuilt();
}

void TDescTable::rebuilt()
{
    // Lets recordForCommit see that a remembered index is out of date. Untrimmed, FromFile and
    // m_dropped go by record index, so they cannot outlive the old records.
    ++Generation;
    Unread = false;
    Absent.clear();
    Untrimmed.clear();
    FromFile.assign(Records.size(), false);
    m_dropped.clear();
    Reindex();
}

void TDescTable::Reindex() const
{
    // A power of two, so that insertSlot can mask instead of divide, and at least twice the
    // records: 20 records need 40 and get 64.
    size_t cap = 16;
    while (cap < Records.size() * 2)
        cap *= 2;
    m_slots.assign(cap, Slot());
    m_used = 0;
    m_next.assign(Records.size(), -1);
    for (size_t i = 0; i < Records.size(); ++i)
        addToIndex(int(i));
}

void TDescTable::ensureIndex() const
{
    if (m_next.size() != Records.size() || m_slots.empty())
        Reindex();
}

TDescTable::Slot *TDescTable::insertSlot(const char *upper, int size, uint32_t hash) const
{
    const size_t mask = m_slots.size() - 1;
    // Ends at the name's slot or at the empty one where it would go. At most half the slots are in
    // use, so an empty one exists.
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot &s = m_slots[at];
        if (s.first < 0 || (s.hash == hash && sameName(upper, size, Records[size_t(s.first)].FileName)))
            return &s;
    }
}

void TDescTable::addToIndex(int i) const
{
    // With 16 slots and 8 names in use, a ninth gives 18 > 16 and Reindex goes to 32. Reindex
    // itself never gets here, having sized the slots beforehand.
    if ((m_used + 1) * 2 > m_slots.size()) {
        Reindex(); // grows the slots; it indexes record i too when it exists
        return;
    }
    char buf[255];
    const TShortString &name = Records[size_t(i)].FileName;
    const int n = upperKey(name.Chars, name.Length, buf);
    const uint32_t hash = hashKey(buf, n);
    Slot *s = insertSlot(buf, n, hash);
    if (s->first < 0) {
        *s = Slot{hash, i, i};
        ++m_used;
    } else {
        m_next[size_t(s->last)] = i;
        s->last = i;
    }
}

const TDescTable::Slot *TDescTable::findSlot(const char *name, int size) const
{
    ensureIndex();
    char buf[255];
    const int n = upperKey(name, size, buf);
    const Slot *s = insertSlot(buf, n, hashKey(buf, n));
    return s->first < 0 ? nullptr : s;
}

int TDescTable::IndexOf(const char *name, int size) const
{
    const Slot *s = findSlot(name, size);
    return s ? s->first : -1;
}

int TDescTable::IndexOf(const QByteArray &name) const
{
    return IndexOf(name.constData(), int(name.size()));
}

QByteArray TDescTable::NameKey(const QString &name) const
{
    if (HoldsRawBytes(name))
        return ToNativeName(name).left(255);
    QByteArray key = ToAnsi(name, 255);
    // With a listed file whose raw name is the byte E9, the UTF-8 name "é" would also become E9;
    // it is stored as C3 A9 instead. An ASCII name is the same in both forms and keeps its key.
    if (!m_rawNames.isEmpty() && m_rawNames.contains(UpperAZ(key))) {
        QByteArray utf8 = CutUtf8(name.toUtf8(), 255);
        if (utf8 != key)
            return utf8;
    }
    return key;
}

int TDescTable::Append(const QByteArray &name)
{
    ensureIndex();
    TDescRecord r;
    r.FileName.Assign(name);
    Records.push_back(r);
    const int i = int(Records.size()) - 1;
    // Must precede addToIndex, which may link through m_next, and keeps its size equal to that of
    // Records.
    m_next.push_back(-1);
    addToIndex(i);
    return i;
}

void TDescTable::Forget(const QByteArray &name)
{
    ForEachMatch(name.constData(), int(name.size()), [&](int i) {
        if (m_dropped.size() < Records.size())
            m_dropped.resize(Records.size(), false);
        // Flagged rather than erased, so the indexes of other records stay valid. Records appended
        // later lie beyond m_dropped and count as not forgotten.
        m_dropped[size_t(i)] = true;
    });
    const QByteArray key = UpperAZ(name.left(255));
    std::erase_if(Absent, [&](const TDescRecord &r) { return UpperAZ(r.FileName.Bytes()) == key; });
}

bool TDescTable::HoldsName(const QByteArray &name, int except) const
{
    bool held = false;
    ForEachMatch(
        name.constData(), int(name.size()), [&](int i) { held = held || (i != except && !IsForgotten(size_t(i))); });
    const QByteArray key = UpperAZ(name.left(255));
    for (const TDescRecord &r : Absent)
        held = held || UpperAZ(r.FileName.Bytes()) == key;
    return held;
}

} // namespace kelmora
