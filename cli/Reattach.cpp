#include "cli/Reattach.h"

#include "cli/Command.h"

namespace kelmora::cli {

TReattachResult ReattachFolder(int, const QByteArray &, bool, const std::function<void(const QByteArray &)> &)
{
    // Connected to the description engine's re-attach when it is linked in.
    return TReattachResult{};
}

int CmdReattach(const TArgs &a)
{
    if (a.Positional.empty()) {
        Complain(QStringLiteral("reattach: missing argument"));
        return ExitUsage;
    }
    if (a.Positional.size() > 1) {
        Complain(QStringLiteral("reattach: too many arguments"));
        return ExitUsage;
    }
    const QByteArray root = a.Positional[0];
    bool trouble = false;
    bool unavailable = false;
    int total = 0;
    const bool opened = WalkForCommand(
        root, a.Recursive,
        [&](int dirfd, const QByteArray &folder) {
            if (unavailable)
                return;
            const TReattachResult r
                = ReattachFolder(dirfd, folder, a.DryRun, [](const QByteArray &line) { Out(line + '\n'); });
            if (!r.Available) {
                unavailable = true;
                return;
            }
            total += r.Reattached;
            if (!r.Error.isEmpty()) {
                Complain(folder, r.Error);
                trouble = true;
            }
            if (r.Ambiguous) {
                Complain(folder, QStringLiteral("%1 pictures left alone: several records match").arg(r.Ambiguous));
                trouble = true;
            }
        },
        &trouble);
    if (!opened)
        return ExitFindings;
    if (unavailable) {
        Complain(QStringLiteral("re-attaching is not available in this build; nothing changed"));
        return ExitFindings;
    }
    Out(QByteArray::number(total)
        + (a.DryRun ? " descriptions would be re-attached\n" : " descriptions re-attached\n"));
    return trouble ? ExitFindings : ExitOk;
}

} // namespace kelmora::cli
