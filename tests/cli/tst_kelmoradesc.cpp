// kelmora-desc run as a user runs it: a table of invocations against fixture
// folders (output, exit code and the bytes of "@.KMD" afterwards), then the
// files that must be refused or never waited on.
#include "DescTool.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <sys/stat.h>

using namespace kelmora::test;

namespace {

// Stands in the column "after" for a file left as it was. A file of whole records is a multiple of
// 513 bytes long, so this one byte cannot be meant as contents.
const QByteArray kSame("=");
// Must be the text ReadBytes() gives for a file it cannot open, for invocations() compares the two
// directly.
const QByteArray kMissing("(missing)");
QByteArray R(const QByteArray &name, const QByteArray &desc)
{
    return Record(name, desc);
}

} // namespace

// Each slot makes its own QTemporaryDir, so the slots can run alone or in any order.
// withoutCompanion() and fileShortenedWhileListed() start the process themselves, as one runs a
// copy of the tool and the other needs a changed environment; the rest go through RunDescTool().
class TestKelmoraDesc : public QObject {
    Q_OBJECT

private slots:
    void invocations_data();
    void invocations();
    void help_data();
    void help();
    void pipeNamedKmd();
    void readOnlyFolder();
    void unreadableKmd();
    void treeWithLinkLoop();
    void manyRecordsOfOneName();
    void deepAndHiddenFolders();
    void withoutCompanion();
    void listAcrossPieces_data();
    void listAcrossPieces();
    void fileShortenedWhileListed_data();
    void fileShortenedWhileListed();
    void reattachAfterRename();
};

