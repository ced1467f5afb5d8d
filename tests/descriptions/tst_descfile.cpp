// The description file: reading, locating with the legacy names, writing, and
// the text encoding of its records.
#include "../support/InjectedFault.h"
#include "../support/TestSeed.h"
#include "DescFixtures.h"
#include "descriptions/DescFile.h"
#include "platform/AnsiText.h"
#include "platform/NativeName.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace kelmora;
using kelmora::test::InjectedFault;
using kelmora::test::KmdRecord;
using kelmora::test::ReadFixture;
using kelmora::test::Rec;
using kelmora::test::TestSeed;
using kelmora::test::WriteFixture;

using ByteList = QList<QByteArray>;

// These tests drive the description table through its file. A data row or a test builds record
// bytes with the fixture helpers and writes them to a new folder. The table is then rebuilt from a
// list of names, and ReadDescFile fills in descriptions for the names that match. The writing
// tests go the other way: they set FilePath, save, and compare the bytes or load them again.
// Rebuild must come before the read, because the listed names decide which records are kept.
class TestDescFile : public QObject {
    Q_OBJECT
private slots:
    void init();
    void read_data();
    void read();
    void readOpenFails();
    void readKeepsRecordsBeforeAFailingRead();
    void locate_data();
    void locate();
    void writeBytes();
    void writeEmptyTable();
    void indexMatchesScan();
    void windows1252File();
    void textOutside1252SurvivesSaveAndLoad();
    void namesThatReadAlike_data();
    void namesThatReadAlike();
    void fuzzEntry();

private:
    // The name LocateDescFile settles on, so the locate tests can read the result through the same
    // path.
    QString path() const { return m_dir->filePath(QStringLiteral("@.KMD")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDescFile::init()
{
    // Qt Test runs init before each test function and each data row, so no row sees another's
    // files. Assigning the new folder destroys the previous QTemporaryDir, which deletes its
    // folder from disk.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDescFile::read_data()
{
    QTest::addColumn<ByteList>("names");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<ByteList>("expected");
    QTest::addColumn<QString>("error");

    const ByteList ab{"a.jpg", "b.jpg"};
    // An empty file is a valid table without records: the read succeeds and the descriptions stay
    // empty.
    QTest::newRow("0-byte file") << ab << QByteArray() << ByteList{"", ""} << QString();
    QTest::newRow("whole records") << ab << Rec("a.jpg", "one") + Rec("b.jpg", "two") << ByteList{"one", "two"}
                                   << QString();
    // Two records and one stray byte make 2 * 513 + 1 = 1027 bytes. The error is raised only after
    // both whole records have been applied.
    QTest::newRow("513n+1: records applied, then the error")
        << ab << Rec("a.jpg", "one") + Rec("b.jpg", "two") + QByteArray(1, 'x') << ByteList{"one", "two"}
        << QStringLiteral("Read beyond end of file");
    // Here n is 1: b.jpg's record is whole and applied, while a.jpg's lacks its last byte and is
    // dropped entirely, although its name and text are all there.
    QTest::newRow("513n+512") << ab << Rec("b.jpg", "two") + Rec("a.jpg", "one").left(512) << ByteList{"", "two"}
                              << QStringLiteral("Read beyond end of file");
    QTest::newRow("short piece only") << ab << QByteArray(100, '\0') << ByteList{"", ""}
                                      << QStringLiteral("Read beyond end of file");
    QTest::newRow("a-z differ in case") << ByteList{"img_01.jpg"} << Rec("IMG_01.JPG", "x") << ByteList{"x"}
                                        << QString();
    // Case is folded for a to z only. Bytes e9 and c9 are the small and capital é of Windows-1252,
    // yet they count as different, so the record finds no listed name.
    QTest::newRow("other letters differ in case")
        << ByteList{"caf\xe9.jpg"} << Rec("CAF\xc9.JPG", "x") << ByteList{""} << QString();
    QTest::newRow("other letters same, a-z differ")
        << ByteList{"caf\xe9.jpg"} << Rec("CAF\xe9.JPG", "x") << ByteList{"x"} << QString();
    // One record in the file serves all listed names that match it, so a.jpg and A.JPG both get
    // the text, not just the first one found.
    QTest::newRow("every record of the name")
        << ByteList{"a.jpg", "b.jpg", "A.JPG"} << Rec("A.jpg", "both") << ByteList{"both", "", "both"} << QString();
    // Trimming takes control bytes such as 0x01 as well as blanks, tabs and line breaks, but only
    // from the ends. The blank line between the two words stays.
    QTest::newRow("trimmed at both ends, inner kept")
        << ByteList{"a.jpg"} << Rec("a.jpg", " \t\r\n first\r\n\r\nsecond  \r\n\x01") << ByteList{"first\r\n\r\nsecond"}
        << QString();
    QTest::newRow("blanks and line breaks only")
        << ByteList{"a.jpg"} << Rec("a.jpg", "  \r\n \r\n") << ByteList{""} << QString();
    // Byte a0 held in a signed char is -96, which a plain "not above blank" test would trim away.
    // This row requires the comparison to be unsigned.
    QTest::newRow("bytes above 127 are not trimmed")
        << ByteList{"a.jpg"} << Rec("a.jpg", "\xa0x\xa0") << ByteList{"\xa0x\xa0"} << QString();
    QTest::newRow("later record wins") << ByteList{"a.jpg"} << Rec("a.jpg", "old") + Rec("A.JPG", "new")
                                       << ByteList{"new"} << QString();
    // An empty description counts as a value: it overwrites the earlier text instead of being
    // skipped as if there were no record.
    QTest::newRow("later empty record wins")
        << ByteList{"a.jpg"} << Rec("a.jpg", "old") + Rec("a.jpg", "") << ByteList{""} << QString();
    // The status byte does not decide whether a record is used, and it is not carried over: read()
    // expects Status 0 in the table for this row too.
    QTest::newRow("status not zero") << ByteList{"a.jpg"} << Rec("a.jpg", "kept", char(0xff)) << ByteList{"kept"}
                                     << QString();
    QTest::newRow("unlisted name dropped")
        << ByteList{"a.jpg"} << Rec("gone.jpg", "x") + Rec("a.jpg", "y") << ByteList{"y"} << QString();
    // The last argument fills the unused bytes behind the name and the text with Z. None of them
    // may show up in the result, so the reader has to go by the lengths.
    QTest::newRow("bytes behind the lengths ignored")
        << ByteList{"a.jpg"} << Rec("a.jpg", "text", 0, 'Z') << ByteList{"text"} << QString();
    // 255 is the largest value a one-byte length can hold, so this record has no unused bytes in
    // either field.
    QTest::newRow("name and description of 255 bytes")
        << ByteList{QByteArray(255, 'n')} << Rec(QByteArray(255, 'N'), QByteArray(255, 'd'))
        << ByteList{QByteArray(255, 'd')} << QString();
    // The table cuts the 300 bytes to 255 when it is rebuilt, and the shortened name is what gets
    // matched against the file.
    QTest::newRow("a listed name longer than 255 bytes is cut")
        << ByteList{QByteArray(300, 'n')} << Rec(QByteArray(255, 'n'), "cut") << ByteList{"cut"} << QString();
}

void TestDescFile::read()
{
    QFETCH(ByteList, names);
    QFETCH(QByteArray, file);
    QFETCH(ByteList, expected);
    QFETCH(QString, error);

    WriteFixture(path(), file);
    TDescTable t;
    t.Rebuild(names);
    QString raised;
    // ReadDescFile reports failure in two ways: it returns false when the file cannot be opened,
    // and throws EInOutError when reading goes wrong afterwards. Rows with an expected error take
    // the second way, so the checks below run after the throw as well.
    try {
        QVERIFY(ReadDescFile(t, path(), TReadOpenMode::ReadWrite));
    } catch (const EInOutError &e) {
        raised = e.Message();
    }
    QCOMPARE(raised, error);
    // A short last piece still lets the table be saved; nothing else is lost.
    QVERIFY(!t.Unread);
    ByteList got;
    for (const TDescRecord &r : t.Records) {
        got.append(r.Description.Bytes());
        QCOMPARE(r.Status, uint8_t(0));
    }
    QCOMPARE(got, expected);
}

void TestDescFile::readOpenFails()
{
    TDescTable t;
    t.Rebuild(ByteList{"a.jpg"});
    // No file has been written, so opening fails. Unread is set even though nothing was lost,
    // which keeps a failed open distinct from an empty file.
    QVERIFY(!ReadDescFile(t, path(), TReadOpenMode::ReadOnly)); // missing
    QVERIFY(t.Unread);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("@.KMD")));
    QVERIFY(!ReadDescFile(t, path(), TReadOpenMode::ReadOnly)); // a folder
    QVERIFY(t.Unread);
    QCOMPARE(t.Records[0].Description.Length, uint8_t(0));
}

void TestDescFile::readKeepsRecordsBeforeAFailingRead()
{
    // The medium fails after the first block of records.
    QByteArray file;
    ByteList names;
    // 3000 records are more than one block, so the reader needs a second read. Each text carries
    // its record's number, which shows afterwards how far the reading got.
    for (int i = 0; i < 3000; ++i) {
        names.append("p" + QByteArray::number(i));
        file += Rec(names.last(), "d" + QByteArray::number(i));
    }
    WriteFixture(path(), file);
    TDescTable t;
    t.Rebuild(names);
    QString raised;
    {
        // The fault lives only inside this block, so it is gone before the checks below.
        InjectedFault fault(InjectedFault::ReadError, EIO, 1); // the first read works
        try {
            ReadDescFile(t, path(), TReadOpenMode::ReadWrite);
        } catch (const EInOutError &e) {
            raised = e.Message();
        }
    }
    QCOMPARE(raised, IOErrorText(ioDeviceError));
    QVERIFY(t.Unread); // the rest of the file is not in the table
    QCOMPARE(t.Records[0].Description.Bytes(), QByteArray("d0"));
    // The first read delivers 2048 whole records, numbers 0 to 2047. Number 2048 is the first one
    // that needed the failing read, so it stays empty. A change of the reader's block size moves
    // this boundary.
    QCOMPARE(t.Records[2047].Description.Bytes(), QByteArray("d2047"));
    QCOMPARE(t.Records[2048].Description.Length, uint8_t(0));
}

void TestDescFile::locate_data()
{
    // present: the files made before the load; a name ending in "/" is a folder.
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("kmdFrom"); // whose content "@.KMD" holds afterwards
    QTest::addColumn<QStringList>("after");

    QTest::newRow("none") << QStringList() << false << QString() << QStringList();
    QTest::newRow("KMD") << QStringList{"@.KMD"} << true << "@.KMD" << QStringList{"@.KMD"};
    QTest::newRow("KMX renamed") << QStringList{"@.KMX"} << true << "@.KMX" << QStringList{"@.KMD"};
    QTest::newRow("KMY renamed") << QStringList{"@.KMY"} << true << "@.KMY" << QStringList{"@.KMD"};
    QTest::newRow("KMX before KMY") << QStringList{"@.KMX", "@.KMY"} << true << "@.KMX"
                                    << QStringList{"@.KMD", "@.KMY"};
    QTest::newRow("KMD leaves both") << QStringList{"@.KMD", "@.KMX", "@.KMY"} << true << "@.KMD"
                                     << QStringList{"@.KMD", "@.KMX", "@.KMY"};
    // A folder in the place of @.KMD blocks the renaming, so @.KMX keeps its name although the
    // search still reports true. kmdFrom is empty because there is no @.KMD file to read.
    QTest::newRow("KMD folder, KMX file")
        << QStringList{"@.KMD/", "@.KMX"} << true << QString() << QStringList{"@.KMD", "@.KMX"};
    // A folder does not count as a description file, so the search passes over @.KMX and renames
    // @.KMY.
    QTest::newRow("KMX folder, KMY file")
        << QStringList{"@.KMX/", "@.KMY"} << true << "@.KMY" << QStringList{"@.KMD", "@.KMX"};
    QTest::newRow("folders only") << QStringList{"@.KMX/", "@.KMY/"} << false << QString()
                                  << QStringList{"@.KMX", "@.KMY"};
}

void TestDescFile::locate()
{
    QFETCH(QStringList, present);
    QFETCH(bool, found);
    QFETCH(QString, kmdFrom);
    QFETCH(QStringList, after);

    QDir dir(m_dir->path());
    for (const QString &p : present) {
        // Each file holds its own original name as the description of a.jpg. After a renaming, the
        // content of @.KMD therefore tells which file it came from.
        if (p.endsWith(QLatin1Char('/')))
            QVERIFY(dir.mkdir(p.chopped(1)));
        else
            WriteFixture(dir.filePath(p), Rec("a.jpg", p.toLatin1()));
    }
    QCOMPARE(LocateDescFile(m_dir->path()), found);
    // The listing is sorted by name, so the "after" lists in the data must be in that order too.
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), after);
    if (!kmdFrom.isEmpty()) {
        QCOMPARE(ReadFixture(path()), Rec("a.jpg", kmdFrom.toLatin1()));
        // The first load reads the renamed file.
        TDescTable t;
        t.Rebuild(ByteList{"a.jpg"});
        QVERIFY(ReadDescFile(t, path(), TReadOpenMode::ReadWrite));
        QCOMPARE(t.Records[0].Description.Bytes(), kmdFrom.toLatin1());
    }
}

