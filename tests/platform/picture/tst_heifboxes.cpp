// The sizes a HEIF or AVIF file states where libheif acts on them before it
// checks them: the canvas of a grid or overlay, read from its boxes (every
// layout of the boxes that lead to it, and damaged ones), and the coded size
// of a HEVC stream's sequence parameter set.
#include "../../support/PictureFiles.h"
#include "platform/picture/HeifBoxes.h"
#include "platform/picture/HevcDecoder.h"

#include <QTest>

using namespace kelmora;
using namespace kelmora::test;

namespace {

QByteArray be(quint64 v, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(i < 8 ? char((v >> (8 * i)) & 0xFF) : '\0');
    return out;
}

QByteArray box(const char *type, const QByteArray &body)
{
    return be(quint64(8 + body.size()), 4) + QByteArray(type, 4) + body;
}

QByteArray fullBox(const char *type, int version, const QByteArray &body)
{
    return box(type, be(quint64(version), 1) + be(0, 3) + body);
}

struct Layout {
    QByteArray Type = "grid";
    int PitmVersion = 0;
    int InfeVersion = 2;
    int IlocVersion = 1;
    bool InIdat = true; // else in the file, after the boxes
    QByteArray Data;    // the item's data
    quint32 Item = 2;
};

// ftyp, meta (hdlr, pitm, iinf with a tile and the primary item, iloc,
// idat) and, for data in the file, mdat.
QByteArray heifFile(const Layout &l)
{
    const int idBytes = l.InfeVersion == 2 ? 2 : 4;
    const QByteArray infeTile = fullBox("infe", l.InfeVersion, be(1, idBytes) + be(0, 2) + "hvc1");
    const QByteArray infePrimary = fullBox("infe", l.InfeVersion, be(l.Item, idBytes) + be(0, 2) + l.Type);
    const QByteArray iinf = fullBox("iinf", 0, be(2, 2) + infeTile + infePrimary);
    const QByteArray pitm = fullBox("pitm", l.PitmVersion, be(l.Item, l.PitmVersion == 0 ? 2 : 4));
    const QByteArray hdlr = fullBox("hdlr", 0, be(0, 4) + "pict" + be(0, 12) + QByteArray(1, '\0'));
    const QByteArray ftyp = box("ftyp", QByteArray("heic") + be(0, 4) + "mif1heic");
    const int ilocIdBytes = l.IlocVersion < 2 ? 2 : 4;
    auto ilocFor = [&](quint64 dataOffset) {
        QByteArray entries;
        // The tile first, somewhere in the file, then the primary item.
        entries += be(1, ilocIdBytes);
        if (l.IlocVersion >= 1)
            entries += be(0, 2);
        entries += be(0, 2) + be(0, 4) + be(1, 2) + be(0, 4) + be(4, 4);
        entries += be(l.Item, ilocIdBytes);
        if (l.IlocVersion >= 1)
            entries += be(l.InIdat ? 1 : 0, 2);
        // Base offset 0, two extents: the data split in two.
        const int half = int(l.Data.size() / 2);
        entries += be(0, 2) + be(0, 4) + be(2, 2);
        entries += be(dataOffset, 4) + be(quint64(half), 4);
        entries += be(dataOffset + quint64(half), 4) + be(quint64(l.Data.size() - half), 4);
        // Offsets, lengths and base offsets of 4 bytes, no index.
        return fullBox("iloc", l.IlocVersion, be(0x44, 1) + be(0x40, 1) + be(2, ilocIdBytes) + entries);
    };
    const QByteArray idat = l.InIdat ? box("idat", l.Data) : QByteArray();
    auto metaFor = [&](quint64 dataOffset) {
        return fullBox("meta", 0, hdlr + pitm + iinf + ilocFor(dataOffset) + idat);
    };
    if (l.InIdat)
        return ftyp + metaFor(0);
    // The data's place in the file depends on the size of what comes before.
    const qsizetype before = ftyp.size() + metaFor(0).size() + 8;
    return ftyp + metaFor(quint64(before)) + box("mdat", l.Data);
}

QByteArray gridData(quint32 width, quint32 height, bool wide)
{
    return be(0, 1) + be(wide ? 1 : 0, 1) + be(1, 1) + be(2, 1) + be(width, wide ? 4 : 2) + be(height, wide ? 4 : 2);
}

// A bit writer for sequence parameter sets.
class Bits {
public:
    void put(quint64 v, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
            bit(int((v >> i) & 1));
    }
    void ue(quint64 v)
    {
        int length = 0;
        while ((v + 1) >> (length + 1))
            ++length;
        put(0, length);
        put(v + 1, length + 1);
    }
    // The unit: header (type 33), the payload with emulation prevention
    // bytes put in, the stop bit.
    QByteArray unit()
    {
        bit(1);
        while (m_bits % 8)
            bit(0);
        QByteArray out("\x42\x01", 2);
        int zeros = 0;
        for (char c : m_bytes) {
            if (zeros >= 2 && uchar(c) <= 3) {
                out.append('\x03');
                zeros = 0;
            }
            out.append(c);
            zeros = c == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    void bit(int b)
    {
        if (m_bits % 8 == 0)
            m_bytes.append('\0');
        if (b)
            m_bytes.back() = char(uchar(m_bytes.back()) | (0x80 >> (m_bits % 8)));
        ++m_bits;
    }
    QByteArray m_bytes;
    int m_bits = 0;
};

// A sequence parameter set up to the coded size (and some fields after it).
QByteArray sps(quint64 width, quint64 height, int subLayersMinus1, int chroma, bool zeroProfile = false)
{
    Bits b;
    b.put(0, 4);
    b.put(quint64(subLayersMinus1), 3);
    b.put(1, 1);
    // General profile space, tier, profile 1, compatibility flags, the
    // constraint flags, level 93.
    b.put(zeroProfile ? 0 : 1, 8);
    b.put(zeroProfile ? 0 : 0x60000000, 32);
    b.put(zeroProfile ? 0 : 0x90, 8);
    b.put(0, 40);
    b.put(93, 8);
    for (int i = 0; i < subLayersMinus1; ++i)
        b.put(3, 2); // profile and level present
    if (subLayersMinus1 > 0)
        for (int i = subLayersMinus1; i < 8; ++i)
            b.put(0, 2);
    for (int i = 0; i < subLayersMinus1; ++i) {
        b.put(0x1F, 8);
        b.put(0xFFFFFFFF, 32);
        b.put(0xABCDEF, 48);
        b.put(90, 8);
    }
    b.ue(0);
    b.ue(quint64(chroma));
    if (chroma == 3)
        b.put(0, 1);
    b.ue(width);
    b.ue(height);
    b.put(0, 1); // no conformance window
    b.ue(0);
    b.ue(0);
    return b.unit();
}

// The sequence parameter sets of a HEIC file's hvcC boxes.
QList<QByteArray> spsUnits(const QByteArray &file)
{
    QList<QByteArray> units;
    for (qsizetype at = file.indexOf("hvcC"); at >= 0; at = file.indexOf("hvcC", at + 4)) {
        qsizetype p = at + 4 + 22;
        const int arrays = uchar(file[p++]);
        for (int a = 0; a < arrays; ++a) {
            const int type = uchar(file[p]) & 0x3F;
            const int count = uchar(file[p + 1]) << 8 | uchar(file[p + 2]);
            p += 3;
            for (int n = 0; n < count; ++n) {
                const int length = uchar(file[p]) << 8 | uchar(file[p + 1]);
                if (type == 33)
                    units.append(file.mid(p + 2, length));
                p += 2 + length;
            }
        }
    }
    return units;
}

} // namespace

class TestHeifBoxes : public QObject {
    Q_OBJECT
private slots:
    void canvas_data();
    void canvas();
    void files_data();
    void files();
    void codedSize_data();
    void codedSize();
    void codedSizeOfEncoders_data();
    void codedSizeOfEncoders();
};

void TestHeifBoxes::canvas_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QSize>("canvas"); // invalid: no answer

