// The delete command through the real main window: the confirmation, the
// deletions from the last entry down, the failures, and the folder's
// description file once no picture is left.
#include "../support/ChildTest.h"
#include "../support/DialogScript.h"
#include "../support/KelmoraTest.h"
#include "../support/PictureFiles.h"
#include "../support/ProgramCase.h"

#include "platform/FileIO.h"
#include "platform/Memo.h"
#include "platform/StatusBar.h"
#include "platform/lists/FileListBox.h"
#include "platform/picture/ImageControl.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace kelmora;
using namespace kelmora::test;

namespace {

// Already in the order in which the list shows them, so row 0 is a.bmp and row 3 is d.bmp, and the
// list can be compared with this one directly.
const QStringList kNames
    = {QStringLiteral("a.bmp"), QStringLiteral("b.bmp"), QStringLiteral("c.bmp"), QStringLiteral("d.bmp")};

// One marked file is named by its full path, several by their number: "3 files" gives "Are you
// sure you wish to delete 3 files?".
QString Confirmation(const QString &what)
{
    return QStringLiteral("Are you sure you wish to delete ") + what + QLatin1Char('?');
}

} // namespace

// A typical test fills a folder with small bitmaps, starts the program in it, marks rows,
// registers the answers in a DialogScript and then triggers Delete1 or sends the Delete key to the
// list. It then compares four views that have to agree: the list, the files on disk, the boxes
// shown and the status panels, where panel 2 tells the selection and panel 3 the total.
class DeleteTest : public ProgramCase {
    Q_OBJECT