void TestDescFile::writeBytes()
{
    // A table rebuilt from a longer one keeps remains of the old texts in
    // memory; the file carries zeros behind every length.
    TDescTable t;
    t.Rebuild(ByteList{"a-very-long-picture-name.jpeg", "second.jpg", "third.jpg"});
    t.Records[0].Description.Assign(QByteArray("a long description that will be replaced"));
    t.Records[1].Description.Assign(QByteArray(255, 'x'));
    // The second Rebuild must drop the descriptions by position as well: b.JPG takes the place of
    // second.jpg, whose 255 bytes of x must not reach the file.
    t.Rebuild(ByteList{"A.jpg", "b.JPG"});
    // Saving does not trim. The blanks and the line break go to the file as they are; it is
    // reading that removes them.
    t.Records[0].Description.Assign(QByteArray(" kept as typed \r\n"));
    t.FilePath = path();
    SaveDescTable(t);

    QByteArray expected;
    for (const auto &[name, desc] : {std::pair<QByteArray, QByteArray>{"A.jpg", " kept as typed \r\n"},
             std::pair<QByteArray, QByteArray>{"b.JPG", ""}})
        expected += KmdRecord(name, desc);
    // Compared as hex so that a mismatch in zeros or control bytes can be read in the test output.
    QCOMPARE(ReadFixture(path()).toHex(), expected.toHex());
    QCOMPARE(QFileInfo(path()).size(), 2 * 513);
}

