#include "descriptions/DescRecord.h"

#include "platform/AnsiText.h"

namespace kelmora
{

namespace
{

// The key of a name: its first 255 bytes with "a" to "z" folded, in buf.
QByteArray upperKey(const char *name, int size, char (&buf)[255])
{
    const int n = size < 255 ? size : 255;
    for (int i = 0; i < n; ++i) {
        const char c = name[i];
        buf[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return QByteArray::fromRawData(buf, n);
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
    ++Generation;
    Unread = false;
    Reindex();
}

void TDescTable::Rebuild(const QStringList &names)
{
    QList<QByteArray> bytes;
    bytes.reserve(names.size());
    for (const QString &n : names)
        bytes.append(ToAnsi(n, 255));
    Rebuild(bytes);
}

void TDescTable::Reindex() const
{
    m_chains.clear();
    m_chains.reserve(qsizetype(Records.size()));
    m_next.assign(Records.size(), -1);
    char buf[255];
    for (size_t i = 0; i < Records.size(); ++i) {
        const TShortString &name = Records[i].FileName;
        const QByteArray key = upperKey(name.Chars, name.Length, buf);
        auto it = m_chains.find(key);
        if (it == m_chains.end()) {
            // The key must own its bytes: buf is reused for the next name.
            m_chains.insert(QByteArray(key.constData(), key.size()), Chain{int(i), int(i)});
        } else {
            m_next[size_t(it->last)] = int(i);
            it->last = int(i);
        }
    }
}

void TDescTable::ensureIndex() const
{
    if (m_next.size() != Records.size())
        Reindex();
}

const TDescTable::Chain *TDescTable::findChain(const char *name, int size) const
{
    ensureIndex();
    char buf[255];
    auto it = m_chains.constFind(upperKey(name, size, buf));
    return it == m_chains.constEnd() ? nullptr : &*it;
}

int TDescTable::IndexOf(const char *name, int size) const
{
    const Chain *c = findChain(name, size);
    return c ? c->first : -1;
}

int TDescTable::IndexOf(const QByteArray &name) const
{
    return IndexOf(name.constData(), int(name.size()));
}

int TDescTable::Append(const QByteArray &name)
{
    ensureIndex();
    TDescRecord r;
    r.FileName.Assign(name);
    Records.push_back(r);
    const int i = int(Records.size()) - 1;
    m_next.push_back(-1);
    char buf[255];
    const QByteArray key = upperKey(r.FileName.Chars, r.FileName.Length, buf);
    auto it = m_chains.find(key);
    if (it == m_chains.end()) {
        m_chains.insert(QByteArray(key.constData(), key.size()), Chain{i, i});
    } else {
        m_next[size_t(it->last)] = i;
        it->last = i;
    }
    return i;
}

} // namespace kelmora
