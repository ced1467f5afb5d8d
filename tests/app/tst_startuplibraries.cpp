// What the start-up loads: the main window is up, its folder listed with its
// HEIF and JPEG XL files, before the libraries that read those kinds are
// loaded; each is loaded by the first picture of its kind.
#include "../support/FirstPaintMaps.h"
#include "../support/KelmoraTest.h"
#include "../support/ProgramCase.h"

#include "platform/picture/ImageControl.h"

#include <QDir>
#include <QFile>

using namespace kelmora;
using namespace kelmora::test;

class StartupLibrariesTest : public ProgramCase {
    Q_OBJECT

private slots:
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void codecsLoadedByTheFirstPictureOfTheirKind()
    {
        m_dir = m_tmp->path();
        for (const char *name : {"corners.heic", "corners.jxl", "corners.webp"})
            QVERIFY(QFile::copy(QStringLiteral(KELMORA_TEST_DATA "/photos/") + QLatin1String(name), file(name)));
        QVERIFY(QDir::setCurrent(m_dir));
        TMappedAtFirstPaint firstPaint;
        createProgram([&](TForm1 *form) { form->installEventFilter(&firstPaint); });
        QVERIFY(!firstPaint.maps.isEmpty());
        // Nor do the window's icons or the kinds' registration load Qt's
        // image-format plugins.
        QVERIFY2(!ImagePluginAmong(firstPaint.maps), ImagePluginAmong(firstPaint.maps));
        QVERIFY(QTest::qWaitForWindowExposed(form()));
        QCOMPARE(entries(), (QStringList{"corners.heic", "corners.jxl", "corners.webp"}));
        for (const char *library :
            {"libheif.so", "libde265.so", "libdav1d.so", "libjxl.so", "libhwy.so", "libexiv2.so", "liblcms2.so"})
            QVERIFY2(!IsLoaded(library), library);

        form()->OpenFile(file("corners.jxl"));
        QVERIFY(form()->Image1->Picture().Graphic());
        QVERIFY(form()->Image1->Picture().Width() > 0);
        QVERIFY(IsLoaded("libjxl.so"));
        QVERIFY(!IsLoaded("libheif.so"));

        form()->OpenFile(file("corners.heic"));
        QVERIFY(form()->Image1->Picture().Width() > 0);
        QVERIFY(IsLoaded("libheif.so"));

        // Qt's plugins, found again once the window is built, read theirs.
        form()->OpenFile(file("corners.webp"));
        QVERIFY(form()->Image1->Picture().Width() > 0);
        QVERIFY(IsLoaded("libwebp.so"));
        // Its EXIF and profile are looked for by exiv2, loaded now.
        QVERIFY(IsLoaded("libexiv2.so"));
    }
};

KELMORA_TEST_MAIN(StartupLibrariesTest)
#include "tst_startuplibraries.moc"