void TestDescFile::writeEmptyTable()
{
    WriteFixture(path(), Rec("old.jpg", "old"));
    TDescTable t;
    t.Rebuild(ByteList{});
    t.FilePath = path();
    // Saving a table without records replaces the old content with a file of 0 bytes; it neither
    // deletes the file nor leaves the old record in it.
    SaveDescTable(t);
    QVERIFY(QFileInfo::exists(path()));
    QCOMPARE(QFileInfo(path()).size(), 0);
    // Nothing but the description file is left in the folder.
    QCOMPARE(
        QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"@.KMD"});
}

void TestDescFile::indexMatchesScan()
{
    // Names from a small alphabet with letters inside and outside a-z, so that
    // many differ only in case; the index must give what a scan gives.
    QRandomGenerator random(TestSeed());
    auto *rng = &random;
    // Names have one to three of these seven bytes. Folding a to z leaves five different ones, so
    // at most 5 + 25 + 125 = 155 distinct names exist, and 400 draws are certain to repeat some.
    const QByteArray alphabet("aAbB\xe9\xc9_");
    auto randomName = [&] {
        QByteArray n;
        for (int k = rng->bounded(1, 4); k > 0; --k)
            n += alphabet[rng->bounded(int(alphabet.size()))];
        return n;
    };
    ByteList names;
    for (int i = 0; i < 400; ++i)
        names.append(randomName());
    TDescTable t;
    t.Rebuild(names);
    // Append adds a record after the index may have been built by Rebuild, so the lookups also
    // cover a table that has grown.
    t.Append(randomName());
    QByteArray file;
    ByteList fileNames;
    for (int i = 0; i < 300; ++i) {
        fileNames.append(randomName());
        file += Rec(fileNames.last(), QByteArray::number(i));
    }
    WriteFixture(path(), file);
    QVERIFY(ReadDescFile(t, path(), TReadOpenMode::ReadOnly));

    for (int q = 0; q < 200; ++q) {
        const QByteArray name = randomName();
        int scan = -1;
        // The scan stops at the first match, so IndexOf must return the lowest position among
        // equal names, and -1 when there is none.
        for (size_t i = 0; i < t.Records.size() && scan < 0; ++i)
            if (UpperAZ(t.Records[i].FileName.Bytes()) == UpperAZ(name))
                scan = int(i);
        QCOMPARE(t.IndexOf(name), scan);
    }
    for (size_t i = 0; i < t.Records.size(); ++i) {
        QByteArray want;
        // This loop runs to the end on purpose, since the last matching record in the file wins.
        // Every text in the file is a number and never empty, so an empty result means that no
        // record matched.
        for (int k = 0; k < fileNames.size(); ++k)
            if (UpperAZ(fileNames[k]) == UpperAZ(t.Records[i].FileName.Bytes()))
                want = QByteArray::number(k);
        QCOMPARE(t.Records[i].Description.Bytes(), want);
    }
}

