// Making files and folders truly unwritable for a test that runs as root, and
// running a test function again in a child process where that is needed.
//
// A test function that needs a private mount namespace (or dropped
// capabilities) starts with KELMORA_RUN_ISOLATED(...): in the parent this runs
// the same test function of the same program in a child under unshare (or
// setpriv) and checks that it passed; in the child it falls through to the body.
#pragma once

#include <QCoreApplication>
#include <QProcess>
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

inline bool InIsolatedChild()
{
    return qEnvironmentVariableIsSet("KELMORA_ISOLATED_CHILD");
}

// Runs the current test function in a child; returns its output and sets *ok.
inline QString RunIsolated(Isolation how, bool *ok)
{
    QStringList args;
    QString program;
    if (how == Isolation::MountNamespace) {
        program = QStringLiteral("unshare");
        args << QStringLiteral("-m") << QStringLiteral("--propagation") << QStringLiteral("private");
    } else {
        program = QStringLiteral("setpriv");
        args << QStringLiteral("--inh-caps=-all")
             << QStringLiteral("--bounding-set=-dac_override,-dac_read_search,-fowner,-linux_immutable");
    }
    QString fn = QString::fromLatin1(QTest::currentTestFunction());
    if (const char *tag = QTest::currentDataTag())
        fn += QLatin1Char(':') + QString::fromUtf8(tag);
    args << QStringLiteral("--") << QCoreApplication::applicationFilePath() << fn << QStringLiteral("-maxwarnings")
         << QStringLiteral("0");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELMORA_ISOLATED_CHILD"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool finished = p.waitForFinished(240000);
    *ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromLocal8Bit(p.readAll()) + (finished ? QString() : QStringLiteral("\n(child timed out)"));
}

} // namespace kelmora::test

#define KELMORA_RUN_ISOLATED(how)                                                                                      \
    do {                                                                                                               \
        if (!kelmora::test::InIsolatedChild()) {                                                                       \
            if (::geteuid() != 0)                                                                                      \
                QSKIP("needs root to make files truly unwritable (CI runs as root)");                                  \
            bool childOk = false;                                                                                      \
            const QString out = kelmora::test::RunIsolated(how, &childOk);                                             \
            QVERIFY2(childOk, qPrintable(out));                                                                        \
            return;                                                                                                    \
        }                                                                                                              \
    } while (0)

namespace kelmora::test {

// A mount made in the child's private namespace, undone when it goes.
class MountGuard
{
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
        return ::mount(m_target.constData(), m_target.constData(), nullptr, MS_BIND, nullptr) == 0 &&
            ::mount(nullptr, m_target.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray m_target;
};

// The immutable attribute (chattr +i), which stops root too; cleared on exit.
class ImmutableGuard
{
public:
    explicit ImmutableGuard(const QString &path) : m_path(QFile::encodeName(path)) { m_ok = set(true); }
    ~ImmutableGuard()
    {
        if (m_ok)
            set(false);
    }
    ImmutableGuard(const ImmutableGuard &) = delete;
    ImmutableGuard &operator=(const ImmutableGuard &) = delete;
    bool Ok() const { return m_ok; }
    void Clear()
    {
        if (m_ok)
            set(false);
        m_ok = false;
    }

private:
    bool set(bool on)
    {
        const int fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    QByteArray m_path;
    bool m_ok = false;
};

} // namespace kelmora::test
