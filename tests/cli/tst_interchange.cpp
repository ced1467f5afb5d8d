// descript.ion and XMP sidecars written and read by kelmora-desc: round trips
// in each encoding, what the convention cannot hold, no overwriting, and
// sidecars as exiv2's own tool reads them.
#include "DescTool.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <memory>
#include <sys/stat.h>

using namespace kelmora::test;

// Qt Test calls init() before each slot and each row, so every test starts in an empty folder of
// its own and none depends on another's files.
class TestInterchange : public QObject {
    Q_OBJECT

private slots:
    void init();
    void ionRoundTrip_data();
    void ionRoundTrip();
    void ionCannotHold();
    void ionNoOverwrite();
    void ionDetection_data();
    void ionDetection();
    void xmpExportReadByExiv2();
    void xmpImport();
    void xmpSidecarThatIsAPipe();

private:
    // The name is taken as UTF-8; a file name with other bytes has to go through TouchBytes().
    QString path(const char *name) const { return m_dir->filePath(QString::fromUtf8(name)); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestInterchange::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestInterchange::ionRoundTrip_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("e"); // "é" in that encoding
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<bool>("detected"); // import finds the encoding by itself
    QTest::newRow("utf-8") << QByteArray("utf-8") << QByteArray("\xC3\xA9") << QByteArray("\xEF\xBB\xBF") << true;
    QTest::newRow("windows-1252") << QByteArray("windows-1252") << QByteArray("\xE9") << QByteArray() << true;
    // Byte 82 is é in both code pages but also a valid character of Windows-1252, the fallback on
    // import, so nothing in the file tells them apart and the encoding must be named.
    QTest::newRow("cp437") << QByteArray("cp437") << QByteArray("\x82") << QByteArray() << false;
    QTest::newRow("cp850") << QByteArray("cp850") << QByteArray("\x82") << QByteArray() << false;
}

// Export, then import into a folder without descriptions: the same records.
void TestInterchange::ionRoundTrip()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, e);
    QFETCH(QByteArray, start);
    QFETCH(bool, detected);
    // The third record names its picture with the Windows-1252 byte E9, while the file on disk has
    // the UTF-8 name; export has to match the two.
    const QByteArray kmd = Record("with space.jpg", "caf\xE9 au lait") + Record("plain.jpg", "two\nlines \\ here")
        + Record("caf\xE9.jpg", "x");
    WriteBytes(path("@.KMD"), kmd);
    for (const char *f : {"with space.jpg", "plain.jpg", "caf\xC3\xA9.jpg"})
        TouchBytes(m_dir->path(), f);

    const ToolRun out = RunDescTool(m_dir->path(), {"export", "descript.ion", "--encoding", encoding});
    QVERIFY2(out.Exit == 0, out.Err.constData());
    // The name with a space is quoted, a line break becomes \n and a backslash is doubled. Just
    // the line with such escapes ends in the bytes 04 C2.
    QCOMPARE(ReadBytes(path("descript.ion")),
        start + "\"with space.jpg\" caf" + e + " au lait\r\nplain.jpg two\\nlines \\\\ here\x04\xC2\r\ncaf" + e
            + ".jpg x\r\n");

    // With the old records gone, equal bytes at the end can come only from descript.ion.
    QVERIFY(QFile::remove(path("@.KMD")));
    QList<QByteArray> args{"import", "descript.ion"};
    // Passed as one argument here and as two on export, so both spellings of the option are
    // covered.
    if (!detected)
        args << "--encoding=" + encoding;
    const ToolRun in = RunDescTool(m_dir->path(), args);
    QVERIFY2(in.Exit == 0, in.Err.constData());
    QCOMPARE(ReadBytes(path("@.KMD")), kmd);
}

void TestInterchange::ionCannotHold()
{
    // Three records fail for three reasons: a quote in a name, as quotes enclose names with
    // spaces; a carriage return in the text; and a character that cp437 lacks. The fourth must
    // still be written, though the exit code is 1.
    WriteBytes(path("@.KMD"),
        Record("say \"hi\".jpg", "quoted") + Record("cr.jpg", "a\rb") + Record("\xE6\x97\xA5.jpg", "jp")
            + Record("ok.jpg", "fine"));
    for (const char *f : {"say \"hi\".jpg", "cr.jpg", "\xE6\x97\xA5.jpg", "ok.jpg"})
        TouchBytes(m_dir->path(), f);
    const ToolRun r = RunDescTool(m_dir->path(), {"export", "descript.ion", "--encoding", "cp437"});
    QCOMPARE(r.Exit, 1);
    QVERIFY2(r.Err.contains("say \"hi\".jpg: the name cannot be written in descript.ion"), r.Err.constData());
    QVERIFY2(r.Err.contains("cr.jpg: the description holds a carriage return"), r.Err.constData());
    QVERIFY2(r.Err.contains("\xE6\x97\xA5.jpg: cp437 cannot hold the name"), r.Err.constData());
    QCOMPARE(ReadBytes(path("descript.ion")), QByteArray("ok.jpg fine\r\n"));
}

