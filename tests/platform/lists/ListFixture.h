// Helpers of the list control tests: folders made on disk, a log of the
// controls' events, a mount table of our own, and taking away root's power to
// pass by permission bits.
#pragma once

#include "platform/FileIO.h"
#include "platform/lists/DirectoryListBox.h"
#include "platform/lists/FileListBox.h"
#include "platform/lists/Volumes.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelmora::test {

// Makes empty files (and the folders they need) below root.
inline void MakeFiles(const QString &root, const QStringList &names)
{
    for (const QString &name : names) {
        const QString path = root + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    }
}

inline void MakeFolders(const QString &root, const QStringList &names)
{
    for (const QString &name : names)
        QVERIFY(QDir().mkpath(root + QLatin1Char('/') + name));
}

inline QStringList Entries(const TFileListBox &list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names.append(list.Item(i));
    return names;
}

inline QStringList Entries(const TDirectoryListBox &list)
{
    QStringList paths;
    for (int i = 0; i < list.Count(); ++i)
        paths.append(list.Item(i));
    return paths;
}

// A double click as the system delivers it: press, release, the double-click
// press, release.
inline void DoubleClick(QWidget *viewport, QPoint at)
{
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
}

// The events of the controls in the order they came, as "FLB.Change",
// "FLB.KeyDown(46)", "DLB1.Change".
class EventLog {
public:
    void Watch(TFileListBox *list)
    {
        const QString n = list->objectName();
        QObject::connect(list, &TFileListBox::Change, [this, n] { add(n + QStringLiteral(".Change")); });
        QObject::connect(list, &TFileListBox::Click, [this, n] { add(n + QStringLiteral(".Click")); });
        QObject::connect(list, &TFileListBox::DblClick, [this, n] { add(n + QStringLiteral(".DblClick")); });
        QObject::connect(list, &TFileListBox::KeyDown,
            [this, n](int key, Qt::KeyboardModifiers) { add(n + QStringLiteral(".KeyDown(%1)").arg(key)); });
    }
    void Watch(TDirectoryListBox *list)
    {
        const QString n = list->objectName();
        QObject::connect(list, &TDirectoryListBox::Change, [this, n] { add(n + QStringLiteral(".Change")); });
    }
    QStringList Take()
    {
        QStringList taken = m_events;
        m_events.clear();
        return taken;
    }

private:
    void add(const QString &e) { m_events.append(e); }
    QStringList m_events;
};

// Stands in volumes for the drive selector while it lives: the root file
// system plus the given folders, each with the file system type given.
class FakeVolumes {
public:
    explicit FakeVolumes(const QList<QPair<QString, QString>> &volumes)
    {
        QList<TVolume> list{TVolume{QStringLiteral("/"), QStringLiteral("ext4"), true}};
        for (const auto &v : volumes)
            list.append(TVolume{v.first, v.second, v.second != QLatin1String("vfat")});
        table() = list;
        SetVolumeSource([] { return table(); });
    }
    ~FakeVolumes() { SetVolumeSource(nullptr); }
    FakeVolumes(const FakeVolumes &) = delete;
    FakeVolumes &operator=(const FakeVolumes &) = delete;

private:
    static QList<TVolume> &table()
    {
        static QList<TVolume> t;
        return t;
    }
};

// While it lives, this thread works without the capabilities that let root
// pass by permission bits, so a folder of mode 000 truly cannot be entered.
class WithoutDacOverride {
public:
    WithoutDacOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutDacOverride()
    {
        if (m_dropped)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutDacOverride(const WithoutDacOverride &) = delete;
    WithoutDacOverride &operator=(const WithoutDacOverride &) = delete;
    // False when the capabilities could not be read or changed.
    bool Ok() const { return m_dropped || ::geteuid() != 0; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

} // namespace kelmora::test
