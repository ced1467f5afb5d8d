// CopyOneFile: the byte copy of one file in 2048-byte blocks, its warning when
// the destination cannot be made, and what is left behind when a copy stops.
#include "../support/ChildTest.h"
#include "../support/DialogScript.h"
#include "../support/InjectedFault.h"
#include "../support/KelmoraTest.h"
#include "../support/ProgramCase.h"
#include "FileOpsFixtures.h"

#include "fileops/CopyBlocks.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <sys/stat.h>
#include <utime.h>

using namespace kelmora;
using namespace kelmora::test;

namespace {

// Makes the n-th call of a file routine (counted from 1) fail with err, or
// store only part of its bytes.
struct Fault {
    // The hooks are static functions and keep their count here, so the count outlives a test row.
    // A test sets calls back to 0 before it installs a hook.
    static inline int calls = 0;
    // Compared with calls after the increment, so 1 means the first call. With 0, read and write
    // never fail, while stuckWrite stores nothing from its first call on.
    static inline int failAt = 0;
    static inline int err = 0;
    static ssize_t read(int fd, void *buf, size_t count)
    {
        // Every call counts, the passed-through ones too. With failAt 3, calls 1 and 2 reach the
        // system, call 3 fails, and call 4 would succeed again.
        if (++calls == failAt) {
            errno = err;
            return -1;
        }
        // The leading :: picks the system call; without it the name would find this member and
        // recurse.
        return ::read(fd, buf, count);
    }
    static ssize_t write(int fd, const void *buf, size_t count)
    {
        if (++calls == failAt) {
            errno = err;
            return -1;
        }
        return ::write(fd, buf, count);
    }
    // A kernel that copies nothing in place, so that every byte goes through
    // the block loop and its reads and writes.
    static ssize_t noKernelCopy(int, int, size_t)
    {
        // ENOSYS is the standard code for a call the system does not implement, so the caller sees
        // a missing facility and not a failing disk.
        errno = ENOSYS;
        return -1;
    }
    // From the failAt-th call on, the medium takes no more bytes without an error.
    static ssize_t stuckWrite(int fd, const void *buf, size_t count)
    {
        // With failAt 2 and blocks of 2048 bytes, the first write is complete, the second stores
        // 1024 bytes and returns 1024, and the third returns 0. A count of 1 cannot be halved, so
        // it gives 0 at once. errno is left alone.
        if (++calls >= failAt)
            return count > 1 && calls == failAt ? ::write(fd, buf, count / 2) : 0;
        return ::write(fd, buf, count);
    }
};

} // namespace

// Qt Test runs each private slot as a test, once per row of its _data slot, with init and cleanup
// around every row. The tests call CopyOneFile on the form of a program created for the row, while
// a DialogScript records the boxes. Several compare OpenFileCount before and after, so that a file
// left open on a success or error path is noticed.
class CopyOneFileTest : public ProgramCase {
    Q_OBJECT

    QString m_src; // source folder
    QString m_dest; // destination folder

private slots:
    void init()
    {
        beginCase();
        m_src = folder(QStringLiteral("pics"));
        m_dest = folder(QStringLiteral("dest"));
        QVERIFY(QDir().mkpath(m_src));
        QVERIFY(QDir().mkpath(m_dest));
        // The program starts in the parent of both folders, so neither pics nor dest is its start
        // folder.
        QVERIFY(createProgramIn(m_tmp->path()));
    }
    void cleanup() { endCase(); }

