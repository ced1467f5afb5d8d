#include "fileops/CarryRun.h"

#include "app/Unit1.h"
#include "fileops/CopyBlocks.h"
#include "platform/FileIO.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kelmora {

namespace {

TCarryRun *g_active = nullptr;

} // namespace

// Takes the digests of copies on up to three threads of its own: reading the
// two ends of a copy that is still in the cache and hashing them costs about
// half of what copying a photo does, and the copy loop need not wait for it.
class TCarryRun::TDigests {
public:
    ~TDigests() { Await(); }

    void Add(const QString &path, const TFileIdentity &id)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back({path, id});
        }
        m_wake.notify_one();
        if (m_threads.size() < kThreads) {
            try {
                m_threads.emplace_back([this] { work(true); });
            } catch (const std::system_error &) {
                if (m_threads.empty())
                    work(false); // no thread to be had: this one does the work
            }
        }
    }

    // Every digest asked for is noted (or could not be taken) when this
    // returns; the threads end.
    void Await()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
        m_threads.clear();
        work(false); // anything left when no thread could be made
        m_closing = false;
    }

private:
    struct Job {
        QString path;
        TFileIdentity id;
    };
    static constexpr size_t kThreads = 3;

    // Takes jobs until none is left; a thread of the pool (wait) then waits
    // for more until the run closes.
    void work(bool wait)
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                if (wait)
                    m_wake.wait(lock, [this] { return !m_jobs.empty() || m_closing; });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // A copy changed meanwhile gets a digest under the identity it had,
            // which the save's own look at it then no longer matches.
            if (ComputeDigest(job.path, job.id))
                NoteDigest(job.id);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_closing = false;
    std::vector<std::thread> m_threads;
};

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
    awaitDigests();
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
    awaitDigests();
    m_form.SaveCarriedDescriptions();
}

void TCarryRun::awaitDigests()
{
    if (m_digests)
        m_digests->Await();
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
    const auto known = m_sourceIds.constFind(recordName);
    if (known == m_sourceIds.cend() || !now.SameInode(*known)) {
        if (!m_digests)
            m_digests = std::make_unique<TDigests>();
        m_digests->Add(dest, copy);
        return;
    }
    copy.Digest = known->Digest;
    NoteDigest(copy);
}

} // namespace kelmora
