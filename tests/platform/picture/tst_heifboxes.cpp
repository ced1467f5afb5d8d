// The canvas size a HEIF or AVIF file's grid or overlay states, read from
// its boxes: every layout of the boxes that lead to it, and damaged ones.
#include "../../support/PictureFiles.h"
#include "platform/picture/HeifBoxes.h"

#include <QTest>

using namespace kelmora;
using namespace kelmora::test;

namespace {

QByteArray be(quint64 v, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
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

} // namespace

class TestHeifBoxes : public QObject {
    Q_OBJECT
private slots:
    void canvas_data();
    void canvas();
    void files_data();
    void files();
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

QTEST_GUILESS_MAIN(TestHeifBoxes)
#include "tst_heifboxes.moc"
