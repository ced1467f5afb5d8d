#include "fileops/CarryRun.h"

#include "app/Unit1.h"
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
    TFileIdentity now;
    TFileIdentity copy;
    if (!StatIdentity(source, now) || !now.SameInode(*known) || !StatIdentity(dest, copy))
        return;
    copy.Digest = known->Digest;
    NoteDigest(copy);
}

} // namespace kelmora
