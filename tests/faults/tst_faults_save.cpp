// The faults of real disks while the descriptions of a folder are saved: a
// full disk, a read-only medium and folder, failing writes, flushes, closes and
// renames, a failing read at load, a description file that vanished. Each is
// met through the real main window (the memo's exit saves), and afterwards the
// old "@.KMD" is there byte for byte, nothing else was left in the folder, the
// user saw the error, and the next save works.
#include "FaultFixture.h"

#include <QTemporaryDir>
#include <sys/mount.h>
#include <sys/stat.h>

using namespace kelmora;
using namespace kelmora::test;

Q_DECLARE_METATYPE(kelmora::test::InjectedFault::Kind)

namespace {

enum class Medium { Plain, FullDisk, ReadOnlyMedium, ReadOnlyFolder, Injected };

// Fills the file system of folder to the last byte.
bool FillUp(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) { }
    QByteArray byte(1, 'f');
    while (filler.write(byte) == 1 && filler.flush()) { }
    return true;
}

} // namespace

class TestFaultsSave : public QObject {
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

    void saveFails_data()
    {
        QTest::addColumn<int>("medium");
        QTest::addColumn<InjectedFault::Kind>("kind");
        QTest::addColumn<int>("err");
        QTest::addColumn<QString>("shown");
        const auto none = InjectedFault::WriteError;
        QTest::newRow("disk full") << int(Medium::FullDisk) << none << 0 << "Disk full.";
        QTest::newRow("read-only medium") << int(Medium::ReadOnlyMedium) << none << 0 << "File access denied.";
        QTest::newRow("read-only folder") << int(Medium::ReadOnlyFolder) << none << 0 << "File access denied.";
        QTest::newRow("write fails") << int(Medium::Injected) << InjectedFault::WriteError << EIO << "I/O error 1117.";
        QTest::newRow("write finds no room")
            << int(Medium::Injected) << InjectedFault::WriteError << ENOSPC << "Disk full.";
        QTest::newRow("flush fails") << int(Medium::Injected) << InjectedFault::FsyncError << EIO << "I/O error 1117.";
        QTest::newRow("close fails") << int(Medium::Injected) << InjectedFault::CloseError << EIO << "I/O error 1117.";
        QTest::newRow("rename fails") << int(Medium::Injected) << InjectedFault::RenameError << EIO
                                      << "I/O error 1117.";
    }
    void saveFails()
    {
        QFETCH(int, medium);
        QFETCH(InjectedFault::Kind, kind);
        QFETCH(int, err);
        QFETCH(QString, shown);
        const Medium m = Medium(medium);
        if (m == Medium::FullDisk || m == Medium::ReadOnlyMedium)
            KELMORA_RUN_ISOLATED(Isolation::MountNamespace);
        if (m == Medium::ReadOnlyFolder)
            KELMORA_RUN_ISOLATED(Isolation::NoDacOverride);

        const QString pics = folder("pics");
        QVERIFY(QDir().mkpath(pics));
        MountGuard mount;
        if (m == Medium::FullDisk)
            QVERIFY(mount.Tmpfs(pics, "size=64k"));
        const PictureFolder f = PictureFolder::Make(pics);
        ProgramOnFolder p(pics);
        QVERIFY(p.Ready());
        QVERIFY(!p.memo()->ReadOnly());
        QVERIFY(p.show(QStringLiteral("a.bmp")));
        QCOMPARE(p.memo()->Text(), QStringLiteral("alpha"));

        // The disk turns bad between the load and the save.
        if (m == Medium::FullDisk)
            QVERIFY(FillUp(pics));
        if (m == Medium::ReadOnlyMedium)
            QVERIFY(mount.ReadOnlyBind(pics));
        if (m == Medium::ReadOnlyFolder)
            QCOMPARE(::chmod(QFile::encodeName(pics).constData(), 0555), 0);
        const QMap<QString, QByteArray> before = Snapshot(pics);
        QCOMPARE(before.value(QStringLiteral("@.KMD")), f.kmd);
        {
            CommandDialogs boxes;
            std::unique_ptr<InjectedFault> fault;
            if (m == Medium::Injected)
                fault = std::make_unique<InjectedFault>(kind, err);
            QVERIFY(p.type(QStringLiteral(" more")));
            p.leaveMemo();
            QTRY_COMPARE(boxes.Boxes(), QStringList{shown});
        }
        QCOMPARE(Snapshot(pics), before);
        QVERIFY(p.U().DescDirty); // the edit waits for the next exit

        // The disk is well again: the next exit stores the edit.
        if (m == Medium::FullDisk)
            QVERIFY(QFile::remove(pics + QStringLiteral("/filler")));
        if (m == Medium::ReadOnlyMedium)
            QCOMPARE(::mount(nullptr, QFile::encodeName(pics).constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr), 0);
        if (m == Medium::ReadOnlyFolder)
            QCOMPARE(::chmod(QFile::encodeName(pics).constData(), 0755), 0);
        CommandDialogs boxes;
        QVERIFY(p.type(QStringLiteral("!")));
        p.leaveMemo();
        QTest::qWait(50);
        QCOMPARE(boxes.Boxes(), QStringList());
        QCOMPARE(ReadFixture(f.file(QStringLiteral("@.KMD"))),
            Rec("a.bmp", "alpha more!") + Rec("b.bmp", "beta") + Rec("c.bmp", ""));
        // Nothing new beside the pictures, the description file and the
        // settings file of the start folder: no temporary file was left.
        QStringList names = before.keys();
        names.removeOne(QStringLiteral("filler"));
        if (!names.contains(QStringLiteral(".@.KMI"))) // the companion of the first save
            names.prepend(QStringLiteral(".@.KMI"));
        QCOMPARE(Snapshot(pics).keys(), names);
    }

