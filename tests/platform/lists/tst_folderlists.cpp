// The folder list and the drive selector, linked to a file list as in the
// program's windows: the folder list's entries, entering folders, the order
// of the change events, the same-folder test, drives, and folders that cannot
// be entered.
#include "ListFixture.h"
#include "tests/support/DialogScript.h"
#include "tests/support/KelmoraTest.h"

#include <QDialog>
#include <QTemporaryDir>
#include <memory>
#include <sys/stat.h>

using namespace kelmora;
using namespace kelmora::test;

// Drives a drive selector, a folder list and a file list with setter calls and with simulated
// mouse and key input, then compares what they show, the events they raise and the process's
// current folder. Qt Test runs init before and cleanup after every test function and data row, so
// a case starts in a fresh temporary folder that is also the current one. A case first lays out
// files on disk, fakes mounted volumes if it needs them, and only then calls makeWindow, because
// the lists start on the current folder. The event log is shared by the whole case: taking its
// contents empties it, so a check sees just the events since the previous take.
class TestFolderLists : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startFolder();
    void folderEntries();
    void changeOrder();
    void clickHighlightsDoubleClickOpens();
    void removedFolderDoubleClicked();
    void unenterable_data();
    void unenterable();
    void caseOfFolderNames();
    void drives();
    void userChoosesDrive();
    void linksStayInTheirWindow();

private:
    void makeWindow();
    int rowOf(const QString &path) const;

    std::unique_ptr<QTemporaryDir> m_tmp;
    // Read back from the process after ChDir, not copied from the temporary folder's path, so that
    // it has the spelling the controls are compared against even if the system reports the path
    // differently, as with a symbolic link.
    QString m_root;
    std::unique_ptr<QWidget> m_host;
    // The three controls are children of m_host, which deletes them; these pointers are valid only
    // from makeWindow until cleanup resets the host.
    TDriveComboBox *m_combo = nullptr;
    TDirectoryListBox *m_dlb = nullptr;
    TFileListBox *m_flb = nullptr;
    EventLog m_log;
};

void TestFolderLists::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    ChDir(m_tmp->path());
    m_root = GetCurrentDir();
}

void TestFolderLists::cleanup()
{
    // The widgets go before the folder they show, and the process moves to "/" before the
    // temporary folder is deleted, so it is not left standing in a removed directory.
    m_host.reset();
    m_log.Take();
    ChDir(QStringLiteral("/"));
    m_tmp.reset();
}