// Each row is one run of the tool in a fresh folder. The values must follow the order of the
// columns: the state before (kmd, files), the call (args, input), then what is expected (exit,
// out, err, after).
void TestKelmoraDesc::invocations_data()
{
    QTest::addColumn<QByteArray>("kmd"); // "@.KMD" before; empty: none
    QTest::addColumn<QList<QByteArray>>("files");
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err"); // a piece of standard error; empty: nothing at all
    QTest::addColumn<QByteArray>("after"); // "@.KMD" afterwards; "=": unchanged

    using L = QList<QByteArray>;
    const QByteArray cafe1252("caf\xE9"); // "café" in Windows-1252
    const QByteArray nihon("\xE6\x97\xA5\xE6\x9C\xAC"); // "日本" in UTF-8
    const QByteArray rawName("caf\xE9.jpg"); // a file name that is not UTF-8

    // Both texts come out as UTF-8: the lone byte E9 is not valid UTF-8 and is read as
    // Windows-1252. c.jpg has an empty text and gets no line.
    QTest::newRow("list: Windows-1252 and UTF-8 texts")
        << R("a.jpg", cafe1252) + R("b.jpg", nihon) + R("c.jpg", "") << L{} << L{"list"} << QByteArray() << 0
        << QByteArray("a.jpg\tcaf\xC3\xA9\nb.jpg\t" + nihon + "\n") << QByteArray() << kSame;
    // Blanks at both ends go, and tab, line break and backslash are escaped, so a text takes one
    // line and has no tab of its own.
    QTest::newRow("list: trimmed as shown, tabs and breaks escaped")
        << R("a.jpg", "  x\ty\nz\\  ") << L{} << L{"list"} << QByteArray() << 0 << QByteArray("a.jpg\tx\\ty\\nz\\\\\n")
        << QByteArray() << kSame;
    // Names are compared without regard to case, so A.JPG and a.jpg are one picture, shown once
    // with the spelling and text of the last record.
    QTest::newRow("list: the last record of a name counts")
        << R("A.JPG", "old") + R("a.jpg", "new") << L{} << L{"list", "."} << QByteArray() << 0
        << QByteArray("a.jpg\tnew\n") << QByteArray() << kSame;
    // The output is compared byte for byte, so the indent of four spaces and the order of the
    // keys, description before name, are part of the check.
    QTest::newRow("list --json") << R("a.jpg", cafe1252) << L{} << L{"list", "--json"} << QByteArray() << 0
                                 << QByteArray("[\n    {\n        \"description\": \"caf\xC3\xA9\",\n        \"name\": "
                                               "\"a.jpg\"\n    }\n]\n")
                                 << QByteArray() << kSame;
    // No file means an empty listing, not an error, and listing must not create one.
    QTest::newRow("list: no description file")
        << QByteArray() << L{"a.jpg"} << L{"list"} << QByteArray() << 0 << QByteArray() << QByteArray() << kMissing;
    QTest::newRow("get: Windows-1252 text") << R("a.jpg", cafe1252) << L{} << L{"get", "a.jpg"} << QByteArray() << 0
                                            << QByteArray("caf\xC3\xA9\n") << QByteArray() << kSame;
    QTest::newRow("get: letter case of the name") << R("A.JPG", "x") << L{} << L{"get", "./a.jpg"} << QByteArray() << 0
                                                  << QByteArray("x\n") << QByteArray() << kSame;
    // A missing record is not an error: nothing is printed and the exit code is 0.
    QTest::newRow("get: no record") << R("a.jpg", "x") << L{} << L{"get", "b.jpg"} << QByteArray() << 0 << QByteArray()
                                    << QByteArray() << kSame;

    // gone.jpg has no file in the folder, yet its record must survive. The argument comes as UTF-8
    // C3 A9 and is stored as the one byte E9.
    QTest::newRow("set: Windows-1252 text, other records kept")
        << R("gone.jpg", "absent") + R("a.jpg", "x") << L{"a.jpg"} << L{"set", "a.jpg", "caf\xC3\xA9"} << QByteArray()
        << 0 << QByteArray() << QByteArray() << R("gone.jpg", "absent") + R("a.jpg", cafe1252);
    QTest::newRow("set: text Windows-1252 cannot hold is UTF-8")
        << R("a.jpg", "x") << L{"a.jpg"} << L{"set", "a.jpg", nihon} << QByteArray() << 0 << QByteArray()
        << QByteArray() << R("a.jpg", nihon);
    QTest::newRow("set: adds a record and the file")
        << QByteArray() << L{"a.jpg"} << L{"set", "a.jpg", "new"} << QByteArray() << 0 << QByteArray() << QByteArray()
        << R("a.jpg", "new");
    // Both records get the text, each keeping its own spelling of the name, so no older text
    // remains in the file.
    QTest::newRow("set: every record of the name")
        << R("a.jpg", "1") + R("A.JPG", "2") << L{"a.jpg"} << L{"set", "a.jpg", "3"} << QByteArray() << 0
        << QByteArray() << QByteArray() << R("a.jpg", "3") + R("A.JPG", "3");
    // A record states the length of its text in one byte, so 255 is the longest it can hold.
    QTest::newRow("set: 255 bytes") << QByteArray() << L{"a.jpg"} << L{"set", "a.jpg", QByteArray(255, 'x')}
                                    << QByteArray() << 0 << QByteArray() << QByteArray()
                                    << R("a.jpg", QByteArray(255, 'x'));
    QTest::newRow("set: 256 bytes refused, never cut")
        << R("a.jpg", "x") << L{"a.jpg"} << L{"set", "a.jpg", QByteArray(256, 'x')} << QByteArray() << 1 << QByteArray()
        << QByteArray("a.jpg: the description is too long: 256 bytes") << kSame;
    // The limit is on stored bytes: 86 characters of 3 bytes each make 258.
    QTest::newRow("set: 86 characters of UTF-8 are 258 bytes")
        << R("a.jpg", "x") << L{"a.jpg"} << L{"set", "a.jpg", QByteArray("\xE6\x97\xA5").repeated(86)} << QByteArray()
        << 1 << QByteArray() << QByteArray("258 bytes") << kSame;
    // As an argument these are 510 bytes of UTF-8, but stored as Windows-1252 they are 255 and
    // fit; the limit applies to the converted text.
    QTest::newRow("set: 255 letters of Windows-1252 fit")
        << QByteArray() << L{"a.jpg"} << L{"set", "a.jpg", QByteArray("\xC3\xA9").repeated(255)} << QByteArray() << 0
        << QByteArray() << QByteArray() << R("a.jpg", QByteArray("\xE9").repeated(255));
    // The line end that came with the input, here CR LF, is taken off before storing.
    QTest::newRow("set -: text from standard input")
        << QByteArray() << L{"a.jpg"} << L{"set", "a.jpg", "-"} << QByteArray("from stdin\r\n") << 0 << QByteArray()
        << QByteArray() << R("a.jpg", "from stdin");
    // After -- an argument with a leading hyphen is taken as text and not as an option.
    QTest::newRow("set: a text beginning with -")
        << QByteArray() << L{"a.jpg"} << L{"set", "--", "a.jpg", "-5"} << QByteArray() << 0 << QByteArray()
        << QByteArray() << R("a.jpg", "-5");
    QTest::newRow("set: no such picture") << QByteArray() << L{} << L{"set", "a.jpg", "x"} << QByteArray() << 1
                                          << QByteArray() << QByteArray("a.jpg: File not found") << kMissing;
    // invocations() makes the folder sub in each run for the sake of this row.
    QTest::newRow("set: a folder is no picture") << QByteArray() << L{} << L{"set", "sub", "x"} << QByteArray() << 1
                                                 << QByteArray() << QByteArray("sub: a folder") << kMissing;
    QTest::newRow("set: a name that is not UTF-8 is stored as its bytes")
        << R("a.jpg", "kept") << L{rawName} << L{"set", rawName, "x"} << QByteArray() << 0 << QByteArray()
        << QByteArray() << R("a.jpg", "kept") + R(rawName, "x");
    // Beside a file named with its Windows-1252 bytes, a UTF-8 name keeps its
    // own bytes in the record, as the window stores it.
    QTest::newRow("set: a UTF-8 name beside its Windows-1252 twin")
        << R(rawName, "raw") << L{rawName, "caf\xC3\xA9.jpg"} << L{"set", "caf\xC3\xA9.jpg", "utf"} << QByteArray() << 0
        << QByteArray() << QByteArray() << R(rawName, "raw") + R("caf\xC3\xA9.jpg", "utf");
    // Read as Windows-1252, the first record would also be café.jpg. As a file with exactly its
    // bytes exists, that record belongs to that file, and get must choose the second.
    QTest::newRow("get: a UTF-8 name beside its Windows-1252 twin")
        << R(rawName, "raw") + R("caf\xC3\xA9.jpg", "utf") << L{rawName, "caf\xC3\xA9.jpg"}
        << L{"get", "caf\xC3\xA9.jpg"} << QByteArray() << 0 << QByteArray("utf\n") << QByteArray() << kSame;
    // The argument is not valid UTF-8, so nothing is converted and its three bytes go into the
    // record as given.
    QTest::newRow("set: argument bytes that are not UTF-8 are kept")
        << QByteArray() << L{"a.jpg"} << L{"set", "a.jpg", "\xE9t\xE9"} << QByteArray() << 0 << QByteArray()
        << QByteArray() << R("a.jpg", "\xE9t\xE9");
    // The record stays, with an empty text, instead of being removed, so those behind it do not
    // move.
    QTest::newRow("clear") << R("a.jpg", "x") + R("b.jpg", "y") << L{"a.jpg"} << L{"clear", "a.jpg"} << QByteArray()
                           << 0 << QByteArray() << QByteArray() << R("a.jpg", "") + R("b.jpg", "y");
    QTest::newRow("clear: no record, nothing written") << QByteArray() << L{"a.jpg"} << L{"clear", "a.jpg"}
                                                       << QByteArray() << 0 << QByteArray() << QByteArray() << kMissing;
    // The file is two records and 3 bytes, 2 * 513 + 3 = 1029. The rewrite leaves 1026, and the
    // notice on standard error does not make the run fail.
    QTest::newRow("set: a short last piece is dropped, every whole record kept")
        << R("a.jpg", "x") + R("b.jpg", "y") + "abc" << L{"a.jpg"} << L{"set", "a.jpg", "z"} << QByteArray() << 0
        << QByteArray() << QByteArray("@.KMD: damaged: its last 3 bytes") << R("a.jpg", "z") + R("b.jpg", "y");

    // The file in the folder decides how such a record is shown. Here it bears the raw byte E9 and
    // the name is written so; two rows further on the file has the UTF-8 name and the listing
    // shows that.
    QTest::newRow("list: a name that is not UTF-8 is written as its bytes")
        << R(rawName, "x") << L{rawName} << L{"list"} << QByteArray() << 0 << QByteArray(rawName + "\tx\n")
        << QByteArray() << kSame;
    QTest::newRow("get and list: a record written on Windows for a UTF-8 name")
        << R(rawName, "w") << L{"caf\xC3\xA9.jpg"} << L{"get", "caf\xC3\xA9.jpg"} << QByteArray() << 0
        << QByteArray("w\n") << QByteArray() << kSame;
    QTest::newRow("list: a record written on Windows shown as its text")
        << R(rawName, "w") << L{"caf\xC3\xA9.jpg"} << L{"list"} << QByteArray() << 0
        << QByteArray("caf\xC3\xA9.jpg\tw\n") << QByteArray() << kSame;

    // Case is folded for the letters a to z alone: C matches c, but É (C9) does not match é (E9),
    // so b.jpg is not found.
    QTest::newRow("find: only a to z fold")
        << R("a.jpg", "Caf\xE9 noir") + R("b.jpg", "CAF\xC9") << L{} << L{"find", "caf\xC3\xA9"} << QByteArray() << 0
        << QByteArray("a.jpg\tCaf\xC3\xA9 noir\n") << QByteArray() << kSame;
    QTest::newRow("find: a UTF-8 record")
        << R("a.jpg", nihon + " trip") << L{} << L{"find", "TRIP", "."} << QByteArray() << 0
        << QByteArray("a.jpg\t" + nihon + " trip\n") << QByteArray() << kSame;
    QTest::newRow("find: names are not searched")
        << R("a.jpg", "x") << L{} << L{"find", "jpg"} << QByteArray() << 0 << QByteArray() << QByteArray() << kSame;

    QTest::newRow("check: clean") << R("a.jpg", "x") << L{"a.jpg"} << L{"check", "."} << QByteArray() << 0
                                  << QByteArray() << QByteArray() << kSame;
    // empty.jpg has no file either, but a record without text is not reported. A.JPG stands for
    // both records of its name, in the spelling of the last. The row needs a file system that
    // keeps b.jpg and B.jpg apart.
    QTest::newRow("check: absent, twice named, ambiguous")
        << R("gone.jpg", "g") + R("empty.jpg", "") + R("a.jpg", "1") + R("A.JPG", "2") + R("b.jpg", "b")
        << L{"a.jpg", "b.jpg", "B.jpg"} << L{"check", "."} << QByteArray() << 1
        << QByteArray("gone.jpg: a record of an absent picture\n"
                      "A.JPG: ambiguous: 2 records bear this name (the last one counts)\n"
                      "b.jpg: ambiguous: the record matches 2 files (B.jpg, b.jpg)\n")
        << QByteArray() << kSame;
    // For check the damage is a finding: it goes to standard output with exit 1, where set reports
    // it on standard error and goes on.
    QTest::newRow("check: a short last piece")
        << R("a.jpg", "x") + "abc" << L{"a.jpg"} << L{"check", "."} << QByteArray() << 1
        << QByteArray("@.KMD: damaged: a short last piece of 3 bytes (Read "
                      "beyond end of file)\n")
        << QByteArray() << kSame;

    // Wrong usage ends with 2, so that it can be told from 1, a command that was understood but
    // failed or found something. These rows must not create a description file either.
    QTest::newRow("usage: no command") << QByteArray() << L{} << L{} << QByteArray() << 2 << QByteArray()
                                       << QByteArray("Usage: kelmora-desc") << kMissing;
    QTest::newRow("usage: unknown command") << QByteArray() << L{} << L{"lst"} << QByteArray() << 2 << QByteArray()
                                            << QByteArray("unknown command 'lst'") << kMissing;
    QTest::newRow("usage: export of what") << QByteArray() << L{} << L{"export"} << QByteArray() << 2 << QByteArray()
                                           << QByteArray("export: say descript.ion or xmp") << kMissing;
    QTest::newRow("usage: set without a text") << QByteArray() << L{"a.jpg"} << L{"set", "a.jpg"} << QByteArray() << 2
                                               << QByteArray() << QByteArray("missing argument") << kMissing;
    QTest::newRow("usage: unknown option") << QByteArray() << L{} << L{"list", "-x"} << QByteArray() << 2
                                           << QByteArray() << QByteArray("unknown option '-x'") << kMissing;
    QTest::newRow("usage: unknown encoding")
        << QByteArray() << L{} << L{"export", "descript.ion", "--encoding", "koi8"} << QByteArray() << 2 << QByteArray()
        << QByteArray("unknown encoding 'koi8'") << kMissing;
    QTest::newRow("reattach: needs a path") << QByteArray() << L{} << L{"reattach"} << QByteArray() << 2 << QByteArray()
                                            << QByteArray("missing argument") << kMissing;
    // No companion file says who gone.jpg was: nothing is taken for it.
    QTest::newRow("reattach: no companion, nothing changed")
        << R("gone.jpg", "g") << L{"new.jpg"} << L{"reattach", "-r", "."} << QByteArray() << 0
        << QByteArray("0 descriptions re-attached\n") << QByteArray() << kSame;
}

