// The faults of real disks while pictures are copied: a full destination, a
// read-only destination medium and folder, failing reads, writes and closes, a
// source that vanished. Each copy runs through the real main window (Copy in
// the File menu, the destination dialog answered), and afterwards the source
// folder and the destination folder hold exactly what they held (no partial
// file, the destination's "@.KMD" byte for byte), the user saw the error, and
// the next copy works, description carried.
#include "FaultFixture.h"

#include <QTemporaryDir>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

using namespace kelmora;
using namespace kelmora::test;

Q_DECLARE_METATYPE(kelmora::test::InjectedFault::Kind)

namespace {

enum class Medium { FullDisk, ReadOnlyMedium, ReadOnlyFolder, Injected, SourceVanished };

// Leaves room bytes free on the file system of folder.
bool LeaveFree(const QString &folder, qint64 room)
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    const qint64 free = qint64(st.f_bavail) * qint64(st.f_frsize);
    QFile filler(folder + QStringLiteral("/filler"));
    return free > room && filler.open(QIODevice::WriteOnly) && filler.write(QByteArray(free - room, 'f')) == free - room
        && filler.flush();
}

// A copy writes the destination folder into the settings file of the start
// folder, which is the picture folder here; that is no change to what is stored.
QMap<QString, QByteArray> withoutSettings(QMap<QString, QByteArray> files)
{
    files.remove(QStringLiteral("Kelmora.INI"));
    return files;
}

} // namespace

class TestFaultsCopy : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_oldCwd;

    QString folder(const char *name) const { return m_tmp->path() + QLatin1Char('/') + QLatin1String(name); }