// The three controls linked by name, as the windows' layouts link them.
void TestFolderLists::makeWindow()
{
    // A case may create the host beforehand to put other widgets in it; linksStayInTheirWindow
    // does so, and its host is then reused.
    if (!m_host)
        m_host = std::make_unique<QWidget>();
    m_host->resize(400, 600);
    m_combo = new TDriveComboBox(m_host.get());
    m_combo->setObjectName(QStringLiteral("DriveComboBox1"));
    m_combo->setProperty("DirList", QStringLiteral("DLB1"));
    m_combo->setGeometry(0, 0, 400, 24);
    m_dlb = new TDirectoryListBox(m_host.get());
    m_dlb->setObjectName(QStringLiteral("DLB1"));
    m_dlb->setProperty("FileList", QStringLiteral("FLB"));
    m_dlb->setGeometry(0, 30, 400, 300);
    m_flb = new TFileListBox(m_host.get());
    m_flb->setObjectName(QStringLiteral("FLB"));
    m_flb->setGeometry(0, 340, 400, 250);
    // Logged events read as object name, dot, signal, for example "FLB.Change", which is the form
    // the expected lists use.
    m_log.Watch(m_flb);
    m_log.Watch(m_dlb);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

int TestFolderLists::rowOf(const QString &path) const
{
    // Entries are full paths, so the row is found by the whole path; the result is -1 when the
    // folder is not listed.
    return int(Entries(*m_dlb).indexOf(path));
}

void TestFolderLists::startFolder()
{
    MakeFiles(m_root, {"a.jpg", "b.txt"});
    makeWindow();
    // The lists start on the process's current folder.
    QCOMPARE(m_dlb->Directory(), m_root);
    QCOMPARE(m_flb->Directory(), m_root);
    QCOMPARE(Entries(*m_flb), (QStringList{"a.jpg", "b.txt"}));
    QCOMPARE(m_combo->Drive(), QStringLiteral("/"));
    QVERIFY(m_dlb->IsSameFolder(m_root));
    QVERIFY(m_dlb->IsSameFolder(m_root + QStringLiteral("/")));
    // No folder "sub" exists in this case, so the answer for "sub/.." cannot depend on finding it
    // on disk.
    QVERIFY(m_dlb->IsSameFolder(m_root + QStringLiteral("/sub/..")));
    QVERIFY(!m_dlb->IsSameFolder(m_root + QStringLiteral("/sub")));
    m_dlb->SetDirectory(m_root);
    m_dlb->SetDirectory(QString());
    // Neither setting the folder already shown nor setting an empty path raises an event.
    QCOMPARE(m_log.Take(), QStringList());
}

void TestFolderLists::folderEntries()
{
    const QString vol = m_root + QStringLiteral("/vol");
    MakeFolders(vol, {"a/b/Zeta", "a/b/alpha", "a/b/Beta/deeper", "a/b/.hidden", "a/other"});
    MakeFiles(vol, {"a/b/file.jpg"});
    // With vol faked as a mount point, the list's chain of parents begins at vol instead of "/",
    // which keeps the expected rows independent of where the temporary folder lies.
    FakeVolumes mounts({{vol, QStringLiteral("ext4")}});
    makeWindow();

    m_dlb->SetDirectory(vol + QStringLiteral("/a/b"));
    // First the path from the volume's root down to the folder shown, then its direct subfolders
    // sorted without regard to case: alpha, Beta, Zeta. The hidden folder, the file, the deeper
    // level and the parent's other child are left out.
    QCOMPARE(Entries(*m_dlb),
        (QStringList{vol, vol + "/a", vol + "/a/b", vol + "/a/b/alpha", vol + "/a/b/Beta", vol + "/a/b/Zeta"}));
    QCOMPARE(m_dlb->currentIndex().row(), 2); // the folder shown is highlighted
    QCOMPARE(m_combo->Drive(), vol);

    m_dlb->SetDirectory(vol);
    QCOMPARE(Entries(*m_dlb), (QStringList{vol, vol + "/a"}));
    QCOMPARE(m_dlb->currentIndex().row(), 0);
}

void TestFolderLists::changeOrder()
{
    MakeFiles(m_root, {"sub/x.jpg", "top.jpg"});
    makeWindow();
    QStringList seenInFileChange;
    // Records the state at the moment the file list raises its Change, to prove that both lists
    // and the process have already moved by then.
    connect(m_flb, &TFileListBox::Change, m_flb, [&] {
        seenInFileChange = {m_flb->Directory(), m_dlb->Directory(), GetCurrentDir(), QString::number(m_flb->Count())};
    });

    // The file list reads the new folder and raises its Change first.
    m_dlb->SetDirectory(QStringLiteral("sub"));
    QCOMPARE(m_log.Take(), (QStringList{"FLB.Change", "DLB1.Change"}));
    const QString sub = m_root + QStringLiteral("/sub");
    // The relative name "sub" was resolved against the current folder, m_root. The count is 1
    // because only x.jpg lies in it.
    QCOMPARE(seenInFileChange, (QStringList{sub, sub, sub, "1"}));
    QCOMPARE(m_dlb->Directory(), sub);

    // A file list that already lists the folder is not read again.
    m_flb->SetDirectory(m_root);
    // The link runs one way: moving the file list by itself raises no event from the folder list,
    // which still shows "sub".
    QCOMPARE(m_log.Take(), QStringList{"FLB.Change"});
    m_dlb->SetDirectory(m_root);
    QCOMPARE(m_log.Take(), QStringList{"DLB1.Change"});
    QCOMPARE(GetCurrentDir(), m_root);
}

void TestFolderLists::clickHighlightsDoubleClickOpens()
{
    MakeFolders(m_root, {"a", "b"});
    MakeFiles(m_root, {"b/in-b.jpg"});
    makeWindow();
    const QString b = m_root + QStringLiteral("/b");
    // Gives the middle of a row in viewport coordinates, which is why the clicks are sent to the
    // viewport and not to the list itself.
    const auto centre = [&](int row) { return m_dlb->visualRect(m_dlb->model()->index(row, 0)).center(); };
    QVERIFY(rowOf(b) > 0);

    QTest::mouseClick(m_dlb->viewport(), Qt::LeftButton, Qt::NoModifier, centre(rowOf(b)));
    // A single click moves only the highlight; the folder shown stays the same and no event is
    // raised.
    QCOMPARE(m_dlb->currentIndex().row(), rowOf(b));
    QCOMPARE(m_dlb->Directory(), m_root);
    QCOMPARE(m_log.Take(), QStringList());

    DoubleClick(m_dlb->viewport(), centre(rowOf(b)));
    QCOMPARE(m_log.Take(), (QStringList{"FLB.Change", "DLB1.Change"}));
    QCOMPARE(m_dlb->Directory(), b);
    QCOMPARE(Entries(*m_flb), QStringList{"in-b.jpg"});

    // Its own entry: the folder shown, so nothing happens.
    DoubleClick(m_dlb->viewport(), centre(rowOf(b)));
    // The row had to be looked up again: once b is open, its sibling a, which stood above it, is
    // no longer listed, so b has moved up by one.
    QCOMPARE(m_log.Take(), QStringList());

    // Enter opens the highlighted entry: up to the parent.
    m_dlb->setCurrentIndex(m_dlb->model()->index(rowOf(m_root), 0));
    QTest::keyClick(m_dlb, Qt::Key_Return);
    QCOMPARE(m_dlb->Directory(), m_root);
    QCOMPARE(m_log.Take(), (QStringList{"FLB.Change", "DLB1.Change"}));
}

void TestFolderLists::removedFolderDoubleClicked()
{
    MakeFolders(m_root, {"gone"});
    MakeFiles(m_root, {"kept.jpg"});
    makeWindow();
    // The row is taken while the folder still exists; it is removed after the list was filled, so
    // the entry clicked is stale.
    const int row = rowOf(m_root + QStringLiteral("/gone"));
    QVERIFY(QDir(m_root).rmdir(QStringLiteral("gone")));
    DialogScript script;
    script.press(QMessageBox::Ok);
    DoubleClick(m_dlb->viewport(), m_dlb->visualRect(m_dlb->model()->index(row, 0)).center());
    QTRY_VERIFY(!script.boxes().isEmpty());
    // The box shows the error's message with a full stop added; the exception checked in
    // unenterable carries the same words without one.
    QCOMPARE(script.boxes().first().text, QStringLiteral("File not found."));
    QCOMPARE(m_dlb->Directory(), m_root);
    QCOMPARE(m_log.Take(), QStringList());
}

void TestFolderLists::unenterable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("removed folder") << "removed"
                                    << "File not found";
    QTest::newRow("path under a file") << "under-file"
                                       << "Invalid filename";
    QTest::newRow("no permission to enter") << "mode-000"
                                            << "File access denied";
    // Owner execute permission alone lets a process change into a folder but not list it. The
    // controls must refuse that too, not just a folder they cannot change into.
    QTest::newRow("may enter but not read") << "mode-100"
                                            << "File access denied";
}

