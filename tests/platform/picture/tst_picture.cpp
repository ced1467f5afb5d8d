// The picture component: its kinds by extension, whole-file loading, and the
// previous picture kept through every kind of failure.
#include "../../support/InjectedFault.h"
#include "BmpBuilder.h"
#include "JpegWriter.h"
#include "platform/Errors.h"
#include "platform/FileIO.h"
#include "platform/picture/Picture.h"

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

// A valid 24-bit bitmap in which a pixel's value depends on its column alone: 0, 40, 80, 120, 160
// for the default width of 5. The width of 7 used below still fits in one byte, at 240.
QByteArray smallBitmap(int w = 5, int h = 3)
{
    DibSpec s;
    s.width = w;
    s.height = h;
    return bmpFile(s, packRows(w, h, 24, false, [](int x, int) { return uint32_t(x * 40); }));
}

// What load() reports. None stands for a load that threw nothing, Other for an Exception of a kind
// not listed here.
enum Kind { None, Invalid, ReadError, OpenError, OutOfMemory, Other };

// Turns the exception of a failed load into a value, so that a data row can name the outcome it
// expects. The message is written only when the load throws, so a caller's string stays as it was
// after a success. Anything thrown that is not an Exception passes through and fails the test.
Kind load(TPicture &picture, const QString &path, QString *message = nullptr)
{
    try {
        picture.LoadFromFile(path);
        return None;
    } catch (const Exception &e) {
        if (message)
            *message = e.Message();
        if (dynamic_cast<const EInvalidGraphic *>(&e))
            return Invalid;
        if (dynamic_cast<const EReadError *>(&e))
            return ReadError;
        if (dynamic_cast<const EFOpenError *>(&e))
            return OpenError;
        if (dynamic_cast<const EOutOfMemory *>(&e))
            return OutOfMemory;
        return Other;
    }
}

// The counting functions in fileIsClosedOnEveryPath() capture nothing, so their counts live at
// namespace scope. The test sets them back to zero before each load.
int g_opens = 0;
int g_closes = 0;

} // namespace

class TestPicture : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void kindsInOrder();
    void loadsByExtensionWithoutRegardToCase_data();
    void loadsByExtensionWithoutRegardToCase();
    void unknownExtension_data();
    void unknownExtension();
    void failuresKeepThePreviousPicture_data();
    void failuresKeepThePreviousPicture();
    void fileIsClosedOnEveryPath();
    void readFailureIsAStreamReadError();
    void fileOverTheBudgetIsRefused();
    void pictureOverTheBudgetIsRefused();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QTemporaryDir *m_dir = nullptr;
};

void TestPicture::initTestCase()
{
    RegisterStandardPictureKinds();
    RegisterStandardPictureKinds(); // once only
}

void TestPicture::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
}

void TestPicture::cleanup()
{
    delete m_dir;
    m_dir = nullptr;
}

// Returns the full path, ready to be loaded: the file is closed when f goes out of scope. QVERIFY
// cannot be used here because it returns without a value, so a failed or short write ends the
// whole run through qFatal. A folder within the name must already exist.
QString TestPicture::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestPicture::kindsInOrder()
{
    const auto &formats = TPicture::FileFormats();
    // The five classic kinds come first; the newer ones follow them (tst_photokinds).
    QVERIFY(formats.size() >= 6);
    // Six entries for five kinds, because JPEG is listed once for each of its two extensions.
    const char *ext[] = {"wmf", "emf", "ico", "bmp", "jpeg", "jpg"};
    const char *desc[] = {"Metafiles", "Enhanced Metafiles", "Icons", "Bitmaps", "JPEG Image File", "JPEG Image File"};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(formats[size_t(i)].Extension, QLatin1String(ext[i]));
        QCOMPARE(formats[size_t(i)].Description, QLatin1String(desc[i]));
    }
    // The mask runs opposite to the list: wmf is first in the list and last here. Comparing only
    // the end leaves room for the newer kinds in front.
    QVERIFY(TPicture::FileMask().endsWith(QStringLiteral("*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf")));
}

