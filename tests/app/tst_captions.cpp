// Captions as the window system has them (the X properties _NET_WM_NAME and
// WM_NAME, read back with xprop), exactly as the program sets them: nothing
// appended, nothing put in place of an empty one. Runs on Xvfb.
#include "../support/KelmoraTest.h"
#include "../support/PictureFiles.h"
#include "../support/ProgramCase.h"

#include "dialogs/About.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

using namespace kelmora;

namespace {

// Both names of a window as xprop prints them.
QString xNames(const QWidget *w)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
        {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("-notype"), QStringLiteral("_NET_WM_NAME"),
            QStringLiteral("WM_NAME")});
    if (!xprop.waitForFinished(10000))
        return QStringLiteral("(xprop did not answer)");
    QStringList lines = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    return lines.join(QLatin1Char('\n'));
}

// xprop shows an empty name as nothing after "=" (an absent one as "not found").
QString expectedNames(const QString &caption)
{
    if (caption.isEmpty())
        return QStringLiteral("_NET_WM_NAME =\nWM_NAME =");
    return QStringLiteral("_NET_WM_NAME = \"%1\"\nWM_NAME = \"%1\"").arg(caption);
}

// The names once the window system has them (the properties are set as the
// window is mapped and at each change, not at once).
QString settledNames(const QWidget *w, const QString &caption)
{
    QString names;
    for (int i = 0; i < 100; ++i) {
        names = xNames(w);
        if (names == expectedNames(caption))
            break;
        QTest::qWait(20);
    }
    return names;
}

} // namespace

class CaptionsTest : public test::ProgramCase {
    Q_OBJECT

private slots:
    void init()
    {
        beginCase();
        QDir::setCurrent(m_tmp->path());
    }
    void cleanup() { endCase(); }

    void mainWindow_data()
    {
        QTest::addColumn<bool>("versionInformation");
        QTest::addColumn<bool>("showPicture");
        QTest::addColumn<QString>("caption");
        QTest::newRow("after start-up") << true << false << "Kelmora";
        QTest::newRow("a picture shown") << true << true << "a.bmp";
        QTest::newRow("empty without version information") << false << false << "";
    }
    void mainWindow()
    {
        QFETCH(bool, versionInformation);
        QFETCH(bool, showPicture);
        QFETCH(QString, caption);
        QVERIFY(test::WriteBytes(m_tmp->filePath(QStringLiteral("a.bmp")), test::MakeBmp(4, 3)));
        QString versionSource;
        if (!versionInformation) {
            versionSource = m_tmp->filePath(QStringLiteral("plain.bin"));
            QVERIFY(test::WriteBytes(versionSource, "no version information here"));
        }
        TKelmora program(versionSource);
        program.CreateForms();
        TForm1 *f = program.MainForm();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        if (showPicture)
            QTest::keyClick(f->FLB, Qt::Key_Home);
        QCOMPARE(f->windowTitle(), caption);
        QCOMPARE(settledNames(f, caption), expectedNames(caption));
    }

    void boxes_data()
    {
        QTest::addColumn<int>("kind"); // a message dialog's type; -1 the information box, -2 the top-level box
        QTest::addColumn<QString>("caption");
        QTest::newRow("confirmation") << int(mtConfirmation) << "Confirm";
        QTest::newRow("warning") << int(mtWarning) << "Warning";
        QTest::newRow("error") << int(mtError) << "Error";
        QTest::newRow("information") << int(mtInformation) << "Information";
        QTest::newRow("information box") << -1 << "Kelmora";
        QTest::newRow("top-level error box") << -2 << "Kelmora";
    }
    void boxes()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        TKelmora program;
        program.CreateForms();
        QVERIFY(QTest::qWaitForWindowExposed(program.MainForm()));
        QString names;
        test::WhenModal([&](QWidget *box) {
            names = settledNames(box, caption);
            box->close();
        });
        if (kind == -1)
            ShowMessage(QStringLiteral("a text"));
        else if (kind == -2)
            HandleExceptionText(QStringLiteral("File access denied"));
        else
            MessageDlg(QStringLiteral("a text"), TMsgDlgType(kind), kind == mtConfirmation ? mbYesNo : mbOK);
        QCOMPARE(names, expectedNames(caption));
    }

    // The screen is 1000 by 700 pixels: width first.
    void aboutScreenSize()
    {
        TKelmora program;
        program.CreateForms();
        program.MainForm()->About1->trigger();
        QCOMPARE(program.State().AboutBox->Label6->text(), QStringLiteral("1000 X 700"));
        QCOMPARE(settledNames(program.State().AboutBox, QStringLiteral("About Kelmora")),
            expectedNames(QStringLiteral("About Kelmora")));
    }
};

KELMORA_TEST_MAIN(CaptionsTest)
#include "tst_captions.moc"