void TestFolderLists::unenterable()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    MakeFolders(m_root, {"locked/inner", "open"});
    MakeFiles(m_root, {"a.jpg", "plain.txt", "locked/secret.jpg"});
    QString target = m_root + QStringLiteral("/locked");
    if (kind == QLatin1String("removed")) {
        target = m_root + QStringLiteral("/removed");
    } else if (kind == QLatin1String("under-file")) {
        target = m_root + QStringLiteral("/plain.txt/sub");
    } else {
        const mode_t mode = kind == QLatin1String("mode-000") ? 0000 : 0100;
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode), 0);
    }
    // Restores the mode on every way out, including the early return of a failed check, so that
    // the temporary folder can be cleared away. In the rows that leave the mode alone it changes
    // nothing that matters.
    struct Unlock {
        QString path;
        ~Unlock() { ::chmod(QFile::encodeName(path).constData(), 0755); }
    } unlock{m_root + QStringLiteral("/locked")};
    if (kind == QLatin1String("removed"))
        QDir().mkdir(target); // listed first, removed before it is entered
    makeWindow();
    if (kind == QLatin1String("removed"))
        QVERIFY(QDir().rmdir(target));
    // Taken before the attempts, so that the lists can be shown to keep their entries as well as
    // their folder.
    const QStringList folders = Entries(*m_dlb);
    const QStringList files = Entries(*m_flb);

    // A process with this capability, such as one run by root, ignores permission bits, and the
    // two mode rows would then raise no error.
    WithoutDacOverride asPlainUser;
    QVERIFY2(asPlainUser.Ok(), "could not drop CAP_DAC_OVERRIDE");
    // Pass 0 tries the folder list and pass 1 the file list. The state is checked after both, so a
    // refused folder must leave the two lists, the current folder and the log untouched.
    for (int control = 0; control < 2; ++control) {
        try {
            if (control == 0)
                m_dlb->SetDirectory(target);
            else
                m_flb->SetDirectory(target);
            QFAIL("no error raised");
        } catch (const EInOutError &e) {
            QCOMPARE(e.Message(), message);
        }
        QCOMPARE(m_dlb->Directory(), m_root);
        QCOMPARE(Entries(*m_dlb), folders);
        QCOMPARE(m_flb->Directory(), m_root);
        QCOMPARE(Entries(*m_flb), files);
        QCOMPARE(GetCurrentDir(), m_root);
        QCOMPARE(m_log.Take(), QStringList());
    }
}

