// Saving never destroys a description file, and the write probe never touches
// a file of the user's: full disks, failing media, symlinks, read-only files.
#include "DescFixtures.h"
#include "Isolation.h"
#include "descriptions/DescFile.h"
#include "platform/WriteProbe.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace kelmora;
using namespace kelmora::test;

namespace {

// Faults injected through the syscall seam.
struct Fault {
    // Each kind makes one call of the save or the probe fail, while the other calls go through to
    // the system. None injects no failure, yet Install() can still refuse unnamed files with it.
    enum Kind { None, WriteError, ShortThenFull, ZeroWrite, FsyncError, CloseError, RenameError, UnlinkError };
    // The replacement functions capture nothing, so they read the chosen fault from static
    // members. These outlive a data row, which is why Install() sets every one of them again.
    static inline Kind kind = None;
    static inline int err = 0;
    static inline bool noTmpfile = false; // the file system has no unnamed files
    static inline int writes = 0;
    static inline bool closeFailed = false;

    // Points the shared syscall table at wrappers that consult the members above. The wrappers
    // stay in place until ResetSyscalls() runs, so a caller must make sure that happens, also when
    // a check fails halfway.
    static void Install(Kind k, int e, bool refuseTmpfile)
    {
        kind = k;
        err = e;
        noTmpfile = refuseTmpfile;
        writes = 0;
        closeFailed = false;
        FileSyscalls &s = Syscalls();
        s.open = [](const char *path, int flags, mode_t mode) -> int {
            // O_TMPFILE contains the O_DIRECTORY bit, so testing for any common bit would also
            // refuse a plain open of a folder. Only when all its bits are present is the open
            // refused.
            if (noTmpfile && (flags & O_TMPFILE) == O_TMPFILE) {
                errno = EOPNOTSUPP;
                return -1;
            }
            return ::open(path, flags, mode);
        };
        s.write = [](int fd, const void *buf, size_t n) -> ssize_t {
            ++writes;
            if (kind == WriteError) {
                errno = err;
                return -1;
            }
            if (kind == ShortThenFull) {
                // The first write stores half and reports it, e.g. 500 of 1000 bytes; the second
                // fails with ENOSPC. A save that ignored the short count would leave a gap without
                // noticing. The err value is not used here.
                if (writes > 1) {
                    errno = ENOSPC;
                    return -1;
                }
                return ::write(fd, buf, n / 2);
            }
            // Returns 0 without touching errno, so the caller has to recognise the missing
            // progress by the count alone and must not retry forever.
            if (kind == ZeroWrite)
                return 0;
            return ::write(fd, buf, n);
        };
        s.fsync = [](int fd) -> int {
            if (kind == FsyncError) {
                errno = err;
                return -1;
            }
            return ::fsync(fd);
        };
        s.close = [](int fd) -> int {
            // The descriptor is really closed before a failure is reported, so the injected error
            // does not leak it.
            const int rc = ::close(fd);
            if (kind == CloseError && !closeFailed) {
                closeFailed = true; // the first close only: the guard's own close must work
                errno = err;
                return -1;
            }
            return rc;
        };
        s.rename = [](const char *from, const char *to) -> int {
            if (kind == RenameError) {
                errno = err;
                return -1;
            }
            return ::rename(from, to);
        };
        s.unlink = [](const char *path) -> int {
            if (kind == UnlinkError) {
                errno = err;
                return -1;
            }
            return ::unlink(path);
        };
    }
};

// Restores the real calls at the end of the scope. QCOMPARE and QVERIFY return from the test
// function when they fail, so a plain call at its end could be skipped.
struct SyscallsReset {
    ~SyscallsReset() { ResetSyscalls(); }
};

// The file bytes expected after a save of tableFor() with the same arguments. records(2, "old ")
// holds p0.jpg with "old 0", then p1.jpg with "old 1".
QByteArray records(int n, const QByteArray &prefix)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += Rec("p" + QByteArray::number(i) + ".jpg", prefix + QByteArray::number(i));
    return out;
}

// Builds a table in memory without reading or writing a file. An empty prefix does not give empty
// texts: the descriptions are then "0", "1" and so on, which lets a test tell them from texts
// loaded from disk.
TDescTable tableFor(const QString &dir, int n, const QByteArray &prefix)
{
    TDescTable t;
    QList<QByteArray> names;
    for (int i = 0; i < n; ++i)
        names.append("p" + QByteArray::number(i) + ".jpg");
    t.Rebuild(names);
    for (int i = 0; i < n; ++i)
        t.Records[size_t(i)].Description.Assign(prefix + QByteArray::number(i));
    t.FilePath = DescFilePath(dir);
    return t;
}

