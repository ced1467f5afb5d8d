// Showing a picture through the real main window: what the caption, the status
// panels, the picture area and Print show for each kind of file.
#include "../support/DialogScript.h"
#include "../support/KelmoraTest.h"
#include "../support/PictureFiles.h"
#include "../support/ProgramCase.h"

#include "platform/StatusBar.h"
#include "platform/picture/ImageControl.h"

#include <QDir>
#include <QTemporaryDir>

using namespace kelmora;
using namespace kelmora::test;

// The tests share one set of files, written by init before the program starts. They differ in what
// OpenFile is given and in what was open before it, since a path equal to LastFile is skipped.
class OpenFileTest : public ProgramCase {
    Q_OBJECT
    QString path(const char *name) { return file(QLatin1String(name)); }

private slots:
    void init()
    {
        beginCase();
        // The program is started in the folder that holds the files, so m_dir serves both for
        // building paths and for the folder named in the message box.
        m_dir = m_tmp->path();
        QVERIFY(WriteBytes(path("wide.bmp"), MakeBmp(1000, 500)));
        QVERIFY(WriteBytes(path("small.bmp"), MakeBmp(40, 30)));
        QVERIFY(WriteBytes(path("icon.ico"), MakeIco(16)));
        QVERIFY(WriteBytes(path("text.bmp"), "this is plain text, not a bitmap"));
        QVERIFY(WriteBytes(path("short.bmp"), "BM12345"));
        QVERIFY(WriteBytes(path("empty.bmp"), ""));
        QVERIFY(WriteBytes(path("empty.jpg"), ""));
        QVERIFY(WriteBytes(path("notes.txt"), "hello"));
        // Cut short: the bitmap's pixels, the icon's image past its directory.
        QVERIFY(WriteBytes(path("cut.bmp"), MakeBmp(40, 30).chopped(100)));
        QVERIFY(WriteBytes(path("cut.ico"), MakeIco(16).chopped(100)));
        // Whole, but damaged inside: a bit count that no reader knows.
        QByteArray damaged = MakeBmp(40, 30);
        // Byte 28 is the low byte of the bit count: 14 bytes of file header, then 14 bytes into
        // the info header. The length stays right, so this file is not cut short like cut.bmp.
        damaged[28] = 7;
        QVERIFY(WriteBytes(path("damaged.bmp"), damaged));
        startProgramIn(m_dir);
    }
    void cleanup() { endCase(); }