void TestDescFile::windows1252File()
{
    // Written on Windows: names and texts in Windows-1252, including the
    // characters that Latin-1 does not have (euro sign, dashes, quotes).
    QFile::copy(QStringLiteral(KELMORA_TEST_DATA "/descriptions/windows-1252.KMD"), path());
    TDescTable t;
    t.Rebuild(QStringList{QStringLiteral("Crème brûlée.jpg"), QStringLiteral("ÉTÉ.JPG"), QStringLiteral("été.jpg"),
        QStringLiteral("zoë.bmp")});
    QVERIFY(ReadDescFile(t, path(), TReadOpenMode::ReadOnly));
    QCOMPARE(FromAnsi(t.Records[0].Description.Bytes()), QStringLiteral("Dessert – 5 € „très bon“"));
    QCOMPARE(FromAnsi(t.Records[1].Description.Bytes()), QStringLiteral("Sommer, groß geschrieben"));
    // "été" and "ÉTÉ" differ in letters outside a to z: two names.
    QCOMPARE(FromAnsi(t.Records[2].Description.Bytes()), QStringLiteral("summer"));
    QCOMPARE(FromAnsi(t.Records[3].Description.Bytes()), QStringLiteral("Zoë’s drawing"));
}

void TestDescFile::textOutside1252SurvivesSaveAndLoad()
{
    const QString name = QStringLiteral("Ωmega 東京.jpg");
    const QString text = QStringLiteral("  雪だるま ☃ and café  ");
    TDescTable t;
    t.Rebuild(QStringList{name, QStringLiteral("plain.jpg")});
    t.Records[0].Description.Assign(ToAnsi(text, 255));
    t.Records[1].Description.Assign(ToAnsi(QStringLiteral("déjà vu"), 255));
    t.FilePath = path();
    SaveDescTable(t);

    TDescTable back;
    // The names are listed in the opposite order and one in another case, so the texts can only
    // arrive by name, not by position.
    back.Rebuild(QStringList{QStringLiteral("PLAIN.JPG"), name});
    QVERIFY(ReadDescFile(back, path(), TReadOpenMode::ReadWrite));
    QCOMPARE(FromAnsi(back.Records[1].Description.Bytes()), text.trimmed());
    QCOMPARE(FromAnsi(back.Records[0].Description.Bytes()), QStringLiteral("déjà vu"));
    // In UTF-8 the two accented letters would take two bytes each, 9 in all. A length of 7 shows
    // that text which fits Windows-1252 is stored that way, even beside a record that does not
    // fit.
    QCOMPARE(back.Records[0].Description.Length, uint8_t(7)); // Windows-1252, one byte each
}