// Returns the message of the EInOutError that fn raises, or an empty string when it raises none,
// so comparing with a message also fails if the call wrongly succeeds. Exceptions of other types
// pass through.
QString raisedBy(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const EInOutError &e) {
        return e.Message();
    }
    return QString();
}

// Hidden and System are included so that a leftover temporary file with a dot name, or a dangling
// link, shows up in the comparison. Sorting by name keeps the result stable.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestDescSafety : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Runs after each test function and each data row, so a fault cannot reach the next one.
    void cleanup() { ResetSyscalls(); }

    void fullDiskKeepsOldFile();
    void injectedFaults_data();
    void injectedFaults();
    void savesWithoutUnnamedFiles();
    void keepsModeAndOwner();
    void symlinkReplacedNotWrittenThrough();
    void immutableFileDenied();
    void readOnlyFileDeniedWithoutDacOverride();
    void unreadFileIsKept();
    void shortLastPieceMayBeSaved();
    void tableWithoutPathIsNotSaved();

    void probe_data();
    void probe();
    void probeOnReadOnlyMount_data();
    void probeOnReadOnlyMount();
    void probeFailures_data();
    void probeFailures();

private:
    QString dir() const { return m_dir->path(); }
    QString kmd() const { return DescFilePath(m_dir->path()); }
    // Replaced before each test; destroying the old QTemporaryDir deletes its folder and what is
    // in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDescSafety::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDescSafety::fullDiskKeepsOldFile()
{
    KELMORA_RUN_ISOLATED(Isolation::MountNamespace);
    MountGuard mount;
    // The mount covers the folder, so it must come before the fixture is written; a file written
    // earlier would be hidden beneath it.
    QVERIFY2(mount.Tmpfs(dir(), "size=64k"), strerror(errno));
    // 80 records are 41,040 bytes: the old file and a new one do not both fit.
    const QByteArray old = records(80, "old ");
    WriteFixture(kmd(), old);
    const TDescTable t = tableFor(dir(), 80, "new description ");
    QCOMPARE(raisedBy([&] { SaveDescTable(t); }), QStringLiteral("Disk full"));
    QCOMPARE(ReadFixture(kmd()), old);
    // The failed save must leave nothing of its partly written new file behind.
    QCOMPARE(entries(dir()), QStringList{"@.KMD"});
    // Once there is room the save goes through.
    const TDescTable small = tableFor(dir(), 20, "new ");
    // 20 records are 10,260 bytes, which fit in the 65,536 beside the old 41,040.
    SaveDescTable(small);
    QCOMPARE(ReadFixture(kmd()), records(20, "new "));
    QCOMPARE(entries(dir()), QStringList{"@.KMD"});
}

void TestDescSafety::injectedFaults_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("err");
    QTest::addColumn<bool>("noTmpfile");
    QTest::addColumn<QString>("error");

    // Rows with err 0 are those whose fault sets errno itself or leaves it alone.
    const struct {
        const char *name;
        Fault::Kind kind;
        int err;
        const char *error;
    } rows[] = {
        {"EIO on write", Fault::WriteError, EIO, "I/O error 1117"},
        {"ENOSPC on write", Fault::WriteError, ENOSPC, "Disk full"},
        {"EDQUOT on write", Fault::WriteError, EDQUOT, "Disk full"},
        {"short write, then full", Fault::ShortThenFull, 0, "Disk full"},
        {"write stores nothing", Fault::ZeroWrite, 0, "Disk full"},
        {"EIO on fsync", Fault::FsyncError, EIO, "I/O error 1117"},
        {"ENOSPC on close", Fault::CloseError, ENOSPC, "Disk full"},
        {"rename fails", Fault::RenameError, EIO, "I/O error 1117"},
    };
    for (const auto &r : rows) {
        // Each fault runs twice, with an unnamed temporary file and with a named one, because the
        // two need different cleaning up: 8 faults give 16 rows.
        QTest::addRow("%s, unnamed", r.name) << int(r.kind) << r.err << false << QString::fromLatin1(r.error);
        QTest::addRow("%s, hidden name", r.name) << int(r.kind) << r.err << true << QString::fromLatin1(r.error);
    }
}