void TestKelmoraDesc::invocations()
{
    QFETCH(QByteArray, kmd);
    QFETCH(QList<QByteArray>, files);
    QFETCH(QList<QByteArray>, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exit);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString kmdPath = dir.filePath(QStringLiteral("@.KMD"));
    // An empty kmd means no file at all, not a file of no bytes.
    if (!kmd.isEmpty())
        WriteBytes(kmdPath, kmd);
    for (const QByteArray &f : files)
        TouchBytes(dir.path(), f);

    const ToolRun r = RunDescTool(dir.path(), args, input);
    // An empty err demands silence, so an unexpected warning fails the row too; otherwise a piece
    // of the message is enough.
    if (err.isEmpty())
        QCOMPARE(r.Err, QByteArray());
    else
        QVERIFY2(r.Err.contains(err), r.Err.constData());
    QCOMPARE(r.Out, out);
    QCOMPARE(r.Exit, exit);
    // Rows that start without a file use kMissing and not kSame, because ReadBytes() then gives
    // "(missing)" and not an empty array.
    QCOMPARE(ReadBytes(kmdPath), after == kSame ? kmd : after);
    // QTemporaryDir cannot remove names that are not UTF-8.
    for (const QByteArray &f : files)
        ::unlink((QFile::encodeName(dir.path()) + '/' + f).constData());
}

