// The file layer: which files it opens, how it reads and writes them, and how
// it replaces them. Special files (a pipe, a link to a device, a socket) must
// never be opened for real, never block, and never be replaced.
#include "../support/SpecialFiles.h"
#include "../support/Watchdog.h"

#include "platform/FileIO.h"
#include "platform/FileReplacement.h"
#include "platform/UniqueFd.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace kelmora;
using namespace kelmora::test;

namespace {

// An open failure gives an empty array, just as an empty file does, so a caller learns something
// only by comparing with bytes that are not empty.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True when the file opened and took the full length. Leaving the function closes the file, which
// flushes Qt's buffer, so a test can read the path through another descriptor right afterwards.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Replaces the file being opened by a pipe just before the open: a file that
// changed between the look and the open.
QString g_swapKind;
// Takes the place of open in the table that Syscalls() returns. It runs after the layer has looked
// at the path, so what it puts there can be noticed only on the opened descriptor or through the
// open itself.
int openAfterSwap(const char *path, int flags, mode_t mode)
{
    if (!g_swapKind.isEmpty()) {
        MakeSpecialFile(g_swapKind, QFile::decodeName(path));
        // One swap per test: later opens go straight through. The emptied string is also the
        // test's proof that the layer got as far as calling open.
        g_swapKind.clear();
    }
    return ::open(path, flags, mode);
}

// Reads and writes that are interrupted, then move one byte at a time.
int g_interrupts = 0;
ssize_t slowRead(int fd, void *buf, size_t n)
{
    // The counter is shared by both directions and has to be set just before the transfer under
    // test, since the next read or write through the table uses it up.
    if (g_interrupts > 0) {
        --g_interrupts;
        errno = EINTR;
        return -1;
    }
    // A request for nothing stays a request for nothing; a fixed count of 1 would write past a
    // buffer of length zero.
    return ::read(fd, buf, n > 0 ? 1 : 0);
}
ssize_t slowWrite(int fd, const void *buf, size_t n)
{
    if (g_interrupts > 0) {
        --g_interrupts;
        errno = EINTR;
        return -1;
    }
    return ::write(fd, buf, n > 0 ? 1 : 0);
}

// An empty result means that nothing was thrown. Exceptions of a type other than Exception pass
// through to the caller.
QString raisedBy(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

} // namespace

// Each test works in a folder of its own. Tests that need odd system behaviour put a function into
// the table behind Syscalls(), then call the layer as the program would and check the result, the
// error code and what is left on disk.
class FileLayerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        // Qt Test also runs this after a failed check has ended a test early, so a replaced system
        // call does not reach the next test or data row.
        ResetSyscalls();
        m_dir.reset();
    }

    // Every access the program opens files with, on every special file, also
    // one that replaced a regular file after it was looked at.
    void specialFileIsNeverOpened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("flags");
        QTest::addColumn<bool>("swapped");
        // Opening a pipe for real waits for the other end, a reader or a writer, and O_TRUNC would
        // empty a regular file behind a link. The three sets of flags cover reading, both
        // directions and creating.
        const QList<QPair<const char *, int>> accesses
            = {{"read", O_RDONLY}, {"read-write", O_RDWR}, {"create", O_WRONLY | O_CREAT | O_TRUNC}};
        for (const QString &kind : SpecialFileKinds()) {
            for (const auto &[name, flags] : accesses) {
                QTest::addRow("%s, %s", qPrintable(kind), name) << kind << flags << false;
                QTest::addRow("%s, %s, put there after the look", qPrintable(kind), name) << kind << flags << true;
            }
        }
        // Reading is the access worth testing here: the system itself refuses to open a folder for
        // writing, but opens it read-only without complaint, so the refusal has to come from the
        // layer.
        QTest::newRow("folder, read") << QStringLiteral("folder") << int(O_RDONLY) << false;
    }
    void specialFileIsNeverOpened()
    {
        QFETCH(QString, kind);
        QFETCH(int, flags);
        QFETCH(bool, swapped);
        const QString p = path("x.bmp");
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(p));
        } else if (swapped) {
            // The path has to hold a regular file when the layer looks at it; otherwise the
            // refusal would come from the look and the swap would never be reached.
            QVERIFY(writeBytes(p, "regular"));
            g_swapKind = kind;
            Syscalls().open = openAfterSwap;
        } else {
            QVERIFY(MakeSpecialFile(kind, p));
        }
        // In a swapped row the path still holds the regular file at this point, so its type says
        // nothing about the file found there afterwards, and the later comparison is left out.
        const mode_t type = swapped ? 0 : FileTypeAt(p);
        Watchdog dog("opening a special file");
        // Starts at a value that is no expected result, so the comparison below also shows that
        // the call stored a code.
        int code = -1;
        const UniqueFd fd = OpenRegularFile(p, flags, 0666, &code);
        QVERIFY(!fd.valid());
        QCOMPARE(code, int(ioAccessDenied));
        QCOMPARE(IOErrorText(code), QStringLiteral("File access denied"));
        // Fails in a swapped row if the layer gave up before calling open, since openAfterSwap is
        // what empties the string. In the other rows it was empty from the start.
        QVERIFY(g_swapKind.isEmpty());
        if (!swapped)
            QCOMPARE(FileTypeAt(p), type);
        // The run-time file variable says the same.
        TFile f;
        QCOMPARE(f.TryReset(p, TReadOpenMode::ReadOnly, 1), int(ioAccessDenied));
        QCOMPARE(f.TryRewrite(p, 1), int(ioAccessDenied));
        // Both attempts were refused, so f is not open and the read has to raise before it touches
        // the null buffer.
        QCOMPARE(raisedBy([&] { f.BlockRead(nullptr, 1); }), QStringLiteral("I/O error 103"));
    }

    void regularFileOpens()
    {
        const QString p = path("a.bmp");
        QVERIFY(writeBytes(p, "abc"));
        int code = -1;
        UniqueFd fd = OpenRegularFile(p, O_RDONLY, 0, &code);
        QVERIFY(fd.valid());
        QCOMPARE(code, 0);
        char buf[8];
        int err = -1;
        // Asks for 8 bytes of a 3-byte file: reaching the end gives a short count with error 0, so
        // callers must compare the count and not rely on the error alone.
        QCOMPARE(ReadFully(fd.get(), buf, sizeof buf, &err), size_t(3));
        QCOMPARE(err, 0);
        QVERIFY(fd.Close());
        QVERIFY(!fd.valid());
        // A link to a regular file is followed; a missing file is "File not found".
        QVERIFY(QFile::link(p, path("link.bmp")));
        QVERIFY(OpenRegularFile(path("link.bmp"), O_RDONLY, 0, &code).valid());
        QVERIFY(!OpenRegularFile(path("none.bmp"), O_RDONLY, 0, &code).valid());
        QCOMPARE(code, int(ioFileNotFound));
    }

    // Interrupted and one-byte transfers still move every byte.
    void transfersRetryUntilDone()
    {
        const QString p = path("f");
        const QByteArray bytes("0123456789abcdef");
        // The open call stays the real one; only the transfers are slowed down.
        Syscalls().write = slowWrite;
        Syscalls().read = slowRead;
        {
            int code = 0;
            UniqueFd fd = OpenRegularFile(p, O_WRONLY | O_CREAT | O_TRUNC, 0600, &code);
            QVERIFY(fd.valid());
            // Three calls fail with EINTR, then the 16 bytes go out one at a time, 19 calls in
            // all. Giving up at the first interruption would report 0 bytes, and trusting the
            // first short write would report 1.
            g_interrupts = 3;
            int err = -1;
            QCOMPARE(WriteFully(fd.get(), bytes.constData(), size_t(bytes.size()), &err), size_t(bytes.size()));
            QCOMPARE(err, 0);
        }
        int code = 0;
        UniqueFd fd = OpenRegularFile(p, O_RDONLY, 0, &code);
        // Four bytes more than the file holds, so the loop cannot stop because the buffer is full:
        // after 16 single bytes it needs the read that returns 0 to end with a count of 16.
        QByteArray back(bytes.size() + 4, '\0');
        g_interrupts = 3;
        int err = -1;
        QCOMPARE(ReadFully(fd.get(), back.data(), size_t(back.size()), &err), size_t(bytes.size()));
        QCOMPARE(err, 0);
        QCOMPARE(back.left(bytes.size()), bytes);
        // A failing read reports its error and counts what came before it.
        Syscalls().read = [](int, void *, size_t) -> ssize_t {
            errno = EIO;
            return -1;
        };
        QCOMPARE(ReadFullyAt(fd.get(), back.data(), 4, 0, &err), size_t(4)); // pread is not the failing call
        // EIO has to end the loop at once. Retrying it as EINTR is retried would never return,
        // because this replacement fails on every call.
        QCOMPARE(ReadFully(fd.get(), back.data(), 4, &err), size_t(0));
        QCOMPARE(err, EIO);
    }

    void cappedRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("state");
        QTest::newRow("empty file") << "empty" << int(FileState::Read);
        QTest::newRow("at the cap") << "at cap" << int(FileState::Read);
        QTest::newRow("one byte over the cap") << "over cap" << int(FileState::TooBig);
        QTest::newRow("missing") << "missing" << int(FileState::Missing);
        // Opening a link follows it to a name that does not exist, which gives the same answer as
        // no file at all.
        QTest::newRow("dangling link") << "dangling" << int(FileState::Missing);
        QTest::newRow("folder") << "folder" << int(FileState::CannotOpen);
        for (const QString &kind : SpecialFileKinds())
            QTest::newRow(qPrintable(kind)) << kind << int(FileState::CannotOpen);
    }
    void cappedRead()
    {
        QFETCH(QString, kind);
        QFETCH(int, state);
        // The rows around the limit use files of 100 and 101 bytes: 100 is still read in full, 101
        // is refused.
        constexpr qint64 cap = 100;
        const QString p = path("Kelmora.INI");
        QByteArray bytes;
        if (kind == QLatin1String("at cap") || kind == QLatin1String("over cap"))
            bytes = QByteArray(kind == QLatin1String("at cap") ? cap : cap + 1, 'k');
        // The empty file needs its own test of the kind, because its bytes are as empty as those
        // of the rows that write no regular file. The row "missing" passes through the whole chain
        // and creates nothing.
        if (kind == QLatin1String("empty") || !bytes.isEmpty())
            QVERIFY(writeBytes(p, bytes));
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(path("gone"), p));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(p));
        else if (kind != QLatin1String("missing"))
            QVERIFY(MakeSpecialFile(kind, p));
        Watchdog dog("reading a whole file");
        const FileContents file = ReadCappedFile(p, cap);
        QCOMPARE(int(file.state), state);
        // A file over the cap hands back no bytes at all, not its first 100. An empty file and a
        // missing one both give empty bytes, and only the state tells them apart.
        QCOMPARE(file.bytes, file.state == FileState::Read ? bytes : QByteArray());
    }

    // A special file where a file is to be replaced: refused before anything
    // is written, under either policy, and left as it is.
    void specialFileIsNeverReplaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("raise");
        for (const QString &kind : SpecialFileKinds()) {
            QTest::addRow("%s, raising", qPrintable(kind)) << kind << true;
            QTest::addRow("%s, reporting, in place allowed", qPrintable(kind)) << kind << false;
        }
    }
    void specialFileIsNeverReplaced()
    {
        QFETCH(QString, kind);
        QFETCH(bool, raise);
        const QString p = path("@.KMD");
        QVERIFY(MakeSpecialFile(kind, p));
        const mode_t type = FileTypeAt(p);
        Watchdog dog("replacing a special file");
        if (raise) {
            QCOMPARE(raisedBy([&] { ReplaceFileContents(p, "new"); }), QStringLiteral("File access denied"));
        } else {
            // The case that could do the most harm: with writing in place allowed, a failed
            // replacement might fall back to opening the target itself.
            const ReplaceOptions report{ReplaceOptions::OnFailure::Report, true};
            QVERIFY(!ReplaceFileContents(p, "new", report));
        }
        QCOMPARE(FileTypeAt(p), type);
        // QDir leaves pipes, sockets and devices out unless System is given, and dot files unless
        // Hidden is. With both, a temporary file left behind would show up as a second entry.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("@.KMD")});
    }

    void replacementStoresTheBytes()
    {
        const QString p = path("@.KMD");
        QVERIFY(writeBytes(p, "old"));
        QVERIFY(ReplaceFileContents(p, "new bytes"));
        QCOMPARE(readBytes(p), QByteArray("new bytes"));
        // Reporting: a missing folder is a failure, not an exception.
        const ReplaceOptions report{ReplaceOptions::OnFailure::Report, false};
        QVERIFY(!ReplaceFileContents(path("missing/@.KMD"), "x", report));
        // With default options the same failure raises. A missing folder and a missing file give
        // the same system error, hence the text about a file.
        QCOMPARE(raisedBy([&] { ReplaceFileContents(path("missing/@.KMD"), "x"); }), QStringLiteral("File not found"));
    }
};

QTEST_GUILESS_MAIN(FileLayerTest)
#include "tst_filelayer.moc"