void TestDescSafety::injectedFaults()
{
    QFETCH(int, kind);
    QFETCH(int, err);
    QFETCH(bool, noTmpfile);
    QFETCH(QString, error);

    // 3000 records of 513 bytes are 1,539,000 bytes.
    const QByteArray old = records(3000, "old "); // more than one block of records
    WriteFixture(kmd(), old);
    const TDescTable t = tableFor(dir(), 3000, "new ");
    // Declared before the fault is installed, so a failing check below still restores the real
    // calls.
    SyscallsReset reset;
    Fault::Install(Fault::Kind(kind), err, noTmpfile);
    QCOMPARE(raisedBy([&] { SaveDescTable(t); }), error);
    ResetSyscalls();
    QCOMPARE(ReadFixture(kmd()), old);
    // With a hidden name the temporary file is a real folder entry, so this shows that the failed
    // save deleted it.
    QCOMPARE(entries(dir()), QStringList{"@.KMD"});
}

void TestDescSafety::savesWithoutUnnamedFiles()
{
    WriteFixture(kmd(), records(2, "old "));
    SyscallsReset reset;
    // No call fails here except the open of an unnamed file, so the save has to fall back to a
    // named temporary file and still succeed.
    Fault::Install(Fault::None, 0, true);
    SaveDescTable(tableFor(dir(), 3, "new "));
    QCOMPARE(ReadFixture(kmd()), records(3, "new "));
    QCOMPARE(entries(dir()), QStringList{"@.KMD"});
}

// A save puts a new file in the old one's place, so mode and owner survive only if they are
// carried over to it.
void TestDescSafety::keepsModeAndOwner()
{
    WriteFixture(kmd(), records(1, "old "));
    QCOMPARE(::chmod(QFile::encodeName(kmd()).constData(), 0640), 0);
    // Giving a file to another user needs root; without it only the mode is checked.
    const bool root = ::geteuid() == 0;
    if (root)
        QCOMPARE(::chown(QFile::encodeName(kmd()).constData(), 1234, 2345), 0);
    SaveDescTable(tableFor(dir(), 1, "new "));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(kmd()).constData(), &st), 0);
    // The mask drops the file type bits: 0100640 becomes 0640.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    if (root) {
        QCOMPARE(st.st_uid, uid_t(1234));
        QCOMPARE(st.st_gid, gid_t(2345));
    }
    QCOMPARE(ReadFixture(kmd()), records(1, "new "));
}

// The link itself is replaced by a regular file; what it points to stays as it was.
void TestDescSafety::symlinkReplacedNotWrittenThrough()
{
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("elsewhere.dat"));
    WriteFixture(target, "not a description file");
    QVERIFY(QFile::link(target, kmd()));
    SaveDescTable(tableFor(dir(), 2, "new "));
    QCOMPARE(ReadFixture(target), QByteArray("not a description file"));
    QVERIFY(!QFileInfo(kmd()).isSymLink());
    QCOMPARE(ReadFixture(kmd()), records(2, "new "));

    // A dangling link is replaced as well, and creates nothing where it pointed.
    QFile::remove(kmd());
    const QString missing = outside.filePath(QStringLiteral("missing.dat"));
    QVERIFY(QFile::link(missing, kmd()));
    SaveDescTable(tableFor(dir(), 1, "again "));
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(ReadFixture(kmd()), records(1, "again "));
}

// Permission bits do not stop root, but the immutable attribute does, so this reaches the refusal
// even when running as root.
void TestDescSafety::immutableFileDenied()
{
    if (::geteuid() != 0)
        QSKIP("chattr +i needs root (CI runs as root)");
    const QByteArray old = records(2, "old ");
    WriteFixture(kmd(), old);
    ImmutableGuard immutable(kmd());
    QVERIFY2(immutable.Ok(), "the file system refuses the immutable attribute");
    QCOMPARE(raisedBy([&] { SaveDescTable(tableFor(dir(), 2, "new ")); }), QStringLiteral("File access denied"));
    // An immutable file cannot be deleted, not even by root, so the attribute must go before the
    // temporary folder is removed.
    immutable.Clear();
    QCOMPARE(ReadFixture(kmd()), old);
    QCOMPARE(entries(dir()), QStringList{"@.KMD"});
}

