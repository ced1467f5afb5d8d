// The window's icons under an icon theme that lacks them, as a bare X
// session's hicolor does: the style's own are shown, and the start-up reads
// them without Qt's image-format plugins, as it does with no theme. (A
// process of its own: the first picture, or the about box made after the
// first paint, loads the plugins for good.)
#include "../support/FirstPaintMaps.h"
#include "../support/KelmoraTest.h"
#include "../support/ProgramCase.h"

#include "platform/picture/ImageControl.h"

#include <QDir>
#include <QFile>
#include <QIcon>

using namespace kelmora;
using namespace kelmora::test;

class StartupIconsTest : public ProgramCase {
    Q_OBJECT

private slots:
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void noImagePluginsForTheIconsUnderAnIconTheme()
    {
        m_dir = m_tmp->path();
        QVERIFY(QFile::copy(QStringLiteral(KELMORA_TEST_DATA "/photos/corners.webp"), file("corners.webp")));
        QTemporaryDir themes;
        QVERIFY(QDir().mkpath(themes.filePath(QStringLiteral("bare/16x16/apps"))));
        QFile index(themes.filePath(QStringLiteral("bare/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=bare\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
        index.close();
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName(QStringLiteral("bare"));
        QVERIFY(QDir::setCurrent(m_dir));
        TMappedAtFirstPaint firstPaint;
        createProgram([&](TForm1 *form) { form->installEventFilter(&firstPaint); });
        QVERIFY(!firstPaint.maps.isEmpty());
        QVERIFY2(!ImagePluginAmong(firstPaint.maps), ImagePluginAmong(firstPaint.maps));
        QVERIFY(QTest::qWaitForWindowExposed(form()));
        QCOMPARE(entries(), QStringList{"corners.webp"});
        // The plugins are found again once the window is built.
        form()->OpenFile(file("corners.webp"));
        QVERIFY(form()->Image1->Picture().Width() > 0);
        QVERIFY(IsLoaded("libwebp.so"));
    }
};

KELMORA_TEST_MAIN(StartupIconsTest)
#include "tst_startupicons.moc"