    Layout grid;
    grid.Data = gridData(4032, 3024, false);
    QTest::newRow("grid in idat") << heifFile(grid) << QSize(4032, 3024);
    Layout wide = grid;
    wide.Data = gridData(70000, 3000000000u, true);
    QTest::newRow("grid with 32-bit sides") << heifFile(wide) << QSize(70000, INT_MAX);
    Layout overlay = grid;
    overlay.Type = "iovl";
    overlay.Data = be(0, 1) + be(0, 1) + be(0xFFFF, 8) + be(640, 2) + be(480, 2) + be(0, 4);
    QTest::newRow("overlay") << heifFile(overlay) << QSize(640, 480);
    Layout inFile = grid;
    inFile.InIdat = false;
    QTest::newRow("grid data in the file") << heifFile(inFile) << QSize(4032, 3024);
    Layout version0 = inFile;
    version0.IlocVersion = 0;
    QTest::newRow("location box version 0") << heifFile(version0) << QSize(4032, 3024);
    Layout longIds = grid;
    longIds.IlocVersion = 2;
    longIds.PitmVersion = 1;
    longIds.InfeVersion = 3;
    longIds.Item = 70000;
    QTest::newRow("32-bit item numbers") << heifFile(longIds) << QSize(4032, 3024);
    QByteArray trailing = heifFile(grid);
    trailing.append('\0');
    QTest::newRow("a byte after the last box") << trailing << QSize(4032, 3024);

