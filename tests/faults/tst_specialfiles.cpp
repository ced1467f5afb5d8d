// Files that are no regular files where the program expects a picture, a
// description file or a copy's source: a pipe, a link to /dev/zero and a unix
// socket. Through the real windows, each case runs under a watchdog that ends
// the test if the program blocks on the file; afterwards the program said what
// went wrong, and the special file is still what it was, never written.
#include "../fileops/CopyMoveFixture.h"
#include "../support/BoxWatcher.h"
#include "../support/SpecialFiles.h"
#include "../support/Watchdog.h"

#include "platform/Memo.h"

#include <QApplication>

using namespace kelmora;
using namespace kelmora::test;

class SpecialFilesTest : public QObject {
    Q_OBJECT
    CopyMoveFixture fx;

    QString kmd(const QString &folder) const { return folder + QStringLiteral("/@.KMD"); }
    QStringList entriesOf(const QString &folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    void activate()
    {
        if (QApplication::activeWindow() != fx.form()) {
            fx.form()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(fx.form()));
        }
    }
    // A click on a picture of the file list: it is shown.
    void show(const QString &name)
    {
        const int i = fx.listed().indexOf(name);
        QVERIFY2(i >= 0, qPrintable(name));
        TFileListBox *l = fx.form()->FLB;
        QTest::mouseClick(
            l->viewport(), Qt::LeftButton, Qt::NoModifier, l->visualRect(l->model()->index(i, 0)).center());
    }

private slots:
    void init() { QVERIFY(fx.make()); }
    void cleanup() { fx.stop(); }

