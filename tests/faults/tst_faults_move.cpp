// A move of 20 described pictures, stopped at every step of its copy and of
// its delete (the source's description file saved once at its end): by a
// failing system call, and by a kill of the process (SIGKILL, in a child).
// Whatever the step, every picture and its description are afterwards in the
// source folder or in the destination, and the source keeps the record of a
// picture that is absent: a move loses nothing.
#include "../fileops/FileOpsFixtures.h"
#include "../support/ChildTest.h"
#include "FaultFixture.h"

#include <QTemporaryDir>
#include <csignal>

using namespace kelmora;
using namespace kelmora::test;

namespace {

constexpr int kPictures = 20;

QByteArray NameOf(int i)
{
    return QByteArray("p") + QByteArray::number(i).rightJustified(2, '0') + ".bmp";
}
QByteArray TextOf(int i)
{
    return QByteArray("picture number ") + QByteArray::number(i);
}

// Counts every call of the file routines while armed; the at-th one fails
// with EIO, or kills the process.
struct Steps {
    enum Action { Count, Fail, Kill };
    static inline Action action = Count;
    static inline int at = 0;
    static inline int calls = 0;

    static bool strike()
    {
        if (++calls != at || action == Count)
            return false;
        if (action == Kill)
            ::raise(SIGKILL);
        errno = EIO;
        return true;
    }
    static void Arm(InjectedFault &seam, Action a, int n)
    {
        action = a;
        at = n;
        calls = 0;
        FileSyscalls &s = seam.Calls();
        s.open = [](const char *p, int f, mode_t m) -> int { return strike() ? -1 : ::open(p, f, m); };
        s.read = [](int fd, void *b, size_t n) -> ssize_t { return strike() ? -1 : ::read(fd, b, n); };
        s.write = [](int fd, const void *b, size_t n) -> ssize_t { return strike() ? -1 : ::write(fd, b, n); };
        s.close = [](int fd) -> int {
            const bool fail = strike();
            const int rc = ::close(fd);
            return fail ? -1 : rc;
        };
        s.fsync = [](int fd) -> int { return strike() ? -1 : ::fsync(fd); };
        s.rename = [](const char *a, const char *b) -> int { return strike() ? -1 : ::rename(a, b); };
        s.unlink = [](const char *p) -> int { return strike() ? -1 : ::unlink(p); };
        s.copy_file_range = [](int in, int out, size_t n) -> ssize_t {
            return strike() ? -1 : ::copy_file_range(in, nullptr, out, nullptr, n, 0);
        };
    }
};

void MakeFolders(const QString &root)
{
    QDir().mkpath(root + QStringLiteral("/pics"));
    QDir().mkpath(root + QStringLiteral("/dest"));
    QList<KmdEntry> kmd;
    for (int i = 0; i < kPictures; ++i) {
        WriteBytes(root + QStringLiteral("/pics/") + QString::fromLatin1(NameOf(i)), MakeBmp(8 + i, 4));
        kmd.append({NameOf(i), TextOf(i)});
    }
    kmd.append(KmdEntry{"gone.bmp", "an absent picture"});
    WriteKmd(root + QStringLiteral("/pics"), kmd);
    WriteBytes(root + QStringLiteral("/dest/z.bmp"), MakeBmp(4, 4));
    WriteKmd(root + QStringLiteral("/dest"), {{"z.bmp", "zed"}});
}

// Every picture whole in the source or the destination, its description in
// the description file of a folder that holds it; the destination's own
// description kept.
QString Lost(const QString &root)
{
    const QString pics = root + QStringLiteral("/pics");
    const QString dest = root + QStringLiteral("/dest");
    if (KmdDescription(dest, "z.bmp") != "zed")
        return QStringLiteral("the destination's own description");
    if (KmdDescription(pics, "gone.bmp") != "an absent picture")
        return QStringLiteral("the absent picture's record in the source");
    for (int i = 0; i < kPictures; ++i) {
        const QString name = QString::fromLatin1(NameOf(i));
        const QByteArray bytes = MakeBmp(8 + i, 4);
        const bool inSource = ReadBytes(pics + QLatin1Char('/') + name) == bytes;
        const bool inDest = ReadBytes(dest + QLatin1Char('/') + name) == bytes;
        if (!inSource && !inDest)
            return name + QStringLiteral(": the picture");
        const bool described = (inSource && KmdDescription(pics, NameOf(i)) == TextOf(i))
            || (inDest && KmdDescription(dest, NameOf(i)) == TextOf(i));
        if (!described)
            return name + QStringLiteral(": its description");
    }
    return QString();
}

} // namespace