    // The folder's files but the settings file, which the program writes in its start folder.
    QStringList filesOnDisk()
    {
        // Hidden files are included and the result is sorted, so an unexpected leftover shows up
        // and lists can be compared exactly.
        QStringList files = QDir(m_dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        files.removeAll(QStringLiteral("Kelmora.INI"));
        return files;
    }

    // QVERIFY leaves the function when it fails, so this helper has to return void. The width of
    // 12 is checked again in shownPictureDeleted.
    static void makeFolder(const QString &dir, const QStringList &names, bool withKmd = true)
    {
        QVERIFY(QDir().mkpath(dir));
        for (const QString &n : names)
            QVERIFY(WriteBytes(dir + QLatin1Char('/') + n, MakeBmp(12, 8)));
        if (withKmd)
            QVERIFY(WriteBytes(dir + QStringLiteral("/@.KMD"), QByteArray()));
    }
    void startIn(const QString &dir) { startProgramIn(dir); }
    // Adds marks and clears none: select({1}) followed by select({0, 3}) leaves three rows marked.
    void select(const QList<int> &rows)
    {
        for (int r : rows)
            form()->FLB->SetSelected(r, true);
    }

private slots:
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void nothingSelected()
    {
        makeFolder(m_tmp->path() + QStringLiteral("/pics"), kNames);
        startIn(m_tmp->path() + QStringLiteral("/pics"));
        // Kept as they are before the command, so the test needs no assumption about their text.
        const QString p2 = panel(2), p3 = panel(3);
        DialogScript boxes;
        // Both ways into the command are tried, since each has to cope with an empty selection.
        form()->Delete1->trigger();
        QTest::keyClick(form()->FLB, Qt::Key_Delete);
        // Lets anything still queued be delivered before the test claims that no box came up.
        QCoreApplication::processEvents();
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(entries(), kNames);
        // The one extra file is the description file @.KMD: with pictures still listed it has to
        // stay.
        QCOMPARE(filesOnDisk().size(), kNames.size() + 1);
        QCOMPARE(panel(2), p2);
        QCOMPARE(panel(3), p3);
    }

    void emptyFolder_data()
    {
        // The row decides only how the command is started; the outcome must be the same.
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Delete key") << true;
        QTest::newRow("menu item") << false;
    }
    void emptyFolder()
    {
        QFETCH(bool, byKey);
        makeFolder(m_tmp->path() + QStringLiteral("/empty"), {});
        // A file that is not a picture does not count as an entry, so the folder is empty for the
        // list though not on disk.
        QVERIFY(WriteBytes(m_tmp->path() + QStringLiteral("/empty/notes.txt"), "kept"));
        startIn(m_tmp->path() + QStringLiteral("/empty"));
        QVERIFY(QFile::exists(file(QStringLiteral("@.KMD"))));
        DialogScript boxes;
        if (byKey) {
            form()->FLB->setFocus();
            QTest::keyClick(form()->FLB, Qt::Key_Delete);
        } else {
            form()->Delete1->trigger();
        }
        // The description file goes without a question, and the other file stays.
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(filesOnDisk(), QStringList{QStringLiteral("notes.txt")});
        // Again, with no description file left: nothing happens.
        form()->Delete1->trigger();
        QCOMPARE(boxes.texts(), QStringList());
    }

    void answerNo()
    {
        makeFolder(m_tmp->path() + QStringLiteral("/pics"), kNames);
        startIn(m_tmp->path() + QStringLiteral("/pics"));
        clickEntry(1);
        const QString p2 = panel(2), p3 = panel(3);
        DialogScript script;
        script.press(QMessageBox::No);
        form()->Delete1->trigger();
        // Checked before front(), which needs at least one box.
        QCOMPARE(script.boxes().size(), 1);
        const Showing box = script.boxes().front();
        // A single marked file is shown with its full path, not as "1 files".
        QCOMPARE(box.text, Confirmation(file(QStringLiteral("b.bmp"))));
        QCOMPARE(box.title, QStringLiteral("Confirm"));
        QCOMPARE(box.icon, QMessageBox::Question);
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(entries(), kNames);
        // Declining leaves the mark in place, so the same command can be given again.
        QCOMPARE(selectedNames(), QStringList{QStringLiteral("b.bmp")});
        QCOMPARE(filesOnDisk().size(), kNames.size() + 1);
        QCOMPARE(panel(2), p2);
        QCOMPARE(panel(3), p3);
    }

    void severalDeleted()
    {
        makeFolder(m_tmp->path() + QStringLiteral("/pics"), kNames);
        startIn(m_tmp->path() + QStringLiteral("/pics"));
        select({0, 2, 3});
        // Cleared explicitly so that exactly rows 0, 2 and 3 are marked, whatever was marked after
        // the start.
        form()->FLB->SetSelected(1, false);
        DialogScript script;
        script.press(QMessageBox::Yes);
        // Created after the marking, so it counts only what the deletion itself emits.
        QSignalSpy changes(form()->FLB, &TFileListBox::Change);
        form()->Delete1->trigger();
        QCOMPARE(script.texts(), QStringList{Confirmation(QStringLiteral("3 files"))});
        QCOMPARE(entries(), QStringList{QStringLiteral("b.bmp")});
        QCOMPARE(selectedNames(), QStringList());
        // One picture is left, so the description file is kept.
        QCOMPARE(filesOnDisk(), (QStringList{QStringLiteral("@.KMD"), QStringLiteral("b.bmp")}));
        QCOMPARE(panel(2), QStringLiteral("Selected: NONE"));
        QCOMPARE(panel(3), QStringLiteral("Total files: 1"));
        QCOMPARE(changes.size(), 0);
        // The records of the deleted files stay until the next load.
        QCOMPARE(state().SourceDescs.Records.size(), size_t(4));
    }

    void remainingEntriesKeepTheirMarks()
    {
        makeFolder(m_tmp->path() + QStringLiteral("/pics"), kNames);
        startIn(m_tmp->path() + QStringLiteral("/pics"));
        select({1});
        // Removed behind the program's back: the list still holds the row, and its mark stays when
        // the next two are added.
        QVERIFY(QFile::remove(file(QStringLiteral("b.bmp")))); // fails: already gone
        select({0, 3});
        DialogScript script;
        // While the failure is reported, the list and its total are those of
        // a walk from the last entry down: d.bmp is gone, a.bmp not yet.
        QStringList listedAtBox;
        // Filled in by the callback while the failure box is open, so both variables have to exist
        // before the command is triggered.
        QString totalAtBox;
        // Yes answers the confirmation, and the callback handles the next box. Rows 3, 1 and 0 are
        // marked: d.bmp is deleted, b.bmp fails and brings up the box, and a.bmp follows once it
        // is closed.
        script.press(QMessageBox::Yes).then([&](QWidget *box) {
            listedAtBox = entries();
            totalAtBox = panel(3);
            // The callback replaces the plain answer, so it has to press the button itself or the
            // box would stay open.
            DialogScript::Press(QMessageBox::Ok)(box);
        });
        form()->Delete1->trigger();
        QCOMPARE(script.texts(),
            (QStringList{Confirmation(QStringLiteral("3 files")), QStringLiteral("I could not delete b.bmp!")}));
        QCOMPARE(listedAtBox, (QStringList{QStringLiteral("a.bmp"), QStringLiteral("b.bmp"), QStringLiteral("c.bmp")}));
        // Four entries less d.bmp: the total is already updated for each deletion and not just at
        // the end.
        QCOMPARE(totalAtBox, QStringLiteral("Total files: 3"));
        QCOMPARE(entries(), (QStringList{QStringLiteral("b.bmp"), QStringLiteral("c.bmp")}));
        // The failed entry stays listed and marked, while the panel below reads "Selected: NONE"
        // all the same.
        QCOMPARE(selectedNames(), QStringList{QStringLiteral("b.bmp")});
        QCOMPARE(panel(2), QStringLiteral("Selected: NONE"));
        QCOMPARE(panel(3), QStringLiteral("Total files: 2"));
        QCOMPARE(script.boxes()[1].title, QStringLiteral("Kelmora"));
    }

    void everythingDeleted()
    {
        makeFolder(m_tmp->path() + QStringLiteral("/pics"), kNames);
        QVERIFY(WriteBytes(m_tmp->path() + QStringLiteral("/pics/readme.txt"), "kept"));
        startIn(m_tmp->path() + QStringLiteral("/pics"));
        // A click and a Shift-click mark the whole range from row 0 to row 3, and the panel
        // confirms the four before the command runs.
        clickEntry(0);
        clickEntry(3, Qt::ShiftModifier);
        QCOMPARE(panel(2), QStringLiteral("Selected: 4"));
        DialogScript script;
        script.press(QMessageBox::Yes);
        form()->FLB->setFocus();
        QTest::keyClick(form()->FLB, Qt::Key_Delete);
        QCOMPARE(script.texts(), QStringList{Confirmation(QStringLiteral("4 files"))});
        QCOMPARE(form()->FLB->Count(), 0);
        QCOMPARE(panel(3), QStringLiteral("Total files: 0"));
        QCOMPARE(panel(2), QStringLiteral("Selected: NONE"));
        // With the last picture gone the description file is removed too; the text file is not
        // touched.
        QCOMPARE(filesOnDisk(), QStringList{QStringLiteral("readme.txt")});
    }

    void shownPictureDeleted()
    {
        makeFolder(m_tmp->path() + QStringLiteral("/pics"), kNames);
        startIn(m_tmp->path() + QStringLiteral("/pics"));
        clickEntry(2);
        // Record and text box get a text of their own, because the description file is empty and a
        // cleared box could not be told from an untouched one.
        state().SourceDescs.Records[2].Description.Assign("kept on show");
        form()->txtDesc->SetText(QStringLiteral("kept on show"));
        const QString p0 = panel(0), p1 = panel(1);
        DialogScript script;
        script.press(QMessageBox::Yes);
        form()->Delete1->trigger();
        QCOMPARE(script.texts(), QStringList{Confirmation(file(QStringLiteral("c.bmp")))});
        QVERIFY(!QFile::exists(file(QStringLiteral("c.bmp"))));
        // Deleting the shown picture does not clear the display: title, image, description and
        // panels stay, and LastFile goes on naming a file that no longer exists.
        QCOMPARE(form()->windowTitle(), QStringLiteral("c.bmp"));
        QCOMPARE(form()->Image1->Picture().Width(), 12);
        QCOMPARE(form()->txtDesc->Text(), QStringLiteral("kept on show"));
        QCOMPARE(state().LastFile, file(QStringLiteral("c.bmp")));
        QCOMPARE(panel(0), p0);
        QCOMPARE(panel(1), p1);
    }

    void deleteKeyWithModifiers_data()
    {
        // Passed as int and turned back into flags at the key click.
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Shift") << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl") << int(Qt::ControlModifier);
        QTest::newRow("Alt") << int(Qt::AltModifier);
        QTest::newRow("Ctrl+Alt+Shift") << int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        QTest::newRow("keypad") << int(Qt::KeypadModifier);
    }
    void deleteKeyWithModifiers()
    {
        QFETCH(int, modifiers);
        makeFolder(m_tmp->path() + QStringLiteral("/pics"), kNames);
        startIn(m_tmp->path() + QStringLiteral("/pics"));
        clickEntry(0);
        DialogScript script;
        script.press(QMessageBox::Yes);
        QTest::keyClick(form()->FLB, Qt::Key_Delete, Qt::KeyboardModifiers(modifiers));
        // Every modifier leads to the same confirmation; none of them skips the question.
        QCOMPARE(script.texts(), QStringList{Confirmation(file(QStringLiteral("a.bmp")))});
        QCOMPARE(entries(), kNames.mid(1));
    }