    // The Source side's "@.KMD" is special, met at start-up or by a folder
    // change: no descriptions, and an edit is refused with "File access
    // denied" (the file could not be read, so it is not overwritten).
    void sourceDescriptionFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("atStartup");
        for (const QString &kind : SpecialFileKinds()) {
            QTest::addRow("%s, at start-up", qPrintable(kind)) << kind << true;
            QTest::addRow("%s, by a folder change", qPrintable(kind)) << kind << false;
        }
    }
    void sourceDescriptionFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, atStartup);
        QVERIFY(MakeSpecialFile(kind, kmd(fx.pics)));
        const mode_t type = FileTypeAt(kmd(fx.pics));
        if (!atStartup)
            QVERIFY(fx.setIni(fx.dest, QString()));
        const QStringList before = entriesOf(fx.pics);
        Watchdog dog("the Source side's special description file");
        BoxWatcher boxes;
        QVERIFY(fx.run());
        QVERIFY(QTest::qWaitForWindowExposed(fx.form()));
        QCOMPARE(fx.listed(), QStringList({"a.bmp", "b.bmp", "c.bmp"}));
        QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));

        activate();
        show(QStringLiteral("a.bmp"));
        QCOMPARE(fx.form()->windowTitle(), QStringLiteral("a.bmp"));
        TMemo *memo = fx.form()->txtDesc;
        QCOMPARE(memo->Text(), QString());
        memo->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(memo->hasFocus());
        QTest::keyClicks(memo, QStringLiteral("typed"));
        fx.form()->FLB->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(boxes.texts(), QStringList{QStringLiteral("File access denied.")});
        QCOMPARE(FileTypeAt(kmd(fx.pics)), type);
        QCOMPARE(entriesOf(fx.pics), before);
    }

    // The Dest side's "@.KMD" is special and a description is carried: the
    // carry is refused with "File access denied", the special file stays.
    void destDescriptionFile_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &kind : SpecialFileKinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void destDescriptionFile()
    {
        QFETCH(QString, kind);
        QVERIFY(MakeSpecialFile(kind, kmd(fx.dest)));
        const mode_t type = FileTypeAt(kmd(fx.dest));
        Watchdog dog("the Dest side's special description file");
        QVERIFY(fx.run());
        fx.select({"a.bmp"});
        DialogScript script(fx.state());
        script.then(DialogScript::Ok(fx.dest));
        fx.copy();
        QTRY_VERIFY(!script.of(QStringLiteral("box")).isEmpty());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QStringList texts;
        for (const Showing &s : script.of(QStringLiteral("box")))
            texts << s.text;
        QVERIFY2(texts.contains(QStringLiteral("File access denied.")), qPrintable(script.trace()));
        QCOMPARE(FileTypeAt(kmd(fx.dest)), type);
        for (const QString &name : entriesOf(fx.dest))
            QVERIFY2(name == QLatin1String("a.bmp") || name == QLatin1String("@.KMD"), qPrintable(name));
        QCOMPARE(KmdDescription(fx.pics, "a.bmp"), QByteArray("Alpha"));
    }

    // A listed picture replaced by a pipe before it is shown: "Cannot open
    // file", and the program goes on.
    void pictureIsAPipe()
    {
        Watchdog dog("a picture that became a pipe");
        BoxWatcher boxes;
        QVERIFY(fx.run());
        QVERIFY(QTest::qWaitForWindowExposed(fx.form()));
        QVERIFY(MakeSpecialFile(QStringLiteral("pipe"), fx.pic(QStringLiteral("b.bmp"))));
        activate();
        show(QStringLiteral("b.bmp"));
        QTRY_COMPARE(boxes.texts(), QStringList{QStringLiteral("Cannot open file ") + fx.pic("b.bmp") + '.'});
        activate();
        show(QStringLiteral("a.bmp"));
        QCOMPARE(fx.form()->windowTitle(), QStringLiteral("a.bmp"));
        QCOMPARE(FileTypeAt(fx.pic(QStringLiteral("b.bmp"))), mode_t(S_IFIFO));
    }

    // A marked picture replaced by a pipe before the copy reads it: the copy
    // stops with "File access denied" and writes nothing.
    void copySourceIsAPipe()
    {
        Watchdog dog("copying a pipe");
        QVERIFY(fx.run());
        fx.select({"a.bmp"});
        QVERIFY(MakeSpecialFile(QStringLiteral("pipe"), fx.pic(QStringLiteral("a.bmp"))));
        DialogScript script(fx.state());
        script.then(DialogScript::Ok(fx.dest));
        fx.copy();
        QTRY_VERIFY(!script.of(QStringLiteral("box")).isEmpty());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(script.of(QStringLiteral("box")).first().text, QStringLiteral("File access denied."));
        QCOMPARE(entriesOf(fx.dest), QStringList());
        QCOMPARE(FileTypeAt(fx.pic(QStringLiteral("a.bmp"))), mode_t(S_IFIFO));
    }

    // The copy's destination is a pipe: replacing it is answered Yes, and the
    // copy reports the file as not copied, without blocking or writing.
    void copyDestinationIsAPipe()
    {
        Watchdog dog("copying onto a pipe");
        QVERIFY(MakeSpecialFile(QStringLiteral("pipe"), fx.at(QStringLiteral("a.bmp"))));
        QVERIFY(fx.run());
        fx.select({"a.bmp"});
        DialogScript script(fx.state());
        script.then(DialogScript::Ok(fx.dest)).then(DialogScript::Press(QMessageBox::Yes));
        fx.copy();
        QTRY_VERIFY(script.of(QStringLiteral("box")).size() >= 2);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(script.of(QStringLiteral("box")).at(1).text,
            QStringLiteral("There Was A Problem Copying ") + fx.pic(QStringLiteral("a.bmp")));
        QCOMPARE(FileTypeAt(fx.at(QStringLiteral("a.bmp"))), mode_t(S_IFIFO));
        QCOMPARE(entriesOf(fx.dest), QStringList{QStringLiteral("a.bmp")});
    }
};

KELMORA_TEST_MAIN(SpecialFilesTest)
#include "tst_specialfiles.moc"
