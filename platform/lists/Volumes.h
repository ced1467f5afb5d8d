// The volumes the drive selector offers: the mounted file systems a file
// manager would show. A volume's root is its mount point.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kelmora {

struct TVolume {
    QString root; // the mount point, "/" for the root file system
    QString fsType; // as the mount table names it ("ext4", "vfat")
    bool caseSensitive = true;
};

// The volumes of a mount table in /proc/self/mountinfo form: the root file
// system first, then the other real file systems in name order. Pseudo file
// systems (proc, sysfs, tmpfs, cgroup...), the system's own mount points
// (/boot, /var, /run..., but /run/media) and hidden places are left out; a
// mount point mounted over keeps only its top mount.
QList<TVolume> ParseMountInfo(const QByteArray &mountInfo);

// The volumes mounted now: media come and go, and the mount table is read
// again whenever it has changed since the last call.
QList<TVolume> MountedVolumes();

// The volume holding an absolute path: the longest volume root that is its
// prefix (the root file system when no other is).
TVolume VolumeFor(const QString &path);

// Where MountedVolumes comes from; tests hand in their own volumes. nullptr
// restores the system's mount table.
using VolumeSource = QList<TVolume> (*)();
void SetVolumeSource(VolumeSource source);

} // namespace kelmora