// A UTF-8 name and a name of bytes that are its Windows-1252 form: records
// written on Windows ("caf\xE9") name the first while it is alone, the second
// once it is listed; the UTF-8 name then keeps its own record in UTF-8.
void TestDescFile::namesThatReadAlike_data()
{
    QTest::addColumn<ByteList>("listed"); // bytes of each listed name
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<ByteList>("keys"); // what each name's record is stored under
    QTest::addColumn<ByteList>("texts");
    const QByteArray raw = "caf\xE9.bmp";
    const QByteArray utf8 = "caf\xC3\xA9.bmp";
    // These are the UTF-8 bytes of U+FFFD, the character a decoder puts in place of an invalid
    // byte. A careless conversion of the raw name would turn it into this one, and the two records
    // would merge.
    const QByteArray replacement = "caf\xEF\xBF\xBD.bmp";
    QTest::newRow("UTF-8 alone matches the Windows record")
        << ByteList{utf8} << Rec(raw, "windows") << ByteList{raw} << ByteList{"windows"};
    // The key is still the Windows form, yet a record stored under the UTF-8 bytes is found as
    // well.
    QTest::newRow("UTF-8 alone matches its own UTF-8 record")
        << ByteList{utf8} << Rec(utf8, "kept") << ByteList{raw} << ByteList{"kept"};
    // With the raw name listed, the UTF-8 name's key changes from caf\xE9 to its own UTF-8 bytes.
    // The records are in another order than the list, so each must be matched by key.
    QTest::newRow("all three apart") << ByteList{raw, replacement, utf8}
                                     << Rec(utf8, "utf") + Rec(raw, "raw") + Rec(replacement, "fffd")
                                     << ByteList{raw, replacement, utf8} << ByteList{"raw", "fffd", "utf"};
}

