// The one table of I/O error codes and texts, and the top-level error box.
#include "../support/DialogScript.h"

#include "platform/Application.h"
#include "platform/Errors.h"
#include "platform/FileIO.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cerrno>

using namespace kelmora;

class ErrorsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetApplicationTitle(QStringLiteral("Kelmora")); }

    void ioErrorTable_data()
    {
        QTest::addColumn<int>("err");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("ENOENT") << ENOENT << 2 << "File not found";
        QTest::newRow("EACCES") << EACCES << 5 << "File access denied";
        QTest::newRow("EPERM") << EPERM << 5 << "File access denied";
        QTest::newRow("EROFS") << EROFS << 5 << "File access denied";
        QTest::newRow("EISDIR") << EISDIR << 5 << "File access denied";
        QTest::newRow("ENOSPC") << ENOSPC << 101 << "Disk full";
        QTest::newRow("EDQUOT") << EDQUOT << 101 << "Disk full";
        QTest::newRow("EIO") << EIO << 1117 << "I/O error 1117";
        QTest::newRow("EMFILE") << EMFILE << 4 << "Too many open files";
        QTest::newRow("ENOTDIR") << ENOTDIR << 3 << "Invalid filename";
        QTest::newRow("other") << EXDEV << EXDEV << QStringLiteral("I/O error %1").arg(EXDEV);
    }
    void ioErrorTable()
    {
        QFETCH(int, err);
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(IOCodeFromErrno(err), code);
        QCOMPARE(IOErrorText(code), text);
        QCOMPARE(EInOutError(code).Message(), text);
        QCOMPARE(EInOutError(code).ErrorCode(), code);
    }

    void endOfFileText() { QCOMPARE(IOErrorText(ioEndOfFile), QStringLiteral("Read beyond end of file")); }

    void topLevelDotRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "File access denied"
                                << "File access denied.";
        QTest::newRow("digit") << "JPEG error #53"
                               << "JPEG error #53.";
        QTest::newRow("closing bracket sorts before the dot") << "List index out of bounds (7)"
                                                              << "List index out of bounds (7)";
        QTest::newRow("already a dot") << "Done."
                                       << "Done.";
        QTest::newRow("exclamation sorts before the dot") << "Stop!"
                                                          << "Stop!";
        QTest::newRow("blank sorts before the dot") << "Ends in a blank "
                                                    << "Ends in a blank ";
        QTest::newRow("empty") << ""
                               << "";
    }
    void topLevelDotRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(TopLevelText(message), shown);
    }

    // An exception leaving a handler is shown in the top-level box, titled with
    // the application's title, with an error icon and OK, and the program goes on.
    void topLevelBox()
    {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QList<QAbstractButton *> buttons;
        bool plain = false;
        kelmora::test::DialogScript script;
        script.then([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = box->buttons();
            plain = box->textFormat() == Qt::PlainText;
            box->button(QMessageBox::Ok)->click();
        });
        const bool ran = Guarded([] { throw EInOutError(ioAccessDenied); });
        QVERIFY(!ran);
        QCOMPARE(title, QStringLiteral("Kelmora"));
        QCOMPARE(text, QStringLiteral("File access denied."));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons.size(), 1);
        QVERIFY(plain);
    }

    // The same for an exception that leaves an event handler the guard did not wrap.
    void notifyCatches()
    {
        struct Thrower : QObject {
            bool event(QEvent *e) override
            {
                if (e->type() == QEvent::User)
                    throw EReadError();
                return QObject::event(e);
            }
        } thrower;
        kelmora::test::DialogScript boxes;
        QEvent e(QEvent::User);
        QApplication::sendEvent(&thrower, &e);
        QTRY_COMPARE(boxes.texts(), QStringList{QStringLiteral("Stream read error.")});
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Kelmora"));
    }

    // Markup in a text is shown as it stands.
    void messageTextsArePlain()
    {
        kelmora::test::DialogScript boxes;
        ShowMessage(QStringLiteral("I could not delete <b>x</b>&amp;.bmp!"));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("I could not delete <b>x</b>&amp;.bmp!")});
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Kelmora"));
    }

    void messageDialogCaptions_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("caption");
        QTest::newRow("warning") << int(mtWarning) << "Warning";
        QTest::newRow("error") << int(mtError) << "Error";
        QTest::newRow("information") << int(mtInformation) << "Information";
        QTest::newRow("confirmation") << int(mtConfirmation) << "Confirm";
    }
    void messageDialogCaptions()
    {
        QFETCH(int, type);
        QFETCH(QString, caption);
        kelmora::test::DialogScript boxes;
        const int r = MessageDlg(QStringLiteral("text"), TMsgDlgType(type), mbYesNo);
        QCOMPARE(r, int(mrNo)); // the watcher answers No
        QCOMPARE(boxes.shown().first().title, caption);
    }
};

int main(int argc, char **argv)
{
    kelmora::TApplication app(argc, argv);
    ErrorsTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_errors.moc"
