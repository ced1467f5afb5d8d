// The real program on a Wayland compositor (run by wayland.sh under a headless
// Weston): a picture shown and seen in the compositor's own screenshot, a
// dialog and a message box that open and are answered, and the memo's exit
// still following the focus.
#include "../support/DialogScript.h"
#include "../support/KelmoraTest.h"
#include "../support/PictureFiles.h"
#include "../support/ProgramCase.h"

#include "app/Unit1.h"
#include "platform/Memo.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QWindow>

using namespace kelmora;
using namespace kelmora::test;

class TestWayland : public ProgramCase {
    Q_OBJECT

private slots:
    void init() { beginCase(); }
    void cleanup() { endCase(); }
    void pictureAndDialogs();
    void memoExitFollowsFocus();

private:
    void startWithPicture();
};

void TestWayland::startWithPicture()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    QFile pic(m_tmp->path() + QStringLiteral("/red.bmp"));
    QVERIFY(pic.open(QIODevice::WriteOnly));
    pic.write(MakeBmp(320, 200, 230, 20, 20));
    pic.close();
    startProgramIn(m_tmp->path());
    QTRY_COMPARE(entries(), QStringList{QStringLiteral("red.bmp")});
    clickEntry(0);
    QTRY_COMPARE(form()->windowTitle(), QStringLiteral("red.bmp"));
}

// A picture shown and seen by the compositor; a dialog and a message box open
// on it and are answered.
void TestWayland::pictureAndDialogs()
{
    startWithPicture();
    if (QTest::currentTestFailed())
        return;
    QTest::qWait(500); // the compositor's next frame
    QTemporaryDir shots;
    QProcess shooter;
    shooter.setWorkingDirectory(shots.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    QVERIFY(shooter.waitForFinished(30000));
    QCOMPARE(shooter.exitCode(), 0);
    const QStringList files = QDir(shots.path()).entryList({QStringLiteral("*.png")});
    QCOMPARE(files.size(), 1);
    const QImage shot(shots.filePath(files.first()));
    QVERIFY(!shot.isNull());
    int red = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 50 && c.blue() < 50;
        }
    // The picture is fitted into the picture area: at least its own size in red.
    QVERIFY2(red >= 320 * 200, qPrintable(QStringLiteral("%1 red pixels").arg(red)));
    const QString keep = qEnvironmentVariable("KELMORA_WAYLAND_SHOT");
    if (!keep.isEmpty())
        shot.save(keep);

    // A dialog and a message box open on the compositor and are answered.
    {
        DialogScript boxes;
        boxes.onceExposed().then(DialogScript::CloseBox()).press(QMessageBox::Ok);
        form()->FindClick(nullptr); // the find dialog, closed by its close box
        form()->FindNext1Click(nullptr); // "Sorry, no more text found"
        QCOMPARE(boxes.shown().size(), 2);
        QCOMPARE(boxes.shown()[0].title, QStringLiteral("Find "));
        QCOMPARE(boxes.shown()[1].text, QStringLiteral("Sorry, no more text found"));
    }
}

// Leaving the memo for the file list commits and saves. This needs a seat with
// a keyboard, which Weston's headless back end does not have: wayland.sh runs
// it on Weston's X11 back end inside Xvfb.
void TestWayland::memoExitFollowsFocus()
{
    if (!qEnvironmentVariableIsSet("KELMORA_WAYLAND_SEAT"))
        QSKIP("this compositor has no seat with a keyboard (tst_wayland_seat runs this)");
    startWithPicture();
    if (QTest::currentTestFailed())
        return;
    const QString dir = m_tmp->path();
    form()->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(form()->isActiveWindow(), 10000);
    TMemo *memo = form()->txtDesc;
    memo->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(memo->hasFocus());
    QTest::keyClicks(memo, QStringLiteral("seen on wayland"));
    form()->FLB->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(form()->FLB->hasFocus());
    QFile kmd(dir + QStringLiteral("/@.KMD"));
    QTRY_VERIFY(kmd.exists());
    QVERIFY(kmd.open(QIODevice::ReadOnly));
    const QByteArray rec = kmd.readAll();
    QCOMPARE(rec.size(), 513);
    QCOMPARE(rec.mid(257, uchar(rec[256])), QByteArray("seen on wayland"));
}

KELMORA_TEST_MAIN(TestWayland)
#include "tst_wayland.moc"