    void otherKeysDeleteNothing()
    {
        makeFolder(m_tmp->path() + QStringLiteral("/pics"), kNames);
        startIn(m_tmp->path() + QStringLiteral("/pics"));
        // An entry is marked, so a key wrongly taken for Delete would bring up a box.
        clickEntry(0);
        DialogScript boxes;
        for (Qt::Key k : {Qt::Key_Backspace, Qt::Key_Period, Qt::Key_X})
            QTest::keyClick(form()->FLB, k);
        QCoreApplication::processEvents();
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(entries(), kNames);
    }

    // Mend: the description file of another folder is never deleted, even when
    // the Source side still names it after a load that failed half-way.
    void onlyThisFoldersDescriptionFile()
    {
        makeFolder(m_tmp->path() + QStringLiteral("/empty"), {});
        makeFolder(m_tmp->path() + QStringLiteral("/other"), {QStringLiteral("x.bmp")});
        startIn(m_tmp->path() + QStringLiteral("/empty"));
        // Imitates such a state by hand: the list belongs to one folder, the path to another.
        // Neither description file may then be deleted.
        state().SourceDescs.FilePath = m_tmp->path() + QStringLiteral("/other/@.KMD");
        form()->Delete1->trigger();
        QVERIFY(QFile::exists(m_tmp->path() + QStringLiteral("/other/@.KMD")));
        QVERIFY(QFile::exists(file(QStringLiteral("@.KMD"))));
        // A spelling of this folder's file that is not the one the load makes
        // does not count either.
        state().SourceDescs.FilePath = m_dir + QStringLiteral("/./@.KMD");
        // "/./@.KMD" leads to the same file, yet the file has to stay: what counts is the text of
        // the path.
        form()->Delete1->trigger();
        QVERIFY(QFile::exists(file(QStringLiteral("@.KMD"))));
        state().SourceDescs.FilePath = m_dir + QStringLiteral("/@.KMD");
        // Only now does the path match exactly, so the same command removes the file. This also
        // shows that the two refusals above came from the path alone.
        form()->Delete1->trigger();
        QVERIFY(!QFile::exists(file(QStringLiteral("@.KMD"))));
    }