void TestDescSafety::readOnlyFileDeniedWithoutDacOverride()
{
    // Root without the capabilities that bypass permission bits: a file with
    // mode 0444 in a folder it may write.
    KELMORA_RUN_ISOLATED(Isolation::NoDacOverride);
    const QByteArray old = records(2, "old ");
    WriteFixture(kmd(), old);
    QCOMPARE(::chmod(QFile::encodeName(kmd()).constData(), 0444), 0);
    // Makes sure the capability is really gone; with it, the refusals below would not be tested.
    QVERIFY2(::access(QFile::encodeName(kmd()).constData(), W_OK) != 0, "the child can still write the file");

    // Read-write open fails: no descriptions, and the save keeps the file.
    TDescTable t = tableFor(dir(), 2, "");
    QVERIFY(!ReadDescFile(t, kmd(), TReadOpenMode::ReadWrite));
    // Renaming a new file over this one needs write permission on the folder only, so mode 0444
    // would not stop it by itself. The save has to refuse on account of the file's own
    // permissions.
    QCOMPARE(raisedBy([&] { SaveDescTable(t); }), QStringLiteral("File access denied"));
    // Read-only open works; the save is refused as the plain create would be.
    QVERIFY(ReadDescFile(t, kmd(), TReadOpenMode::ReadOnly));
    QCOMPARE(t.Records[1].Description.Bytes(), QByteArray("old 1"));
    QCOMPARE(raisedBy([&] { SaveDescTable(t); }), QStringLiteral("File access denied"));
    QCOMPARE(ReadFixture(kmd()), old);
    QCOMPARE(entries(dir()), QStringList{"@.KMD"});
    QFile::setPermissions(kmd(), QFile::ReadOwner | QFile::WriteOwner);
}

void TestDescSafety::unreadFileIsKept()
{
    // The file could not be opened at the load (immutable then); by the save
    // it could be written, but the table holds none of its descriptions.
    if (::geteuid() != 0)
        QSKIP("chattr +i needs root (CI runs as root)");
    const QByteArray old = records(2, "old ");
    WriteFixture(kmd(), old);
    TDescTable t = tableFor(dir(), 2, "");
    {
        // The attribute lasts for this block only, so the file is writable again by the time of
        // the save.
        ImmutableGuard immutable(kmd());
        QVERIFY(immutable.Ok());
        QVERIFY(!ReadDescFile(t, kmd(), TReadOpenMode::ReadWrite));
    }
    t.Records[0].Description.Assign(QByteArray("typed"));
    // The refusal now comes from the failed load, not from the file: saving would replace
    // descriptions the table never saw.
    QCOMPARE(raisedBy([&] { SaveDescTable(t); }), QStringLiteral("File access denied"));
    QCOMPARE(ReadFixture(kmd()), old);
    // Once the file is gone, nothing stands in the way.
    QFile::remove(kmd());
    SaveDescTable(t);
    // 513 bytes are one record, so only the first is compared.
    QCOMPARE(ReadFixture(kmd()).left(513), Rec("p0.jpg", "typed"));
}

void TestDescSafety::shortLastPieceMayBeSaved()
{
    // Two whole records and three stray bytes, 1,029 in all.
    WriteFixture(kmd(), records(2, "old ") + "xyz");
    TDescTable t = tableFor(dir(), 2, "");
    QCOMPARE(
        raisedBy([&] { ReadDescFile(t, kmd(), TReadOpenMode::ReadWrite); }), QStringLiteral("Read beyond end of file"));
    SaveDescTable(t);
    // The table started with "0" and "1", so "old 0" and "old 1" show that the whole records were
    // loaded before the error was raised. Unlike a file that could not be opened, this one may be
    // saved, and the stray bytes go.
    QCOMPARE(ReadFixture(kmd()), records(2, "old "));
}

void TestDescSafety::tableWithoutPathIsNotSaved()
{
    TDescTable t = tableFor(dir(), 1, "x");
    t.FilePath.clear();
    QCOMPARE(raisedBy([&] { SaveDescTable(t); }), QStringLiteral("File not found"));
    t.ReadOnly = true;
    t.FilePath = kmd();
    SaveDescTable(t); // a read-only side is never saved
    QVERIFY(!QFileInfo::exists(kmd()));
}

void TestDescSafety::probe_data()
{
    QTest::addColumn<bool>("noTmpfile");
    QTest::addColumn<QString>("existing"); // "file", "symlink" or ""
    QTest::newRow("unnamed") << false << QString();
    QTest::newRow("unnamed, Kelmora.tmp exists") << false << "file";
    QTest::newRow("named") << true << QString();
    QTest::newRow("named, Kelmora.tmp exists") << true << "file";
    QTest::newRow("named, Kelmora.tmp is a symlink") << true << "symlink";
}