// Just the start of each help text is given, so the rest of it can change without touching these
// rows.
void TestKelmoraDesc::help_data()
{
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QByteArray>("usage");
    using L = QList<QByteArray>;
    QTest::newRow("tool") << L{"--help"} << QByteArray("Usage: kelmora-desc COMMAND");
    for (const char *c : {"list", "get", "set", "clear", "find", "check", "reattach"})
        QTest::newRow(c) << L{c, "--help"} << QByteArray("Usage: kelmora-desc ") + c;
    QTest::newRow("export descript.ion") << L{"export", "descript.ion", "-h"}
                                         << QByteArray("Usage: kelmora-desc export descript.ion");
    // Asked about import xmp, the tool shows a help text that begins with the descript.ion form.
    QTest::newRow("import xmp") << L{"import", "xmp", "--help"}
                                << QByteArray("Usage: kelmora-desc import descript.ion");
}

void TestKelmoraDesc::help()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(QByteArray, usage);
    QTemporaryDir dir;
    const ToolRun r = RunDescTool(dir.path(), args);
    // Help that was asked for goes to standard output with exit 0; the usage rows of
    // invocations_data() expect standard error and 2.
    QCOMPARE(r.Exit, 0);
    QVERIFY2(r.Out.startsWith(usage), r.Out.constData());
    QCOMPARE(r.Err, QByteArray());
}