    // A read that fails while the folder's descriptions are loaded: the user is
    // told, and the file, whose descriptions never reached the table, is not
    // overwritten by a save of that table.
    void readFailsAtLoad()
    {
        const QString start = folder("start");
        QVERIFY(QDir().mkpath(start));
        const PictureFolder f = PictureFolder::Make(folder("pics"));
        ProgramOnFolder p(start);
        QVERIFY(p.Ready());
        {
            CommandDialogs boxes;
            InjectedFault fault(InjectedFault::ReadError, EIO);
            Guarded([&] { p.form()->DLB1->SetDirectory(f.path); });
            QTRY_COMPARE(boxes.Boxes(), QStringList{"I/O error 1117."});
        }
        const QMap<QString, QByteArray> before = Snapshot(f.path);
        {
            CommandDialogs boxes;
            QVERIFY(p.show(QStringLiteral("a.bmp")));
            QVERIFY(p.type(QStringLiteral("typed")));
            p.leaveMemo();
            QTRY_COMPARE(boxes.Boxes(), QStringList{"File access denied."});
        }
        QCOMPARE(Snapshot(f.path), before);

        // Read again without the fault, the folder's descriptions are all there
        // and saving works.
        CommandDialogs boxes;
        Guarded([&] { p.form()->DLB1->SetDirectory(start); });
        Guarded([&] { p.form()->DLB1->SetDirectory(f.path); });
        QVERIFY(p.show(QStringLiteral("b.bmp")));
        QCOMPARE(p.memo()->Text(), QStringLiteral("beta"));
        QVERIFY(p.type(QStringLiteral("!")));
        p.leaveMemo();
        QTest::qWait(50);
        QCOMPARE(boxes.Boxes(), QStringList());
        QCOMPARE(ReadFixture(f.file(QStringLiteral("@.KMD"))),
            Rec("a.bmp", "alpha") + Rec("b.bmp", "beta!") + Rec("c.bmp", ""));
    }

    // The description file vanishes (another program, a user in a file
    // manager) between the load and the save: the save writes every
    // description the table holds, so none is lost.
    void descriptionFileVanishes()
    {
        const PictureFolder f = PictureFolder::Make(folder("pics"));
        ProgramOnFolder p(f.path);
        QVERIFY(p.Ready());
        QVERIFY(p.show(QStringLiteral("c.bmp")));
        QVERIFY(QFile::remove(f.file(QStringLiteral("@.KMD"))));
        CommandDialogs boxes;
        QVERIFY(p.type(QStringLiteral("gamma")));
        p.leaveMemo();
        QTest::qWait(50);
        QCOMPARE(boxes.Boxes(), QStringList());
        QCOMPARE(ReadFixture(f.file(QStringLiteral("@.KMD"))),
            Rec("a.bmp", "alpha") + Rec("b.bmp", "beta") + Rec("c.bmp", "gamma"));
    }

    // The picture folder itself vanishes (a medium taken out): the save fails
    // with its error and the program goes on with another folder.
    void pictureFolderVanishes()
    {
        const PictureFolder f = PictureFolder::Make(folder("pics"));
        const PictureFolder other = PictureFolder::Make(folder("other"));
        ProgramOnFolder p(f.path);
        QVERIFY(p.Ready());
        QVERIFY(p.show(QStringLiteral("a.bmp")));
        QDir::setCurrent(m_tmp->path());
        QVERIFY(QDir(f.path).removeRecursively());
        {
            CommandDialogs boxes;
            QVERIFY(p.type(QStringLiteral(" more")));
            p.leaveMemo();
            QTRY_COMPARE(boxes.Boxes(), QStringList{"File not found."});
        }
        QVERIFY(!QFileInfo::exists(f.path));
        CommandDialogs boxes;
        Guarded([&] { p.form()->DLB1->SetDirectory(other.path); });
        QVERIFY(p.show(QStringLiteral("b.bmp")));
        QVERIFY(p.type(QStringLiteral("!")));
        p.leaveMemo();
        QTest::qWait(50);
        QCOMPARE(boxes.Boxes(), QStringList());
        QCOMPARE(ReadFixture(other.file(QStringLiteral("@.KMD"))),
            Rec("a.bmp", "alpha") + Rec("b.bmp", "beta!") + Rec("c.bmp", ""));
    }
};

KELMORA_TEST_MAIN(TestFaultsSave)
#include "tst_faults_save.moc"