void TestFolderLists::caseOfFolderNames()
{
    // On a volume with case-sensitive names "a" and "A" are two folders.
    MakeFiles(m_root, {"a/lower.jpg", "A/upper.jpg"});
    const QString usb = m_root + QStringLiteral("/usb");
    MakeFolders(usb, {"Pics"});
    // Only the reported file system type is faked; the disk below still holds just "Pics". The
    // matches for "PICS" and "pics" therefore have to come from the volume's type.
    FakeVolumes mounts({{usb, QStringLiteral("vfat")}});
    makeWindow();
    m_dlb->SetDirectory(m_root + QStringLiteral("/a"));
    m_log.Take();
    QVERIFY(!m_dlb->IsSameFolder(m_root + QStringLiteral("/A")));
    m_dlb->SetDirectory(m_root + QStringLiteral("/A"));
    QCOMPARE(m_log.Take(), (QStringList{"FLB.Change", "DLB1.Change"}));
    QCOMPARE(Entries(*m_flb), QStringList{"upper.jpg"});

    // On a volume that finds names without regard to case they are one.
    m_dlb->SetDirectory(usb + QStringLiteral("/Pics"));
    m_log.Take();
    QVERIFY(m_dlb->IsSameFolder(usb + QStringLiteral("/PICS")));
    QVERIFY(m_dlb->IsSameFolder(usb + QStringLiteral("/pics/")));
    m_dlb->SetDirectory(usb + QStringLiteral("/pics"));
    m_flb->SetDirectory(usb + QStringLiteral("/PICS"));
    // Another spelling of the folder shown counts as the same folder for both lists, so neither
    // raises an event.
    QCOMPARE(m_log.Take(), QStringList());
    // The mount point itself lies on the root file system.
    QVERIFY(!m_dlb->IsSameFolder(m_root + QStringLiteral("/USB/Pics")));
}

void TestFolderLists::drives()
{
    const QString home = m_root + QStringLiteral("/home");
    const QString usb = m_root + QStringLiteral("/usb");
    MakeFiles(home, {"h.jpg"});
    MakeFiles(usb, {"dcim/u.jpg", "top.jpg"});
    FakeVolumes mounts({{usb, QStringLiteral("vfat")}});
    // Makes home the folder shown on "/" at the start, which is what the selector has to come back
    // to later.
    ChDir(home);
    makeWindow();
    QCOMPARE(TDriveComboBox::Volumes(), (QStringList{"/", usb}));
    QCOMPARE(m_combo->count(), 2);

    // First visit of a volume: its root.
    m_combo->SetDrive(usb);
    QCOMPARE(m_log.Take(), (QStringList{"FLB.Change", "DLB1.Change"}));
    QCOMPARE(m_dlb->Directory(), usb);
    QCOMPARE(m_combo->Drive(), usb);
    QCOMPARE(m_combo->currentText(), usb);
    QCOMPARE(GetCurrentDir(), usb);
    // Leaves the volume's root, so that returning to usb can tell a remembered folder from the
    // default one.
    m_dlb->SetDirectory(usb + QStringLiteral("/dcim"));
    m_log.Take();

    // Back and forth: the folder last shown on each.
    m_combo->SetDrive(QStringLiteral("/"));
    QCOMPARE(m_dlb->Directory(), home);
    QCOMPARE(Entries(*m_flb), QStringList{"h.jpg"});
    m_combo->SetDrive(usb);
    QCOMPARE(m_dlb->Directory(), usb + QStringLiteral("/dcim"));
    m_log.Take();
    m_combo->SetDrive(usb); // the volume shown: nothing
    QCOMPARE(m_log.Take(), QStringList());

    // A remembered folder that is gone: the volume's root.
    m_combo->SetDrive(QStringLiteral("/"));
    // Removed while "/" is shown, so the selector still remembers dcim and finds out only on the
    // way back.
    QVERIFY(QDir(usb + QStringLiteral("/dcim")).removeRecursively());
    m_combo->SetDrive(usb);
    QCOMPARE(m_dlb->Directory(), usb);

    // Setting a folder on another volume moves the selector.
    m_dlb->SetDirectory(home);
    // Here the link works in the other direction: the folder list was set, and the selector
    // follows to the volume that holds home.
    QCOMPARE(m_combo->Drive(), QStringLiteral("/"));
    QCOMPARE(m_combo->currentText(), QStringLiteral("/"));
}