// A pipe named "@.KMD": no command waits on it, and none replaces it.
void TestKelmoraDesc::pipeNamedKmd()
{
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("@.KMD")));
    QCOMPARE(::mkfifo(fifo.constData(), 0644), 0);
    TouchBytes(dir.path(), "a.jpg");
    // In each row err is a piece of standard error, with empty meaning none, and out is all of
    // standard output. check reports the pipe as damage on standard output, the others as an
    // error.
    const struct {
        QList<QByteArray> args;
        int exit;
        QByteArray err;
        QByteArray out;
    } runs[] = {
        {{"list"}, 1, "@.KMD: not a regular file", {}},
        {{"get", "a.jpg"}, 1, "@.KMD: not a regular file", {}},
        {{"set", "a.jpg", "x"}, 1, "@.KMD: not a regular file (a pipe, device, socket or folder); not read; it is kept",
            {}},
        {{"find", "x", "-r"}, 1, "@.KMD: not a regular file", {}},
        {{"check", "."}, 1, {}, "@.KMD: damaged: not a regular file (a pipe, device, socket or folder)\n"},
    };
    for (const auto &run : runs) {
        // Opening the pipe to read would block until someone writes to it. RunDescTool() would
        // then kill the tool and give -1, which no row expects.
        const ToolRun r = RunDescTool(dir.path(), run.args);
        QVERIFY2(r.Exit == run.exit, r.Err.constData());
        QVERIFY2(run.err.isEmpty() ? r.Err.isEmpty() : r.Err.contains(run.err), r.Err.constData());
        QCOMPARE(r.Out, run.out);
        // The entry itself is examined after each run, since a rewrite could have put a new file
        // in place of the pipe.
        struct stat st;
        QCOMPARE(::lstat(fifo.constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }
}

// A folder on a read-only mount (truly so for root) refuses every change.
void TestKelmoraDesc::readOnlyFolder()
{
    // Root passes permission bits, so taking away write permission would not stop the tool; a
    // read-only mount does.
    if (::geteuid() != 0)
        QSKIP("needs root for a read-only bind mount (CI runs as root)");
    QTemporaryDir dir;
    const QByteArray before = Record("a.jpg", "x");
    WriteBytes(dir.filePath(QStringLiteral("@.KMD")), before);
    TouchBytes(dir.path(), "a.jpg");
    const QString d = dir.path();
    // The folder is first bound onto itself, because a remount needs a mount point. The cd at the
    // end is needed as the working directory set before still leads to the writable folder beneath
    // the mount.
    const QStringList ro
        = InMountNamespace(QStringLiteral("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1' && cd '%1'").arg(d));
    // There is no descript.ion in the folder; import still has to report the read-only folder and
    // not the missing file.
    for (const QList<QByteArray> &args : {QList<QByteArray>{"set", "a.jpg", "y"}, QList<QByteArray>{"clear", "a.jpg"},
             QList<QByteArray>{"import", "descript.ion"}}) {
        const ToolRun r = RunDescTool(d, args, {}, ro);
        QCOMPARE(r.Exit, 1);
        QVERIFY2(r.Err.contains(": the folder cannot be written (read-only); nothing changed"), r.Err.constData());
    }
    // Reading goes on.
    const ToolRun r = RunDescTool(d, {"get", "a.jpg"}, {}, ro);
    QCOMPARE(r.Out, QByteArray("x\n"));
    QCOMPARE(ReadBytes(dir.filePath(QStringLiteral("@.KMD"))), before);
}

// A description file that exists but cannot be read is never replaced.
void TestKelmoraDesc::unreadableKmd()
{
    if (::geteuid() != 0)
        QSKIP("needs root to drop the capability that reads any file (CI runs as root)");
    QTemporaryDir dir;
    const QString kmd = dir.filePath(QStringLiteral("@.KMD"));
    const QByteArray before = Record("a.jpg", "x");
    WriteBytes(kmd, before);
    // Writing is allowed and reading is not, so the mode of the file would not itself stop set
    // from writing; the failed read has to.
    QVERIFY(QFile::setPermissions(kmd, QFileDevice::WriteOwner));
    TouchBytes(dir.path(), "a.jpg");
    const ToolRun set = RunDescTool(dir.path(), {"set", "a.jpg", "y"}, {}, WithoutDacOverride());
    QCOMPARE(set.Exit, 1);
    QVERIFY2(set.Err.contains("@.KMD: cannot be read: File access denied; it is kept"), set.Err.constData());
    const ToolRun check = RunDescTool(dir.path(), {"check", "."}, {}, WithoutDacOverride());
    QCOMPARE(check.Exit, 1);
    QCOMPARE(check.Out, QByteArray("@.KMD: damaged: unreadable (File access denied)\n"));
    QVERIFY(QFile::setPermissions(kmd, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(ReadBytes(kmd), before);
}

// find -r and check -r walk a tree once, whatever links loop inside it.
void TestKelmoraDesc::treeWithLinkLoop()
{
    QTemporaryDir dir;
    QDir root(dir.path());
    QVERIFY(root.mkpath(QStringLiteral("a")) && root.mkpath(QStringLiteral("b/c")));
    WriteBytes(dir.filePath(QStringLiteral("a/@.KMD")), Record("1.jpg", "red sea"));
    WriteBytes(dir.filePath(QStringLiteral("b/c/@.KMD")), Record("2.jpg", "Red Sky") + Record("3.jpg", "blue"));
    // a/up leads back to the top by a relative target, and b/c/root by an absolute one. A walk
    // that followed them would give further lines such as a/up/a/1.jpg.
    QCOMPARE(::symlink("..", QFile::encodeName(dir.filePath(QStringLiteral("a/up"))).constData()), 0);
    QCOMPARE(::symlink(QFile::encodeName(dir.path()).constData(),
                 QFile::encodeName(dir.filePath(QStringLiteral("b/c/root"))).constData()),
        0);
    const ToolRun r = RunDescTool(dir.path(), {"find", "-r", "RED", "."});
    QCOMPARE(r.Exit, 0);
    QCOMPARE(r.Out, QByteArray("a/1.jpg\tred sea\nb/c/2.jpg\tRed Sky\n"));
    const ToolRun flat = RunDescTool(dir.path(), {"find", "red", "a"});
    QCOMPARE(flat.Out, QByteArray("a/1.jpg\tred sea\n"));
    // No picture was made here, so each of the three records is reported, once.
    const ToolRun check = RunDescTool(dir.path(), {"check", "-r", "."});
    QCOMPARE(check.Exit, 1);
    QCOMPARE(check.Out,
        QByteArray("a/1.jpg: a record of an absent picture\nb/c/2.jpg: a record of an absent "
                   "picture\nb/c/3.jpg: a record of an absent picture\n"));
}

// The tree commands go into hidden folders (the window's Find in Folders does
// not) and down a tree deeper than the descriptors the walk keeps open, in
// name order, a folder before the folders in it.
void TestKelmoraDesc::deepAndHiddenFolders()
{
    QTemporaryDir dir;
    QByteArray deep = "d";
    // deep starts with one d and the loop adds 79, so the tree is 80 folders deep.
    for (int i = 1; i < 80; ++i)
        deep += "/d";
    QVERIFY(QDir(dir.path()).mkpath(QString::fromLatin1(deep)));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral(".hidden")));
    WriteBytes(dir.filePath(QString::fromLatin1(deep + "/@.KMD")), Record("bottom.jpg", "sea at the bottom"));
    WriteBytes(dir.filePath(QStringLiteral("d/@.KMD")), Record("top.jpg", "sea at the top"));
    WriteBytes(dir.filePath(QStringLiteral(".hidden/@.KMD")), Record("h.jpg", "hidden sea"));
    // No folder is given, so the search starts in the working directory and the paths carry no
    // prefix.
    const ToolRun r = RunDescTool(dir.path(), {"find", "-r", "SEA"});
    QCOMPARE(r.Err, QByteArray());
    QCOMPARE(r.Exit, 0);
    // A dot sorts before d, which puts .hidden first; d itself comes before the folders below it.
    QCOMPARE(
        r.Out, ".hidden/h.jpg\thidden sea\nd/top.jpg\tsea at the top\n" + deep + "/bottom.jpg\tsea at the bottom\n");
    // A start written as ./ is kept in front of the paths, whereas the plain . in
    // treeWithLinkLoop() leaves nothing there.
    const ToolRun dotted = RunDescTool(dir.path(), {"find", "-r", "hidden", "./"});
    QCOMPARE(dotted.Out, QByteArray("./.hidden/h.jpg\thidden sea\n"));
}

// Reattach and the XMP commands run in a companion program: without it the
// tool says so, changes nothing and runs every other command on its own.
// Every command but the plain listing runs in the full tool: without it the
// plain listing still answers.
void TestKelmoraDesc::withoutCompanion()
{
    QTemporaryDir dir;
    const QString front = dir.filePath(QStringLiteral("kelmora-desc"));
    const QString tool = dir.filePath(QStringLiteral("kelmora-desc-tool"));
    // Just these two programs are copied, so the companion is not beside them. QFile::copy() also
    // copies permissions, so the copies can be run.
    QVERIFY(QFile::copy(DescToolPath(), front));
    QVERIFY(QFile::copy(QStringLiteral(KELMORA_BINARY_DIR "/cli/kelmora-desc-tool"), tool));
    const QByteArray kmd = Record("a.jpg", "x");
    WriteBytes(dir.filePath(QStringLiteral("@.KMD")), kmd);
    TouchBytes(dir.path(), "a.jpg");
    // RunDescTool() starts the program in the build folder; this starts the copy instead. Its
    // arguments are plain text, so no shell is needed to pass them.
    auto run = [&](const QStringList &args) {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(front, args);
        p.waitForFinished(30000);
        return ToolRun{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    };
    for (const QStringList &args : {QStringList{QStringLiteral("reattach"), QStringLiteral(".")},
             QStringList{QStringLiteral("export"), QStringLiteral("xmp")}}) {
        const ToolRun r = run(args);
        QCOMPARE(r.Exit, 1);
        QVERIFY2(r.Err.contains("kelmora-desc-media: cannot be started: "), r.Err.constData());
        QCOMPARE(r.Out, QByteArray());
    }
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("a.jpg.xmp"))));
    QCOMPARE(ReadBytes(dir.filePath(QStringLiteral("@.KMD"))), kmd);
    for (const QStringList &args :
        {QStringList{QStringLiteral("list")}, QStringList{QStringLiteral("get"), QStringLiteral("a.jpg")}}) {
        const ToolRun r = run(args);
        QCOMPARE(r.Exit, 0);
        // The call with one argument is list, which prints the name as well; get prints the text
        // alone.
        QCOMPARE(r.Out, QByteArray(args.size() == 1 ? "a.jpg\tx\n" : "x\n"));
    }

    // From here the front program is on its own: list still answers, while get has to name the
    // program it cannot start.
    QVERIFY(QFile::remove(tool));
    const ToolRun list = run({QStringLiteral("list")});
    QCOMPARE(list.Exit, 0);
    QCOMPARE(list.Out, QByteArray("a.jpg\tx\n"));
    const ToolRun get = run({QStringLiteral("get"), QStringLiteral("a.jpg")});
    QCOMPARE(get.Exit, 1);
    QVERIFY2(get.Err.contains("kelmora-desc-tool: cannot be started: "), get.Err.constData());
    QCOMPARE(get.Out, QByteArray());
}

