#include "fileops/CarryRun.h"

#include "app/Unit1.h"
#include "fileops/CopyBlocks.h"
#include "platform/FileIO.h"

namespace kelmora {

namespace {

TCarryRun *g_active = nullptr;

} // namespace

TCarryRun::TCarryRun(TForm1 &form) : m_form(form), m_outer(g_active)
{
    TCopyRun &run = m_form.U.Copy;
    run.CarryInBulk = true;
    run.CarryFolder.clear();
    run.Carried.clear();
    g_active = this;
}

TCarryRun::~TCarryRun()
{
    try {
        m_form.SaveCarriedDescriptions();
    } catch (...) {
        // See the header: the error already leaving the command is reported.
    }
    m_form.U.Copy.CarryInBulk = false;
    g_active = m_outer;
    ForgetNotedDigests();
}

void TCarryRun::Finish()
{
    m_form.SaveCarriedDescriptions();
}

TCarryRun *TCarryRun::Active()
{
    return g_active;
}

void TCarryRun::NoteCopy(const QString &source, const QString &dest, const QByteArray &recordName)
{
    if (!m_sourceRead) {
        m_sourceRead = true;
        for (TCompanionEntry &e : ReadCompanion(ExtractFileDir(source)))
            m_sourceIds.insert(e.Name, e.Id);
    }
    const auto known = m_sourceIds.constFind(recordName);
    if (known == m_sourceIds.cend())
        return;
    // The copy's own look at both files where it was this one; else a look now.
    TFileIdentity now;
    TFileIdentity copy;
    const TCopiedPair &last = LastCopy();
    if (last.Source == source && last.Dest == dest) {
        now = IdentityOf(last.SourceStat);
        copy = IdentityOf(last.DestStat);
    } else if (!StatIdentity(source, now) || !StatIdentity(dest, copy)) {
        return;
    }
    if (!now.SameInode(*known))
        return;
    copy.Digest = known->Digest;
    NoteDigest(copy);
}

} // namespace kelmora
