// What the start-up loads: the main window is up, its folder listed with its
// HEIF and JPEG XL files, before the libraries that read those kinds are
// loaded; each is loaded by the first picture of its kind.
#include "../support/KelmoraTest.h"
#include "../support/ProgramCase.h"

#include "platform/picture/ImageControl.h"

#include <QDir>
#include <QFile>

using namespace kelmora;
using namespace kelmora::test;

namespace {

bool loaded(const QByteArray &library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/" + library);
}

// The libraries mapped when the window it watches first paints.
class MappedAtFirstPaint : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && maps.isEmpty()) {
            QFile file(QStringLiteral("/proc/self/maps"));
            if (file.open(QIODevice::ReadOnly))
                maps = file.readAll();
        }
        return false;
    }
    QByteArray maps;
};

} // namespace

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
        MappedAtFirstPaint firstPaint;
        createProgram([&](TForm1 *form) { form->installEventFilter(&firstPaint); });
        QVERIFY(!firstPaint.maps.isEmpty());
        // Nor do the window's icons or the kinds' registration load Qt's
        // image-format plugins.
        for (const char *library : {"imageformats/", "libwebp.so", "libtiff.so"})
            QVERIFY2(!firstPaint.maps.contains(library), library);
        QVERIFY(QTest::qWaitForWindowExposed(form()));
        QCOMPARE(entries(), (QStringList{"corners.heic", "corners.jxl", "corners.webp"}));
        for (const char *library :
            {"libheif.so", "libde265.so", "libdav1d.so", "libjxl.so", "libhwy.so", "libexiv2.so", "liblcms2.so"})
            QVERIFY2(!loaded(library), library);

        form()->OpenFile(file("corners.jxl"));
        QVERIFY(form()->Image1->Picture().Graphic());
        QVERIFY(form()->Image1->Picture().Width() > 0);
        QVERIFY(loaded("libjxl.so"));
        QVERIFY(!loaded("libheif.so"));

        form()->OpenFile(file("corners.heic"));
        QVERIFY(form()->Image1->Picture().Width() > 0);
        QVERIFY(loaded("libheif.so"));

        // Qt's plugins, found again once the window is built, read theirs.
        form()->OpenFile(file("corners.webp"));
        QVERIFY(form()->Image1->Picture().Width() > 0);
        QVERIFY(loaded("libwebp.so"));
        // Its EXIF and profile are looked for by exiv2, loaded now.
        QVERIFY(loaded("libexiv2.so"));
    }
};

KELMORA_TEST_MAIN(StartupLibrariesTest)
#include "tst_startuplibraries.moc"
