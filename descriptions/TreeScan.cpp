#include "descriptions/TreeScan.h"

#include "descriptions/DescFile.h"
#include "platform/AnsiText.h"
#include "platform/FileIO.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace kelmora {

namespace {

constexpr size_t kRecordSize = sizeof(TDescRecord);
constexpr size_t kBlockRecords = 2048;
// Descriptors held by the walk besides the one being read.
constexpr int kOpenBudget = 32;

struct Frame {
    QByteArray name; // as the parent folder lists it; the root's whole path
    int fd = -1;
    uint64_t dev = 0, ino = 0;
    std::vector<QByteArray> pending; // sub-folders still to visit
};

struct DirKey {
    uint64_t dev, ino;
    friend bool operator==(const DirKey &a, const DirKey &b) { return a.dev == b.dev && a.ino == b.ino; }
};
size_t qHash(const DirKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.dev, k.ino);
}

QString errorText(int err)
{
    return IOErrorText(IOCodeFromErrno(err));
}

// FNV-1a over the name folded by the a-to-z rule.
uint64_t foldedHash(const char *name, int size)
{
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        h = (h ^ (c - (unsigned(c - 'a') < 26u ? 32u : 0u))) * 1099511628211ull;
    }
    return h;
}

class FolderWalk {
public:
    FolderWalk(const TFolderWalkRules &rules, TFolderVisitor &visitor) : m_rules(rules), m_visitor(visitor) { }
    ~FolderWalk()
    {
        for (Frame &f : m_stack)
            closeFd(f);
    }