void TestPicture::loadsByExtensionWithoutRegardToCase_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    const QByteArray jpeg = WriteJpeg(Quadrants(20, 10));
    const QByteArray icon = icoFile({{iconDib(16, 32, qRgb(1, 2, 3)), 16, 32}});
    QTest::newRow("bmp") << "a.bmp" << smallBitmap() << QSize(5, 3);
    QTest::newRow("BMP") << "A.BMP" << smallBitmap() << QSize(5, 3);
    QTest::newRow("Jpg") << "b.Jpg" << jpeg << QSize(20, 10);
    QTest::newRow("JPEG") << "b.JPEG" << jpeg << QSize(20, 10);
    QTest::newRow("ico") << "c.ico" << icon << QSize(32, 32);
    QTest::newRow("two dots") << "d.old.bmp" << smallBitmap() << QSize(5, 3);
    // An empty file is not an error: the load succeeds and leaves a graphic of 0 x 0, which is why
    // the test checks Graphic() as well as the size.
    QTest::newRow("zero-byte bmp") << "e.bmp" << QByteArray() << QSize(0, 0);
    QTest::newRow("zero-byte jpg") << "e.jpg" << QByteArray() << QSize(0, 0);
}

void TestPicture::loadsByExtensionWithoutRegardToCase()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    TPicture picture;
    picture.LoadFromFile(write(name, bytes));
    QVERIFY(picture.Graphic());
    QCOMPARE(QSize(picture.Width(), picture.Height()), size);
}

void TestPicture::unknownExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("txt") << "a.txt"
                         << "Unknown picture file extension (.txt)";
    QTest::newRow("TXT as spelled") << "a.TxT"
                                    << "Unknown picture file extension (.TxT)";
    QTest::newRow("no dot") << "picture"
                            << "Unknown picture file extension (.)";
    QTest::newRow("ends in a dot") << "picture."
                                   << "Unknown picture file extension (.)";
    // Only the file's own name may supply the extension. Were the whole path searched for the last
    // dot, this row would yield ".bmp/picture" instead of an empty extension.
    QTest::newRow("dot in the folder only") << "sub.bmp/picture"
                                            << "Unknown picture file extension (.)";
    QTest::newRow("last extension counts") << "a.bmp.xyz"
                                           << "Unknown picture file extension (.xyz)";
}

void TestPicture::unknownExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    // Needed by the row that has a folder in its name, since write() would otherwise abort the
    // run. For the other rows the folder does no harm.
    QDir(m_dir->path()).mkpath(QStringLiteral("sub.bmp"));
    TPicture picture;
    QString got;
    // The content is a good bitmap in every row, so the refusal can come only from the extension.
    QCOMPARE(int(load(picture, write(name, smallBitmap()), &got)), int(Invalid));
    QCOMPARE(got, message);
    QVERIFY(!picture.Graphic());
}

void TestPicture::failuresKeepThePreviousPicture_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // null: no such file
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message"); // %1: the path
    // These 24 bytes are enough for the 14-byte bitmap file header, so the reader gets as far as
    // finding it wrong. The 4 bytes of the next row end inside that header and give a read error
    // instead.
    QTest::newRow("damaged bitmap") << "x.bmp" << QByteArray("Not a bitmap, only text.") << int(Invalid)
                                    << "Bitmap image is not valid";
    QTest::newRow("short bitmap") << "x.bmp" << QByteArray("BM12") << int(ReadError) << "Stream read error";
    QTest::newRow("not an icon") << "x.ico" << QByteArray("nothing here") << int(Invalid) << "Icon image is not valid";
    QTest::newRow("not a JPEG") << "x.jpg" << QByteArray("nothing here") << int(Invalid) << "JPEG error #53";
    // Longer than either header: a shorter file ends too early for its reader.
    const QByteArray text(100, 'x');
    QTest::newRow("not a metafile") << "x.wmf" << text << int(Invalid) << "Metafile is not valid";
    QTest::newRow("not an enhanced metafile") << "x.emf" << text << int(Invalid) << "Metafile is not valid";
    QTest::newRow("unknown extension") << "x.xyz" << QByteArray("xyz") << int(Invalid)
                                       << "Unknown picture file extension (.xyz)";
    QTest::newRow("missing file") << "missing.bmp" << QByteArray() << int(OpenError) << "Cannot open file %1";
    // No bytes are given, and the test makes a folder because the name starts with "folder". The
    // extension is a known one, so the failure comes from opening the path.
    QTest::newRow("a folder") << "folder.jpg" << QByteArray() << int(OpenError) << "Cannot open file %1";
}