void TestDescSafety::probe()
{
    QFETCH(bool, noTmpfile);
    QFETCH(QString, existing);

    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("target"));
    const QString tmp = m_dir->filePath(QStringLiteral("Kelmora.tmp"));
    if (existing == QLatin1String("file")) {
        WriteFixture(tmp, "the user's own file");
        QCOMPARE(::chmod(QFile::encodeName(tmp).constData(), 0600), 0);
    } else if (existing == QLatin1String("symlink")) {
        WriteFixture(target, "outside");
        QVERIFY(QFile::link(target, tmp));
    }
    const QStringList before = entries(dir());
    SyscallsReset reset;
    // Install() sets every call, so the open below must be replaced after it, not before.
    Fault::Install(Fault::None, 0, noTmpfile);
    // Static because the function below captures nothing; cleared by hand because it keeps its
    // value from one data row to the next.
    static QByteArray created;
    created.clear();
    Syscalls().open = [](const char *path, int flags, mode_t mode) -> int {
        if (Fault::noTmpfile && (flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        const int fd = ::open(path, flags, mode);
        // Notes only names that were really created. An unnamed file is opened without O_CREAT, so
        // it leaves this empty.
        if (fd >= 0 && (flags & O_CREAT))
            created = path;
        return fd;
    };
    {
        TWriteProbe probe;
        QVERIFY(probe.Create(dir()));
        if (noTmpfile) {
            // Kelmora.tmp is used when free. If a file or a link already has that name, the probe
            // must pick another with six random characters, e.g. Kelmora-a1b2c3.tmp.
            const QString name = QFileInfo(QFile::decodeName(created)).fileName();
            if (existing.isEmpty())
                QCOMPARE(name, QStringLiteral("Kelmora.tmp"));
            else
                QVERIFY2(QRegularExpression(QStringLiteral("^Kelmora-[a-z0-9]{6}\\.tmp$")).match(name).hasMatch(),
                    qPrintable(name));
        } else {
            QVERIFY(created.isEmpty()); // an unnamed file: no name at all
        }
        probe.Remove();
    }
    QCOMPARE(entries(dir()), before);
    if (existing == QLatin1String("file")) {
        QCOMPARE(ReadFixture(tmp), QByteArray("the user's own file"));
        QCOMPARE(QFileInfo(tmp).permissions() & QFile::WriteOwner, QFile::WriteOwner);
    }
    if (existing == QLatin1String("symlink")) {
        // Had the probe opened the link for writing, this file outside the folder could have been
        // changed.
        QCOMPARE(ReadFixture(target), QByteArray("outside"));
        QVERIFY(QFileInfo(tmp).isSymLink());
    }
}

void TestDescSafety::probeOnReadOnlyMount_data()
{
    QTest::addColumn<bool>("noTmpfile");
    QTest::newRow("unnamed") << false;
    QTest::newRow("named") << true;
}

void TestDescSafety::probeOnReadOnlyMount()
{
    KELMORA_RUN_ISOLATED(Isolation::MountNamespace);
    QFETCH(bool, noTmpfile);
    MountGuard mount;
    QVERIFY2(mount.ReadOnlyBind(dir()), strerror(errno));
    SyscallsReset reset;
    Fault::Install(Fault::None, 0, noTmpfile);
    TWriteProbe probe;
    // A folder that cannot be written is reported by the return value, not by an exception, and
    // Remove() may still be called afterwards.
    QVERIFY(!probe.Create(dir()));
    probe.Remove(); // nothing to remove
}

void TestDescSafety::probeFailures_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("noTmpfile");
    QTest::newRow("close fails, unnamed") << int(Fault::CloseError) << false;
    QTest::newRow("close fails, named") << int(Fault::CloseError) << true;
    // There is no unnamed row for this fault, since a file without a name has nothing to unlink.
    QTest::newRow("delete fails, named") << int(Fault::UnlinkError) << true;
}

void TestDescSafety::probeFailures()
{
    QFETCH(int, kind);
    QFETCH(bool, noTmpfile);
    SyscallsReset reset;
    Fault::Install(Fault::Kind(kind), EIO, noTmpfile);
    {
        TWriteProbe probe;
        // Create() succeeds under both faults; the error appears only in Remove().
        QVERIFY(probe.Create(dir()));
        QCOMPARE(raisedBy([&] { probe.Remove(); }), QStringLiteral("I/O error 1117"));
    }
    ResetSyscalls();
    // The injected unlink deleted nothing, so the test clears the file away itself. After a failed
    // close the probe must have removed its file, which the last check shows.
    if (kind == Fault::UnlinkError)
        QFile::remove(m_dir->filePath(QStringLiteral("Kelmora.tmp")));
    QCOMPARE(entries(dir()), QStringList());
}

QTEST_GUILESS_MAIN(TestDescSafety)
#include "tst_descsafety.moc"
