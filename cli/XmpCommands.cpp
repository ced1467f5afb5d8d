// export and import of XMP sidecars (through exiv2).
#include "cli/Interchange.h"
#include "cli/XmpSidecar.h"
#include "platform/Errors.h"

#include <QHash>
#include <fcntl.h>

namespace kelmora::cli {

// Each description is merged into the packet its sidecar already holds. A return inside the inner
// lambda ends one picture only: a refusal sets f.Findings and the next picture is still handled.
int CmdExportXmp(const TArgs &a)
{
    if (const int rc = FolderOnly(a))
        return rc;
    return EditFolder(FolderOf(a), [&](TEditFolder &f) {
        QHash<QByteArray, bool> present;
        for (const TEntry &e : f.Entries)
            if (e.Regular)
                present.insert(e.Name, true);
        ForEachDescribed(f, [&](const QByteArray &fileName, const QString &text) {
            if (!present.contains(fileName))
                return; // an absent picture gets no sidecar
            const QByteArray sidecar = SidecarName(fileName);
            const QByteArray shown = JoinPath(f.Path, sidecar);
            // The bare name resolves against the current directory, so that must be the folder
            // being edited. A missing sidecar is no error here and goes on to become a new one.
            const TFileBytes old = ReadRegularFileAt(AT_FDCWD, sidecar);
            if (old.Status == TReadStatus::Special || old.Status == TReadStatus::Failed) {
                Complain(shown,
                    old.Status == TReadStatus::Special ? QStringLiteral("not a regular file; not read")
                                                       : ErrnoText(old.Error));
                f.Findings = true;
                return;
            }
            QString current;
            // A packet that does not parse is not reported here: it falls through to
            // SetXmpDescription, which refuses it before anything is written.
            if (old.Status == TReadStatus::Ok && ReadXmpDescription(old.Data, &current) == TXmpRead::Found) {
                // Tested before the overwrite rule, so exporting the same text again writes
                // nothing and reports nothing.
                if (current == text)
                    return;
                if (!a.Overwrite && !current.isEmpty()) {
                    Complain(shown, QStringLiteral("has another description, kept (--overwrite replaces it)"));
                    f.Findings = true;
                    return;
                }
            }
            QByteArray packet;
            if (!SetXmpDescription(old.Data, text, &packet)) {
                Complain(shown,
                    QStringLiteral("cannot be updated (not valid XMP, or not one exiv2 can rewrite); not changed"));
                f.Findings = true;
                return;
            }
            if (!WriteWhole(f.Path, sidecar, packet))
                f.Findings = true;
        });
        return false;
    });
}

int CmdImportXmp(const TArgs &a)
{
    if (const int rc = FolderOnly(a))
        return rc;
    return EditFolder(FolderOf(a), [&](TEditFolder &f) {
        bool changed = false;
        for (const TEntry &e : f.Entries) {
            // A sidecar must not pass for a picture: the short name of "a.jpg.xmp" is "a.jpg.xmp"
            // again, so it would be given its own description.
            if (!e.Regular || e.Name.endsWith(".xmp") || e.Name.toUpper().endsWith(".XMP") || e.Name.startsWith("@."))
                continue;
            // For "a.jpg" this tries "a.jpg.xmp", then "a.xmp". The short one can be shared:
            // "a.png" also takes "a.xmp" when it has no "a.png.xmp".
            for (const QByteArray &sidecar : {SidecarName(e.Name), ShortSidecarName(e.Name)}) {
                if (sidecar.isEmpty())
                    continue;
                const TFileBytes file = ReadRegularFileAt(AT_FDCWD, sidecar);
                if (file.Status == TReadStatus::Missing)
                    continue;
                const QByteArray shown = JoinPath(f.Path, sidecar);
                // Only a missing file leads on to the second name; one that is there but cannot be
                // read ends the search.
                if (file.Status != TReadStatus::Ok) {
                    Complain(shown,
                        file.Status == TReadStatus::Special ? QStringLiteral("not a regular file; not read")
                                                            : ErrnoText(file.Error));
                    f.Findings = true;
                    break;
                }
                QString text;
                const TXmpRead got = ReadXmpDescription(file.Data, &text);
                if (got == TXmpRead::Invalid) {
                    Complain(shown, QStringLiteral("is not valid XMP; skipped"));
                    f.Findings = true;
                } else if (got == TXmpRead::Found && !text.trimmed().isEmpty()) {
                    // Blank text does not get here, so an empty sidecar cannot wipe a description
                    // the picture already has.
                    ImportOne(f, e.Name, text, a.Overwrite, &changed);
                }
                break; // the first sidecar found is the picture's
            }
        }
        return changed;
    });
}

} // namespace kelmora::cli
