// Loading metafiles: the kind by content, the size rules, and the two errors.
#include "MetafileBuilder.h"

#include "platform/Errors.h"
#include "platform/metafile/Metafile.h"
#include "platform/picture/MetafileKind.h"

#include <QFile>
#include <QTest>

using namespace kelmora;

namespace {

// A missing file ends the whole run. Returned as an empty array, it would raise the very read
// error that some rows expect.
QByteArray sample(const QString &name)
{
    QFile f(QStringLiteral(KELMORA_TEST_DATA "/metafile/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing sample %s", qPrintable(name));
    return f.readAll();
}

// The message of the error a load raises, or "" when it loads.
QString loadError(const QByteArray &bytes)
{
    // The prefix records which handler caught the error, so a row checks the kind of error along
    // with its text.
    TMetafile mf;
    try {
        mf.LoadFromBytes(bytes);
    } catch (const EInvalidGraphic &e) {
        return QStringLiteral("invalid: ") + e.Message();
    } catch (const Exception &e) {
        return QStringLiteral("other: ") + e.Message();
    }
    return QString();
}

} // namespace

// The size and error tests are tables whose rows name a sample or carry patched bytes. The
// remaining tests reuse one object over several loads or look at a new one.
class TestMetafileLoad : public QObject {
    Q_OBJECT

private slots:
    void sizes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("enhanced");
        // Sizes are in pixels. An EMF scales its frame by its reference device: for chart.emf
        // 111.88 mm x 423 / 111 is 426.4, expected as 426. A WMF goes by units per inch at 96
        // pixels an inch: for chart.wmf 11188 / 2540 x 96 is 422.9, expected as 423.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // Frame 0..9999 x 0..4999 hundredths on 1024 x 768 px, 320 x 240 mm.
        QTest::newRow("hand-built EMF") << "sample_uemf.emf" << true << 320 << 160;
        // 5760 x 2880 units at 1440 per inch: 4 x 2 inches.
        QTest::newRow("hand-built WMF") << "sample_uemf.wmf" << false << 384 << 192;
        // 11188 x 7188 hundredths on 423 x 272 px, 111 x 71 mm.
        QTest::newRow("office EMF") << "chart.emf" << true << 426 << 275;
        // 11188 x 7188 units at 2540 per inch.
        QTest::newRow("office WMF") << "chart.wmf" << false << 423 << 272;
        // 12100 x 8000 hundredths on a 1200-per-inch device.
        QTest::newRow("vector editor EMF") << "chart_ink.emf" << true << 5717 << 3779;
        QTest::newRow("vector editor WMF") << "chart_ink.wmf" << false << 453 << 302;
        QTest::newRow("minimal WMF") << "minimal.wmf" << false << 100 << 100;
    }
    void sizes()
    {
        QFETCH(QString, file);
        QFETCH(bool, enhanced);
        QFETCH(int, width);
        QFETCH(int, height);
        TMetafile mf;
        mf.LoadFromBytes(sample(file));
        QCOMPARE(mf.IsEnhanced(), enhanced);
        QCOMPARE(mf.Width(), width);
        QCOMPARE(mf.Height(), height);
    }

    void errors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // Wrong content is expected to be invalid, too few bytes to be a read error.
        const QString invalid = QStringLiteral("invalid: Metafile is not valid");
        const QString readError = QStringLiteral("other: Stream read error");
        QTest::newRow("wrong checksum") << sample("bad/bad_checksum.wmf") << invalid;
        QTest::newRow("no placeable header") << sample("bad/no_placeable.wmf") << invalid;
        QTest::newRow("wrong EMF signature") << sample("bad/bad_signature.emf") << invalid;
        QTest::newRow("random bytes") << sample("bad/random.bin") << invalid;
        QTest::newRow("EMF cut short of its byte count") << sample("bad/truncated.emf") << readError;
        QTest::newRow("empty file") << QByteArray() << readError;
        // A placeable header takes 22 bytes, so this is one short; the 30 bytes of the next row
        // leave 8 of the 18 that the standard header needs.
        QTest::newRow("shorter than a placeable header") << sample("minimal.wmf").left(21) << readError;
        QTest::newRow("placeable header without standard header") << sample("minimal.wmf").left(30) << readError;
        QTest::newRow("EMF signature, header cut") << sample("sample_uemf.emf").left(60) << readError;

        QByteArray wrongType = sample("minimal.wmf");
        // Byte 22 starts the standard header, whose type may be 1 or 2. The checksum covers only
        // the placeable header, so it still holds and the type alone is wrong.
        wrongType[22] = 7;
        QTest::newRow("standard header of unknown type") << wrongType << invalid;

        QByteArray noInch = sample("minimal.wmf");
        noInch[14] = noInch[15] = 0; // units per inch 0; mend the checksum
        // The checksum is the XOR of the ten words before it, so XOR with the old value, 0x60 or
        // 96 units per inch, takes that word out. With a stale checksum the load would fail with
        // the same message and the row would prove nothing about the zero.
        noInch[20] = char(uchar(noInch[20]) ^ 0x60);
        QTest::newRow("zero units per inch") << noInch << invalid;

        QByteArray noMillimetres = test::TEmfBuilder().Bytes();
        // Offset 80 holds the device's width in millimetres, the divisor when the frame is turned
        // into pixels.
        test::SetU32(noMillimetres, 80, 0);
        QTest::newRow("reference device without millimetres") << noMillimetres << invalid;

        QByteArray smallCount = test::TEmfBuilder().Bytes();
        // Offset 48 holds the file's byte count. An EMF header takes at least 88 bytes, so 40
        // contradicts itself although no data is missing, hence invalid and not a read error.
        test::SetU32(smallCount, 48, 40);
        QTest::newRow("byte count smaller than the header") << smallCount << invalid;

        // The builders' unpatched output loads, which ties the failures of the patched EMF rows to
        // the field each one changes.
        QTest::newRow("made EMF") << test::TEmfBuilder().Bytes() << QString();
        QTest::newRow("made WMF") << test::TWmfBuilder().Bytes() << QString();
    }
    void errors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QCOMPARE(loadError(bytes), error);
    }

    // The kind follows the content, whatever the file is called: the picture
    // component hands over bytes only.
    void kindByContent()
    {
        // One object takes both loads, so the second must also replace the kind left by the first.
        TMetafile mf;
        mf.LoadFromBytes(sample("sample_uemf.emf"));
        QVERIFY(mf.IsEnhanced());
        mf.LoadFromBytes(sample("sample_uemf.wmf"));
        QVERIFY(!mf.IsEnhanced());
    }

    void failedLoadKeepsThePicture()
    {
        TMetafile mf;
        mf.LoadFromBytes(sample("sample_uemf.wmf"));
        // A load that cleared the object before checking the new bytes would lose the 384 x 192 of
        // the first one.
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, mf.LoadFromBytes(sample("bad/random.bin")));
        QCOMPARE(mf.Width(), 384);
        QCOMPARE(mf.Height(), 192);
    }

    void factoryMakesAMetafile()
    {
        const std::unique_ptr<TGraphic> g = MakeMetafile();
        // The factory returns the base type, so the cast checks what was really made; before a
        // load its size is 0 x 0.
        QVERIFY(dynamic_cast<TMetafile *>(g.get()));
        QCOMPARE(g->Width(), 0);
        QCOMPARE(g->Height(), 0);
    }
};

QTEST_MAIN(TestMetafileLoad)
#include "tst_metafile_load.moc"
