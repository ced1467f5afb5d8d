// A system without Qt's image-format plugins (this test's qt.conf points Qt
// at an empty plugin folder): the classic kinds and the kinds read by
// libraries of their own are registered, the others are not listed, and one
// line on standard error names them.
#include "platform/picture/Picture.h"

#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>

using namespace kelmora;

class TestMissingPlugins : public QObject {
    Q_OBJECT
private slots:
    void classicKindsStayAndOneLineNamesTheOthers();
};

void TestMissingPlugins::classicKindsStayAndOneLineNamesTheOthers()
{
    QTemporaryFile capture;
    QVERIFY(capture.open());
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    QVERIFY(dup2(capture.handle(), STDERR_FILENO) >= 0);
    RegisterStandardPictureKinds();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);

    QCOMPARE(
        TPicture::FileMask(), QStringLiteral("*.jxl;*.avif;*.heif;*.heic;*.png;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf"));
    capture.seek(0);
    const QByteArray said = capture.readAll();
    QCOMPARE(said.count('\n'), 1);
    QCOMPARE(said,
        QByteArray("Kelmora: no reader for the picture kinds gif, tif, tiff, webp; their files are not listed\n"));
}

QTEST_GUILESS_MAIN(TestMissingPlugins)
#include "tst_missingplugins.moc"