void TestDescFile::namesThatReadAlike()
{
    QFETCH(ByteList, listed);
    QFETCH(QByteArray, file);
    QFETCH(ByteList, keys);
    QFETCH(ByteList, texts);
    QStringList names;
    for (const QByteArray &b : listed)
        names << FromNativeName(b);
    TDescTable t;
    t.Rebuild(names);
    WriteFixture(path(), file);
    QVERIFY(ReadDescFile(t, path(), TReadOpenMode::ReadOnly));
    for (int i = 0; i < names.size(); ++i) {
        // NameKey and the name stored by Rebuild must agree; otherwise a lookup by key would miss
        // the record. The key depends on the whole list, not on the one name.
        QCOMPARE(t.NameKey(names[i]), keys[i]);
        QCOMPARE(t.Records[size_t(i)].FileName.Bytes(), keys[i]);
        QCOMPARE(t.Records[size_t(i)].Description.Bytes(), texts[i]);
    }
}

void TestDescFile::fuzzEntry()
{
    // The entry accepts anything; it aborts only when the reader breaks a promise.
    QRandomGenerator random(TestSeed());
    auto *rng = &random;
    for (int round = 0; round < 50; ++round) {
        // The upper bound is exclusive, so the length runs from 0 to 2051 bytes: at most three
        // whole records and a piece of 512.
        QByteArray data(rng->bounded(0, 4 * 513), '\0');
        for (char &c : data)
            c = char(rng->bounded(256));
        // Random bytes rarely form a listed name, so every third round starts with two proper
        // records for a.jpg and ends in up to 48 random bytes. That takes the reader through
        // matching, trimming and the short last piece.
        if (round % 3 == 0)
            data = Rec("a.jpg", "  x ") + Rec("A.JPG", "\r\n") + data.left(round);
        // Taken only once data has its final content, because the assignment above can move the
        // buffer.
        const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
        QCOMPARE(FuzzDescRecords(p, size_t(data.size())), 0);
        QCOMPARE(FuzzDescRecords(p, size_t(data.size()), QStringList{"a.jpg", "x"}), 0);
    }
}

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestDescFile)
#include "tst_descfile.moc"
