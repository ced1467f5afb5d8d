/*
 * Pairs listed pictures that have no record with absent records, using the identities that the
 * companion file kept under the old names. Absent records with text and a companion entry become
 * candidates, indexed by inode and by size. A first pass over the pictures gathers what fits each
 * and counts takers; a second joins the pairs that are unique both ways. Attached records then
 * leave table.Absent.
 */
#include "descriptions/Reattach.h"

#include "descriptions/Companion.h"
#include "descriptions/DescFile.h"
#include "platform/AnsiText.h"
#include "platform/FileIO.h"

#include <QHash>
#include <optional>
#include <vector>

namespace kelmora {

namespace {

struct Candidate {
    size_t absent; // index in table.Absent
    TFileIdentity id;
    // Listed pictures this candidate fits; it is joined only when this ends at 1.
    int takers = 0;
};

// A description of nothing but blanks and control bytes (32 and below) counts as no text, so its
// record never becomes a candidate.
bool hasText(const TShortString &s)
{
    for (int i = 0; i < s.Length; ++i)
        if (static_cast<unsigned char>(s.Chars[i]) > 32)
            return true;
    return false;
}

} // namespace

TReattachOutcome ReattachAbsent(TDescTable &table, const QString &folder)
{
    TReattachOutcome outcome;
    if (table.Absent.empty())
        return outcome;
    std::vector<size_t> unrecorded;
    for (size_t i = 0; i < table.Records.size() && i < table.FromFile.size(); ++i)
        if (!table.FromFile[i] && table.Records[i].FileName.Length > 0)
            unrecorded.push_back(i);
    if (unrecorded.empty())
        return outcome;

    const QString dir = IncludeTrailingPathDelimiter(folder);
    const std::vector<TCompanionEntry> companion = ReadCompanion(dir);
    if (companion.empty())
        return outcome;
    // The pointers lead into companion, which must stay unchanged while they are used. Of entries
    // with the same name the first one counts.
    QHash<QByteArray, const TCompanionEntry *> byName;
    for (const TCompanionEntry &e : companion)
        if (!byName.contains(e.Name))
            byName.insert(e.Name, &e);

    std::vector<Candidate> candidates;
    QMultiHash<uint64_t, size_t> byInode, bySize;
    for (size_t a = 0; a < table.Absent.size(); ++a) {
        const TDescRecord &r = table.Absent[a];
        if (!hasText(r.Description))
            continue;
        // Looked up by the exact bytes of the name; a record without an entry has no identity to
        // compare and stays absent.
        if (const TCompanionEntry *e = byName.value(r.FileName.Bytes())) {
            byInode.insert(e->Id.Inode, candidates.size());
            bySize.insert(e->Id.Size, candidates.size());
            candidates.push_back(Candidate{a, e->Id});
        }
    }
    if (candidates.empty())
        return outcome;

    // Every listed picture's candidates first, then the pairs: whether an
    // absent record is taken twice is known only at the end.
    std::vector<std::vector<size_t>> fits(unrecorded.size());
    for (size_t u = 0; u < unrecorded.size(); ++u) {
        const QString path = dir + FromAnsi(table.Records[unrecorded[u]].FileName.Bytes());
        TFileIdentity id;
        if (!StatIdentity(path, id))
            continue;
        std::vector<size_t> &fit = fits[u];
        for (auto it = byInode.constFind(id.Inode); it != byInode.cend() && it.key() == id.Inode; ++it)
            if (candidates[it.value()].id.SameInode(id))
                fit.push_back(it.value());
        // Contents are read only when no inode fits, and then only for a candidate whose size and
        // time agree.
        if (fit.empty()) {
            bool digested = false;
            for (auto it = bySize.constFind(id.Size); it != bySize.cend() && it.key() == id.Size; ++it) {
                const TFileIdentity &was = candidates[it.value()].id;
                if (!was.SameStat(id) || (was.Device == id.Device && was.Inode == id.Inode))
                    continue;
                // Digested at most once per picture, however many candidates share its size; on
                // failure there is nothing to compare, so the search ends.
                if (!digested && !(digested = ComputeDigest(path, id)))
                    break;
                if (was.Digest == id.Digest)
                    fit.push_back(it.value());
            }
        }
        for (size_t c : fit)
            ++candidates[c].takers;
    }

    std::vector<bool> attached(table.Absent.size(), false);
    for (size_t u = 0; u < unrecorded.size(); ++u) {
        if (fits[u].empty())
            continue;
        const Candidate &c = candidates[fits[u].front()];
        // Two hard links fitting one record give it 2 takers: both pictures count as ambiguous and
        // neither gets the text.
        if (fits[u].size() != 1 || c.takers != 1) {
            ++outcome.Ambiguous;
            continue;
        }
        TDescRecord &r = table.Records[unrecorded[u]];
        AssignTrimmed(r.Description, table.Absent[c.absent].Description);
        table.FromFile[unrecorded[u]] = true;
        attached[c.absent] = true;
        ++outcome.Attached;
    }
    if (outcome.Attached > 0) {
        std::vector<TDescRecord> kept;
        // Cannot wrap below zero, since each attached picture used up a different absent record: 5
        // absent and 2 attached leave 3.
        kept.reserve(table.Absent.size() - size_t(outcome.Attached));
        for (size_t a = 0; a < table.Absent.size(); ++a)
            if (!attached[a])
                kept.push_back(table.Absent[a]);
        table.Absent = std::move(kept);
    }
    return outcome;
}

} // namespace kelmora
