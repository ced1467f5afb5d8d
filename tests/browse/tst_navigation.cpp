// The file list's handlers through the real main window: clicks with and
// without Shift and Ctrl, arrow keys, folder changes.
#include "../support/BoxWatcher.h"
#include "../support/KelmoraTest.h"
#include "../support/PictureFiles.h"
#include "../support/ProgramCase.h"

#include "platform/StatusBar.h"
#include "platform/lists/ListControls.h"
#include "platform/picture/ImageControl.h"

#include <QDir>
#include <QTemporaryDir>

using namespace kelmora;
using namespace kelmora::test;

// QTest runs init and cleanup around each test function, and around each data row of folderChange,
// so every case sets up its own folders and starts the program on pics.
class NavigationTest : public ProgramCase {
    Q_OBJECT
    void click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) { clickEntry(row, mods); }

private slots:
    void init()
    {
        beginCase();
        const QString pics = m_tmp->path() + QStringLiteral("/pics");
        QVERIFY(QDir().mkpath(pics));
        QVERIFY(QDir().mkpath(m_tmp->path() + QStringLiteral("/empty")));
        // The folders empty and more lie beside pics, not inside it, and are there for
        // folderChange: its expected counts of 0 and 2 come from what is written here.
        QVERIFY(QDir().mkpath(m_tmp->path() + QStringLiteral("/more")));
        // The widths all differ, so the size panel alone tells which picture is loaded: 20 X 10
        // can only be b.bmp.
        const int sizes[4][2] = {{10, 10}, {20, 10}, {30, 10}, {40, 10}};
        const char *names[4] = {"a.bmp", "b.bmp", "c.bmp", "d.bmp"};
        for (int i = 0; i < 4; ++i)
            QVERIFY(WriteBytes(pics + QLatin1Char('/') + QLatin1String(names[i]), MakeBmp(sizes[i][0], sizes[i][1])));
        QVERIFY(WriteBytes(m_tmp->path() + QStringLiteral("/more/x.bmp"), MakeBmp(5, 5)));
        QVERIFY(WriteBytes(m_tmp->path() + QStringLiteral("/more/y.bmp"), MakeBmp(6, 6)));
        startProgramIn(pics);
    }
    void cleanup() { endCase(); }

    void clickOpensThePicture()
    {
        click(1);
        QCOMPARE(panel(2), QStringLiteral("Selected: 1"));
        QCOMPARE(form()->windowTitle(), QStringLiteral("b.bmp"));
        QCOMPARE(panel(0), QStringLiteral(" O:20 X 10"));
        // Clicking the shown picture again changes nothing.
        form()->setWindowTitle(QStringLiteral("marker"));
        // Loading b.bmp again would put its name back in the caption, so the marker survives only
        // if the click opened nothing.
        click(1);
        QCOMPARE(form()->windowTitle(), QStringLiteral("marker"));
    }

    void ctrlClickThatUnmarksTheFocusEntry()
    {
        click(0);
        // Ctrl adds c.bmp to the marked a.bmp, which makes two, and the entry just clicked is the
        // one opened.
        click(2, Qt::ControlModifier);
        QCOMPARE(panel(2), QStringLiteral("Selected: 2"));
        QCOMPARE(form()->windowTitle(), QStringLiteral("c.bmp"));
        click(2, Qt::ControlModifier); // unmarks the focus entry
        QCOMPARE(panel(2), QStringLiteral("Selected: 1"));
        QCOMPARE(form()->windowTitle(), QStringLiteral("c.bmp")); // nothing opened
        // a.bmp is still marked, but the focus stayed on c.bmp. With the focus entry unmarked the
        // list gives no file name, so there is nothing to open and the caption keeps c.bmp.
        QCOMPARE(form()->FLB->FileName(), QString());
    }

    void shiftRange()
    {
        click(0);
        // The range takes in both ends, rows 0 to 3, hence four. The picture opened is the end
        // that was clicked, not the row where the range began.
        click(3, Qt::ShiftModifier);
        QCOMPARE(panel(2), QStringLiteral("Selected: 4"));
        QCOMPARE(form()->windowTitle(), QStringLiteral("d.bmp"));
    }

    void arrowKeysOpenEachPicture()
    {
        click(0);
        QTest::keyClick(form()->FLB, Qt::Key_Down);
        QCOMPARE(form()->windowTitle(), QStringLiteral("b.bmp"));
        QCOMPARE(panel(2), QStringLiteral("Selected: 1"));
        // Shift keeps b.bmp marked and adds c.bmp, and the row newly reached is opened as with a
        // plain arrow key.
        QTest::keyClick(form()->FLB, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(form()->windowTitle(), QStringLiteral("c.bmp"));
        QCOMPARE(panel(2), QStringLiteral("Selected: 2"));
        // Without Shift the key moves on from the row last reached, c.bmp, and so lands on b.bmp.
        // Counted from the start of the range, b.bmp, it would have opened a.bmp.
        QTest::keyClick(form()->FLB, Qt::Key_Up);
        QCOMPARE(form()->windowTitle(), QStringLiteral("b.bmp"));
    }

    void doubleClickOpensNothingNew()
    {
        TFileListBox *l = form()->FLB;
        const QPoint at = l->visualRect(l->model()->index(2, 0)).center();
        // No press is sent by the test beforehand, so the double click alone has to leave c.bmp
        // open.
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(form()->windowTitle(), QStringLiteral("c.bmp"));
    }

    // A double click as the system delivers it (press, release, the
    // double-click press, release) reaches FLBDblClick, which opens the entry
    // again: with the last path forgotten in between, only it can bring the
    // caption back.
    void doubleClickReachesFLBDblClick()
    {
        TFileListBox *l = form()->FLB;
        const QPoint at = l->visualRect(l->model()->index(2, 0)).center();
        QTest::mousePress(l->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(l->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(form()->windowTitle(), QStringLiteral("c.bmp"));
        // A path equal to LastFile is not opened again, so without this the marker would stay even
        // if the handler ran.
        m_program->State().LastFile.clear();
        form()->setWindowTitle(QStringLiteral("marker"));
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(form()->windowTitle(), QStringLiteral("c.bmp"));
        QTest::mouseRelease(l->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        // The closing release must neither open another picture nor change the marks, so the
        // caption and the count are checked once more after it.
        QCOMPARE(form()->windowTitle(), QStringLiteral("c.bmp"));
        QCOMPARE(panel(2), QStringLiteral("Selected: 1"));
    }

    void folderChange_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("count");
        QTest::newRow("with pictures") << "more" << 2;
        QTest::newRow("without pictures") << "empty" << 0;
    }
    void folderChange()
    {
        QFETCH(QString, folder);
        QFETCH(int, count);
        // Marks and shows b.bmp first. Otherwise neither the count falling to 0 nor the picture
        // staying on show would prove anything about the folder change.
        click(1);
        const QString target = m_tmp->path() + QLatin1Char('/') + folder;
        form()->DLB1->SetDirectory(target);
        QCOMPARE(m_program->State().PicDir, target);
        QCOMPARE(QDir::currentPath(), target);
        QCOMPARE(panel(2), QStringLiteral("Selected: 0"));
        QCOMPARE(panel(3), QStringLiteral("Total files: %1").arg(count));
        // The setting is read back while the program is still running, so it has to be stored at
        // the change itself and not at exit. The empty default makes an absent entry fail the
        // comparison.
        QCOMPARE(TIniFile(m_dir + QStringLiteral("/Kelmora.INI"))
                     .ReadString(QStringLiteral("Main"), QStringLiteral("PicDirPath"), QString()),
            target);
        // The last picture stays on show.
        QCOMPARE(form()->windowTitle(), QStringLiteral("b.bmp"));
        QCOMPARE(panel(0), QStringLiteral(" O:20 X 10"));
    }
};

KELMORA_TEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
