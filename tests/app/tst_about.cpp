// The About box: its texts, shown without blocking, one box only.
#include "../support/KelmoraTest.h"

#include "dialogs/About.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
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
