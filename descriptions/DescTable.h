// The description table of one side: its records, the file they came from,
// and the index of their names.
#pragma once

#include "descriptions/DescRecord.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kelmora {

enum class TDescSide { Source, Dest };

// One side's records, in the order of its file list at the last load, with an
// index of their names under the a-to-z upper-case rule, so that a name is
// matched in constant time with exactly the result of a scan of the table.
//
// Records may be read and their Description set directly. Whoever adds or
// removes records or renames one outside Rebuild and Append must call Reindex;
// a change of the number of records is noticed on its own.
struct TDescTable {
    std::vector<TDescRecord> Records;
    QString FilePath;
    bool ReadOnly = false;
    // The folder's description file was found but its descriptions are not in
    // the table (it could not be opened, or reading it failed before its end):
    // saving the table would destroy them, so the save is refused.
    bool Unread = false;
    // Records of the file that name no listed picture, byte for byte and in
    // file order; a save writes them after the listed ones.
    std::vector<TDescRecord> Absent;
    // For each record: the file held a record of its name when it was read.
    std::vector<bool> FromFile;
    // The stored form of descriptions that reading trimmed, by record index,
    // with the name they were read for. A save writes those bytes back as long
    // as the record still bears that name and the text reading made of them, so
    // saving one record never trims another's description behind the user's back.
    QHash<int, TDescRecord> Untrimmed;
    // Counts the rebuilds, so that a remembered index can tell whether it still
    // belongs to the records it was taken from.
    uint64_t Generation = 0;

    // Resizes to one record per name (bytes of the records that existed before
    // are kept, added ones are zero), each with the name as its FileName (cut to
    // 255 bytes), an empty Description and Status 0.
    void Rebuild(const QList<QByteArray> &names);
    void Rebuild(const QStringList &names); // names stored as NameKey gives them

    // The FileName by which a record of this table names the listed file
    // `name`. A name that is not UTF-8 is its own bytes; a UTF-8 name is stored
    // through ToAnsi (Windows-1252 where it can be, as files written on Windows
    // name it), except where those bytes are also the name of a file listed at
    // the last Rebuild that is not UTF-8: that file keeps them, and the UTF-8
    // name is stored as UTF-8, so each keeps its own record.
    QByteArray NameKey(const QString &name) const;

    // Index of the first record, in table order, whose FileName is name under
    // the upper-case rule; -1 when there is none.
    int IndexOf(const QByteArray &name) const;
    int IndexOf(const char *name, int size) const;
    // Calls fn(index) for every record of that name, in table order.
    template <typename Fn> void ForEachMatch(const char *name, int size, Fn fn) const;

    // Adds a record for name with an empty description; returns its index.
    int Append(const QByteArray &name);
    void Reindex() const;

    // The picture of that name was deleted or moved away by this program: the
    // records that now bear the name, listed or absent, are left out of the
    // next saves (a record renamed to the name later is not).
    void Forget(const QByteArray &name);
    bool IsForgotten(size_t i) const { return i < m_dropped.size() && m_dropped[i]; }
    // Whether a record that would be saved, listed (other than `except`) or
    // absent, bears the name.
    bool HoldsName(const QByteArray &name, int except = -1) const;

private:
    // Open addressing over the names' hashes: a slot holds the first and the
    // last record of one name; m_next links the records of that name. No
    // allocation per name, and a lookup touches one record only on a match.
    struct Slot {
        uint32_t hash = 0;
        int32_t first = -1; // -1: empty
        int32_t last = -1;
    };
    // After Rebuild has set the records: a new generation, nothing read or
    // left aside, every record listed, the index made anew.
    void rebuilt();
    const Slot *findSlot(const char *name, int size) const;
    Slot *insertSlot(const char *upper, int size, uint32_t hash) const;
    void addToIndex(int i) const;
    void ensureIndex() const;
    mutable std::vector<Slot> m_slots;
    mutable std::vector<int> m_next; // next record of the same name, -1 at the end
    mutable size_t m_used = 0;
    QSet<QByteArray> m_rawNames; // upper-case names listed that are not UTF-8
    std::vector<bool> m_dropped; // listed records left out of saves
};

template <typename Fn> void TDescTable::ForEachMatch(const char *name, int size, Fn fn) const
{
    const Slot *slot = findSlot(name, size);
    for (int i = slot ? slot->first : -1; i >= 0; i = m_next[size_t(i)])
        fn(i);
}

// The picture whose description the memo shows, as ShowDescription found it,
// so that a commit goes to that picture's record and to no other.
struct TDescShown {
    bool Valid = false; // a picture has been shown since the start
    QString FilePath; // SourceDescs.FilePath at that time
    uint64_t Generation = 0; // SourceDescs.Generation at that time
    QByteArray Name; // the picture's name as a record stores it
    QString Text; // the memo's text as last shown or committed
};

} // namespace kelmora
