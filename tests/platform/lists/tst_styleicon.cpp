// The lists' standard icons, read without Qt's image-format plugins, are the
// style's own, pixel for pixel, in every mode and size the lists may draw.
#include "platform/lists/StyleIcon.h"

#include <QApplication>
#include <QImage>
#include <QTest>

using namespace kelmora;

class StyleIconTest : public QObject {
    Q_OBJECT

private slots:
    void sameAsTheStyle_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("drive") << int(QStyle::SP_DriveHDIcon);
        QTest::newRow("open folder") << int(QStyle::SP_DirOpenIcon);
        QTest::newRow("closed folder") << int(QStyle::SP_DirClosedIcon);
        QTest::newRow("file (the style's own)") << int(QStyle::SP_FileIcon);
    }

    void sameAsTheStyle()
    {
        QFETCH(int, which);
        const auto pixmap = QStyle::StandardPixmap(which);
        const QIcon ours = StyleIcon(QApplication::style(), pixmap);
        const QIcon style = QApplication::style()->standardIcon(pixmap);
        QVERIFY(!ours.isNull());
        QCOMPARE(ours.availableSizes(), style.availableSizes());
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
            for (const int size : {12, 16, 20, 32}) {
                const QImage a = ours.pixmap(size, mode).toImage();
                const QImage b = style.pixmap(size, mode).toImage();
                QVERIFY(!a.isNull());
                QCOMPARE(a.size(), b.size());
                QCOMPARE(a.convertToFormat(QImage::Format_ARGB32), b.convertToFormat(QImage::Format_ARGB32));
            }
        }
    }
};

QTEST_MAIN(StyleIconTest)
#include "tst_styleicon.moc"
