/*
 * Reads the /proc/self/exe link and keeps everything through the last slash: /opt/k/app gives
 * /opt/k/.
 */
#include "platform/ProgramFolder.h"

#include <climits>
#include <unistd.h>

namespace kelmora {

QByteArray ProgramFolder()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return QByteArray();
    QByteArray dir(self, n);
    dir.truncate(dir.lastIndexOf('/') + 1);
    return dir;
}

} // namespace kelmora
