// Running one test function of the current test executable in a child
// process, under a wrapper that makes the world it needs: a private mount
// namespace with a read-only bind mount or a small tmpfs, or dropped
// capabilities, so that folders and files are truly unwritable although the
// tests run as root.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

namespace kelmora::test {

// The environment variable that tells a child-only test function it runs in
// the child; without it the function skips, saying which test runs it.
inline constexpr char kChildEnv[] = "KELMORA_CHILD_TEST";

inline bool InChild()
{
    return qEnvironmentVariableIsSet(kChildEnv);
}

// A shell script run by sh in a private mount namespace before the child test:
// e.g. "mount --bind D D && mount -o remount,bind,ro D".
inline QStringList InMountNamespace(const QString &setupScript)
{
    return {QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
        QStringLiteral("sh"), QStringLiteral("-c"), setupScript + QStringLiteral(" && exec \"$0\" \"$@\"")};
}

// A private mount namespace whose root is a fresh tmpfs mounted on root, the
// system seen through bind mounts and this test program at its own path; the
// child runs chrooted there with "/" as its current folder, so "/" is a real
// volume root.
inline QStringList InFreshRoot(const QString &root)
{
    const QString script
        = QStringLiteral("R='%1' && mount -t tmpfs tmpfs \"$R\" && for d in usr etc dev proc sys; do "
                         "mkdir \"$R/$d\" && mount --rbind \"/$d\" \"$R/$d\"; done && "
                         "for l in bin sbin lib lib32 lib64 libx32; do "
                         "if [ -L \"/$l\" ]; then ln -s \"$(readlink \"/$l\")\" \"$R/$l\"; fi; done && "
                         "mkdir -p \"$R/tmp\" \"$R%2\" && mount --bind '%2' \"$R%2\" && "
                         "export XDG_CACHE_HOME=/tmp/.cache && exec chroot \"$R\" sh -c 'cd / && exec \"$0\" \"$@\"'")
              .arg(root, QCoreApplication::applicationDirPath());
    return {QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
        QStringLiteral("sh"), QStringLiteral("-c"), script + QStringLiteral(" \"$0\" \"$@\"")};
}

// Drops the capabilities that let root ignore permission bits.
inline QStringList WithoutDacOverride()
{
    return {QStringLiteral("setpriv"),
        QStringLiteral("--bounding-set=-dac_override,-dac_read_search,-fowner,-linux_immutable")};
}

// Runs testFunction of this executable in a child under wrapper, with extra
// environment; returns its exit code (0: passed) and puts its output in *output.
inline int RunChildTest(const QStringList &wrapper, const QString &testFunction,
    const QProcessEnvironment &extraEnv = QProcessEnvironment(), QString *output = nullptr, int timeoutMs = 120000)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &k : extraEnv.keys())
        env.insert(k, extraEnv.value(k));
    env.insert(QString::fromLatin1(kChildEnv), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = wrapper.mid(1);
    args << QCoreApplication::applicationFilePath() << QStringLiteral("-maxwarnings") << QStringLiteral("0")
         << testFunction;
    p.start(wrapper.first(), args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        if (output)
            *output = QString::fromLocal8Bit(p.readAll()) + QStringLiteral("\n(timed out)");
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace kelmora::test

// Runs a child-only test function in the child and compares its exit code.
#define KELMORA_RUN_CHILD(wrapper, function, env)                                                                      \
    do {                                                                                                               \
        QString childOutput_;                                                                                          \
        const int rc_ = kelmora::test::RunChildTest(wrapper, QStringLiteral(function), env, &childOutput_);            \
        if (rc_ != 0)                                                                                                  \
            qWarning().noquote() << childOutput_;                                                                      \
        QCOMPARE(rc_, 0);                                                                                              \
    } while (false)

#define KELMORA_CHILD_ONLY(runBy)                                                                                      \
    do {                                                                                                               \
        if (!kelmora::test::InChild())                                                                                 \
            QSKIP("runs in a child process, started by " runBy);                                                       \
    } while (false)
