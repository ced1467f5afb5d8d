// Descriptions carried in bulk over one run of the copy or move command.
//
// The first carry of a run loads the destination's table and writes its
// description file at once, as a single copy does, so that a destination
// whose description file cannot be written is reported at the same step (its
// companion file waits for the run's save). Every later carry keeps its text
// in the run (TCopyRun::Carried); the run saves them all once, durably, with
// the companion, when its copy loop ends, and on every other way out, before a
// move deletes any source. A description thus always exists in its source
// folder's file or in its destination's, and a run of n files costs two loads
// and two writes of the destination's description file and one of its
// companion, not n.
//
// The run also tells the destination's companion file who each copy is: a
// copy has its source's bytes, so the digest the source folder's companion
// holds for an unchanged source is the copy's digest, and the destination's
// save need not read the copy again. A copy whose source's digest is not
// known has its digest taken by a few threads while the copying goes on, and
// the run waits for them before it saves.
#pragma once

#include "descriptions/Companion.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>

namespace kelmora {

class TForm1;

class TCarryRun {
public:
    explicit TCarryRun(TForm1 &form);
    // On a way out by an error: saves what was carried, without raising (the
    // error that leaves the command is the one reported; the sources still
    // hold every description, since nothing is deleted after an error).
    ~TCarryRun();
    TCarryRun(const TCarryRun &) = delete;
    TCarryRun &operator=(const TCarryRun &) = delete;

    // The end of the copy loop: saves what was carried. Raising.
    void Finish();

    // The run in progress, if any (a run is never nested).
    static TCarryRun *Active();
    // Dest was just copied from source, which the source folder's table
    // names recordName: notes the copy's digest where the source's is known.
    void NoteCopy(const QString &source, const QString &dest, const QByteArray &recordName);

private:
    class TDigests;
    // Waits until every digest asked for has been noted.
    void awaitDigests();

    TForm1 &m_form;
    TCarryRun *m_outer;
    bool m_sourceRead = false;
    QHash<QByteArray, TFileIdentity> m_sourceIds; // the source companion's, by name
    std::unique_ptr<TDigests> m_digests;
};

} // namespace kelmora