void TestPicture::failuresKeepThePreviousPicture()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(QString, message);
    TPicture picture;
    // A size of 7 x 2 occurs in no other row, so the checks at the end recognise this very
    // picture.
    picture.LoadFromFile(write(QStringLiteral("good.bmp"), smallBitmap(7, 2)));
    TGraphic *previous = picture.Graphic();

    QString path = m_dir->filePath(name);
    // A name starting with "folder" becomes a directory, non-null bytes become a file, and null
    // bytes leave the path without anything on it.
    if (name.startsWith(QLatin1String("folder")))
        QDir(m_dir->path()).mkdir(name);
    else if (!bytes.isNull())
        path = write(name, bytes);
    QString got;
    QCOMPARE(int(load(picture, path, &got)), kind);
    // Only messages with a %1 go through arg(), because Qt warns when there is no placeholder to
    // fill.
    QCOMPARE(got, message.contains(QLatin1String("%1")) ? message.arg(path) : message);
    // The same pointer, not just an equal picture: a failed load must leave the old object in
    // place, neither replaced nor loaded again.
    QCOMPARE(picture.Graphic(), previous);
    QCOMPARE(picture.Width(), 7);
    QCOMPARE(picture.Height(), 2);
}

void TestPicture::fileIsClosedOnEveryPath()
{
    InjectedFault counting;
    // Both functions pass the call on to the system, so loading works as usual while it is
    // counted. Only an open that succeeded counts, since a failed one leaves nothing to close.
    counting.Calls().open = [](const char *path, int flags, mode_t mode) {
        const int fd = ::open(path, flags, mode);
        if (fd >= 0)
            ++g_opens;
        return fd;
    };
    counting.Calls().close = [](int fd) {
        ++g_closes;
        return ::close(fd);
    };
    // One load that succeeds, one that ends too early and three with content that is not valid, so
    // closing is checked on the normal path and on those left by an exception.
    const QStringList paths = {write("a.bmp", smallBitmap()), write("b.bmp", QByteArray("BM12")),
        write("c.bmp", QByteArray(40, 'x')), write("d.jpg", QByteArray(40, 'x')), write("e.ico", QByteArray(40, 'x'))};
    TPicture picture;
    for (const QString &path : paths) {
        g_opens = g_closes = 0;
        // The outcome is ignored on purpose, as the other tests cover it. What matters here is one
        // open matched by one close.
        load(picture, path);
        QCOMPARE(g_opens, 1);
        QCOMPARE(g_closes, 1);
    }
}

void TestPicture::readFailureIsAStreamReadError()
{
    const QString path = write("a.bmp", smallBitmap());
    // The file itself is a good bitmap, so the error reported below comes from the failing read
    // and not from the content.
    InjectedFault fault(InjectedFault::ReadError, EIO);
    TPicture picture;
    QCOMPARE(int(load(picture, path)), int(ReadError));
    QVERIFY(!picture.Graphic());
}

void TestPicture::fileOverTheBudgetIsRefused()
{
    // A sparse file: nothing is written to the disk.
    const QString path = write("huge.bmp", smallBitmap());
    // One byte over the limit: 1073741824 + 1. The bitmap at the start of the file stays intact,
    // so its size is the only ground for refusal.
    QVERIFY(::truncate(QFile::encodeName(path).constData(), (off_t(1) << 30) + 1) == 0);
    TPicture picture;
    QString message;
    QCOMPARE(int(load(picture, path, &message)), int(OutOfMemory));
    QVERIFY2(message.contains(QLatin1String("larger than 1 GiB")), qPrintable(message));
}

void TestPicture::pictureOverTheBudgetIsRefused()
{
    // A JPEG header that claims 60000 x 60000 pixels.
    QByteArray jpeg = WriteJpeg(Quadrants(16, 16));
    // FF C0 starts the frame header of a baseline JPEG. After the marker come two bytes of length
    // and one of precision, which puts the height at offset 5 and the width at offset 7.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    QVERIFY(sof > 0);
    for (int k : {5, 7}) {
        // Both sizes are stored high byte first: 60000 is 0xEA60, so EA goes in before 60.
        jpeg[sof + k] = char(60000 >> 8);
        jpeg[sof + k + 1] = char(60000 & 0xFF);
    }
    TPicture picture;
    QString message;
    // Even at one byte a pixel, 60000 x 60000 is 3.6 billion bytes, well over 1 GiB. The file
    // itself is small, so the size of the file cannot be what refuses it.
    QCOMPARE(int(load(picture, write("big.jpg", jpeg), &message)), int(OutOfMemory));
    QCOMPARE(message, QStringLiteral("Out of memory: a picture of 60000 x 60000 pixels needs more than 1 GiB"));
}

// Runs with a QCoreApplication only, so the test needs no display.
QTEST_GUILESS_MAIN(TestPicture)
#include "tst_picture.moc"