    // The column own is the text of panel 0, the picture's own size, and shown is the text of
    // panel 1, the size on screen. shows also takes the expected control size and picture width
    // out of these two texts.
    void shows_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("stretch");
        // The width is brought down to 625, and the height follows as 500 * 625 / 1000 = 312.5,
        // cut to 312.
        QTest::newRow("wide bitmap") << "wide.bmp"
                                     << " O:1000 X 500"
                                     << "A:625 X 312" << true;
        QTest::newRow("small bitmap") << "small.bmp"
                                      << " O:40 X 30"
                                      << "A:40 X 30" << false;
        QTest::newRow("icon at the standard size") << "icon.ico"
                                                   << " O:32 X 32"
                                                   << "A:32 X 32" << false;
        // Content that is no bitmap leaves an empty picture of 0 X 0 and raises no box, unlike the
        // files in unreadableFile_data.
        QTest::newRow("text named as a bitmap") << "text.bmp"
                                                << " O:0 X 0"
                                                << "A:0 X 0" << false;
        QTest::newRow("empty bitmap") << "empty.bmp"
                                      << " O:0 X 0"
                                      << "A:0 X 0" << false;
        QTest::newRow("empty JPEG") << "empty.jpg"
                                    << " O:0 X 0"
                                    << "A:0 X 0" << false;
        QTest::newRow("unknown extension") << "notes.txt"
                                           << " O:0 X 0"
                                           << "A:0 X 0" << false;
        QTest::newRow("damaged bitmap, all there") << "damaged.bmp"
                                                   << " O:0 X 0"
                                                   << "A:0 X 0" << false;
    }
    void shows()
    {
        QFETCH(QString, name);
        QFETCH(QString, own);
        QFETCH(QString, shown);
        QFETCH(bool, stretch);
        DialogScript boxes;
        // Shown after a good picture, so that whatever it fails to replace shows.
        form()->OpenFile(path(name == QLatin1String("small.bmp") ? "wide.bmp" : "small.bmp"));
        form()->OpenFile(m_dir + QLatin1Char('/') + name);
        QCOMPARE(form()->windowTitle(), name);
        QCOMPARE(panel(0), own);
        QCOMPARE(panel(1), shown);
        // Print is enabled in every row, even where the picture is 0 X 0.
        QVERIFY(form()->Print1->isEnabled());
        QCOMPARE(form()->Image1->Stretch(), stretch);
        // Dropping the two characters of "A:" leaves, for example, "625 X 312", which splits into
        // 625 and 312.
        const QStringList size = shown.mid(2).split(QStringLiteral(" X "));
        QCOMPARE(form()->Image1->size(), QSize(size[0].toInt(), size[1].toInt()));
        QCOMPARE(form()->Image1->pos(), QPoint(160, 33)); // grows from its corner
        // The loaded picture keeps its own width even when it is shown smaller. From " O:1000 X
        // 500" the part after the colon, up to the next space, is 1000.
        QCOMPARE(form()->Image1->Picture().Width(),
            own.section(QLatin1Char(':'), 1).section(QLatin1Char(' '), 0, 0).toInt());
        QCOMPARE(m_program->State().LastFile, m_dir + QLatin1Char('/') + name);
        QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
    }

    void samePathTwiceChangesNothing()
    {
        form()->OpenFile(path("wide.bmp"));
        QVERIFY(WriteBytes(path("wide.bmp"), MakeBmp(20, 10))); // changed on disk
        form()->setWindowTitle(QStringLiteral("marker"));
        form()->OpenFile(path("wide.bmp"));
        QCOMPARE(form()->windowTitle(), QStringLiteral("marker"));
        // The file on disk is now 20 X 10, so the old size shows that it was not read a second
        // time.
        QCOMPARE(panel(0), QStringLiteral(" O:1000 X 500"));
    }

    void pathDifferingInCaseIsLoadedAgain()
    {
        // This needs a file system that tells upper from lower case. Elsewhere the name is already
        // taken, and QFile::link does not overwrite an existing file.
        QVERIFY(QFile::link(path("small.bmp"), path("SMALL.BMP")));
        form()->OpenFile(path("small.bmp"));
        form()->setWindowTitle(QStringLiteral("marker"));
        form()->OpenFile(path("SMALL.BMP"));
        QCOMPARE(form()->windowTitle(), QStringLiteral("SMALL.BMP"));
        // The link leads to the same picture, so the size is unchanged and only the caption tells
        // that it was loaded again.
        QCOMPARE(panel(0), QStringLiteral(" O:40 X 30"));
    }

    // A file that cannot be read: the top-level box; the previous picture,
    // caption and panels stay, and the same path is not tried again until
    // another one was accepted.
    void unreadableFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("box");
        // @DIR@ stands in for the folder because QTest calls the data function before init, which
        // sets m_dir. The test puts the folder in once it is known.
        QTest::newRow("missing") << "gone.bmp"
                                 << "Cannot open file @DIR@/gone.bmp.";
        // The file holds 7 bytes, fewer than the 14 of a bitmap's file header. A file of 0 bytes
        // is a different case: it gives an empty picture and no box.
        QTest::newRow("1 to 13 bytes") << "short.bmp"
                                       << "Stream read error.";
        QTest::newRow("bitmap pixels cut") << "cut.bmp"
                                           << "Stream read error.";
        QTest::newRow("icon image past the end") << "cut.ico"
                                                 << "Stream read error.";
    }
    void unreadableFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, box);
        box.replace(QStringLiteral("@DIR@"), m_dir);
        form()->OpenFile(path("small.bmp"));
        const QString p = m_dir + QLatin1Char('/') + name;
        // Set up after small.bmp has been opened, so the boxes counted below come from the later
        // calls.
        DialogScript boxes;
        Guarded([&] { form()->OpenFile(p); });
        QCOMPARE(boxes.texts(), QStringList{box});
        // The previous picture, caption and panels stay; only LastFile changed.
        QCOMPARE(form()->windowTitle(), QStringLiteral("small.bmp"));
        QCOMPARE(panel(0), QStringLiteral(" O:40 X 30"));
        QCOMPARE(panel(1), QStringLiteral("A:40 X 30"));
        QCOMPARE(form()->Image1->Picture().Width(), 40);
        // The failed path is remembered although its picture never appeared, and this is what
        // makes the next call with it do nothing.
        QCOMPARE(m_program->State().LastFile, p);
        // Not tried again until another path was accepted...
        Guarded([&] { form()->OpenFile(p); });
        QCOMPARE(boxes.shown().size(), 1);
        form()->OpenFile(path("wide.bmp"));
        Guarded([&] { form()->OpenFile(p); });
        // Opening wide.bmp replaced LastFile, so the path counts as new, is tried again and brings
        // up a second box.
        QCOMPARE(boxes.shown().size(), 2);
    }
};

KELMORA_TEST_MAIN(OpenFileTest)
#include "tst_openfile.moc"