namespace {

using TRenames = QMap<int, int>;

// A file of count records, "IMG_<i>.jpg" and "text <i>" unless told: names
// renames each record (key) to the name of another (value) in capitals,
// blank empties the description of each record it holds; cycle > 0 gives the
// records cycle names in turn, in alternating letter case. Gives the listing
// expected of it in listing.
QByteArray listingFixture(int count, const TRenames &names, const QList<int> &blank, int cycle, QByteArray *listing)
{
    // With cycle 100, records 0, 100 and 200 are img_0.jpg, IMG_0.JPG and img_0.jpg. Without a
    // cycle, an entry {256, 255} in names makes record 256 IMG_255.JPG.
    auto nameOf = [&](int i) {
        if (cycle > 0)
            return (i / cycle) % 2 ? "IMG_" + QByteArray::number(i % cycle) + ".JPG"
                                   : "img_" + QByteArray::number(i % cycle) + ".jpg";
        return names.contains(i) ? "IMG_" + QByteArray::number(names[i]) + ".JPG"
                                 : "IMG_" + QByteArray::number(i) + ".jpg";
    };
    QByteArray kmd;
    QHash<QByteArray, int> last; // the last record of each name, by its name in capitals
    for (int i = 0; i < count; ++i) {
        // Two blanks instead of no text: the tool trims them, so such a record must count as
        // empty.
        kmd += Record(nameOf(i), blank.contains(i) ? QByteArray("  ") : "text " + QByteArray::number(i));
        // Later records overwrite the entry, so it holds the last index of the name once the loop
        // is done. That is why the listing needs a second pass.
        last[nameOf(i).toUpper()] = i;
    }
    listing->clear();
    // A blank last record hides its name altogether: it fails the second condition, and the
    // earlier records of the name fail the first.
    for (int i = 0; i < count; ++i)
        if (last[nameOf(i).toUpper()] == i && !blank.contains(i))
            *listing += nameOf(i) + "\ttext " + QByteArray::number(i) + '\n';
    return kmd;
}

} // namespace

