// The newer kinds in the real main window: an upright size in panel 0 for a
// photo stored on its side, and an animation that a folder change stops.
#include "../../support/KelmoraTest.h"
#include "../../support/PictureFiles.h"
#include "../../support/ProgramCase.h"
#include "JpegWriter.h"

#include "platform/StatusBar.h"
#include "platform/picture/Animation.h"
#include "platform/picture/ImageControl.h"

#include <QDir>
#include <QFile>
#include <exiv2/exiv2.hpp>

using namespace kelmora;
using namespace kelmora::test;

// Every test drives the program's real form on files that init() has just written, so a test can
// change folder or open files without affecting the next one.
class PhotoWindowTest : public ProgramCase {
    Q_OBJECT

private slots:
    void init()
    {
        beginCase();
        m_dir = m_tmp->path();
        QVERIFY(QFile::copy(QStringLiteral(KELMORA_TEST_DATA "/photos/animated.gif"), file("moving.gif")));
        // The stored picture is 64 wide and 32 high. With the orientation tag set to 8, a quarter
        // turn, it must be shown as 32 x 64, which tells the two sizes apart in the panels.
        QVERIFY(WriteBytes(file("turned.jpg"), WriteJpeg(Quadrants(64, 32))));
        Exiv2::Image::AutoPtr jpeg = Exiv2::ImageFactory::open(file("turned.jpg").toStdString());
        jpeg->readMetadata();
        jpeg->exifData()["Exif.Image.Orientation"] = uint16_t(8);
        jpeg->writeMetadata();
        // The folder stays empty, so going there must leave entries() empty too. It is made before
        // the program starts.
        QVERIFY(QDir(m_dir).mkdir(QStringLiteral("other")));
        startProgramIn(m_dir);
    }
    void cleanup() { endCase(); }

    void listedAndUprightInPanel0()
    {
        QCOMPARE(entries(), (QStringList{"moving.gif", "turned.jpg"}));
        form()->OpenFile(file("turned.jpg"));
        QCOMPARE(panel(0), QStringLiteral(" O:32 X 64"));
        QCOMPARE(panel(1), QStringLiteral("A:32 X 64"));
    }

    void folderChangeStopsTheAnimation()
    {
        form()->OpenFile(file("moving.gif"));
        auto *animation = dynamic_cast<TAnimation *>(form()->Image1->Picture().Graphic());
        QVERIFY(animation && animation->IsAnimated());
        // The animation has to be seen moving first. Otherwise the unchanged frame number at the
        // end would also hold for one that never started.
        QTRY_VERIFY_WITH_TIMEOUT(animation->FrameNumber() > 0, 3000);
        form()->DLB1->SetDirectory(file("other"));
        QCOMPARE(entries(), QStringList());
        QVERIFY(!form()->Image1->Animating());
        const int frame = animation->FrameNumber();
        // The wait gives an animation that is still running time to move past the frame noted
        // above.
        QTest::qWait(350);
        QCOMPARE(animation->FrameNumber(), frame);
        // The picture stays on show.
        QCOMPARE(form()->Image1->Picture().Graphic(), dynamic_cast<TGraphic *>(animation));
    }
};

KELMORA_TEST_MAIN(PhotoWindowTest)
#include "tst_photowindow.moc"
