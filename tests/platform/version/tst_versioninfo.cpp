// The version information: the shipped resource read back from executables,
// variants of it in small ELF files made here, and the query calls on blocks.
#include "../../support/TestSeed.h"
#include "app/version/VInfoF.h"
#include "app/version/VersionResourceBuilder.h"
#include "platform/version/VersionInfo.h"
#include "platform/version/VersionResource.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

using namespace kelmora;

namespace {

// Turns the record into a list so that a whole result is compared at once. The tests change single
// entries by position: 0 to 3 are the numbers, 8 the product description, 10 the company and 12
// the comments, so the order here must not change without them.
struct Texts {
    QStringList values; // the thirteen, in declared order
    static Texts of(const TVersionStrings &t)
    {
        return {{t.MajorVersion, t.MinorVersion, t.ReleaseNumber, t.BuildNumber, t.FileDescription, t.FileVersion,
            t.InternalName, t.LegalCopyright, t.ProductDescription, t.ProductVersion, t.CompanyName, t.ProductName,
            t.Comments}};
    }
};

// Has to stand before kShipped, which copies it while being initialised; objects like these are
// constructed in the order they are declared.
const QString kComments = QStringLiteral("A picture browser that keeps a description with every picture");

const QStringList kShipped
    = {"5", "0", "0", "16", "Kelmora", "5.0.0.16", "Kelmora", "", "", "1.0.0.0", "Kelmora Lab", "Kelmora", kComments};
const QStringList kNone = QStringList(13, QString());

using Strings = std::vector<std::pair<std::string, std::string>>;

// The order counts: one variant removes CompanyName by its position, 5, and the shipped resource
// is compared byte for byte with one built from this list. The missing ProductDescription is what
// the query for an absent key relies on.
Strings shippedStrings()
{
    return {{"FileDescription", "Kelmora"}, {"FileVersion", "5.0.0.16"}, {"InternalName", "Kelmora"},
        {"LegalCopyright", ""}, {"ProductVersion", "1.0.0.0"}, {"CompanyName", "Kelmora Lab"},
        {"ProductName", "Kelmora"}, {"Comments", kComments.toStdString()}};
}

VersionResourceSpec shippedSpec()
{
    VersionResourceSpec spec;
    spec.fileVersion = {5, 0, 0, 16};
    spec.productVersion = {1, 0, 0, 0};
    // The block name is the language and the code page of the translation below in hexadecimal:
    // 0409, and 04E4 for 1252. The two are set separately, so changing one does not change the
    // other.
    spec.tables = {{"040904E4", shippedStrings()}};
    spec.translations = {{0x0409, 1252}};
    return spec;
}

QByteArray bytesOf(const std::vector<uint8_t> &v)
{
    // Copies the bytes, which build() needs because the vector it passes is gone once the
    // statement ends.
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

QByteArray build(const VersionResourceSpec &spec)
{
    return bytesOf(BuildVersionResource(spec));
}

// A minimal ELF file: header, one section of content, the section-name table
// and the section headers (null, the section, the names).
QByteArray makeElf(const QByteArray &content, bool is64 = true, bool bigEndian = false,
    const QByteArray &sectionName = ".kelmora_version")
{
    QByteArray out;
    // Writes a number of the given width in the byte order of the file and grows the buffer where
    // needed. The value 3 in two bytes becomes 03 00 in a little-endian file and 00 03 in a
    // big-endian one.
    const auto put = [&](qsizetype at, uint64_t v, int bytes) {
        if (out.size() < at + bytes)
            out.resize(at + bytes, '\0');
        for (int i = 0; i < bytes; ++i)
            out[at + (bigEndian ? bytes - 1 - i : i)] = char((v >> (8 * i)) & 0xFF);
    };
    // The sizes that the ELF format fixes for the file header and for one section header, for
    // 64-bit and 32-bit files.
    const qsizetype headerSize = is64 ? 64 : 52;
    const qsizetype entrySize = is64 ? 64 : 40;
    out.resize(headerSize, '\0');
    // The literal is split because a hex escape takes in all hex digits that follow, and the E of
    // ELF is one.
    out.replace(0, 4,
        "\x7F"
        "ELF");
    // The identification bytes that say how to read the rest: the word size, the byte order and
    // the format version.
    out[4] = char(is64 ? 2 : 1);
    out[5] = char(bigEndian ? 2 : 1);
    out[6] = 1;
    // Content starts at offset 128 for both word sizes; the bytes between the header and there
    // stay zero.
    const qsizetype contentAt = 64 + 64;
    out.resize(contentAt, '\0');
    out.append(content);
    // Starts with a zero byte so that name offset 0 is the empty name. The section's own name is
    // then at 1, and with the 16 characters of ".kelmora_version" the name of the table follows at
    // 18.
    const QByteArray names = QByteArray(1, '\0') + sectionName + '\0' + ".shstrtab" + '\0';
    const qsizetype namesAt = out.size();
    out.append(names);
    // Rounds up to a multiple of 8. With 200 bytes of content the names start at 328 and end at
    // 356, so the headers start at 360.
    const qsizetype tableAt = (out.size() + 7) & ~qsizetype(7);
    // Appends three zeroed headers. The first is left that way, because ELF reserves entry 0 as
    // the null section.
    out.resize(tableAt + 3 * entrySize, '\0');
    // Tells the reader where the section headers are, how long one is, that there are 3 and that
    // number 2 holds the names. The fields sit at other offsets in a 32-bit header, and the
    // table's own offset takes 4 bytes there instead of 8.
    put(is64 ? 0x28 : 0x20, uint64_t(tableAt), is64 ? 8 : 4);
    put(is64 ? 0x3A : 0x2E, uint64_t(entrySize), 2);
    put(is64 ? 0x3C : 0x30, 3, 2);
    put(is64 ? 0x3E : 0x32, 2, 2);
    // Fills in just the name, type, offset and size of an entry; its other fields stay zero.
    const auto section = [&](int index, uint32_t name, uint32_t type, qsizetype at, qsizetype size) {
        const qsizetype e = tableAt + index * entrySize;
        put(e, name, 4);
        put(e + 4, type, 4);
        put(e + (is64 ? 24 : 16), uint64_t(at), is64 ? 8 : 4);
        put(e + (is64 ? 32 : 20), uint64_t(size), is64 ? 8 : 4);
    };
    // Type 1 marks program data and type 3 a string table.
    section(1, 1, 1, contentAt, content.size());
    section(2, uint32_t(1 + sectionName.size() + 1), 3, namesAt, names.size());
    return out;
}

QStringList readTexts(const QString &path)
{
    TVersionStrings t;
    ReadVersionInfo(t, path);
    return Texts::of(t).values;
}

// A block as GetFileVersionInfoA fills it, for a resource given as bytes.
std::vector<char> blockFor(const QByteArray &resource)
{
    std::vector<char> block(VersionInfoBlockSize(resource));
    // A size of 0 and a refused fill both end as an empty vector, so callers have a single case to
    // test.
    if (!block.empty() && !FillVersionInfoBlock(resource, uint32_t(block.size()), block.data()))
        block.clear();
    return block;
}

QString queryText(const std::vector<char> &block, const QString &path)
{
    const void *value = nullptr;
    uint32_t len = 0;
    if (block.empty() || !VerQueryValueA(block.data(), path, &value, &len))
        return QStringLiteral("<none>");
    const QByteArray text(static_cast<const char *>(value));
    if (len != uint32_t(text.size() + 1))
        return QStringLiteral("<bad length>");
    // Hex shows the exact bytes whatever their encoding, and an empty value comes back as an empty
    // string, distinct from the marker for a path that was not found.
    return QString::fromLatin1(text.toHex());
}

// Everything the program asks of a block, and more; the answers do not matter,
// only that asking is safe.
void queryEverything(const std::vector<char> &block)
{
    if (block.empty())
        return;
    // Covers the root, both branches, a table, single strings and a path that goes on below a
    // string, where a damaged block could lead the search astray.
    for (const char *path : {"\\", "\\StringFileInfo\\040904E4\\FileVersion", "\\StringFileInfo\\040904E4\\Comments",
             "\\StringFileInfo\\040904E4", "\\StringFileInfo", "\\VarFileInfo\\Translation",
             "\\StringFileInfo\\040904E4\\FileVersion\\deeper"}) {
        const void *value = nullptr;
        uint32_t len = 0;
        if (VerQueryValueA(block.data(), QString::fromLatin1(path), &value, &len)) {
            const char *p = static_cast<const char *>(value);
            // The answer has to lie wholly within the block; ending exactly at its end is allowed.
            // A failed check leaves this function only, so the calling test runs on but is still
            // reported as failed.
            QVERIFY(p >= block.data() && p + len <= block.data() + block.size());
        }
    }
}

} // namespace

// Most tests build a resource from a spec and take one of two ways. Wrapped by makeElf and written
// to disk, it is read through ReadVersionInfo, as the program does it; turned into a block by
// blockFor, it is asked with VerQueryValueA. The shipped resource runs through the same checks,
// and the last two tests feed both ways with damaged bytes.
class TestVersionInfo : public QObject {
    Q_OBJECT

private slots:
    // The resource that the build embeds, read from the executables that carry it.
    void shipped_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("this test") << QCoreApplication::applicationFilePath();
        QTest::newRow("the program") << QStringLiteral(KELMORA_APP_FILE);
    }
    void shipped()
    {
        QFETCH(QString, path);
        QCOMPARE(readTexts(path), kShipped);
    }

