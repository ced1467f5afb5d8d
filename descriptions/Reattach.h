// Re-attaching descriptions to pictures that were renamed or moved by another
// program.
//
// When a folder is loaded, a listed picture for which the description file
// holds no record may be the very file that an absent record (a record naming
// no listed picture, see TDescTable::Absent) described: the folder's companion
// file (Companion.h) says who that picture was at the last save. It is the same
// file when it has the same device, inode, size and modification time; or,
// moved across volumes (which gives it a new inode but keeps its time), the
// same size, modification time and content digest. A plain copy gets a new
// time and so is never taken for the original.
//
// Only unambiguous pairs are joined: a listed picture that is the same file
// as two absent records, or an absent record that two listed pictures are
// (hard links), is left alone.
#pragma once

#include "descriptions/DescRecord.h"

#include <QString>

namespace kelmora {

struct TReattachOutcome {
    int Attached = 0; // listed pictures that took an absent record's description
    int Ambiguous = 0; // listed pictures left alone because several records fit
};

// Joins the pairs in table, freshly read from the folder's description file:
// the listed record gets the absent record's description (trimmed as a read
// trims it) and the absent record goes. The caller saves the table when
// anything was attached. Never raises; a missing or damaged companion attaches
// nothing.
TReattachOutcome ReattachAbsent(TDescTable &table, const QString &folder);

} // namespace kelmora