class TestFaultsMove : public QObject {
    Q_OBJECT
    QString m_oldCwd;

    // Moves every picture of root/pics to root/dest through the main window,
    // with the file routines armed; returns the calls they saw.
    int Move(const QString &root, Steps::Action action, int at)
    {
        ProgramOnFolder p(root + QStringLiteral("/pics"));
        if (!p.Ready())
            return -1;
        QStringList all;
        for (int i = 0; i < kPictures; ++i)
            all << QString::fromLatin1(NameOf(i));
        if (!p.select(all))
            return -1;
        DialogScript dialogs;
        AnswerCommand(dialogs, root + QStringLiteral("/dest"));
        InjectedFault seam;
        Steps::Arm(seam, action, at);
        p.form()->Move1->trigger();
        const int calls = Steps::calls;
        seam.Restore();
        return calls;
    }

private slots:
    void init() { m_oldCwd = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(m_oldCwd); }

    // The whole move: everything arrives, described, and the source is empty
    // but for its description file, which keeps only the absent picture's
    // record.
    void movesAll()
    {
        QTemporaryDir tmp;
        MakeFolders(tmp.path());
        QVERIFY(Move(tmp.path(), Steps::Count, 0) > 0);
        QCOMPARE(Lost(tmp.path()), QString());
        for (int i = 0; i < kPictures; ++i) {
            QCOMPARE(KmdDescription(tmp.path() + QStringLiteral("/dest"), NameOf(i)), TextOf(i));
            QVERIFY(!QFile::exists(tmp.path() + QStringLiteral("/pics/") + QString::fromLatin1(NameOf(i))));
        }
        const QList<KmdEntry> left = ReadKmd(tmp.path() + QStringLiteral("/pics"));
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().name, QByteArray("gone.bmp"));
    }

    // A failing call at every step of the move.
    void failureAtEveryStep()
    {
        int total = 0;
        {
            QTemporaryDir tmp;
            MakeFolders(tmp.path());
            total = Move(tmp.path(), Steps::Count, 0);
            QVERIFY(total > kPictures * 3);
        }
        for (int at = 1; at <= total; ++at) {
            QTemporaryDir tmp;
            MakeFolders(tmp.path());
            QVERIFY(Move(tmp.path(), Steps::Fail, at) >= 0);
            const QString lost = Lost(tmp.path());
            QVERIFY2(lost.isEmpty(),
                qPrintable(QStringLiteral("call %1 of %2 failed: lost %3").arg(at).arg(total).arg(lost)));
        }
    }

    // The process killed at every step of the move.
    void killAtEveryStep()
    {
        int total = 0;
        {
            QTemporaryDir tmp;
            MakeFolders(tmp.path());
            total = Move(tmp.path(), Steps::Count, 0);
        }
        for (int at = 1; at <= total + 1; ++at) {
            QTemporaryDir tmp;
            MakeFolders(tmp.path());
            QProcessEnvironment env;
            env.insert(QStringLiteral("KELMORA_ROOT"), tmp.path());
            env.insert(QStringLiteral("KELMORA_KILL_AT"), QString::number(at));
            QString output;
            const int rc = RunChildTest({QStringLiteral("env")}, QStringLiteral("child_killed"), env, &output);
            // Killed, or (past the last call) the whole move done.
            QVERIFY2(rc == -1 || (at > total && rc == 0), qPrintable(output));
            const QString lost = Lost(tmp.path());
            QVERIFY2(lost.isEmpty(),
                qPrintable(QStringLiteral("killed at call %1 of %2: lost %3").arg(at).arg(total).arg(lost)));
        }
    }
    void child_killed()
    {
        KELMORA_CHILD_ONLY("killAtEveryStep");
        Move(qEnvironmentVariable("KELMORA_ROOT"), Steps::Kill, qEnvironmentVariableIntValue("KELMORA_KILL_AT"));
    }
};

KELMORA_TEST_MAIN(TestFaultsMove)
#include "tst_faults_move.moc"