    bool Run(const QByteArray &root, const QByteArray &shownRoot)
    {
        const int fd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        ++m_open;
        Frame f;
        f.name = shownRoot;
        f.fd = fd;
        if (!enter(std::move(f)))
            return true;
        while (!m_stack.empty() && !m_visitor.Cancelled()) {
            Frame &top = m_stack.back();
            if (top.pending.empty()) {
                leave();
                continue;
            }
            QByteArray child = std::move(top.pending.back());
            top.pending.pop_back();
            const size_t parent = m_stack.size() - 1;
            const int pfd = fdOf(parent);
            if (pfd < 0) {
                m_visitor.Skipped(folderPath(m_stack.size(), child), errno);
                continue;
            }
            const int cfd
                = ::openat(pfd, child.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            const int err = errno;
            // The last sub-folder of a folder: the folder's descriptor is not
            // needed any more.
            if (m_stack[parent].pending.empty() && parent > 0)
                closeFd(m_stack[parent]);
            if (cfd < 0) {
                if (m_rules.ReportReplaced || (err != ELOOP && err != ENOTDIR))
                    m_visitor.Skipped(folderPath(m_stack.size(), child), err);
                continue;
            }
            ++m_open;
            Frame c;
            c.name = std::move(child);
            c.fd = cfd;
            enter(std::move(c));
        }
        return true;
    }

private:
    void closeFd(Frame &f)
    {
        if (f.fd >= 0) {
            ::close(f.fd);
            f.fd = -1;
            --m_open;
        }
    }

    // Keeps the descriptors held within the budget: the shallowest ones
    // below the root go first, they are needed again last.
    void trimOpen()
    {
        for (size_t i = 1; i + 1 < m_stack.size() && m_open > kOpenBudget; ++i)
            closeFd(m_stack[i]);
    }

    // A descriptor of the folder at this level of the stack, opened again
    // from the nearest open ancestor when it was let go.
    int fdOf(size_t level)
    {
        if (m_stack[level].fd >= 0)
            return m_stack[level].fd;
        size_t k = level;
        while (k > 0 && m_stack[k].fd < 0)
            --k;
        int fd = m_stack[k].fd;
        if (fd < 0)
            return -1;
        bool owned = false;
        for (size_t i = k + 1; i <= level; ++i) {
            const int next = ::openat(fd, m_stack[i].name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int err = errno;
            if (owned)
                ::close(fd);
            if (next < 0) {
                errno = err;
                return -1;
            }
            fd = next;
            owned = true;
        }
        m_stack[level].fd = fd;
        ++m_open;
        trimOpen();
        return m_stack[level].fd;
    }

    // The path of the folder at this depth (and of a name in it): the shown
    // root, then the names below it.
    QByteArray folderPath(size_t depth, const QByteArray &last = QByteArray()) const
    {
        QByteArray path;
        auto add = [&path](const QByteArray &name) {
            if (!path.isEmpty() && !path.endsWith('/'))
                path += '/';
            path += name;
        };
        for (size_t i = 0; i < depth && i < m_stack.size(); ++i)
            add(m_stack[i].name);
        if (!last.isEmpty())
            add(last);
        return path;
    }

    void leave()
    {
        Frame &f = m_stack.back();
        if (!m_rules.OncePerFolder)
            m_seen.remove(DirKey{f.dev, f.ino});
        closeFd(f);
        m_stack.pop_back();
    }

    // Lists the folder just opened, its sub-folders going onto the stack,
    // and visits it. False when it was not entered.
    bool enter(Frame &&f)
    {
        struct stat st;
        if (::fstat(f.fd, &st) != 0) {
            const int err = errno;
            ::close(f.fd);
            --m_open;
            m_visitor.Skipped(folderPath(m_stack.size(), f.name), err);
            return false;
        }
        f.dev = uint64_t(st.st_dev);
        f.ino = uint64_t(st.st_ino);
        if (m_seen.contains(DirKey{f.dev, f.ino})) {
            ::close(f.fd);
            --m_open;
            return false; // its own ancestor (a loop), or visited already
        }
        m_seen.insert(DirKey{f.dev, f.ino});
        m_stack.push_back(std::move(f));
        trimOpen();
        Frame &me = m_stack.back();
        const QByteArray path = folderPath(m_stack.size());
        m_files.clear();
        const int dfd = ::dup(me.fd);
        DIR *dir = dfd >= 0 ? ::fdopendir(dfd) : nullptr;
        if (!dir) {
            const int err = errno;
            if (dfd >= 0)
                ::close(dfd);
            m_visitor.Skipped(path, err);
            m_visitor.Visit(me.fd, path, m_files, false);
            return true;
        }
        errno = 0;
        while (dirent *e = ::readdir(dir)) {
            const char *n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            unsigned char type = e->d_type;
            if (type == DT_UNKNOWN) {
                struct stat es;
                if (::fstatat(me.fd, n, &es, AT_SYMLINK_NOFOLLOW) == 0)
                    type = S_ISDIR(es.st_mode) ? DT_DIR : S_ISLNK(es.st_mode) ? DT_LNK : DT_REG;
            }
            if (type == DT_DIR) {
                if (m_rules.Recursive && !(m_rules.SkipHidden && n[0] == '.'))
                    me.pending.emplace_back(n);
            } else {
                m_files.emplace_back(n);
            }
            errno = 0;
        }
        const int readErr = errno;
        ::closedir(dir);
        if (readErr != 0)
            m_visitor.Skipped(path, readErr);
        // Visited in name order, popped from the back.
        std::sort(me.pending.begin(), me.pending.end(), std::greater<QByteArray>());
        m_visitor.Visit(me.fd, path, m_files, true);
        return true;
    }

    const TFolderWalkRules &m_rules;
    TFolderVisitor &m_visitor;
    std::vector<Frame> m_stack;
    QSet<DirKey> m_seen; // the folders on the stack, or every folder visited
    std::vector<QByteArray> m_files; // the entries of the folder being visited
    int m_open = 0;
};

// The search of each folder's description file.
class Scan final : public TFolderVisitor {
public:
    Scan(const TSearchKey &key, TTreeScanSink &sink, const std::atomic<bool> *cancel)
        : m_key(key), m_sink(sink), m_cancel(cancel)
    {
        auto blankAtEnds = [](const QByteArray &k) {
            return !k.isEmpty()
                && (static_cast<unsigned char>(k.front()) <= 32 || static_cast<unsigned char>(k.back()) <= 32);
        };
        m_keyInside = !blankAtEnds(key.AsUtf8) && !blankAtEnds(key.As1252);
        // The bytes a text must hold for the key to be in it: the first byte
        // of either stored form, in both cases where it is a letter.
        for (const QByteArray *k : {&key.AsUtf8, &key.As1252}) {
            if (k->isEmpty())
                continue;
            const auto c = static_cast<unsigned char>(k->front());
            m_firstBytes[c] = true;
            if (c >= 'A' && c <= 'Z')
                m_firstBytes[c + 32] = true;
        }
    }

    int64_t Folders() const { return m_folders; }

    void Visit(int dirfd, const QByteArray &path, const std::vector<QByteArray> &files, bool listed) override
    {
        if (!listed)
            return;
        int descRank = 4;
        for (const QByteArray &n : files) {
            const int rank = n == "@.KMD" ? 1 : n == "@.KMX" ? 2 : n == "@.KMY" ? 3 : 4;
            descRank = std::min(descRank, rank);
        }
        static const char *const kDescNames[] = {nullptr, "@.KMD", "@.KMX", "@.KMY"};
        if (descRank < 4)
            search(dirfd, path, kDescNames[descRank], files);
        ++m_folders;
        m_sink.Progress(m_folders);
    }

    void Skipped(const QByteArray &path, int err) override { skip(QFile::decodeName(path), err); }

    bool Cancelled() const override { return cancelled(); }

private:
    bool cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    void skip(const QString &path, int err) { m_sink.Skipped(TSkippedPath{path, errorText(err)}); }

    struct Hit {
        QByteArray upper;
        TShortString name;
        TShortString description;
    };

    void search(int dirfd, const QByteArray &folderBytes, const char *descName, const std::vector<QByteArray> &files)
    {
        struct stat st;
        const UniqueFd file = OpenRegularFileAt(dirfd, descName, &st);
        const int fd = file.get();
        if (fd < 0) {
            const QString path = QFile::decodeName(joined(folderBytes, descName));
            if (errno == EINVAL)
                m_sink.Skipped(TSkippedPath{path, QStringLiteral("not a regular file")});
            else
                skip(path, errno);
            return;
        }
        // The hits by name, the last record of a name deciding; lengths of
        // hit names let most records pass without being folded.
        std::vector<Hit> hits;
        QHash<QByteArray, size_t> hitIndex;
        std::bitset<8192> hitFilter; // folded-name hashes of the hits, so most records pass unfolded
        std::vector<char> &buf = m_buffer; // one for the whole walk: no fresh pages per folder
        if (buf.empty())
            buf.resize(kBlockRecords * kRecordSize);
        size_t have = 0;
        int readErr = 0;
        for (;;) {
            if (cancelled())
                break;
            const ssize_t n = ::read(fd, buf.data() + have, buf.size() - have);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                readErr = errno;
                break;
            }
            if (n == 0)
                break;
            have += size_t(n);
            const size_t whole = have / kRecordSize;
            for (size_t r = 0; r < whole; ++r) {
                const char *rec = buf.data() + r * kRecordSize;
                // A key that neither begins nor ends in a blank is in the
                // trimmed text exactly when it is in the stored one.
                TShortString desc;
                const TShortString *stored = reinterpret_cast<const TShortString *>(rec + 256);
                if (!m_keyInside) {
                    desc = *stored;
                    AssignTrimmed(desc, desc);
                    stored = &desc;
                }
                const bool match = mayContain(*stored) && DescriptionContains(*stored, m_key);
                const auto nlen = static_cast<unsigned char>(rec[0]);
                const uint64_t h64 = foldedHash(rec + 1, nlen);
                if (!match && !hitFilter.test(h64 & 8191))
                    continue;
                const QByteArray upper = UpperAZ(QByteArray(rec + 1, nlen));
                const auto it = hitIndex.constFind(upper);
                if (!match) {
                    if (it != hitIndex.cend())
                        hits[it.value()].upper.clear(); // a later record decides: no hit
                    continue;
                }
                Hit h;
                h.upper = upper;
                h.name.Assign(rec + 1, nlen);
                h.description = *stored;
                AssignTrimmed(h.description, h.description);
                if (it != hitIndex.cend()) {
                    hits[it.value()] = std::move(h);
                } else {
                    hitIndex.insert(upper, hits.size());
                    hits.push_back(std::move(h));
                    hitFilter.set(h64 & 8191);
                }
            }
            const size_t used = whole * kRecordSize;
            std::memmove(buf.data(), buf.data() + used, have - used);
            have -= used;
        }
        if (cancelled())
            return;
        if (readErr)
            skip(QFile::decodeName(joined(folderBytes, descName)), readErr);
        if (hits.empty())
            return;
        const QString folder = QFile::decodeName(folderBytes);
        // The record's name as the folder spells it: the same bytes, else the
        // entry that bears the name under the upper-case rule.
        QHash<QByteArray, QByteArray> listed;
        bool listedMade = false;
        for (const Hit &h : hits) {
            if (h.upper.isEmpty())
                continue;
            const QString asText = FromAnsi(h.name.Bytes());
            QByteArray onDisk = QFile::encodeName(asText);
            struct stat ps;
            if (::fstatat(dirfd, onDisk.constData(), &ps, 0) != 0 || !S_ISREG(ps.st_mode)) {
                if (!listedMade) {
                    for (const QByteArray &f : files)
                        listed.insert(UpperAZ(ToAnsi(QFile::decodeName(f), 255)), f);
                    listedMade = true;
                }
                onDisk = listed.value(h.upper);
                if (onDisk.isEmpty() || ::fstatat(dirfd, onDisk.constData(), &ps, 0) != 0 || !S_ISREG(ps.st_mode))
                    continue; // an absent picture's record
            }
            m_sink.Found(
                TFoundPicture{folder, QFile::decodeName(onDisk), h.name.Bytes(), FromAnsi(h.description.Bytes())});
        }
    }

    static QByteArray joined(const QByteArray &folder, const char *name)
    {
        return folder.isEmpty() || folder.endsWith('/') ? folder + name : folder + '/' + name;
    }

    // A quick test that lets most texts without the key pass unfolded.
    bool mayContain(const TShortString &s) const
    {
        for (int i = 0; i < s.Length; ++i)
            if (m_firstBytes[static_cast<unsigned char>(s.Chars[i])])
                return true;
        return false;
    }

    const TSearchKey &m_key;
    TTreeScanSink &m_sink;
    const std::atomic<bool> *m_cancel;
    bool m_keyInside = false;
    bool m_firstBytes[256] = {};
    std::vector<char> m_buffer;
    int64_t m_folders = 0;
};

} // namespace

bool WalkFolderTree(
    const QByteArray &root, const QByteArray &shownRoot, const TFolderWalkRules &rules, TFolderVisitor &visitor)
{
    FolderWalk walk(rules, visitor);
    return walk.Run(root, shownRoot);
}

int64_t ScanDescriptionTree(
    const QString &root, const TSearchKey &key, TTreeScanSink &sink, const std::atomic<bool> *cancel)
{
    if (key.Empty())
        return 0;
    const QByteArray path = NativePath(root);
    Scan scan(key, sink, cancel);
    if (!WalkFolderTree(path, path.endsWith('/') && path.size() > 1 ? path.chopped(1) : path, TFolderWalkRules(), scan))
        sink.Skipped(TSkippedPath{root, errorText(errno)});
    return scan.Folders();
}

} // namespace kelmora
