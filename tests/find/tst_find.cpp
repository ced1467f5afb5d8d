// Find and Find Next through the real main window and find dialog.
#include "../support/KelmoraTest.h"
#include "../support/PictureFiles.h"
#include "../support/ProgramCase.h"
#include "ModalScript.h"

#include "platform/AnsiText.h"
#include "platform/Memo.h"
#include "platform/StatusBar.h"
#include "platform/lists/ListControls.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace kelmora;
using namespace kelmora::test;

namespace {

using Described = QList<QPair<QString, QString>>; // file name, description

// The folder's description file: one 513-byte record per picture.
QByteArray KmdFile(const Described &pictures)
{
    // Records are written in the order of the list and one after the other, so record i starts at
    // byte i * 513. The six entries of kPictures give 3078 bytes, since an empty description still
    // takes a whole record.
    QByteArray out;
    for (const auto &[name, text] : pictures) {
        TDescRecord r;
        r.FileName.Assign(ToAnsi(name, 255));
        r.Description.Assign(ToAnsi(text, 255));
        // The struct is written as it lies in memory, so its layout has to be that of the file: a
        // member added to it or padding between members would shift every later record.
        out.append(reinterpret_cast<const char *>(&r), sizeof r);
    }
    return out;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, so a contains() check on it fails like
    // any other wrong content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The pictures of the folder, in list order, with their descriptions.
const Described kPictures = {
    {QStringLiteral("a.bmp"), QStringLiteral("Sunset at the BEACH")},
    {QStringLiteral("b.bmp"), QString()},
    {QStringLiteral("c.bmp"), QStringLiteral("beach party")},
    {QStringLiteral("d.bmp"), QStringLiteral("Grandma's Café")},
    {QStringLiteral("e.bmp"), QStringLiteral("BeAcH, sunset")},
    {QStringLiteral("holiday.bmp"), QStringLiteral("Paris, 東京")},
};

} // namespace

// Each test starts the program on a folder whose files, list entries and records share one order,
// so record 2 is also entry 2 until something is deleted. Commands are triggered through the
// window's actions while a ModalScript answers the dialogs, and the checks then read the caption,
// selection, status panel and program state. LastFoundIndex holds a record number, not a list
// position.
class FindTest : public ProgramCase {
    Q_OBJECT

