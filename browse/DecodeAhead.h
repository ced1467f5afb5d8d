// Decoding ahead: while one picture is shown, the pictures the arrow keys
// reach next are read and decoded on a worker thread, so that showing one of
// them costs no more than a paint.
//
// Only pictures that loaded and decoded without any error are kept: a file
// that fails in any way is left to the normal load, which raises its error
// where and when it always does (a damaged JPEG's error at its first paint).
// A kept picture is handed out only while its file is still the one decoded
// (device, inode, size, modification and change time), and it is handed over
// whole: the caller never waits for the worker. Metafiles are not decoded
// ahead, since they are played at every paint.
//
// The picture the user steps away from is handed back (HandBack) rather than
// decoded again, when it was loaded whole from a file that did not change
// while it was read, has been painted without a failure and is a still
// picture: it is then kept like any picture decoded ahead, under the same
// identity check and within the same budget.
//
// Where one decode takes longer than the time between two keys (HEIC, AVIF),
// one worker never gets ahead: a few workers (at most kMaxWorkers, and one
// fewer than the cores the process may run on) decode the wanted pictures at
// once, the most wanted first.
//
// Memory: at most kMaxAhead pictures beyond the shown one, together at most
// kMaxAheadBytes and at most half of what the system has available; a
// picture being decoded counts from the moment its size is known what its
// decode takes at its height (TGraphic::DecodingBytes: for HEIC and AVIF
// about twice the decoded size), and it counts until its worker lets it go,
// also when it is no longer wanted and its decoder cannot stop half-way;
// kept, it counts its decoded size.
#pragma once

#include "platform/picture/Picture.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace kelmora {

// Which version of a file a decoded picture was read from: the same file
// (device and inode), unchanged since (size, modification and change times).
struct TFileVersion {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified = {};
    timespec Changed = {};
    static TFileVersion Of(const struct stat &st);
    // The version of the regular file at path now; false when there is none.
    static bool Read(const QString &path, TFileVersion *version);
    bool operator==(const TFileVersion &o) const;
};

class TDecodeAhead {
public:
    static constexpr int kMaxAhead = 3;
    static constexpr int64_t kMaxAheadBytes = int64_t(512) << 20;
    static constexpr int kMaxWorkers = 3;

    // workers: how many pictures are decoded at once; 0 for as many as the
    // cores the process may run on allow (DefaultWorkers). maxBytes: the
    // most that pictures kept and being decoded may hold together (further
    // capped at half of the memory available).
    explicit TDecodeAhead(int workers = 0, int64_t maxBytes = kMaxAheadBytes);
    // cancels what is queued and waits for the pictures in hand
    ~TDecodeAhead();
    TDecodeAhead(const TDecodeAhead &) = delete;
    TDecodeAhead &operator=(const TDecodeAhead &) = delete;

    // The pictures wanted next, most wanted first (at most kMaxAhead are
    // taken). Everything else that is decoded or queued is dropped at once,
    // and a picture in hand that is no longer wanted is given up half-way,
    // so that the shown picture's decode soon has the machine to itself.
    void Want(const QStringList &paths);
    // The picture decoded ahead for path, when it is ready and the file is
    // still the one decoded; null otherwise (then the caller loads as usual).
    // The picture is no longer kept here.
    // When identity is given, it receives the version of the file decoded.
    std::unique_ptr<TGraphic> Take(const QString &path, TFileVersion *identity = nullptr);
    // The picture now shown, from path, as the caller loaded it: identity is
    // the file's version taken around its load (null when it is not known,
    // and then the picture is never handed back).
    void Showing(const QString &path, const TFileVersion *identity, const TGraphic *graphic);
    // One fewer than the cores this process may run on, at least one and at
    // most kMaxWorkers: the shown picture's own decode keeps a core.
    static int DefaultWorkers();
    int Workers() const;

    // Called as the shown picture is painted.
    void Painted(const TGraphic *graphic);
    // The picture just replaced on show: kept as decoded ahead when it is the
    // one Showing named, has been painted and its paint did not fail
    // (drawFailed), is a still picture, and the pictures kept and the budget
    // have room for it; freed otherwise. True when it was kept.
    bool HandBack(std::unique_ptr<TGraphic> graphic, bool drawFailed);
    // Drops pictures whose files are gone or changed (a folder change, a
    // delete, a move).
    void DropGone();
    // Drops everything, cancels what is queued and gives up the picture in
    // hand.
    void Clear();
    // While held, the workers start no new picture (those in hand are
    // finished): the shown picture's own decode has the machine to itself.
    void Hold(bool held);

    // For tests and measurements: the paths whose pictures are ready, and a
    // wait (up to timeoutMs) until the worker has nothing more to do.
    QStringList ReadyPaths() const;
    bool WaitIdle(int timeoutMs) const;
    int64_t ReadyBytes() const;
    // The paths of the pictures being decoded, one for each busy worker, and
    // how many pictures in hand were given up because they
    // were no longer wanted.
    QStringList InHand() const;
    int GivenUp() const;
    // How many files the workers have started to decode.
    int Decodes() const;
    // The most pictures, and bytes, held at any one time: kept and being
    // decoded together.
    int PeakHeld() const;
    int64_t PeakBytes() const;
    // Called on a worker just before the pixels of path are decoded, once
    // the picture's size is counted in the budget (set before Want).
    void SetDecodeGate(std::function<void(const QString &path)> gate);

private:
    struct Ready {
        QString Path;
        TFileVersion Identity;
        std::unique_ptr<TGraphic> Graphic;
        int64_t Bytes = 0;
    };
    struct Worker {
        QString InHand; // the path this worker is decoding, empty when idle
        // Set when the picture in hand is no longer wanted: a decoder that
        // can stop half-way gives it up at once (see TDecodeCancelScope).
        std::atomic<bool> Cancel = false;
        int64_t Reserved = 0; // bytes of the picture in hand, once known
        std::thread Thread;
    };
    void run(Worker &worker);
    std::optional<Ready> decode(Worker &worker, const QString &path);
    int64_t budget() const; // bytes that may be held, all pictures together
    // Under m_mutex:
    bool wanted(const QString &path) const;
    bool isReady(const QString &path) const;
    int busy() const; // workers with a picture in hand
    int64_t heldBytes() const; // kept and reserved
    bool nextWork(std::deque<QString>::iterator *at); // a queued path a worker may take now
    bool idle() const;
    void notePeak();

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake; // work queued, a place freed, or stop
    mutable std::condition_variable m_idle; // no worker has anything to do
    QStringList m_wanted;
    std::deque<QString> m_queue;
    std::deque<Ready> m_ready;
    std::vector<std::unique_ptr<Worker>> m_workers;
    int64_t m_maxBytes;
    std::function<void(const QString &)> m_gate;
    int m_givenUp = 0;
    int m_decodes = 0;
    int m_peakHeld = 0;
    int64_t m_peakBytes = 0;
    // The picture on show (user interface thread only).
    struct Shown {
        QString Path;
        TFileVersion Identity;
        bool Known = false; // Identity is the version loaded
        const TGraphic *Graphic = nullptr;
        bool Painted = false;
    } m_shown;
    bool m_stop = false;
    bool m_held = false;
};

} // namespace kelmora
