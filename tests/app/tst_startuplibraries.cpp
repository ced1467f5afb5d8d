// What the start-up loads: the main window is up, its folder listed with its
// HEIF and JPEG XL files, before the libraries that read those kinds are
// loaded; each is loaded by the first picture of its kind.
#include "../support/KelmoraTest.h"
#include "../support/ProgramCase.h"

#include "platform/picture/ImageControl.h"

#include <QFile>

using namespace kelmora;
using namespace kelmora::test;

namespace {

bool loaded(const QByteArray &library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/" + library);
}

} // namespace

class StartupLibrariesTest : public ProgramCase {
    Q_OBJECT

private slots:
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void codecsLoadedByTheFirstPictureOfTheirKind()
    {
        m_dir = m_tmp->path();
        for (const char *name : {"corners.heic", "corners.jxl"})
            QVERIFY(QFile::copy(QStringLiteral(KELMORA_TEST_DATA "/photos/") + QLatin1String(name), file(name)));
        startProgramIn(m_dir);
        QCOMPARE(entries(), (QStringList{"corners.heic", "corners.jxl"}));
        for (const char *library : {"libheif.so", "libde265.so", "libjxl.so", "libhwy.so"})
            QVERIFY2(!loaded(library), library);

        form()->OpenFile(file("corners.jxl"));
        QVERIFY(form()->Image1->Picture().Graphic());
        QVERIFY(form()->Image1->Picture().Width() > 0);
        QVERIFY(loaded("libjxl.so"));
        QVERIFY(!loaded("libheif.so"));

        form()->OpenFile(file("corners.heic"));
        QVERIFY(form()->Image1->Picture().Width() > 0);
        QVERIFY(loaded("libheif.so"));
    }
};

KELMORA_TEST_MAIN(StartupLibrariesTest)
#include "tst_startuplibraries.moc"
