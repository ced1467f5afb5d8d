// The About box: its texts, shown without blocking, one box only.
#include "../support/KelmoraTest.h"

#include "dialogs/About.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>

using namespace kelmora;

class AboutTest : public QObject {
    Q_OBJECT
    QString m_oldCwd;
    std::unique_ptr<QTemporaryDir> m_tmp;

private slots:
    void init()
    {
        m_oldCwd = QDir::currentPath();
        m_tmp = std::make_unique<QTemporaryDir>();
        QDir::setCurrent(m_tmp->path());
    }
    void cleanup() { QDir::setCurrent(m_oldCwd); }

    void opensWithoutBlockingAndOnce()
    {
        TKelmora program;
        program.CreateForms();
        TForm1 *f = program.MainForm();
        TAboutBox *box = program.State().AboutBox;
        f->About1->trigger();
        QVERIFY(box->isVisible());
        QVERIFY(!QApplication::activeModalWidget()); // the main window stays usable
        QCOMPARE(box->Version->text(), QStringLiteral("Version: ") + program.State().Version.FileVersion);
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QCOMPARE(box->Label6->text(), QStringLiteral("%1 X %2").arg(screen.width()).arg(screen.height()));

        // Again while open: still one box, in front, texts refreshed.
        box->Version->setText(QStringLiteral("stale"));
        f->About1->trigger();
        QVERIFY(box->isVisible());
        QCOMPARE(box->Version->text(), QStringLiteral("Version: ") + program.State().Version.FileVersion);
        int shown = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TAboutBox *>(w) && w->isVisible())
                ++shown;
        QCOMPARE(shown, 1);

        // Enter presses the default button, which hides the box for the next time.
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(!box->isVisible());
        f->About1->trigger();
        QVERIFY(box->isVisible());
        box->OKButton->click();
        QVERIFY(!box->isVisible());
    }

    // ProgramIcon shows the picture stored with the program, stretched to its
    // bounds: its pixels, not only its size.
    void programIconShowsItsPicture()
    {
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QImage stored(QStringLiteral(":/kelmora/about.jpg"));
        QVERIFY2(!stored.isNull(), "the picture is not among the program's resources");
        const QImage shown = box.ProgramIcon->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(97, 113));
        const QImage expected = stored.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGB32);
        // Stretching may round differently: compare on average, and make sure
        // the picture is not one colour (an empty control would be).
        qint64 difference = 0;
        QSet<QRgb> colours;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = expected.pixel(x, y);
                difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
                colours.insert(a);
            }
        const double perPixel = double(difference) / (shown.width() * shown.height() * 3);
        QVERIFY2(perPixel < 12, qPrintable(QString::number(perPixel)));
        QVERIFY(colours.size() > 16);
    }

    void withoutVersionInformation()
    {
        // A file without version information: every text is empty.
        const QString plain = m_tmp->path() + QStringLiteral("/plain.bin");
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no version information here");
        file.close();
        TKelmora program(plain);
        program.CreateForms();
        TForm1 *f = program.MainForm();
        QCOMPARE(f->lblCO->text(), QStringLiteral("Version ., by "));
        QCOMPARE(f->windowTitle(), QString());
        f->About1->trigger();
        QCOMPARE(program.State().AboutBox->Version->text(), QStringLiteral("Version: "));
    }
};

KELMORA_TEST_MAIN(AboutTest)
#include "tst_about.moc"