// Large files are read in pieces on several threads: lines come out in file
// order, and the last record of a name counts wherever the two fall.
void TestKelmoraDesc::listAcrossPieces_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<TRenames>("names");
    QTest::addColumn<QList<int>>("blank");
    QTest::addColumn<int>("cycle");
    QTest::newRow("one record") << 1 << TRenames() << QList<int>() << 0;
    // Record 256 takes the name of 255 and record 200 that of 3, so 255 and 3 drop out and 255 of
    // the 257 lines remain.
    QTest::newRow("two pieces: the name's last record in the second")
        << 257 << TRenames{{256, 255}, {200, 3}} << QList<int>() << 0;
    // Record 0 gives way to 8190, and 8000 is blank, which leaves 8189 lines.
    QTest::newRow("the largest file of one thread") << 8191 << TRenames{{8190, 0}} << QList<int>{8000} << 0;
    // IMG_300 disappears, as its last record, 12345, is blank. Record 9000 is renamed to 255, so
    // 9001 is the one bearer of the name IMG_9000. Six records drop out (0, 5, 255, 300, 699 and
    // 12345), leaving 19995 lines.
    QTest::newRow("threads: later records of a name far apart, one of them empty")
        << 20001 << TRenames{{20000, 0}, {12345, 300}, {700, 699}, {9000, 255}, {9001, 9000}} << QList<int>{12345, 5}
        << 0;
    // The last hundred records, 19900 to 19999, decide; 19950 is blank, so 99 lines remain.
    QTest::newRow("threads: a hundred names in turn") << 20000 << TRenames() << QList<int>{19950} << 100;
}

void TestKelmoraDesc::listAcrossPieces()
{
    QFETCH(int, count);
    QFETCH(TRenames, names);
    QFETCH(QList<int>, blank);
    QFETCH(int, cycle);
    QTemporaryDir dir;
    QByteArray expected;
    WriteBytes(dir.filePath(QStringLiteral("@.KMD")), listingFixture(count, names, blank, cycle, &expected));
    const ToolRun list = RunDescTool(dir.path(), {"list"});
    QCOMPARE(list.Err, QByteArray());
    QCOMPARE(list.Exit, 0);
    QCOMPARE(list.Out, expected);
}

// Another program cuts "@.KMD" short while the tool reads it: the tool lists
// the records before the cut, says so and ends with exit code 1 (it never
// dies of the read). The cut is made at the moment of the read that reaches
// it, by a library loaded into the tool.
void TestKelmoraDesc::fileShortenedWhileListed_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("cut");
    QTest::addColumn<bool>("json");
    // 10000 * 513 = 5130000 bytes is a record boundary, so no part of a record is left. The next
    // row leaves 100 bytes of record 7777, which must not be listed.
    QTest::newRow("threads, cut between records") << 20000 << qint64(10000) * 513 << false;
    QTest::newRow("threads, cut inside a record") << 20000 << qint64(7777) * 513 + 100 << false;
    // With a cut at 0, the first read of any length empties the file, and no line is expected.
    QTest::newRow("threads, cut to nothing") << 20000 << qint64(0) << false;
    QTest::newRow("one thread, cut inside a record") << 1000 << qint64(300) * 513 + 5 << false;
    QTest::newRow("--json") << 1000 << qint64(300) * 513 << true;
}