    // Names are shown as they are: message boxes take no markup.
    void namesShownVerbatim()
    {
        const QStringList names = {QStringLiteral("<b>bold<br>.bmp"), QStringLiteral("&amp; more.bmp")};
        makeFolder(m_tmp->path() + QStringLiteral("/pics"), names);
        startIn(m_tmp->path() + QStringLiteral("/pics"));
        // The ampersand sorts before the less-than sign, so the rows are in the opposite order to
        // the names above.
        QCOMPARE(entries(), (QStringList{QStringLiteral("&amp; more.bmp"), QStringLiteral("<b>bold<br>.bmp")}));
        for (int row = 0; row < 2; ++row) {
            // Both marks are cleared first, so each round has exactly one file and the prompt
            // shows its path.
            form()->FLB->SetSelected(0, false);
            form()->FLB->SetSelected(1, false);
            form()->FLB->SetSelected(row, true);
            DialogScript script;
            // Answering No keeps both files, so the second round still finds its row.
            script.press(QMessageBox::No);
            form()->Delete1->trigger();
            QCOMPARE(script.texts(), QStringList{Confirmation(file(form()->FLB->Item(row)))});
            QCOMPARE(script.boxes()[0].format, Qt::PlainText);
        }
    }

    // Deletions that truly fail: the folder is a read-only bind mount, so the
    // probe fails too and Delete1 is disabled, while the Delete key still runs
    // the command.
    void deletionsFail()
    {
        const QString dir = m_tmp->path() + QStringLiteral("/locked");
        makeFolder(dir,
            {QStringLiteral("a.bmp"), QStringLiteral("<b>b<br>.bmp"), QStringLiteral("&amp;c.bmp"),
                QStringLiteral("d.bmp")});
        QProcessEnvironment env;
        env.insert(QStringLiteral("KELMORA_DIR"), dir);
        // The read-only option belongs to a mount and not to a folder, so the folder is first
        // bound onto itself and then remounted. The quotes require a path without a single quote.
        const QString script = QStringLiteral("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1'").arg(dir);
        KELMORA_RUN_CHILD(InMountNamespace(script), "child_deletionsFail", env);
        // Counted again by the parent after the child has ended: four pictures and the description
        // file.
        QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name).size(), 5);
    }
    void child_deletionsFail()
    {
        KELMORA_CHILD_ONLY("deletionsFail");
        startIn(qEnvironmentVariable("KELMORA_DIR"));
        // Checks the setup: if a file could be created here, the deletions would succeed and the
        // test would prove nothing.
        QVERIFY2(!QFile(file(QStringLiteral("probe"))).open(QIODevice::WriteOnly), "the folder must be read-only");
        // Triggering a disabled action does nothing, which is why the key is used further down.
        QVERIFY(!form()->Delete1->isEnabled());
        QCOMPARE(entries(),
            (QStringList{QStringLiteral("&amp;c.bmp"), QStringLiteral("<b>b<br>.bmp"), QStringLiteral("a.bmp"),
                QStringLiteral("d.bmp")}));
        // A click marks row 0, and the Ctrl-clicks add rows 1 and 3 without clearing it.
        clickEntry(0);
        clickEntry(1, Qt::ControlModifier);
        clickEntry(3, Qt::ControlModifier);
        const QString p3 = panel(3);
        DialogScript script;
        script.press(QMessageBox::Yes);
        QTest::keyClick(form()->FLB, Qt::Key_Delete);
        // One failure does not end the run: each marked file gets its own box, in the order of
        // rows 3, 1 and 0.
        QCOMPARE(script.texts(),
            (QStringList{Confirmation(QStringLiteral("3 files")), QStringLiteral("I could not delete d.bmp!"),
                QStringLiteral("I could not delete <b>b<br>.bmp!"), QStringLiteral("I could not delete &amp;c.bmp!")}));
        for (const Showing &b : script.boxes())
            QCOMPARE(b.format, Qt::PlainText);
        // All three files are still there, so their marks and the total stay, though the panel
        // says that none is selected.
        QCOMPARE(selectedNames(),
            (QStringList{QStringLiteral("&amp;c.bmp"), QStringLiteral("<b>b<br>.bmp"), QStringLiteral("d.bmp")}));
        QCOMPARE(entries().size(), 4);
        QCOMPARE(panel(3), p3);
        QCOMPARE(panel(2), QStringLiteral("Selected: NONE"));
    }
    // A picture in a volume's root: the folder already ends in the separator,
    // and the path shown and deleted has it once. The child runs in a private
    // mount namespace whose root is a fresh tmpfs.
    void volumeRoot()
    {
        const QString root = m_tmp->path() + QStringLiteral("/root");
        QVERIFY(QDir().mkpath(root));
        const QStringList wrapper = InFreshRoot(root);
        KELMORA_RUN_CHILD(wrapper, "child_volumeRoot", QProcessEnvironment());
    }
    void child_volumeRoot()
    {
        KELMORA_CHILD_ONLY("volumeRoot");
        // The program is created without a folder argument, so the current folder decides where it
        // starts.
        QCOMPARE(QDir::currentPath(), QStringLiteral("/"));
        for (const char *n : {"x.bmp", "y.bmp"})
            QVERIFY(WriteBytes(QStringLiteral("/") + QLatin1String(n), MakeBmp(4, 4)));
        QVERIFY(WriteBytes(QStringLiteral("/@.KMD"), QByteArray()));
        createProgram(); // in "/"
        QVERIFY(QTest::qWaitForWindowExposed(form()));
        // The folder is the separator itself. Joining it to a name with another one would give
        // "//y.bmp" where "/y.bmp" is expected.
        QCOMPARE(state().PicDir, QStringLiteral("/"));
        QCOMPARE(entries(), (QStringList{QStringLiteral("x.bmp"), QStringLiteral("y.bmp")}));
        form()->FLB->SetSelected(1, true);
        DialogScript script;
        script.press(QMessageBox::Yes);
        form()->Delete1->trigger();
        QCOMPARE(script.texts(), QStringList{Confirmation(QStringLiteral("/y.bmp"))});
        QVERIFY(!QFile::exists(QStringLiteral("/y.bmp")));
        // x.bmp is still listed, so the description file has to survive this first deletion.
        QVERIFY(QFile::exists(QStringLiteral("/@.KMD")));
        // Only x.bmp is left, now in row 0. The same script gets a second answer and keeps its
        // earlier texts, so the check looks at the last one.
        form()->FLB->SetSelected(0, true);
        script.press(QMessageBox::Yes);
        form()->Delete1->trigger();
        QCOMPARE(script.texts().last(), Confirmation(QStringLiteral("/x.bmp")));
        QVERIFY(!QFile::exists(QStringLiteral("/x.bmp")));
        // The last picture is gone, so the description file goes as well; its path, too, has to be
        // built with a single separator to be recognised.
        QVERIFY(!QFile::exists(QStringLiteral("/@.KMD")));
    }
};

KELMORA_TEST_MAIN(DeleteTest)
#include "tst_delete.moc"
