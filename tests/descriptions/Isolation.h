// Making files and folders truly unwritable for a test that runs as root, and
// running a test function again in a child process where that is needed.
//
// A test function that needs a private mount namespace (or dropped
// capabilities) starts with KELMORA_RUN_ISOLATED(...): in the parent this runs
// the same test function (and data row) in a child under unshare (or setpriv,
// see support/ChildTest.h) and checks that it passed; in the child it falls
// through to the body, which makes its mounts with the guards below.
#pragma once

#include "../support/ChildTest.h"
#include "../support/ImmutableGuard.h"

#include <QFile>
#include <QString>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace kelmora::test {

enum class Isolation { MountNamespace, NoDacOverride };

inline QStringList IsolationWrapper(Isolation how)
{
    return how == Isolation::MountNamespace ? InMountNamespace(QStringLiteral("true")) : WithoutDacOverride();
}

// The current test function with its data row, as the command line names it.
inline QString CurrentTestName()
{
    QString fn = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag())
        fn += QLatin1Char(':') + QString::fromUtf8(tag);
    return fn;
}

} // namespace kelmora::test

#define KELMORA_RUN_ISOLATED(how)                                                                                      \
    do {                                                                                                               \
        if (!kelmora::test::InChild()) {                                                                               \
            if (::geteuid() != 0)                                                                                      \
                QSKIP("needs root to make files truly unwritable (CI runs as root)");                                  \
            QString out_;                                                                                              \
            const int rc_ = kelmora::test::RunChildTest(                                                               \
                kelmora::test::IsolationWrapper(how), kelmora::test::CurrentTestName(), {}, &out_);                    \
            QVERIFY2(rc_ == 0, qPrintable(out_));                                                                      \
            return;                                                                                                    \
        }                                                                                                              \
    } while (0)

namespace kelmora::test {

// A mount made in the child's private namespace, undone when it goes.
class MountGuard {
public:
    MountGuard() = default;
    ~MountGuard()
    {
        if (!m_target.isEmpty())
            ::umount2(m_target.constData(), MNT_DETACH);
    }
    MountGuard(const MountGuard &) = delete;
    MountGuard &operator=(const MountGuard &) = delete;

    bool Tmpfs(const QString &dir, const char *options)
    {
        m_target = QFile::encodeName(dir);
        return ::mount("tmpfs", m_target.constData(), "tmpfs", 0, options) == 0;
    }
    bool ReadOnlyBind(const QString &dir)
    {
        m_target = QFile::encodeName(dir);
        return ::mount(m_target.constData(), m_target.constData(), nullptr, MS_BIND, nullptr) == 0
            && ::mount(nullptr, m_target.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray m_target;
};


} // namespace kelmora::test