void TestFolderLists::userChoosesDrive()
{
    const QString usb = m_root + QStringLiteral("/usb");
    const QString zip = m_root + QStringLiteral("/zip");
    MakeFiles(usb, {"u.jpg"});
    MakeFolders(zip, {"inside"});
    FakeVolumes mounts({{usb, QStringLiteral("ext4")}, {zip, QStringLiteral("ext4")}});
    makeWindow();
    QCOMPARE(m_combo->currentText(), QStringLiteral("/"));

    // The selector lists "/", usb and zip in that order, so one Down key chooses usb and the next
    // one zip.
    QTest::keyClick(m_combo, Qt::Key_Down);
    QCOMPARE(m_log.Take(), (QStringList{"FLB.Change", "DLB1.Change"}));
    QCOMPARE(m_dlb->Directory(), usb);

    // A volume that cannot be entered: the error box; the selector shows the
    // volume chosen, the lists stay where they were.
    QCOMPARE(::chmod(QFile::encodeName(zip).constData(), 0000), 0);
    struct Unlock {
        QString path;
        ~Unlock() { ::chmod(QFile::encodeName(path).constData(), 0755); }
    } unlock{zip};
    // Without this, a test run as root could enter zip in spite of mode 0000 and no error box
    // would appear.
    WithoutDacOverride asPlainUser;
    QVERIFY2(asPlainUser.Ok(), "could not drop CAP_DAC_OVERRIDE");
    DialogScript script;
    script.press(QMessageBox::Ok);
    QTest::keyClick(m_combo, Qt::Key_Down);
    QTRY_VERIFY(!script.boxes().isEmpty());
    QCOMPARE(script.boxes().first().text, QStringLiteral("File access denied."));
    QCOMPARE(m_combo->Drive(), zip);
    QCOMPARE(m_dlb->Directory(), usb);
    QCOMPARE(m_flb->Directory(), usb);
    QCOMPARE(m_log.Take(), QStringList());
}

void TestFolderLists::linksStayInTheirWindow()
{
    // A dialog owned by the window carries lists of the same names.
    MakeFiles(m_root, {"main/m.jpg", "dialog/d.jpg"});
    m_host = std::make_unique<QWidget>();
    // The dialog is a child of the host, so its controls are descendants of the main window too,
    // and a search by name through the whole window would cover both sets.
    auto *dialog = new QDialog(m_host.get());
    auto *dialogCombo = new TDriveComboBox(dialog);
    dialogCombo->setObjectName(QStringLiteral("DriveComboBox1"));
    dialogCombo->setProperty("DirList", QStringLiteral("DLB1"));
    auto *dialogDlb = new TDirectoryListBox(dialog);
    dialogDlb->setObjectName(QStringLiteral("DLB1"));
    dialogDlb->setProperty("FileList", QStringLiteral("FLB"));
    auto *dialogFlb = new TFileListBox(dialog);
    dialogFlb->setObjectName(QStringLiteral("FLB"));
    makeWindow();

    m_dlb->SetDirectory(m_root + QStringLiteral("/main"));
    QCOMPARE(Entries(*m_flb), QStringList{"m.jpg"});
    // Still on the start folder: the main folder list moved only the file list of its own window.
    QCOMPARE(dialogFlb->Directory(), m_root);
    QCOMPARE(m_dlb->DriveCombo(), m_combo);

    dialogDlb->SetDirectory(m_root + QStringLiteral("/dialog"));
    QCOMPARE(Entries(*dialogFlb), QStringList{"d.jpg"});
    QCOMPARE(m_flb->Directory(), m_root + QStringLiteral("/main"));
    // The links are checked from both ends, selector to folder list and back, in the dialog and in
    // the main window.
    QCOMPARE(dialogDlb->DriveCombo(), dialogCombo);
    QCOMPARE(dialogCombo->DirList(), dialogDlb);
    QCOMPARE(m_combo->DirList(), m_dlb);
}

// The class uses Q_OBJECT inside a source file, so the moc output has to be included after it for
// Qt Test to find the slots.
KELMORA_TEST_MAIN(TestFolderLists)
#include "tst_folderlists.moc"