    Layout tile = grid;
    tile.Type = "hvc1";
    QTest::newRow("primary image not derived") << heifFile(tile) << QSize();
    Layout shortData = grid;
    shortData.Data = gridData(4032, 3024, false).left(7);
    QTest::newRow("grid data too short") << heifFile(shortData) << QSize();
    QByteArray beyond = heifFile(inFile);
    beyond.chop(6); // the second extent now ends past the file
    QTest::newRow("data beyond the file") << beyond << QSize();
    const QByteArray whole = heifFile(grid);
    const qsizetype iloc = whole.indexOf("iloc");
    QTest::newRow("cut inside the location box") << whole.left(iloc + 20) << QSize();
    QTest::newRow("no boxes") << QByteArray("not a heif file") << QSize();
    QTest::newRow("empty") << QByteArray() << QSize();
}

void TestHeifBoxes::canvas()
{
    QFETCH(QByteArray, file);
    QFETCH(QSize, canvas);
    const std::optional<QSize> found = DerivedPrimaryCanvas(file);
    QCOMPARE(found.has_value(), canvas.isValid());
    if (found)
        QCOMPARE(*found, canvas);
}

void TestHeifBoxes::files_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("canvas");
    // heif-enc writes the picture as a grid of one tile.
    QTest::newRow("heif-enc") << "corners.heic" << QSize(32, 16);
    QTest::newRow("avif, a single image") << "corners.avif" << QSize();
    // Found by fuzzing: a grid whose canvas is far beyond the stored size.
    QTest::newRow("hostile grid") << "hostile/grid-canvas-beyond-stored.heic" << QSize(26456, 22874);
}

void TestHeifBoxes::files()
{
    QFETCH(QString, name);
    QFETCH(QSize, canvas);
    const std::optional<QSize> found = DerivedPrimaryCanvas(PhotoFixture(name));
    QCOMPARE(found.has_value(), canvas.isValid());
    if (found)
        QCOMPARE(*found, canvas);
}

void TestHeifBoxes::codedSize_data()
{
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<QSize>("size"); // invalid: no answer
    QTest::newRow("one layer") << sps(4032, 3024, 0, 1) << QSize(4032, 3024);
    QTest::newRow("three layers, each a profile and a level") << sps(640, 480, 2, 1) << QSize(640, 480);
    QTest::newRow("seven layers") << sps(64, 64, 6, 1) << QSize(64, 64);
    QTest::newRow("4:4:4") << sps(8192, 8192, 0, 3) << QSize(8192, 8192);
    QTest::newRow("monochrome") << sps(1, 1, 0, 0) << QSize(1, 1);
    // Zeros in the profile put emulation prevention bytes in the unit.
    QTest::newRow("emulation prevention") << sps(30000, 17, 0, 1, true) << QSize(30000, 17);
    QTest::newRow("beyond int") << sps(3000000000u, 2, 0, 1) << QSize(INT_MAX, 2);
    QByteArray cut = sps(4032, 3024, 0, 1);
    cut.chop(3);
    QTest::newRow("cut before the height") << cut << QSize();
    QByteArray pps = sps(64, 64, 0, 1);
    pps[0] = char(34 << 1);
    QTest::newRow("a picture parameter set") << pps << QSize();
    QTest::newRow("a header only") << QByteArray("\x42\x01", 2) << QSize();
}

void TestHeifBoxes::codedSize()
{
    QFETCH(QByteArray, unit);
    QFETCH(QSize, size);
    unsigned long long width = 0;
    unsigned long long height = 0;
    const bool read = SequencePictureSize(reinterpret_cast<const unsigned char *>(unit.constData()),
        static_cast<unsigned long>(unit.size()), width, height);
    QCOMPARE(read, size.isValid());
    if (read) {
        QCOMPARE(width > INT_MAX ? INT_MAX : int(width), size.width());
        QCOMPARE(int(height), size.height());
    }
}

void TestHeifBoxes::codedSizeOfEncoders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    // heif-enc has x265 code at least one 64 x 64 block; the file crops it.
    QTest::newRow("corners") << "corners.heic" << QSize(64, 64);
    QTest::newRow("stored narrower than coded") << "hostile/coded-beyond-stored.heic" << QSize(8192, 8192);
}

void TestHeifBoxes::codedSizeOfEncoders()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    const QList<QByteArray> units = spsUnits(PhotoFixture(name));
    QVERIFY(!units.isEmpty());
    for (const QByteArray &unit : units) {
        unsigned long long width = 0;
        unsigned long long height = 0;
        QVERIFY(SequencePictureSize(reinterpret_cast<const unsigned char *>(unit.constData()),
            static_cast<unsigned long>(unit.size()), width, height));
        QCOMPARE(QSize(int(width), int(height)), size);
    }
}

QTEST_GUILESS_MAIN(TestHeifBoxes)
#include "tst_heifboxes.moc"
