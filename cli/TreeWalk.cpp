#include "cli/TreeWalk.h"

#include "descriptions/TreeScan.h"

namespace kelmora::cli {

namespace {

class Visitor final : public TFolderVisitor {
public:
    Visitor(const QByteArray &root, const std::function<void(int, const QByteArray &)> &visit,
        const std::function<void(const QByteArray &, int)> &skipped)
        : m_root(root), m_visit(visit), m_skipped(skipped)
    { }
    void Visit(int dirfd, const QByteArray &path, const std::vector<QByteArray> &, bool) override
    {
        m_visit(dirfd, shown(path));
    }
    void Skipped(const QByteArray &path, int err) override { m_skipped(shown(path), err); }

private:
    // The root "." is walked as an empty path, so that the names below it
    // are shown bare ("a/b", not "./a/b"); the root itself as given.
    const QByteArray &shown(const QByteArray &path) const { return path.isEmpty() ? m_root : path; }
    const QByteArray &m_root;
    const std::function<void(int, const QByteArray &)> &m_visit;
    const std::function<void(const QByteArray &, int)> &m_skipped;
};

} // namespace

bool WalkFolders(const QByteArray &root, bool recursive, const std::function<void(int, const QByteArray &)> &visit,
    const std::function<void(const QByteArray &, int)> &skipped)
{
    TFolderWalkRules rules;
    rules.Recursive = recursive;
    rules.SkipHidden = false;
    rules.OncePerFolder = true;
    rules.ReportReplaced = true;
    Visitor visitor(root, visit, skipped);
    return WalkFolderTree(root, root == "." ? QByteArray() : root, rules, visitor);
}

} // namespace kelmora::cli