private slots:
    void init()
    {
        m_oldCwd = QDir::currentPath();
        m_tmp = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        ResetSyscalls();
        QDir::setCurrent(m_oldCwd);
        m_tmp.reset();
    }

    void copyFails_data()
    {
        QTest::addColumn<int>("medium");
        QTest::addColumn<InjectedFault::Kind>("kind");
        QTest::addColumn<int>("err");
        QTest::addColumn<int>("after"); // calls of that kind that work first
        QTest::addColumn<QString>("where"); // the folder whose files fail: pics or dest
        QTest::addColumn<QStringList>("shown");
        const auto none = InjectedFault::WriteError;
        const QString warning = QStringLiteral("There Was A Problem Copying %1/pics/a.bmp");
        QTest::newRow("destination full")
            << int(Medium::FullDisk) << none << 0 << 0 << QStringLiteral("") << QStringList{"Disk full."};
        QTest::newRow("read-only medium") << int(Medium::ReadOnlyMedium) << none << 0 << 0 << QStringLiteral("")
                                          << QStringList{warning, "0 files were copied."};
        QTest::newRow("read-only folder") << int(Medium::ReadOnlyFolder) << none << 0 << 0 << QStringLiteral("")
                                          << QStringList{warning, "0 files were copied."};
        QTest::newRow("first read fails") << int(Medium::Injected) << InjectedFault::ReadError << EIO << 0
                                          << QStringLiteral("pics") << QStringList{"I/O error 1117."};
        QTest::newRow("read fails half-way") << int(Medium::Injected) << InjectedFault::ReadError << EIO << 3
                                             << QStringLiteral("pics") << QStringList{"I/O error 1117."};
        QTest::newRow("write fails half-way") << int(Medium::Injected) << InjectedFault::WriteError << EIO << 2
                                              << QStringLiteral("dest") << QStringList{"I/O error 1117."};
        QTest::newRow("write finds no room") << int(Medium::Injected) << InjectedFault::WriteError << ENOSPC << 2
                                             << QStringLiteral("dest") << QStringList{"Disk full."};
        QTest::newRow("close fails") << int(Medium::Injected) << InjectedFault::CloseError << EIO << 0
                                     << QStringLiteral("dest") << QStringList{"I/O error 1117."};
        QTest::newRow("source vanished") << int(Medium::SourceVanished) << none << 0 << 0 << QStringLiteral("")
                                         << QStringList{"File not found."};
    }
    void copyFails()
    {
        QFETCH(int, medium);
        QFETCH(InjectedFault::Kind, kind);
        QFETCH(int, err);
        QFETCH(int, after);
        QFETCH(QString, where);
        QFETCH(QStringList, shown);
        const Medium m = Medium(medium);
        if (m == Medium::FullDisk || m == Medium::ReadOnlyMedium)
            KELMORA_RUN_ISOLATED(Isolation::MountNamespace);
        if (m == Medium::ReadOnlyFolder)
            KELMORA_RUN_ISOLATED(Isolation::NoDacOverride);
        for (QString &s : shown)
            s = s.arg(m_tmp->path());

        // A picture of several copy blocks, so that a fault can strike in the middle.
        const PictureFolder src = PictureFolder::Make(folder("pics"));
        QVERIFY(WriteBytes(src.file(QStringLiteral("a.bmp")), MakeBmp(64, 40)));
        const QString dest = folder("dest");
        QVERIFY(QDir().mkpath(dest));
        MountGuard mount;
        if (m == Medium::FullDisk)
            QVERIFY(mount.Tmpfs(dest, "size=64k"));
        QVERIFY(WriteBytes(dest + QStringLiteral("/z.bmp"), MakeBmp(4, 4)));
        WriteFixture(DescFilePath(dest), Rec("z.bmp", "zed"));

        ProgramOnFolder p(src.path);
        QVERIFY(p.Ready());
        QVERIFY(p.select({QStringLiteral("a.bmp")}));
        const QByteArray picture = ReadFixture(src.file(QStringLiteral("a.bmp")));

        if (m == Medium::FullDisk)
            QVERIFY(LeaveFree(dest, 4096)); // the copy starts and runs out of room
        if (m == Medium::ReadOnlyMedium)
            QVERIFY(mount.ReadOnlyBind(dest));
        if (m == Medium::ReadOnlyFolder)
            QCOMPARE(::chmod(QFile::encodeName(dest).constData(), 0555), 0);
        if (m == Medium::SourceVanished)
            QVERIFY(QFile::remove(src.file(QStringLiteral("a.bmp"))));
        const QMap<QString, QByteArray> srcBefore = Snapshot(src.path);
        const QMap<QString, QByteArray> destBefore = Snapshot(dest);
        {
            CommandDialogs dialogs(dest);
            std::unique_ptr<InjectedFault> fault;
            if (m == Medium::Injected)
                fault = std::make_unique<InjectedFault>(kind, err, after, folder(where.toLatin1().constData()));
            p.copySelected();
            QTRY_COMPARE(dialogs.Boxes(), shown);
            QCOMPARE(dialogs.DestinationShown(), 1);
            if (fault)
                QVERIFY(InjectedFault::Struck() > 0);
        }
        QCOMPARE(Snapshot(dest), destBefore);
        QCOMPARE(withoutSettings(Snapshot(src.path)), withoutSettings(srcBefore));
        QVERIFY(!p.form()->Label2->isVisible());
        QVERIFY(!p.form()->ProgressBar1->isVisible());

        // The disk is well again: the same copy works, description carried.
        if (m == Medium::FullDisk)
            QVERIFY(QFile::remove(dest + QStringLiteral("/filler")));
        if (m == Medium::ReadOnlyMedium)
            QCOMPARE(::mount(nullptr, QFile::encodeName(dest).constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr), 0);
        if (m == Medium::ReadOnlyFolder)
            QCOMPARE(::chmod(QFile::encodeName(dest).constData(), 0755), 0);
        if (m == Medium::SourceVanished)
            QVERIFY(WriteBytes(src.file(QStringLiteral("a.bmp")), picture));
        Guarded([&] { p.form()->FLB->Update(); });
        QVERIFY(p.select({QStringLiteral("a.bmp")}));
        CommandDialogs dialogs(dest);
        p.copySelected();
        QTRY_COMPARE(dialogs.Boxes(), QStringList{"1 files were copied."});
        QCOMPARE(ReadFixture(dest + QStringLiteral("/a.bmp")), picture);
        // The destination's table lists every file that the destination
        // dialog's list shows, the description file among them.
        QCOMPARE(ReadFixture(DescFilePath(dest)), Rec("@.KMD", "") + Rec("a.bmp", "alpha") + Rec("z.bmp", "zed"));
        QCOMPARE(ReadFixture(src.file(QStringLiteral("@.KMD"))), src.kmd);
        QStringList names = destBefore.keys();
        names.removeOne(QStringLiteral("filler"));
        names << QStringLiteral("a.bmp") << QStringLiteral(".@.KMI"); // and the companion of a save
        names.sort();
        QCOMPARE(Snapshot(dest).keys(), names);
    }

    // The destination's description file cannot be written when a copied
    // picture's description is carried into it: the picture is copied, the
    // user is told, and the old "@.KMD" stays byte for byte.
    void carryFails()
    {
        const PictureFolder src = PictureFolder::Make(folder("pics"));
        const QString dest = folder("dest");
        QVERIFY(QDir().mkpath(dest));
        WriteFixture(DescFilePath(dest), Rec("z.bmp", "zed"));
        const QByteArray kmd = ReadFixture(DescFilePath(dest));
        ProgramOnFolder p(src.path);
        QVERIFY(p.Ready());
        QVERIFY(p.select({QStringLiteral("b.bmp")}));
        {
            CommandDialogs dialogs(dest);
            // The copy's one write works; the description file's write fails.
            InjectedFault fault(InjectedFault::WriteError, EIO, 1, dest);
            p.copySelected();
            QTRY_COMPARE(dialogs.Boxes(), QStringList{"I/O error 1117."});
        }
        QCOMPARE(ReadFixture(DescFilePath(dest)), kmd);
        QCOMPARE(ReadFixture(dest + QStringLiteral("/b.bmp")), ReadFixture(src.file(QStringLiteral("b.bmp"))));
        QCOMPARE(ReadFixture(src.file(QStringLiteral("@.KMD"))), src.kmd);
        QCOMPARE(Snapshot(dest).keys(), (QStringList{"@.KMD", "b.bmp"}));

        // Copied again without the fault, the description arrives.
        QVERIFY(p.select({QStringLiteral("b.bmp")}));
        CommandDialogs dialogs(dest);
        p.copySelected();
        QTRY_COMPARE(dialogs.Boxes(), (QStringList{"Replace file b.bmp?", "1 files were copied."}));
        // The record of the absent "z.bmp" is kept behind the listed ones.
        QCOMPARE(ReadFixture(DescFilePath(dest)), Rec("@.KMD", "") + Rec("b.bmp", "beta") + kmd);
    }
};

KELMORA_TEST_MAIN(TestFaultsCopy)
#include "tst_faults_copy.moc"