// The four runs build on each other: each starts from the files the one before left.
void TestInterchange::ionNoOverwrite()
{
    const QByteArray kmd = Record("a.jpg", "mine");
    WriteBytes(path("@.KMD"), kmd);
    TouchBytes(m_dir->path(), "a.jpg");
    TouchBytes(m_dir->path(), "b.jpg");
    WriteBytes(path("descript.ion"), "a.jpg theirs\r\nb.jpg new\r\n");

    ToolRun r = RunDescTool(m_dir->path(), {"export", "descript.ion"});
    QCOMPARE(r.Exit, 1);
    QVERIFY2(r.Err.contains("descript.ion: exists; not replaced"), r.Err.constData());
    QCOMPARE(ReadBytes(path("descript.ion")), QByteArray("a.jpg theirs\r\nb.jpg new\r\n"));

    // b.jpg has no record yet, so it is added at the end, even though a.jpg keeps its own text and
    // the run ends with 1.
    r = RunDescTool(m_dir->path(), {"import", "descript.ion"});
    QCOMPARE(r.Exit, 1);
    QVERIFY2(r.Err.contains("a.jpg: has another description, kept"), r.Err.constData());
    QCOMPARE(ReadBytes(path("@.KMD")), kmd + Record("b.jpg", "new"));

    // Now a.jpg's record is replaced where it stands, and b.jpg, whose text already agrees, stays
    // as it is.
    r = RunDescTool(m_dir->path(), {"import", "descript.ion", "--overwrite"});
    QCOMPARE(r.Exit, 0);
    QCOMPARE(ReadBytes(path("@.KMD")), Record("a.jpg", "theirs") + Record("b.jpg", "new"));

    // Without --encoding the export is UTF-8 and starts with a byte order mark, which the file
    // written by hand above did not have.
    r = RunDescTool(m_dir->path(), {"export", "--overwrite", "descript.ion"});
    QCOMPARE(r.Exit, 0);
    QCOMPARE(ReadBytes(path("descript.ion")),
        QByteArray("\xEF\xBB\xBF"
                   "a.jpg theirs\r\nb.jpg new\r\n"));
}

void TestInterchange::ionDetection_data()
{
    QTest::addColumn<QByteArray>("ion");
    QTest::addColumn<QByteArray>("stored"); // a.jpg's record afterwards
    // E9 followed by a line break is not valid UTF-8, which rules that encoding out.
    QTest::newRow("Windows-1252 by fallback") << QByteArray("a.jpg caf\xE9\n") << QByteArray("caf\xE9");
    // C3 A9 is read as one é and stored as the single byte E9, since Windows-1252 can hold the
    // text.
    QTest::newRow("UTF-8 without a mark") << QByteArray("a.jpg caf\xC3\xA9\n") << QByteArray("caf\xE9");
    QTest::newRow("UTF-8 with a mark, text beyond Windows-1252") << QByteArray("\xEF\xBB\xBF"
                                                                               "a.jpg \xE6\x97\xA5\r\n")
                                                                 << QByteArray("\xE6\x97\xA5");
    // An empty stored text tells ionDetection() to expect a record for the other picture instead
    // of a.jpg.
    QTest::newRow("a UTF-8 name") << QByteArray("\"caf\xC3\xA9 2.jpg\" x\r\n") << QByteArray();
}

void TestInterchange::ionDetection()
{
    QFETCH(QByteArray, ion);
    QFETCH(QByteArray, stored);
    TouchBytes(m_dir->path(), "a.jpg");
    TouchBytes(m_dir->path(), "caf\xC3\xA9 2.jpg");
    // The added line names an absent picture, so every row ends with 1 and still has to store its
    // good line.
    WriteBytes(path("descript.ion"), ion + "missing.jpg gone\n");
    const ToolRun r = RunDescTool(m_dir->path(), {"import", "descript.ion"});
    QCOMPARE(r.Exit, 1); // the missing picture is named
    QVERIFY2(r.Err.contains("missing.jpg: no such file in the folder; skipped"), r.Err.constData());
    QCOMPARE(ReadBytes(path("@.KMD")), stored.isEmpty() ? Record("caf\xE9 2.jpg", "x") : Record("a.jpg", stored));
}