    // What arrives at the destination, whatever was there before.
    void copies_data()
    {
        // The sizes sit around the block limits: 6144 bytes end exactly on a block, 2049 leave one
        // byte for a second block, and 1000007 make 488 full blocks and a last one of 583.
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qsizetype>("existing"); // -1: no file at the destination
        QTest::newRow("empty source") << qsizetype(0) << qsizetype(-1);
        QTest::newRow("one byte") << qsizetype(1) << qsizetype(-1);
        QTest::newRow("exact multiple of 2048") << qsizetype(3 * 2048) << qsizetype(-1);
        QTest::newRow("one byte over a block") << qsizetype(2049) << qsizetype(-1);
        QTest::newRow("larger file") << qsizetype(1000 * 1000 + 7) << qsizetype(-1);
        // 3000 bytes written over 50000 without emptying the file first would leave 47000 old
        // bytes at the end.
        QTest::newRow("longer destination emptied") << qsizetype(3000) << qsizetype(50000);
        QTest::newRow("empty source over a destination") << qsizetype(0) << qsizetype(100);
    }
    void copies()
    {
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, existing);
        const QString source = m_src + QStringLiteral("/a.jpg");
        const QString dest = m_dest + QStringLiteral("/a.jpg");
        const QByteArray bytes = Pattern(size);
        QVERIFY(WriteBytes(source, bytes));
        // Only -1 means no file; an existing size of 0 would create an empty destination.
        if (existing >= 0)
            QVERIFY(WriteBytes(dest, Pattern(existing, 9)));
        // The source's time stamp and mode are not carried over.
        const utimbuf old{1000000000, 1000000000};
        // Set after the bytes are written, because writing would renew the modification time. The
        // stamp lies far in the past, so a copy that took it over would fail the strict comparison
        // below.
        QCOMPARE(::utime(QFile::encodeName(source).constData(), &old), 0);
        QVERIFY(QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        DialogScript boxes;
        // Taken right before the copy, so files opened by the setup do not count.
        const int openBefore = OpenFileCount();
        QVERIFY(form()->CopyOneFile(source, dest));
        QCOMPARE(OpenFileCount(), openBefore);
        QCOMPARE(ReadBytes(dest), bytes);
        QCOMPARE(ReadBytes(source), bytes);
        QVERIFY(QFileInfo(dest).lastModified().toSecsSinceEpoch() > old.modtime);
        QVERIFY(QFileInfo(dest).permissions() != QFileInfo(source).permissions());
        QVERIFY(boxes.shown().isEmpty());
    }

    // A destination that cannot be created, or that is the source itself: the
    // warning names the source, the result is false, nothing is changed.
    void refused_data()
    {
        // The kind is only a key: refused() builds the matching destination from it.
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only destination file") << QStringLiteral("immutable");
        QTest::newRow("a folder of that name") << QStringLiteral("folder");
        QTest::newRow("the source by the same path") << QStringLiteral("same path");
        QTest::newRow("the source by another spelling") << QStringLiteral("dotted path");
        QTest::newRow("a hard link to the source") << QStringLiteral("hard link");
        QTest::newRow("a symbolic link to the source") << QStringLiteral("symlink");
    }
    void refused()
    {
        QFETCH(QString, kind);
        // The name holds a tag and an entity, so any escaping or stripping on its way into the
        // warning would break the text comparison.
        const QString source = m_src + QStringLiteral("/a <b>&amp;.jpg");
        const QByteArray bytes = Pattern(5000);
        QVERIFY(WriteBytes(source, bytes));
        QString dest = m_dest + QStringLiteral("/a <b>&amp;.jpg");
        const QByteArray before = Pattern(700, 3);
        // Declared outside the branches so that the guard lives until the test ends; the file has
        // to stay locked while the copy runs.
        std::unique_ptr<ImmutableGuard> locked;
        if (kind == QLatin1String("immutable")) {
            QVERIFY(WriteBytes(dest, before));
            // The immutable flag stops root as well, which plain mode bits would not.
            locked = std::make_unique<ImmutableGuard>(dest);
            QVERIFY2(locked->Ok(), "the destination must be made immutable (chattr +i)");
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(dest));
        } else if (kind == QLatin1String("same path")) {
            dest = source;
        } else if (kind == QLatin1String("dotted path")) {
            // This leads through dest back to pics and names the source, though the two strings
            // differ. Comparing the paths as text would miss it.
            dest = m_dest + QStringLiteral("/../pics//./a <b>&amp;.jpg");
        } else if (kind == QLatin1String("hard link")) {
            // Both names lead to one and the same file, and even resolved paths differ. Opening
            // the destination for writing with truncation would empty the source.
            QCOMPARE(::link(QFile::encodeName(source).constData(), QFile::encodeName(dest).constData()), 0);
        } else {
            QVERIFY(QFile::link(source, dest));
        }

