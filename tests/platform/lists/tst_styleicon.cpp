// The lists' standard icons, read without Qt's image-format plugins, are the
// style's own, pixel for pixel, in every mode and size the lists may draw,
// with no icon theme, with one that lacks them and with one that has them.
#include "platform/lists/StyleIcon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace kelmora;

// Compares the icons that StyleIcon() returns with those of the style's standardIcon(), image by
// image. The set-up writes two small icon themes into a temporary folder and points QIcon there.
// Each row then selects a theme by name, or none, before asking for both icons. A last check on a
// pixel's colour tells whether the theme's icon was really the one drawn.
class StyleIconTest : public QObject {
    Q_OBJECT

private:
    // Held as a member so that the theme files stay on disk until the last row has run.
    QTemporaryDir m_themes;

    // A theme of 16-pixel PNG icons in one folder, each a plain colour.
    void writeTheme(const QString &name, const QStringList &icons)
    {
        QDir root(m_themes.path());
        QVERIFY(root.mkpath(name + QStringLiteral("/16x16/places")));
        QFile index(root.filePath(name + QStringLiteral("/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=" + name.toUtf8()
            + "\nDirectories=16x16/places\n\n[16x16/places]\nSize=16\nType=Fixed\n");
        // Closing flushes the index to disk before any theme lookup reads it.
        index.close();
        for (const QString &icon : icons) {
            QImage image(16, 16, QImage::Format_ARGB32);
            // sameAsTheStyle() looks for this very colour, so the two must change together.
            image.fill(QColor(200, 30, 40));
            QVERIFY(image.save(root.filePath(name + QStringLiteral("/16x16/places/") + icon + QStringLiteral(".png"))));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_themes.isValid());
        writeTheme(QStringLiteral("without"), {QStringLiteral("unrelated")});
        writeTheme(QStringLiteral("with"),
            {QStringLiteral("drive-harddisk"), QStringLiteral("folder"), QStringLiteral("folder-open")});
        // This replaces the search path list, so the rows look for the themes written here.
        QIcon::setThemeSearchPaths({m_themes.path()});
    }

    void sameAsTheStyle_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("fromTheTheme");
        const struct {
            const char *name;
            QStyle::StandardPixmap which;
        } icons[] = {
            {"drive", QStyle::SP_DriveHDIcon},
            {"open folder", QStyle::SP_DirOpenIcon},
            {"closed folder", QStyle::SP_DirClosedIcon},
            {"file (the style's own)", QStyle::SP_FileIcon},
        };
        for (const auto &icon : icons) {
            // The theme named "with" holds a drive and two folder icons but no file icon, so the
            // file row expects the style's own picture even there.
            const bool listed = icon.which != QStyle::SP_FileIcon;
            QTest::addRow("no theme, %s", icon.name) << QString() << int(icon.which) << false;
            QTest::addRow("theme without it, %s", icon.name) << QStringLiteral("without") << int(icon.which) << false;
            QTest::addRow("theme with it, %s", icon.name) << QStringLiteral("with") << int(icon.which) << listed;
        }
    }

    void sameAsTheStyle()
    {
        QFETCH(QString, theme);
        QFETCH(int, which);
        QFETCH(bool, fromTheTheme);
        // Theme lookups use the name current at the time, so it is set before either icon is made.
        QIcon::setThemeName(theme);
        const auto pixmap = QStyle::StandardPixmap(which);
        const QIcon ours = StyleIcon(QApplication::style(), pixmap);
        const QIcon style = QApplication::style()->standardIcon(pixmap);
        QVERIFY(!ours.isNull());
        QCOMPARE(ours.availableSizes(), style.availableSizes());
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            // The themed PNGs are 16 pixels wide; the other sizes show whether both icons treat a
            // missing size alike.
            for (const int size : {12, 16, 20, 32}) {
                const QImage a = ours.pixmap(size, mode).toImage();
                const QImage b = style.pixmap(size, mode).toImage();
                QVERIFY(!a.isNull());
                QCOMPARE(a.size(), b.size());
                // Both images are brought to one format first, so that only their pixels decide.
                QCOMPARE(a.convertToFormat(QImage::Format_ARGB32), b.convertToFormat(QImage::Format_ARGB32));
            }
        }
        // The theme's own icon is the one shown where the theme has it.
        const QImage shown = ours.pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
        // This compares two truth values, so the row also fails if the theme's colour appears
        // where it should not.
        QCOMPARE(shown.pixelColor(8, 8) == QColor(200, 30, 40), fromTheTheme);
    }
};

// QApplication::style() needs a full QApplication, which this macro creates.
QTEST_MAIN(StyleIconTest)
#include "tst_styleicon.moc"