    // Installing strips the executable; the resource stays.
    void shippedAfterStrip()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("stripped"));
        // Also fails if the strip tool cannot be started, because execute() then returns a
        // negative number.
        QCOMPARE(QProcess::execute(QStringLiteral("strip"),
                     {QStringLiteral("--strip-all"), QStringLiteral("-o"), copy, QStringLiteral(KELMORA_APP_FILE)}),
            0);
        // Shows that something was really removed; otherwise reading the copy would prove nothing.
        QVERIFY(QFileInfo(copy).size() < QFileInfo(QStringLiteral(KELMORA_APP_FILE)).size());
        QCOMPARE(readTexts(copy), kShipped);
    }

    // The generator's file is the resource that the build embeds, byte for byte
    // as the builder writes it for the shipped values.
    void shippedResourceBytes()
    {
        QFile f(QStringLiteral(KELMORA_SHIPPED_RESOURCE));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray file = f.readAll();
        // Compares the generated file with the builder's output and then with the section in the
        // running executable, so a change to the shipped values has to be made in shippedSpec()
        // too.
        QCOMPARE(file, build(shippedSpec()));
        QCOMPARE(ReadVersionResource(QCoreApplication::applicationFilePath()), file);
    }

    void noInformation_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("executable without the section") << "tool";
        QTest::newRow("missing file") << "missing";
        QTest::newRow("empty path") << "empty";
        QTest::newRow("folder") << "folder";
        QTest::newRow("text file") << "text";
        // Opening a pipe for reading waits for a writer, and there is none. A reader that opens
        // the path without looking first would hang in this row.
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("ELF whose section is no resource") << "garbage section";
        // The section holds a good resource, but its name lacks the last letter, so a comparison
        // by prefix would accept it.
        QTest::newRow("ELF with another section") << "other section";
    }
    void noInformation()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("file"));
        // The file is closed and flushed when the lambda returns, before the path is read.
        const auto write = [&](const QByteArray &bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        if (kind == QLatin1String("tool"))
            path = QStringLiteral(KELMORA_MKVERSION_FILE);
        else if (kind == QLatin1String("empty"))
            path.clear();
        else if (kind == QLatin1String("folder"))
            path = dir.path();
        else if (kind == QLatin1String("text"))
            write("VS_VERSION_INFO\n");
        else if (kind == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else if (kind == QLatin1String("garbage section"))
            write(makeElf(QByteArray(200, '\x5A')));
        else if (kind == QLatin1String("other section"))
            write(makeElf(build(shippedSpec()), true, false, ".kelmora_versio"));
        // Set to something other than 0 to show that the call stores 0 even when it finds nothing.
        uint32_t handle = 7;
        QCOMPARE(GetFileVersionInfoSizeA(path, &handle), 0u);
        QCOMPARE(handle, 0u);
        QCOMPARE(readTexts(path), kNone);
    }

    // Variants of the resource, each in an ELF file of its own.
    void variants_data()
    {
        QTest::addColumn<QByteArray>("resource");
        QTest::addColumn<bool>("is64");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("shipped, 64-bit") << build(shippedSpec()) << true << false << kShipped;
        // Only the ELF fields change their byte order. The resource inside stays little-endian, so
        // the reader must not apply the file's order to it.
        QTest::newRow("shipped, 32-bit big-endian file") << build(shippedSpec()) << false << true << kShipped;

        VersionResourceSpec spec = shippedSpec();
        // The texts are looked up under 040904E4 alone, while the four numbers come from the fixed
        // information outside the tables and so remain.
        spec.tables[0].block = "040704B0";
        QStringList numbersOnly = kNone;
        numbersOnly[0] = "5";
        numbersOnly[1] = "0";
        numbersOnly[2] = "0";
        numbersOnly[3] = "16";
        QTest::newRow("table under another block") << build(spec) << true << false << numbersOnly;

        spec = shippedSpec();
        // A reader that takes the first table it meets would return "Andere" here.
        spec.tables.insert(spec.tables.begin(), {"040704B0", {{"CompanyName", "Andere"}}});
        QTest::newRow("another block before ours") << build(spec) << true << false << kShipped;

        spec = shippedSpec();
        spec.tables[0].block = "040904e4";
        QTest::newRow("block name in lower case") << build(spec) << true << false << kShipped;

        spec = shippedSpec();
        spec.tables[0].strings.erase(spec.tables[0].strings.begin() + 5); // CompanyName
        QStringList noCompany = kShipped;
        noCompany[10].clear();
        QTest::newRow("missing key") << build(spec) << true << false << noCompany;

        spec = shippedSpec();
        spec.tables[0].strings.push_back({"ProductDescription", "Pictures"});
        // The second CompanyName must lose: the expected list keeps "Kelmora Lab" at position 10.
        spec.tables[0].strings.push_back({"CompanyName", "Second"});
        QStringList more = kShipped;
        more[8] = "Pictures";
        QTest::newRow("extra key, repeated key") << build(spec) << true << false << more;

        spec = shippedSpec();
        spec.fixedInfo = false;
        QStringList stringsOnly = kShipped;
        for (int i = 0; i < 4; ++i)
            stringsOnly[i].clear();
        QTest::newRow("no fixed file information") << build(spec) << true << false << stringsOnly;

        spec = shippedSpec();
        // Each part has 16 bits, so 65535 is the largest. The closing 0 must appear as "0", not as
        // an empty text.
        spec.fileVersion = {65535, 1000, 7, 0};
        QStringList big = kShipped;
        big[0] = "65535";
        big[1] = "1000";
        big[2] = "7";
        big[3] = "0";
        QTest::newRow("numbers up to 65535") << build(spec) << true << false << big;

        spec = shippedSpec();
        // The builder is given UTF-8. The first text fits Windows-1252; the second does not, and
        // its last character takes two units in UTF-16. Replacing the list also drops the other
        // strings, so the expected result starts from the numbers alone.
        spec.tables[0].strings = {{"CompanyName", "M\xC3\xBCller & S\xC3\xB8n \xE2\x82\xAC"},
            {"Comments", "\xE5\x9B\xBE\xE7\x89\x87 \xF0\x9F\x98\x80"}};
        QStringList texts = numbersOnly;
        texts[10] = QStringLiteral("M\u00FCller & S\u00F8n \u20AC");
        texts[12] = QStringLiteral("\u56FE\u7247 \U0001F600");
        QTest::newRow("Windows-1252 text and beyond") << build(spec) << true << false << texts;

        spec = shippedSpec();
        spec.tables.clear();
        QTest::newRow("no string table") << build(spec) << true << false << numbersOnly;

        QByteArray badSignature = build(shippedSpec());
        // The root has 6 bytes of lengths and type and then its name, 16 two-byte units with the
        // closing zero: 38 bytes, padded to 40. The fixed information starts there, at 0x28, with
        // its signature.
        badSignature[0x28] = 0;
        QStringList noNumbers = kShipped;
        for (int i = 0; i < 4; ++i)
            noNumbers[i].clear();
        QTest::newRow("fixed information without its signature") << badSignature << true << false << noNumbers;

        QByteArray padded = build(shippedSpec());
        // The resource states its own length at the start, so bytes after it in the section must
        // not count as part of it.
        padded.append(QByteArray(64, '\xEE'));
        QTest::newRow("section longer than the resource") << padded << true << false << kShipped;
    }
    void variants()
    {
        QFETCH(QByteArray, resource);
        QFETCH(bool, is64);
        QFETCH(bool, bigEndian);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("program"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(makeElf(resource, is64, bigEndian));
        // Needed because f is still in scope: without the close, bytes could remain in Qt's buffer
        // while the file is read.
        f.close();
        QCOMPARE(readTexts(path), expected);
    }

    // The query calls on a filled block: paths as the system reads them.
    void query_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // the text's bytes in hex, or <none>
        const QString fv = QString::fromLatin1(QByteArray("5.0.0.16").toHex());
        QTest::newRow("full path") << "\\StringFileInfo\\040904E4\\FileVersion" << fv;
        QTest::newRow("any case") << "\\STRINGFILEINFO\\040904e4\\fileversion" << fv;
        QTest::newRow("no leading separator") << "StringFileInfo\\040904E4\\FileVersion" << fv;
        // Empty parts of a path are skipped, at the start, in the middle and at the end.
        QTest::newRow("doubled separators") << "\\\\StringFileInfo\\\\040904E4\\FileVersion\\" << fv;
        QTest::newRow("empty value") << "\\StringFileInfo\\040904E4\\LegalCopyright" << QString();
        QTest::newRow("key cut short") << "\\StringFileInfo\\040904E4\\FileVersio"
                                       << "<none>";
        QTest::newRow("key too long") << "\\StringFileInfo\\040904E4\\FileVersionX"
                                      << "<none>";
        QTest::newRow("below a value") << "\\StringFileInfo\\040904E4\\FileVersion\\X"
                                       << "<none>";
        QTest::newRow("absent key") << "\\StringFileInfo\\040904E4\\ProductDescription"
                                    << "<none>";
        QTest::newRow("other block") << "\\StringFileInfo\\040704B0\\FileVersion"
                                     << "<none>";
        // Only the backslash separates, so this is one long name that matches nothing.
        QTest::newRow("forward slashes") << "/StringFileInfo/040904E4/FileVersion"
                                         << "<none>";
    }
    void query()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(queryText(blockFor(build(shippedSpec())), path), expected);
    }

    void queryBinary()
    {
        const std::vector<char> block = blockFor(build(shippedSpec()));
        QVERIFY(!block.empty());
        const void *value = nullptr;
        uint32_t len = 0;
        QVERIFY(VerQueryValueA(block.data(), QStringLiteral("\\"), &value, &len));
        QCOMPARE(len, uint32_t(sizeof(VSFixedFileInfo)));
        VSFixedFileInfo info;
        // Copied out because the address inside a char block need not be aligned for the
        // structure.
        std::memcpy(&info, value, sizeof info);
        QCOMPARE(info.dwSignature, kFixedFileInfoSignature);
        // Two parts share a 32-bit word with the earlier one in the upper half: 5 and 0 give
        // 0x00050000, 0 and 16 give 0x00000010.
        QCOMPARE(info.dwFileVersionMS, 0x00050000u);
        QCOMPARE(info.dwFileVersionLS, 0x00000010u);
        QCOMPARE(info.dwProductVersionMS, 0x00010000u);
        QVERIFY(VerQueryValueA(block.data(), QStringLiteral("\\VarFileInfo\\Translation"), &value, &len));
        // The language 0x0409 and the code page 0x04E4 as two little-endian words.
        QCOMPARE(QByteArray(static_cast<const char *>(value), len), QByteArray("\x09\x04\xE4\x04", 4));
    }

    // A block that GetFileVersionInfoA did not fill, or filled too small.
    void queryRefusesOtherBlocks()
    {
        const QByteArray resource = build(shippedSpec());
        const void *value = nullptr;
        uint32_t len = 0;
        std::vector<char> zeros(VersionInfoBlockSize(resource), '\0');
        QVERIFY(!VerQueryValueA(zeros.data(), QStringLiteral("\\"), &value, &len));
        std::vector<char> raw(resource.begin(), resource.end());
        // Brings the plain resource to the size of a real block, so that it is refused for what it
        // holds and not for its length.
        raw.resize(zeros.size());
        QVERIFY(!VerQueryValueA(raw.data(), QStringLiteral("\\"), &value, &len));
        // One byte too short and filled with 0x55, so finding zeros afterwards proves that the
        // refused fill cleared the buffer. A cleared buffer is then refused by the query, like the
        // zeros above.
        std::vector<char> small(zeros.size() - 1, '\x55');
        QVERIFY(!FillVersionInfoBlock(resource, uint32_t(small.size()), small.data()));
        QVERIFY(std::all_of(small.begin(), small.end(), [](char c) { return c == 0; }));
        QVERIFY(!VerQueryValueA(small.data(), QStringLiteral("\\"), &value, &len));
    }

    // Cut short anywhere, the resource and the file that carries it are read
    // without a fault; cut inside the resource, they give no information.
    void truncated()
    {
        const QByteArray resource = build(shippedSpec());
        const QByteArray elf = makeElf(resource);
        for (qsizetype n = 0; n < resource.size(); ++n) {
            QCOMPARE(VersionInfoBlockSize(resource.first(n)), 0u);
            QByteArray patched = resource.first(n);
            // Without this the length check would reject each shortened copy at once. Making the
            // root state n, for example 300 as 2C 01, lets the search go on into nodes that are
            // cut off.
            if (n >= 2) {
                patched[0] = char(n & 0xFF); // the root claims just these bytes
                patched[1] = char(n >> 8);
            }
            queryEverything(blockFor(patched));
        }
        for (qsizetype n = 0; n < elf.size(); ++n)
            QVERIFY(ExtractVersionResource(elf.first(n)).size() <= resource.size());
        QCOMPARE(ExtractVersionResource(elf), resource);
    }

    // Random damage to the resource and to the file's headers.
    void garbage()
    {
        const QByteArray resource = build(shippedSpec());
        const QByteArray elf = makeElf(resource);
        // All draws below share this generator, so adding or moving one changes the damage that a
        // given seed produces from there on.
        QRandomGenerator random(kelmora::test::TestSeed(20240611));
        for (int round = 0; round < 3000; ++round) {
            QByteArray r = resource;
            // From 1 to 8 hits; the same number is used on the resource and on the file.
            const int hits = 1 + random.bounded(8);
            for (int h = 0; h < hits; ++h)
                r[random.bounded(int(r.size()))] = char(random.bounded(256));
            queryEverything(blockFor(r));
            QByteArray e = elf;
            for (int h = 0; h < hits; ++h) {
                // Mostly the headers and the section table, where offsets live.
                const int at = random.bounded(2) ? random.bounded(64) : int(e.size()) - 1 - random.bounded(192);
                // The offsets drawn are 0 to 63, the 64-bit file header, or the last 192 bytes,
                // the three section headers of 64 bytes with which makeElf ends the file.
                e[at] = char(random.bounded(256));
            }
            queryEverything(blockFor(ExtractVersionResource(e)));
        }
        QByteArray noise(4096, '\0');
        for (int round = 0; round < 200; ++round) {
            for (char &c : noise)
                c = char(random.bounded(256));
            // With the zero after it, the root claims a length of 255 or 64, both within the 4096
            // bytes, so the noise is not rejected for its length alone. Neither value is the 0x7F
            // that starts an ELF file, which is why the extraction below must find nothing.
            noise[0] = char(random.bounded(2) ? 0xFF : 0x40);
            noise[1] = 0;
            queryEverything(blockFor(noise));
            QCOMPARE(ExtractVersionResource(noise), QByteArray());
        }
    }
};

QTEST_GUILESS_MAIN(TestVersionInfo)
#include "tst_versioninfo.moc"