        DialogScript script;
        // The answer is registered before the call because the box comes up inside it.
        script.press(QMessageBox::Ok);
        const int openBefore = OpenFileCount();
        QVERIFY(!form()->CopyOneFile(source, dest));
        QCOMPARE(OpenFileCount(), openBefore);
        // first() needs a list that is not empty, so this check has to precede the ones on the
        // box.
        QVERIFY(!script.boxes().isEmpty());
        QCOMPARE(script.boxes().first().title, QStringLiteral("Warning"));
        QCOMPARE(script.boxes().first().icon, QMessageBox::Warning);
        QCOMPARE(script.boxes().first().text, QStringLiteral("There Was A Problem Copying ") + source);
        // For the four kinds where the destination is the source, this shows that the file was not
        // emptied before the refusal.
        QCOMPARE(ReadBytes(source), bytes);
        if (kind == QLatin1String("immutable"))
            QCOMPARE(ReadBytes(dest), before);
    }

    // A source that cannot be opened raises its I/O error; nothing is created.
    void sourceCannotBeOpened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << QStringLiteral("missing") << int(TReadOpenMode::ReadWrite)
                                 << QStringLiteral("File not found");
        // The file could be read, but the read-write mode also asks for write access, and that
        // fails.
        QTest::newRow("read-only source, read-write mode")
            << QStringLiteral("immutable") << int(TReadOpenMode::ReadWrite) << QStringLiteral("File access denied");
    }
    void sourceCannotBeOpened()
    {
        QFETCH(QString, kind);
        QFETCH(int, mode);
        QFETCH(QString, message);
        const QString source = m_src + QStringLiteral("/a.jpg");
        const QString dest = m_dest + QStringLiteral("/a.jpg");
        std::unique_ptr<ImmutableGuard> locked;
        if (kind == QLatin1String("immutable")) {
            QVERIFY(WriteBytes(source, Pattern(10)));
            locked = std::make_unique<ImmutableGuard>(source);
            QVERIFY2(locked->Ok(), "the source must be made immutable (chattr +i)");
        }
        // CopyOneFile takes no mode argument, so the mode has to be in the program's state before
        // the call.
        state().ReadOpenMode = TReadOpenMode(mode);
        DialogScript boxes;
        try {
            form()->CopyOneFile(source, dest);
            // QFAIL leaves the test, so the checks after the try block run only when the expected
            // error was caught.
            QFAIL("no I/O error");
        } catch (const EInOutError &e) {
            QCOMPARE(e.Message(), message);
        }
        QVERIFY(!QFile::exists(dest));
        QVERIFY(boxes.shown().isEmpty());
    }

    // Once a folder that cannot be written has been loaded, sources are opened
    // read-only: the same file is copied.
    void readOnlySourceInReadOnlyMode()
    {
        const QString source = m_src + QStringLiteral("/a.jpg");
        const QByteArray bytes = Pattern(4100);
        QVERIFY(WriteBytes(source, bytes));
        ImmutableGuard locked(source);
        QVERIFY(locked.Ok());
        // With ReadWrite, an immutable source ends in "File access denied", as in the test above;
        // the mode alone makes the difference.
        state().ReadOpenMode = TReadOpenMode::ReadOnly;
        QVERIFY(form()->CopyOneFile(source, m_dest + QStringLiteral("/a.jpg")));
        QCOMPARE(ReadBytes(m_dest + QStringLiteral("/a.jpg")), bytes);
    }

    // A copy that stops after its destination was created raises the error,
    // closes both files and removes the partial destination.
    void stopsHalfWay_data()
    {
        // failAt counts only calls of the routine named in the row. The row "stuck" has err 0
        // because stuckWrite reports no error: there "Disk full" has to come from the missing
        // progress.
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("failAt");
        QTest::addColumn<int>("err");
        QTest::addColumn<QString>("message");
        QTest::newRow("read error, first block")
            << QStringLiteral("read") << 1 << EIO << QStringLiteral("I/O error 1117");
        QTest::newRow("read error, third block")
            << QStringLiteral("read") << 3 << EIO << QStringLiteral("I/O error 1117");
        QTest::newRow("write error") << QStringLiteral("write") << 2 << EIO << QStringLiteral("I/O error 1117");
        QTest::newRow("disk full") << QStringLiteral("write") << 2 << ENOSPC << QStringLiteral("Disk full");
        QTest::newRow("short write") << QStringLiteral("stuck") << 2 << 0 << QStringLiteral("Disk full");
    }
    void stopsHalfWay()
    {
        QFETCH(QString, call);
        QFETCH(int, failAt);
        QFETCH(int, err);
        QFETCH(QString, message);
        const QString source = m_src + QStringLiteral("/a.jpg");
        const QString dest = m_dest + QStringLiteral("/a.jpg");
        // Five full blocks and one byte, enough data for the third read and the second write to
        // take place.
        const QByteArray bytes = Pattern(5 * kCopyBlockSize + 1);
        QVERIFY(WriteBytes(source, bytes));
        Fault::calls = 0;
        Fault::failAt = failAt;
        Fault::err = err;
        InjectedFault seam;
        // Replaced in every row; otherwise the system could copy the bytes by itself and the
        // counted routines might never be called.
        seam.Calls().copy_file_range = Fault::noKernelCopy;
        if (call == QLatin1String("read"))
            seam.Calls().read = Fault::read;
        else if (call == QLatin1String("write"))
            seam.Calls().write = Fault::write;
        else
            seam.Calls().write = Fault::stuckWrite;

        DialogScript boxes;
        const int openBefore = OpenFileCount();
        try {
            form()->CopyOneFile(source, dest);
            QFAIL("no I/O error");
        } catch (const EInOutError &e) {
            QCOMPARE(e.Message(), message);
        }
        // The real routines are back before the files are checked.
        seam.Restore();
        QCOMPARE(OpenFileCount(), openBefore);
        QVERIFY(!QFile::exists(dest));
        QCOMPARE(ReadBytes(source), bytes);
        QVERIFY(boxes.shown().isEmpty());
    }

    // A real full file system: a 64k tmpfs in a private mount namespace.
    void fullFileSystem()
    {
        // The path stands in single quotes for the shell, so it must not contain one itself.
        const QString script = QStringLiteral("mount -t tmpfs -o size=64k kelmora-full '%1'").arg(m_dest);
        QProcessEnvironment env;
        env.insert(QStringLiteral("KELMORA_DEST"), m_dest);
        env.insert(QStringLiteral("KELMORA_SRC"), m_src);
        KELMORA_RUN_CHILD(InMountNamespace(script), "child_fullFileSystem", env);
    }
    void child_fullFileSystem()
    {
        // As a private slot this is also reached in an ordinary run, so the guard stands before
        // any use of the environment.
        KELMORA_CHILD_ONLY("fullFileSystem");
        const QString dest = qEnvironmentVariable("KELMORA_DEST");
        const QString source = qEnvironmentVariable("KELMORA_SRC") + QStringLiteral("/big.jpg");
        // 307200 bytes cannot fit into the 65536 of the mounted file system, and the source lies
        // outside it.
        QVERIFY(WriteBytes(source, Pattern(300 * 1024)));
        // A neighbour that has to survive when the partial copy is removed.
        QVERIFY(WriteBytes(dest + QStringLiteral("/small.jpg"), Pattern(1000)));
        try {
            // Calls the block copy directly, without the form, so the error arrives here straight
            // from the routine.
            CopyFileBlocks(source, dest + QStringLiteral("/big.jpg"), TReadOpenMode::ReadWrite);
            QFAIL("no I/O error");
        } catch (const EInOutError &e) {
            QCOMPARE(e.Message(), QStringLiteral("Disk full"));
        }
        QCOMPARE(QDir(dest).entryList(QDir::Files), QStringList{QStringLiteral("small.jpg")});
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated code has to be included
// after it.
KELMORA_TEST_MAIN(CopyOneFileTest)
#include "tst_copyonefile.moc"
