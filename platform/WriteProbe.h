// The write probe of a folder: can a file be created there?
//
// The probe never touches a file of the user's. Where the file system has
// unnamed temporary files (O_TMPFILE) it is one and leaves no name behind;
// elsewhere it is "Kelmora.tmp" created exclusively without following links,
// or "Kelmora-XXXXXX.tmp" when that name is taken, and it is removed again.
#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>

namespace kelmora {

inline QString ProbeFileName()
{
    return QStringLiteral("Kelmora.tmp");
}

class TWriteProbe {
public:
    TWriteProbe() = default;
    ~TWriteProbe(); // quietly removes a probe that Remove did not
    TWriteProbe(const TWriteProbe &) = delete;
    TWriteProbe &operator=(const TWriteProbe &) = delete;

    // Tested: true when the probe could be created in folder.
    bool Create(const QString &folder);
    // Closes the probe and removes its name, raising on failure.
    void Remove();

private:
    UniqueFd m_fd;
    QByteArray m_path; // empty for an unnamed probe
};

} // namespace kelmora
