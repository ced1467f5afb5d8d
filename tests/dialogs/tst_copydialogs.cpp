// The destination and overwrite dialogs of the copy commands: their buttons,
// their close boxes, and the destination dialog's hidden file list.
#include "../support/DialogScript.h"
#include "../support/KelmoraTest.h"
#include "../support/PictureFiles.h"
#include "../support/ProgramCase.h"

#include "dialogs/Unit2.h"
#include "dialogs/Unit3.h"
#include "platform/lists/FileListBox.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

using namespace kelmora;
using namespace kelmora::test;

// Each test runs on a freshly created program and takes its dialogs from the shared state. A
// dialog is shown modally, answered by a simulated click, key press or close, and the result is
// then read from the state's DestCancelled or ReplaceChoice, not from the return value of exec.
// The last test shows no dialog: it points the directory list at a folder and reads the file list
// that follows it.
class TestCopyDialogs : public ProgramCase {
    Q_OBJECT

    // Shows the dialog modally and lets answer close it.
    void runModal(QDialog *dialog, std::function<void(QWidget *)> answer)
    {
        // exec blocks until the dialog closes, so the answer has to be queued before it. The
        // lambdas may capture locals of the test by reference, since the script ends with this
        // call.
        DialogScript script;
        script.then(std::move(answer));
        dialog->exec();
        QVERIFY(!dialog->isVisible());
    }

private slots:
    void init()
    {
        beginCase();
        QVERIFY(createProgramIn(m_tmp->path()));
    }
    void cleanup() { endCase(); }

    void destinationButtons()
    {
        TForm2 *f = state().Form2;
        runModal(f, [f](QWidget *) { QTest::mouseClick(f->btnCancel, Qt::LeftButton); });
        QCOMPARE(state().DestCancelled, true);
        // Cancel holds until OK is pressed in a later showing.
        runModal(f, [f](QWidget *) { QTest::mouseClick(f->btnOK, Qt::LeftButton); });
        QCOMPARE(state().DestCancelled, false);
    }

    void destinationCloseBoxMeansCancel_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close box") << false;
        QTest::newRow("Esc") << true;
    }
    void destinationCloseBoxMeansCancel()
    {
        QFETCH(bool, escape);
        TForm2 *f = state().Form2;
        // OK first brings the flag to false, so the true expected below can only come from the
        // close box or Esc.
        runModal(f, [f](QWidget *) { QTest::mouseClick(f->btnOK, Qt::LeftButton); });
        QCOMPARE(state().DestCancelled, false);
        runModal(f, [f, escape](QWidget *) {
            if (escape)
                QTest::keyClick(f, Qt::Key_Escape);
            else
                f->close();
        });
        QCOMPARE(state().DestCancelled, true);
    }

    void overwriteButtons_data()
    {
        QTest::addColumn<int>("button");
        for (int i = 1; i <= 4; ++i)
            QTest::addRow("btn%d", i) << i;
    }
    void overwriteButtons()
    {
        QFETCH(int, button);
        TForm3 *f = state().Form3;
        QPushButton *buttons[] = {f->btn1, f->btn2, f->btn3, f->btn4};
        // The rows count from 1 and the array from 0: row btn3 clicks buttons[2] and expects the
        // choice 3.
        runModal(f, [&](QWidget *) { QTest::mouseClick(buttons[button - 1], Qt::LeftButton); });
        QCOMPARE(int(state().ReplaceChoice), button);
    }

    void overwriteCloseBoxLeavesChoice()
    {
        TForm3 *f = state().Form3;
        QCOMPARE(state().ReplaceChoice, uint8_t(0));
        runModal(f, [f](QWidget *) { f->close(); });
        QCOMPARE(state().ReplaceChoice, uint8_t(0));
        // With a choice of 3 in place, the second close shows that closing keeps the previous
        // value and does not reset it to 0.
        runModal(f, [f](QWidget *) { QTest::mouseClick(f->btn3, Qt::LeftButton); });
        runModal(f, [f](QWidget *) { f->close(); });
        QCOMPARE(state().ReplaceChoice, uint8_t(3));
    }

    void hiddenListShowsEveryVisibleFile()
    {
        const QString dir = m_tmp->path() + QStringLiteral("/dest");
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/sub")));
        for (const char *n : {"@.KMD", "notes.txt", "b.JPG", ".hidden", "Kelmora.tmp"})
            QVERIFY(WriteBytes(dir + QLatin1Char('/') + QLatin1String(n), "x"));
        TFileListBox *l = state().Form2->FLB;
        // isHidden is used because isVisible would be false for any child of a dialog not yet
        // shown.
        QVERIFY(l->isHidden());
        QCOMPARE(l->Mask(), QStringLiteral("*.*"));
        state().Form2->DLB1->SetDirectory(dir);
        QStringList items;
        for (int i = 0; i < l->Count(); ++i)
            items << l->Item(i);
        // The dot file and the folder "sub" are left out. Case is ignored in the order: by plain
        // character codes "Kelmora.tmp" would come before "b.JPG".
        QCOMPARE(items, (QStringList{"@.KMD", "b.JPG", "Kelmora.tmp", "notes.txt"}));
    }
};

KELMORA_TEST_MAIN(TestCopyDialogs)
#include "tst_copydialogs.moc"