void TestInterchange::xmpExportReadByExiv2()
{
    // gone.jpg has a record but no file, so it gets no sidecar, and that is not an error.
    WriteBytes(path("@.KMD"),
        Record("a.jpg", "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC") + Record("b.jpg", "second") + Record("gone.jpg", "g"));
    TouchBytes(m_dir->path(), "a.jpg", "picture bytes");
    TouchBytes(m_dir->path(), "b.jpg");
    // b's sidecar holds more than a description: it keeps it.
    WriteBytes(path("b.jpg.xmp"),
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"4\"/>"
        "</rdf:RDF></x:xmpmeta>");
    const ToolRun r = RunDescTool(m_dir->path(), {"export", "xmp"});
    QVERIFY2(r.Exit == 0, r.Err.constData());
    QCOMPARE(ReadBytes(path("a.jpg")), QByteArray("picture bytes"));
    QVERIFY(!QFile::exists(path("gone.jpg.xmp")));

    // exiv2 has to be on the PATH; if it cannot start, the output is empty and the first check on
    // it fails.
    auto exiv2 = [](const QString &file) {
        QProcess p;
        p.start(QStringLiteral("exiv2"), {QStringLiteral("-px"), file});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString a = exiv2(path("a.jpg.xmp"));
    QVERIFY2(a.contains(QRegularExpression(
                 QStringLiteral("Xmp\\.dc\\.description +LangAlt +1 +lang=\"x-default\" Café 日本"))),
        qPrintable(a));
    const QString b = exiv2(path("b.jpg.xmp"));
    QVERIFY2(b.contains(QStringLiteral("lang=\"x-default\" second")), qPrintable(b));
    QVERIFY2(b.contains(QRegularExpression(QStringLiteral("Xmp\\.xmp\\.Rating +XmpText +1 +4"))), qPrintable(b));

    // Another description in a sidecar is replaced only on request.
    WriteBytes(path("@.KMD"), Record("a.jpg", "changed"));
    QCOMPARE(RunDescTool(m_dir->path(), {"export", "xmp"}).Exit, 1);
    QVERIFY(exiv2(path("a.jpg.xmp")).contains(QStringLiteral("Café")));
    QCOMPARE(RunDescTool(m_dir->path(), {"export", "xmp", "--overwrite"}).Exit, 0);
    QVERIFY(exiv2(path("a.jpg.xmp")).contains(QStringLiteral("x-default\" changed")));
}

void TestInterchange::xmpImport()
{
    for (const char *f : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        TouchBytes(m_dir->path(), f);
    // Wraps the given rdf:li items in a packet with one dc:description, so that the valid sidecars
    // below differ just in their alternatives.
    auto packet = [](const QByteArray &alt) {
        return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
               "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:description><rdf:Alt>"
            + alt + "</rdf:Alt></dc:description></rdf:Description></rdf:RDF></x:xmpmeta>";
    };
    // x-default wins although the German text comes first.
    WriteBytes(path("a.jpg.xmp"),
        packet("<rdf:li xml:lang=\"de\">Kaffee</rdf:li><rdf:li xml:lang=\"x-default\">caf\xC3\xA9</rdf:li>"));
    WriteBytes(path("a.xmp"), packet("<rdf:li xml:lang=\"x-default\">the short name loses</rdf:li>"));
    // b.jpg has no b.jpg.xmp, so the short name counts here, while a.xmp is passed over for
    // a.jpg.xmp.
    WriteBytes(path("b.xmp"), packet("<rdf:li xml:lang=\"x-default\">short name</rdf:li>"));
    WriteBytes(path("c.jpg.xmp"), "<not xmp");
    // 256 bytes are one more than the length byte of a record can state.
    WriteBytes(path("d.jpg.xmp"), packet("<rdf:li xml:lang=\"x-default\">" + QByteArray(256, 'x') + "</rdf:li>"));
    const ToolRun r = RunDescTool(m_dir->path(), {"import", "xmp"});
    QCOMPARE(r.Exit, 1);
    QVERIFY2(r.Err.contains("c.jpg.xmp: is not valid XMP; skipped"), r.Err.constData());
    QVERIFY2(r.Err.contains("d.jpg: the description is too long: 256 bytes"), r.Err.constData());
    QCOMPARE(ReadBytes(path("@.KMD")), Record("a.jpg", "caf\xE9") + Record("b.jpg", "short name"));
}

// Opening a pipe to read waits for a writer, and there is none. A tool that tried would be killed
// by the watchdog and give exit -1 instead of 1.
void TestInterchange::xmpSidecarThatIsAPipe()
{
    TouchBytes(m_dir->path(), "a.jpg");
    WriteBytes(path("@.KMD"), Record("a.jpg", "x"));
    QCOMPARE(::mkfifo(QFile::encodeName(path("a.jpg.xmp")).constData(), 0644), 0);
    for (const char *command : {"import", "export"}) {
        const ToolRun r = RunDescTool(m_dir->path(), {command, "xmp"});
        QCOMPARE(r.Exit, 1);
        QVERIFY2(r.Err.contains("a.jpg.xmp: not a regular file; not read"), r.Err.constData());
        // lstat() looks at the entry itself: export must not have put a regular file in its place.
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(path("a.jpg.xmp")).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }
    QCOMPARE(ReadBytes(path("@.KMD")), Record("a.jpg", "x"));
}

QTEST_GUILESS_MAIN(TestInterchange)
#include "tst_interchange.moc"