void TestKelmoraDesc::fileShortenedWhileListed()
{
    QFETCH(int, count);
    QFETCH(qint64, cut);
    QFETCH(bool, json);
    QTemporaryDir dir;
    // Needed because listingFixture() writes through the pointer in any case; the test compares
    // with kept.
    QByteArray all;
    WriteBytes(dir.filePath(QStringLiteral("@.KMD")), listingFixture(count, {}, {}, 0, &all));
    QByteArray kept; // the listing of the records before the cut
    // Without renames a record depends on its index alone, so a shorter fixture gives exactly the
    // first lines of the longer one. The division drops the broken record: (7777 * 513 + 100) /
    // 513 = 7777.
    listingFixture(int(cut / 513), {}, {}, 0, &kept);
    // Started directly, because RunDescTool() goes through a shell, which would load the library
    // as well.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KELMORA_SHORTEN_LIB));
    env.insert(QStringLiteral("KELMORA_TEST_SHORTEN_AT"), QString::number(cut));
    // A build with AddressSanitizer would refuse a library loaded before its own.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
        env.value(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=1"))
            + QStringLiteral(":verify_asan_link_order=0"));
    p.setProcessEnvironment(env);
    QStringList args{QStringLiteral("list"), dir.path()};
    if (json)
        args << QStringLiteral("--json");
    p.start(DescToolPath(), args);
    QVERIFY(p.waitForFinished(30000));
    // Touching a memory mapping beyond the new end of its file kills a process with SIGBUS; such a
    // death would show here.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.readAllStandardError(),
        "kelmora-desc: " + QFile::encodeName(dir.path())
            + "/@.KMD: changed while it was read (it became shorter); the listing stops here\n");
    QCOMPARE(p.exitCode(), 1);
    // Lines before the cut are still printed in the plain listing, but part of a JSON array could
    // not be parsed, so with --json nothing at all is expected.
    QCOMPARE(p.readAllStandardOutput(), json ? QByteArray() : kept);
    // Shows that the library did make the cut and that the tool did not change the size
    // afterwards.
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("@.KMD"))).size(), cut);
}

// Hundreds of records of a hundred names in three spellings of their case:
// each name is listed and found once, with the text of its last record, in
// file order, however many of its records hold the text.
void TestKelmoraDesc::manyRecordsOfOneName()
{
    QTemporaryDir dir;
    QByteArray kmd, expected;
    for (int i = 0; i < 300; ++i) {
        QByteArray name = "Img_" + QByteArray::number(i % 100) + ".jpg";
        // Records 0 to 99 are img_0.jpg and so on, 100 to 199 IMG_0.JPG and 200 to 299 Img_0.jpg;
        // the last hundred hold the texts that count.
        name = i < 100 ? name.toLower() : i < 200 ? name.toUpper() : name;
        const QByteArray text = "harbour " + QByteArray::number(i);
        // Earlier records of a name, some of them empty, do not count.
        kmd += Record(name, i >= 100 && i < 200 && i % 10 == 0 ? QByteArray() : text);
        if (i >= 200)
            expected += name + '\t' + text + '\n';
    }
    // Names whose last record is empty are not listed.
    kmd += Record("img_5.JPG", "") + Record("IMG_7.jpg", "   ");
    // Records 205 and 207 would be the last of names 5 and 7, but the two just added come after
    // them, so their lines go and 98 remain.
    expected.replace("Img_5.jpg\tharbour 205\n", "").replace("Img_7.jpg\tharbour 207\n", "");
    WriteBytes(dir.filePath(QStringLiteral("@.KMD")), kmd);
    const ToolRun list = RunDescTool(dir.path(), {"list"});
    QCOMPARE(list.Exit, 0);
    QCOMPARE(list.Out, expected);
    // Earlier records of the same names hold the word too; they must not give further lines.
    const ToolRun find = RunDescTool(dir.path(), {"find", "HARBOUR"});
    QCOMPARE(find.Exit, 0);
    QCOMPARE(find.Out, expected);
}

// A picture renamed by another program takes its description back, by the
// same rule as the window; a dry run says so and writes nothing.
void TestKelmoraDesc::reattachAfterRename()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Of different content, so that neither can be taken for the other.
    WriteBytes(dir.filePath(QStringLiteral("a.jpg")), QByteArray("picture a"));
    WriteBytes(dir.filePath(QStringLiteral("other.jpg")), QByteArray("another picture"));
    // Set by the tool and not with WriteBytes(), and before the rename: the reattach row without a
    // companion file in invocations_data() shows that a record alone is not enough.
    QCOMPARE(RunDescTool(dir.path(), {"set", "a.jpg", "the sea"}).Exit, 0);
    QVERIFY(QFile::rename(dir.filePath(QStringLiteral("a.jpg")), dir.filePath(QStringLiteral("b.jpg"))));
    const QString kmdPath = dir.filePath(QStringLiteral("@.KMD"));
    const QByteArray before = ReadBytes(kmdPath);

    // The dry run has to come first, since the real one leaves nothing to re-attach.
    const ToolRun dry = RunDescTool(dir.path(), {"reattach", "--dry-run", "."});
    QCOMPARE(dry.Exit, 0);
    QCOMPARE(dry.Out, QByteArray("a.jpg -> b.jpg\n1 descriptions would be re-attached\n"));
    QCOMPARE(ReadBytes(kmdPath), before);

    const ToolRun done = RunDescTool(dir.path(), {"reattach", "."});
    QCOMPARE(done.Exit, 0);
    QCOMPARE(done.Out, QByteArray("a.jpg -> b.jpg\n1 descriptions re-attached\n"));
    QCOMPARE(RunDescTool(dir.path(), {"list"}).Out, QByteArray("b.jpg\tthe sea\n"));
}

QTEST_GUILESS_MAIN(TestKelmoraDesc)
#include "tst_kelmoradesc.moc"