    static int recordOf(const QString &name)
    {
        // The position in kPictures is the expected record number, as KmdFile() writes the records
        // in that order. A name that is not there gives -1.
        for (int i = 0; i < kPictures.size(); ++i)
            if (kPictures[i].first == name)
                return i;
        return -1;
    }
    // Pictures and description file are complete before the program starts. A failed check in here
    // returns to the calling test, which goes on running although the failure is recorded.
    void startIn(const QString &dir, const Described &pictures)
    {
        QVERIFY(QDir().mkpath(dir));
        // Each picture gets a width of its own, 10 to 15 pixels for the six of kPictures.
        for (int i = 0; i < pictures.size(); ++i)
            QVERIFY(WriteBytes(dir + QLatin1Char('/') + pictures[i].first, MakeBmp(10 + i, 10)));
        QVERIFY(WriteBytes(dir + QStringLiteral("/@.KMD"), KmdFile(pictures)));
        startProgramIn(dir);
        // An equal count also shows that the description file itself is not listed as a picture.
        QCOMPARE(form()->FLB->Count(), pictures.size());
    }
    // Runs Find with the dialog answered by text and OK; returns the boxes shown.
    QStringList find(const QString &text)
    {
        // The script has to exist before the trigger, which returns only when the command's
        // dialogs are closed. Its timer fires inside their event loops and answers them from
        // there.
        ModalScript script;
        script.Find(text);
        form()->Find->trigger();
        return script.Texts();
    }
    QStringList findNext()
    {
        // No find dialog is scripted because Find Next takes its text from the edit of the
        // existing one. Message boxes are answered with OK.
        ModalScript script;
        form()->FindNext1->trigger();
        return script.Texts();
    }

private slots:
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void match_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown"); // empty: not found
        QTest::newRow("small letters find capitals") << "beach"
                                                     << "a.bmp";
        QTest::newRow("small letters find mixed case") << "sunset at"
                                                       << "a.bmp";
        QTest::newRow("capitals find small letters") << "PARTY"
                                                     << "c.bmp";
        QTest::newRow("mixed case") << "bEaCh,"
                                    << "e.bmp";
        // Only A to Z are matched without regard to case. "café" becomes "CAFé" and meets the é of
        // the description, while the É of the next row stays a different character.
        QTest::newRow("é in its own case") << "café"
                                           << "d.bmp";
        QTest::newRow("É not for é") << "CAFÉ"
                                     << "";
        // Windows-1252 lacks these characters, but the description and the searched text go
        // through the same ToAnsi() conversion, so they still meet.
        QTest::newRow("text that Windows-1252 cannot hold") << "東京"
                                                            << "holiday.bmp";
        // The word is in holiday.bmp's name but not in its description, so this row fails if names
        // are searched too.
        QTest::newRow("only in a file name") << "holiday"
                                             << "";
        QTest::newRow("only in an extension") << "bmp"
                                              << "";
        // An empty text counts as not found. A plain substring search would match the very first
        // record.
        QTest::newRow("empty text") << ""
                                    << "";
        QTest::newRow("control characters") << "\t\x01\x1b"
                                            << "";
        // Far longer than the 255 characters that KmdFile() allows a description, so it cannot
        // occur in any of them.
        QTest::newRow("10,000 characters") << QString(10000, QLatin1Char('b')) << "";
        QTest::newRow("outside Windows-1252") << "😀 ☃"
                                              << "";
        // Half of a surrogate pair is not valid text by itself. It has to go through the
        // conversion and end as an ordinary miss.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << "";
    }
    void match()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        startIn(m_tmp->path() + QStringLiteral("/pics"), kPictures);
        const QStringList boxes = find(text);
        if (shown.isEmpty()) {
            QCOMPARE(boxes, QStringList{QStringLiteral("Sorry, text not found")});
            QCOMPARE(selectedNames(), QStringList());
            // 0 is the value before any hit, but also the record of a.bmp, so the index alone does
            // not tell a miss from a hit there. The empty selection does.
            QCOMPARE(state().LastFoundIndex, 0);
        } else {
            QCOMPARE(boxes, QStringList());
            QCOMPARE(form()->windowTitle(), shown);
            QCOMPARE(state().LastFile, file(shown));
            QCOMPARE(selectedNames(), QStringList{shown});
            QCOMPARE(panel(2), QStringLiteral("Selected: 1"));
            QCOMPARE(state().LastFoundIndex, recordOf(shown));
            // The memo is compared with the stored bytes converted back, so it must show the
            // description of the very record that was hit.
            QCOMPARE(form()->txtDesc->Text(),
                FromAnsi(state().SourceDescs.Records[size_t(state().LastFoundIndex)].Description.Bytes()));
        }
        // Checked after hits and misses alike: the searched text is kept in capitals either way,
        // for example "bEaCh," as "BEACH,".
        QCOMPARE(state().SearchText, UpperAZ(ToAnsi(text)));
        // The dialog keeps the text for the next use.
        QCOMPARE(state().Form4->Edit1->text(), text);
    }

    void messageBoxes()
    {
        startIn(m_tmp->path() + QStringLiteral("/pics"), kPictures);
        // One script spans both commands, so its list holds the box of Find first and that of Find
        // Next second.
        ModalScript script;
        script.Find(QStringLiteral("nowhere"));
        form()->Find->trigger();
        form()->FindNext1->trigger();
        QCOMPARE(script.Boxes().size(), 2);
        QCOMPARE(script.Boxes()[0].title, QStringLiteral("Error"));
        QCOMPARE(script.Boxes()[0].icon, QMessageBox::Critical);
        QCOMPARE(script.Boxes()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(script.Boxes()[1].text, QStringLiteral("Sorry, no more text found"));
        QCOMPARE(script.Boxes()[1].title, QStringLiteral("Information"));
        QCOMPARE(script.Boxes()[1].icon, QMessageBox::Information);
        QCOMPARE(script.Boxes()[1].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void emptyTextFindNext()
    {
        startIn(m_tmp->path() + QStringLiteral("/pics"), kPictures);
        QCOMPARE(find(QString()), QStringList{QStringLiteral("Sorry, text not found")});
        QCOMPARE(findNext(), QStringList{QStringLiteral("Sorry, no more text found")});
        QCOMPARE(selectedNames(), QStringList());
    }

    void folderWithoutPictures()
    {
        startIn(m_tmp->path() + QStringLiteral("/empty"), {});
        QCOMPARE(find(QStringLiteral("beach")), QStringList{QStringLiteral("Sorry, text not found")});
        // Read after Find has run, so the comparison below covers only what Find Next does to the
        // panel.
        const QString p2 = panel(2);
        QCOMPARE(findNext(), QStringList{QStringLiteral("Sorry, no more text found")});
        QCOMPARE(panel(2), p2);
    }

    void walkWithFindNext()
    {
        startIn(m_tmp->path() + QStringLiteral("/pics"), kPictures);
        // "sunset" is in records 0 and 4, so Find stops at 0 and the first Find Next at 4.
        QCOMPARE(find(QStringLiteral("sunset")), QStringList());
        QCOMPARE(form()->windowTitle(), QStringLiteral("a.bmp"));
        QCOMPARE(state().LastFoundIndex, 0);
        QCOMPARE(findNext(), QStringList());
        QCOMPARE(form()->windowTitle(), QStringLiteral("e.bmp"));
        QCOMPARE(state().LastFoundIndex, 4);
        // A hit adds to the selection and does not replace it, so the first hit stays selected.
        QCOMPARE(selectedNames(), (QStringList{QStringLiteral("a.bmp"), QStringLiteral("e.bmp")}));
        QCOMPARE(panel(2), QStringLiteral("Selected: 2"));
        // After the last hit every further Find Next reports the same and
        // keeps the index.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(findNext(), QStringList{QStringLiteral("Sorry, no more text found")});
            QCOMPARE(state().LastFoundIndex, 4);
            QCOMPARE(form()->windowTitle(), QStringLiteral("e.bmp"));
        }
        // A new text goes on after the last hit; a Find starts at the top again.
        QCOMPARE(findNext(), QStringList{QStringLiteral("Sorry, no more text found")});
        // Find Next reads the edit afresh each time. The last hit was record 4, so the scan goes
        // on at record 5, which holds "Paris".
        state().Form4->Edit1->setText(QStringLiteral("paris"));
        QCOMPARE(findNext(), QStringList());
        QCOMPARE(form()->windowTitle(), QStringLiteral("holiday.bmp"));
        QCOMPARE(state().LastFoundIndex, 5);
        QCOMPARE(findNext(), QStringList{QStringLiteral("Sorry, no more text found")}); // no record after it
        QCOMPARE(find(QStringLiteral("beach")), QStringList());
        // "beach" is in records 0, 2 and 4. Find goes back to 0 although the last hit was 5, and
        // Find Next then moves on to 2.
        QCOMPARE(state().LastFoundIndex, 0);
        QCOMPARE(findNext(), QStringList());
        QCOMPARE(state().LastFoundIndex, 2);
    }

    void findNextBeforeAnyHitStartsAtRecordOne()
    {
        startIn(m_tmp->path() + QStringLiteral("/pics"), kPictures);
        state().Form4->Edit1->setText(QStringLiteral("sunset")); // record 0 matches, but is not looked at
        // The index is 0 before any hit and the scan starts one after it, at record 1, so the
        // first match it meets is record 4.
        QCOMPARE(findNext(), QStringList());
        QCOMPARE(form()->windowTitle(), QStringLiteral("e.bmp"));
    }

    void cancelled_data()
    {
        QTest::addColumn<int>("how"); // 0 Cancel, 1 Esc, 2 close box after an earlier Cancel
        QTest::newRow("Cancel") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("close box") << 2;
    }
    void cancelled()
    {
        QFETCH(int, how);
        startIn(m_tmp->path() + QStringLiteral("/pics"), kPictures);
        // A marker that any search would overwrite, so finding it unchanged below proves that no
        // search ran.
        state().SearchText = "BEFORE";
        ModalScript script;
        // The close box keeps the outcome of the last button pressed, so this row needs an earlier
        // Cancel to count as cancelled.
        if (how == 2) {
            script.Find(QStringLiteral("beach"), ModalScript::PressCancel());
            form()->Find->trigger();
        }
        script.Find(QStringLiteral("party"),
            how == 0       ? ModalScript::PressCancel()
                : how == 1 ? ModalScript::PressKey(Qt::Key_Escape)
                           : ModalScript::CloseBox());
        form()->Find->trigger();
        QCOMPARE(script.FindDialogsShown(), how == 2 ? 2 : 1);
        QCOMPARE(script.Texts(), QStringList());
        QCOMPARE(state().FindConfirmed, 0);
        QCOMPARE(state().SearchText, QByteArray("BEFORE"));
        QCOMPARE(selectedNames(), QStringList());
        QCOMPARE(state().LastFile, QString());
        QVERIFY(state().Form4->isHidden());

        // Find Next then searches for the text typed into the cancelled dialog.
        QCOMPARE(findNext(), QStringList());
        QCOMPARE(form()->windowTitle(), QStringLiteral("c.bmp"));
        // The text left in the edit replaces the marker only now, in capitals, and record 2 is the
        // hit.
        QCOMPARE(state().SearchText, QByteArray("PARTY"));
    }

    void enterAndCloseBoxAfterOK()
    {
        startIn(m_tmp->path() + QStringLiteral("/pics"), kPictures);
        ModalScript script;
        // The key goes to the edit, not to a button, so this checks that Enter there confirms the
        // dialog.
        script.Find(QStringLiteral("party"), ModalScript::PressKey(Qt::Key_Return));
        form()->Find->trigger();
        QCOMPARE(state().FindConfirmed, 1);
        QCOMPARE(form()->windowTitle(), QStringLiteral("c.bmp"));
        // The close box leaves the outcome of the last button: OK, so it searches.
        script.Find(QStringLiteral("sunset"), ModalScript::CloseBox());
        form()->Find->trigger();
        // "sunset" also occurs in a later record, but Find starts at the top and so reaches a.bmp
        // even though c.bmp was the last hit.
        QCOMPARE(form()->windowTitle(), QStringLiteral("a.bmp"));
        QCOMPARE(script.Texts(), QStringList());
    }

    void dialogPutsTheFocusIntoTheEdit()
    {
        startIn(m_tmp->path() + QStringLiteral("/pics"), kPictures);
        ModalScript script;
        bool focused = false;
        // The wait runs the event loop, so the script's timer fires meanwhile, and poll() ignores
        // the dialog it is already handling. If the wait fails, only the lambda returns and the
        // flag stays false. The next poll then cancels the dialog, as no action is left.
        script.FindAs([&focused](TForm4 *f) {
            QTRY_VERIFY_WITH_TIMEOUT(f->Edit1->hasFocus(), 5000);
            focused = true;
            f->CancelBtn->click();
        });
        form()->Find->trigger();
        QVERIFY(focused);
    }

    void hitOnTheShownPicture()
    {
        startIn(m_tmp->path() + QStringLiteral("/pics"), kPictures);
        clickEntry(2);
        QCOMPARE(form()->windowTitle(), QStringLiteral("c.bmp"));
        // Deselected without hiding the picture, so that the selection checked below can only come
        // from the hit.
        form()->FLB->SetSelected(2, false);
        form()->setWindowTitle(QStringLiteral("marker")); // a reload would set the caption again
        QCOMPARE(find(QStringLiteral("party")), QStringList());
        QCOMPARE(form()->windowTitle(), QStringLiteral("marker"));
        QCOMPARE(selectedNames(), QStringList{QStringLiteral("c.bmp")});
        QCOMPARE(panel(2), QStringLiteral("Selected: 1"));
        QCOMPARE(state().LastFoundIndex, 2);
    }

    void earlierSelectionsStay()
    {
        startIn(m_tmp->path() + QStringLiteral("/pics"), kPictures);
        clickEntry(1);
        // With Control the click adds entry 3 to entry 1. The hit on entry 2 must then make three
        // selected, not one.
        clickEntry(3, Qt::ControlModifier);
        QCOMPARE(panel(2), QStringLiteral("Selected: 2"));
        QCOMPARE(find(QStringLiteral("party")), QStringList());
        QCOMPARE(
            selectedNames(), (QStringList{QStringLiteral("b.bmp"), QStringLiteral("c.bmp"), QStringLiteral("d.bmp")}));
        QCOMPARE(panel(2), QStringLiteral("Selected: 3"));
        QCOMPARE(form()->windowTitle(), QStringLiteral("c.bmp"));
    }

    // Records keep their indexes after deletions while the list entries move:
    // a hit is taken by its name, and a hit whose file is gone is passed over.
    void hitsAfterDeletions()
    {
        startIn(m_tmp->path() + QStringLiteral("/pics"), kPictures);
        clickEntry(0);
        clickEntry(1, Qt::ControlModifier);
        {
            ModalScript script;
            script.Answer(QMessageBox::Yes);
            form()->Delete1->trigger();
            QCOMPARE(script.Texts(), QStringList{QStringLiteral("Are you sure you wish to delete 2 files?")});
        }
        QCOMPARE(form()->FLB->Count(), 4);
        // Deleting takes entries from the list but keeps all six records, so record numbers and
        // list positions differ from here on.
        QCOMPARE(state().SourceDescs.Records.size(), size_t(6));
        // a.bmp (record 0) matches but is gone; c.bmp is record 2 and entry 0.
        QCOMPARE(find(QStringLiteral("beach")), QStringList());
        QCOMPARE(form()->windowTitle(), QStringLiteral("c.bmp"));
        QCOMPARE(selectedNames(), QStringList{QStringLiteral("c.bmp")});
        QCOMPARE(state().LastFoundIndex, 2);
        QCOMPARE(findNext(), QStringList());
        QCOMPARE(form()->windowTitle(), QStringLiteral("e.bmp"));
        QCOMPARE(selectedNames(), (QStringList{QStringLiteral("c.bmp"), QStringLiteral("e.bmp")}));
        QCOMPARE(state().LastFoundIndex, 4);
        // holiday.bmp is record 5 but entry 3: beyond the index range of the
        // list for its record, found by name.
        state().Form4->Edit1->setText(QStringLiteral("paris"));
        QCOMPARE(findNext(), QStringList());
        QCOMPARE(form()->windowTitle(), QStringLiteral("holiday.bmp"));
        // The list is now c, d, e and holiday, which puts record 5 at entry 3.
        QCOMPARE(form()->FLB->Selected(3), true);
        // Only deleted files match: nothing is found.
        QCOMPARE(find(QStringLiteral("sunset at")), QStringList{QStringLiteral("Sorry, text not found")});
        // A Find without a hit leaves the index at the last hit, 5, and does not set it back to 0.
        QCOMPARE(state().LastFoundIndex, 5);
    }

    void pictureThatCannotBeOpened()
    {
        startIn(m_tmp->path() + QStringLiteral("/pics"), kPictures);
        // The list still has the entry and the record still matches, so the search gets as far as
        // loading the picture and fails there.
        QVERIFY(QFile::remove(file(QStringLiteral("c.bmp")))); // behind the program's back
        const QString p2 = panel(2);
        ModalScript script;
        script.Find(QStringLiteral("party"));
        form()->Find->trigger();
        // The picture component's error, shown by the top-level handler.
        QCOMPARE(script.Boxes().size(), 1);
        QCOMPARE(script.Boxes()[0].title, QStringLiteral("Kelmora"));
        QCOMPARE(script.Boxes()[0].icon, QMessageBox::Critical);
        // The failed load stops the command before the hit is recorded: selection, index and panel
        // stay as they were.
        QCOMPARE(selectedNames(), QStringList());
        QCOMPARE(state().LastFoundIndex, 0);
        QCOMPARE(panel(2), p2);
    }

    // An edit still being typed is stored for the picture it was typed for
    // before a hit shows another picture.
    void editCommittedBeforeAHit()
    {
        startIn(m_tmp->path() + QStringLiteral("/pics"), kPictures);
        clickEntry(1); // b.bmp, no description
        form()->txtDesc->setFocus();
        QTRY_VERIFY(form()->txtDesc->hasFocus());
        QTest::keyClicks(form()->txtDesc, QStringLiteral("typed for b"));
        // The flag shows that the edit is still pending, so the search has to be what commits it.
        QVERIFY(state().DescDirty);
        QCOMPARE(find(QStringLiteral("party")), QStringList());
        QCOMPARE(form()->windowTitle(), QStringLiteral("c.bmp"));
        QCOMPARE(state().SourceDescs.Records[1].Description.Bytes(), QByteArray("typed for b"));
        // The typed text must not end up in the record of the picture that the hit shows.
        QCOMPARE(state().SourceDescs.Records[2].Description.Bytes(), QByteArray("beach party"));
        QCOMPARE(form()->txtDesc->Text(), QStringLiteral("beach party"));
        // Saved in the folder's file too.
        const QByteArray kmd = ReadAll(file(QStringLiteral("@.KMD")));
        QVERIFY(kmd.contains("typed for b"));
        // The same by Find Next.
        // The main window is active again, the focus still in the memo.
        form()->activateWindow();
        QTRY_VERIFY(form()->txtDesc->hasFocus());
        // The cursor goes to the end first, so that the typed text is appended: "beach party"
        // becomes "beach party and c".
        QTest::keyClick(form()->txtDesc, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(form()->txtDesc, QStringLiteral(" and c"));
        state().Form4->Edit1->setText(QStringLiteral("sunset"));
        QCOMPARE(findNext(), QStringList());
        QCOMPARE(form()->windowTitle(), QStringLiteral("e.bmp"));
        QCOMPARE(state().SourceDescs.Records[2].Description.Bytes(), QByteArray("beach party and c"));
    }

    // The text just typed, not yet committed, holds what is searched for: the
    // edit is committed before the scan, so its picture is the hit.
    void typedTextIsFound()
    {
        startIn(m_tmp->path() + QStringLiteral("/pics"), kPictures);
        clickEntry(1); // b.bmp, no description
        form()->txtDesc->setFocus();
        QTRY_VERIFY(form()->txtDesc->hasFocus());
        QTest::keyClicks(form()->txtDesc, QStringLiteral("zebra"));
        // Only the uncommitted memo holds "zebra" at this point. A scan of the records before the
        // commit would miss it.
        QCOMPARE(find(QStringLiteral("zebra")), QStringList());
        QCOMPARE(form()->windowTitle(), QStringLiteral("b.bmp"));
        QCOMPARE(state().LastFoundIndex, 1);
        QVERIFY(ReadAll(file(QStringLiteral("@.KMD"))).contains("zebra"));
        // Find Next the same: d.bmp (record 3) comes after the last hit.
        form()->activateWindow();
        // The find dialog had taken the activation, and the memo can only get the focus back while
        // its window is active.
        QVERIFY(QTest::qWaitForWindowActive(form()));
        // Clicking an entry leaves the index of the last hit at 1, so Find Next scans from record
        // 2 and reaches record 3.
        clickEntry(3);
        form()->txtDesc->setFocus();
        QTRY_VERIFY(form()->txtDesc->hasFocus());
        QTest::keyClick(form()->txtDesc, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(form()->txtDesc, QStringLiteral(" zebra"));
        QCOMPARE(findNext(), QStringList());
        QCOMPARE(form()->windowTitle(), QStringLiteral("d.bmp"));
        QCOMPARE(state().LastFoundIndex, 3);
    }

    // Both ways out are tried with an edit still pending, as closing the window is the last chance
    // to store it.
    void editCommittedWhenTheWindowCloses_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("Exit menu item") << true;
        QTest::newRow("close box") << false;
    }
    void editCommittedWhenTheWindowCloses()
    {
        QFETCH(bool, byMenu);
        startIn(m_tmp->path() + QStringLiteral("/pics"), kPictures);
        clickEntry(3);
        form()->txtDesc->setFocus();
        QTRY_VERIFY(form()->txtDesc->hasFocus());
        QTest::keyClick(form()->txtDesc, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(form()->txtDesc, QStringLiteral(" typed"));
        if (byMenu)
            form()->Exit1->trigger();
        else
            form()->close();
        QVERIFY(!form()->isVisible());
        // The expected text is converted first because the file holds ANSI bytes: é is one byte
        // there but two in UTF-8, so a UTF-8 literal would not be found.
        QVERIFY(ReadAll(file(QStringLiteral("@.KMD"))).contains(ToAnsi(QStringLiteral("Grandma's Café typed"))));
    }
};

KELMORA_TEST_MAIN(FindTest)
#include "tst_find.moc"
