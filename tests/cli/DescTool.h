// Running kelmora-desc as a user runs it, in a fresh folder of fixtures.
#pragma once

#include "../support/ChildTest.h"

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmora::test {

struct ToolRun {
    int Exit = -1;
    QByteArray Out;
    QByteArray Err;
};

inline QString DescToolPath()
{
    return QStringLiteral(KELMORA_BINARY_DIR "/cli/kelmora-desc");
}

// Runs the tool with byte arguments in folder; a run that takes longer than
// the watchdog is killed and reported as exit -1 (a hang is a failure).
inline ToolRun RunDescTool(
    const QString &folder, const QList<QByteArray> &args, const QByteArray &input = {}, const QStringList &wrapper = {})
{
    QProcess p;
    p.setWorkingDirectory(folder);
    // Arguments are bytes that need not be UTF-8: a shell's printf makes each
    // one from octal escapes, so that the tool sees exactly those bytes (the
    // "_" keeps trailing line breaks through $(...)).
    QString body = QStringLiteral("set -- \"$0\"");
    for (int i = 0; i < args.size(); ++i) {
        QString escaped;
        for (unsigned char c : args[i])
            escaped += QStringLiteral("\\%1").arg(c, 3, 8, QLatin1Char('0'));
        body += QStringLiteral("; a=\"$(printf '%1_')\"; set -- \"$@\" \"${a%_}\"").arg(escaped);
    }
    body += QStringLiteral("; exec \"$@\"");
    QStringList cmd = wrapper;
    cmd << QStringLiteral("sh") << QStringLiteral("-c") << body << DescToolPath();
    p.start(cmd.first(), cmd.mid(1));
    if (!p.waitForStarted(10000))
        return {};
    p.write(input);
    p.closeWriteChannel();
    ToolRun r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        r.Err = "(the tool did not finish: killed by the watchdog)";
        return r;
    }
    r.Exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
}

// One 513-byte record as "@.KMD" holds it.
inline QByteArray Record(const QByteArray &name, const QByteArray &description, char filler = 0)
{
    QByteArray r(513, filler);
    r[0] = char(name.size());
    std::memcpy(r.data() + 1, name.constData(), size_t(name.size()));
    r[256] = char(description.size());
    std::memcpy(r.data() + 257, description.constData(), size_t(description.size()));
    r[512] = 0;
    return r;
}

inline void WriteBytes(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

// A file named by bytes (which need not be UTF-8) in folder.
inline void TouchBytes(const QString &folder, const QByteArray &name, const QByteArray &content = "pic")
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::close(fd);
}

inline QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("(missing)");
    return f.readAll();
}

} // namespace kelmora::test
