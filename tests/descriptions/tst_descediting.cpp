// Loading, showing, editing and saving descriptions through the real main
// window: the edit flag, commits on leaving the memo, folders that cannot be
// written, failing saves, and commits that must not reach another record.
#include "../support/BoxWatcher.h"
#include "../support/KelmoraTest.h"
#include "../support/PictureFiles.h"
#include "DescFixtures.h"
#include "Isolation.h"

#include "descriptions/DescFile.h"
#include "dialogs/Unit2.h"
#include "platform/AnsiText.h"
#include "platform/Memo.h"
#include "platform/lists/ListControls.h"

#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>

using namespace kelmora;
using namespace kelmora::test;

namespace {

// Faults of the save and of the probe, injected through the syscall seam.
struct Inject {
    static inline int writeErr = 0; // every write fails with this
    static inline bool failProbeClose = false;
    static inline int tmpfileFd = -1;

    static void Install()
    {
        writeErr = 0;
        failProbeClose = false;
        tmpfileFd = -1;
        Syscalls().open = [](const char *path, int flags, mode_t mode) -> int {
            const int fd = ::open(path, flags, mode);
            if (fd >= 0 && (flags & O_TMPFILE) == O_TMPFILE)
                tmpfileFd = fd;
            return fd;
        };
        Syscalls().write = [](int fd, const void *buf, size_t n) -> ssize_t {
            if (writeErr) {
                errno = writeErr;
                return -1;
            }
            return ::write(fd, buf, n);
        };
        Syscalls().close = [](int fd) -> int {
            // The probe is the only unnamed file that is closed without a link
            // (the settings file's and the descriptions' new files are linked first).
            struct stat st;
            const bool probe = failProbeClose && fd == tmpfileFd && ::fstat(fd, &st) == 0 && st.st_nlink == 0;
            const int rc = ::close(fd);
            if (probe) {
                failProbeClose = false;
                errno = EIO;
                return -1;
            }
            return rc;
        };
    }
};

} // namespace

class TestDescEditing : public QObject {
    Q_OBJECT
    QString m_oldCwd;
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<TKelmora> m_program;
    QString m_pics;

    TForm1 *form() { return m_program->MainForm(); }
    Unit1State &U() { return m_program->State(); }
    TMemo *memo() { return form()->txtDesc; }
    QString kmd() { return DescFilePath(m_pics); }
    QString folder(const char *name) { return m_tmp->path() + QLatin1Char('/') + QLatin1String(name); }

    void startProgram()
    {
        m_program.reset();
        QVERIFY(QDir::setCurrent(m_pics));
        m_program = std::make_unique<TKelmora>();
        m_program->CreateForms();
        QVERIFY(QTest::qWaitForWindowExposed(form()));
        form()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form()));
    }
    int row(const QString &name)
    {
        for (int i = 0; i < form()->FLB->Count(); ++i)
            if (form()->FLB->Item(i) == name)
                return i;
        return -1;
    }
    // A click on a picture of the file list: the focus goes to the list.
    void show(const QString &name)
    {
        TFileListBox *l = form()->FLB;
        const int i = row(name);
        QVERIFY2(i >= 0, qPrintable(name));
        const QRect r = l->visualRect(l->model()->index(i, 0));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QCOMPARE(form()->windowTitle(), name);
    }
    // A message box takes the activation with it; focus needs it back.
    void activate()
    {
        if (QApplication::activeWindow() != form()) {
            form()->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form()));
        }
    }
    void enterMemo()
    {
        activate();
        memo()->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(memo()->hasFocus());
        memo()->moveCursor(QTextCursor::End);
    }
    void leaveMemo()
    {
        activate();
        form()->FLB->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(form()->FLB->hasFocus());
    }
    // Leaving the memo when the save is expected to fail with a message box.
    void leaveMemoExpectingBox(const BoxWatcher &boxes, int count)
    {
        activate();
        form()->FLB->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(boxes.texts().size(), count);
    }
    // Key presses carrying each character, as a keyboard gives them (QTest's
    // keyClicks knows Latin-1 only); a line feed is the Return key.
    void type(const QString &text)
    {
        for (QChar c : text) {
            const int key = c == QLatin1Char('\n') ? int(Qt::Key_Return) : 0;
            const QString t = c == QLatin1Char('\n') ? QStringLiteral("\r") : QString(c);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, t);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, t);
            QApplication::sendEvent(memo(), &press);
            QApplication::sendEvent(memo(), &release);
        }
    }
    void typeOver(const QString &text)
    {
        enterMemo();
        memo()->selectAll();
        QTest::keyClick(memo(), Qt::Key_Delete);
        type(text);
    }
    void openFolder(const QString &dir)
    {
        Guarded([&] { form()->DLB1->SetDirectory(dir); });
    }
    QByteArray description(const TDescTable &t, const QByteArray &name)
    {
        const int i = t.IndexOf(name);
        return i < 0 ? QByteArray("<none>") : t.Records[size_t(i)].Description.Bytes();
    }

private slots:
    void init()
    {
        m_oldCwd = QDir::currentPath();
        m_tmp = std::make_unique<QTemporaryDir>();
        m_pics = folder("pics");
        for (const char *d : {"pics", "plain", "other", "broken"})
            QVERIFY(QDir().mkpath(folder(d)));
        for (const char *n : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"})
            QVERIFY(WriteBytes(m_pics + QLatin1Char('/') + QLatin1String(n), MakeBmp(8, 8)));
        // d.bmp has no record; c.bmp has the same description as a.bmp.
        WriteFixture(kmd(), Rec("A.BMP", "alpha") + Rec("b.bmp", "beta") + Rec("c.bmp", "alpha"));
        QVERIFY(WriteBytes(folder("plain") + QStringLiteral("/x.bmp"), MakeBmp(4, 4)));
        QVERIFY(WriteBytes(folder("other") + QStringLiteral("/y.bmp"), MakeBmp(4, 4)));
        WriteFixture(DescFilePath(folder("other")), Rec("y.bmp", "why"));
        QVERIFY(WriteBytes(folder("broken") + QStringLiteral("/z.bmp"), MakeBmp(4, 4)));
        WriteFixture(DescFilePath(folder("broken")), Rec("z.bmp", "zed") + "short");
        startProgram();
    }
    void cleanup()
    {
        ResetSyscalls();
        m_program.reset();
        QDir::setCurrent(m_oldCwd);
    }

    void showsTheDescriptions()
    {
        QCOMPARE(U().SourceDescs.Records.size(), size_t(4));
        QCOMPARE(U().SourceDescs.FilePath, kmd());
        show(QStringLiteral("a.bmp"));
        QCOMPARE(memo()->Text(), QStringLiteral("alpha"));
        QCOMPARE(U().CurDescIndex, 0);
        show(QStringLiteral("b.bmp"));
        QCOMPARE(memo()->Text(), QStringLiteral("beta"));
        // No record: the memo is emptied rather than keeping b's text.
        show(QStringLiteral("d.bmp"));
        QCOMPARE(memo()->Text(), QString());
        QCOMPARE(U().CurDescIndex, 3);
        QVERIFY(memo()->TabStop());
        QVERIFY(!memo()->ReadOnly());
        QVERIFY(form()->Move1->isEnabled());
        QVERIFY(form()->Delete1->isEnabled());
    }

    void descDirtyTable()
    {
        BoxWatcher boxes;
        // start of the process; a Source load of a folder with a file
        QCOMPARE(U().DescDirty, false);
        // ShowDescription putting a different text
        show(QStringLiteral("a.bmp"));
        QCOMPARE(U().DescDirty, true);
        // txtDescExit after its save returned
        enterMemo();
        leaveMemo();
        QCOMPARE(U().DescDirty, false);
        // ShowDescription putting the text the memo already shows
        show(QStringLiteral("c.bmp"));
        QCOMPARE(memo()->Text(), QStringLiteral("alpha"));
        QCOMPARE(U().DescDirty, false);
        // typing
        enterMemo();
        type(QStringLiteral("!"));
        QCOMPARE(U().DescDirty, true);
        // a Dest load and save leave it, and everything of the Source side
        const TDescTable sourceBefore = U().SourceDescs;
        const int indexBefore = U().CurDescIndex;
        QVERIFY(Guarded([&] {
            U().Form2->FLB->SetDirectory(folder("other"));
            form()->LoadDescriptions(TDescSide::Dest, folder("other"));
            form()->SaveDescriptions(TDescSide::Dest);
        }));
        QCOMPARE(U().DescDirty, true);
        QCOMPARE(U().CurDescIndex, indexBefore);
        QCOMPARE(memo()->Text(), QStringLiteral("alpha!"));
        QCOMPARE(U().SourceDescs.FilePath, sourceBefore.FilePath);
        QCOMPARE(U().SourceDescs.Generation, sourceBefore.Generation);
        QVERIFY(form()->Move1->isEnabled());
        // The Dest file holds a record for every file of its folder, "@.KMD" included.
        QCOMPARE(ReadFixture(DescFilePath(folder("other"))), Rec("@.KMD", "") + Rec("y.bmp", "why"));
        // a Source load of a folder without a description file: unchanged
        openFolder(folder("plain"));
        QCOMPARE(U().DescDirty, true);
        // a load that ends with an I/O error: unchanged, and the error is shown
        openFolder(folder("broken"));
        QCOMPARE(boxes.texts(), QStringList{"Read beyond end of file."});
        QCOMPARE(U().DescDirty, true);
        QCOMPARE(description(U().SourceDescs, "z.bmp"), QByteArray("zed"));
        // a Source load of a folder with a file: false
        openFolder(folder("other"));
        QCOMPARE(U().DescDirty, false);
        // The text typed in pics was never stored in another folder's file.
        QCOMPARE(ReadFixture(DescFilePath(folder("other"))), Rec("@.KMD", "") + Rec("y.bmp", "why"));
        QVERIFY(!QFileInfo::exists(DescFilePath(folder("plain"))));
    }

    void commitStoresAsTypedAndLoadTrims()
    {
        show(QStringLiteral("b.bmp"));
        typeOver(QStringLiteral("  new text\nsecond line  "));
        leaveMemo();
        QCOMPARE(U().DescDirty, false);
        QCOMPARE(ReadFixture(kmd()),
            Rec("a.bmp", "alpha") + Rec("b.bmp", "  new text\r\nsecond line  ") + Rec("c.bmp", "alpha")
                + Rec("d.bmp", ""));
        openFolder(folder("plain"));
        openFolder(m_pics);
        show(QStringLiteral("a.bmp")); // the picture shown last is not loaded again
        show(QStringLiteral("b.bmp"));
        QCOMPARE(memo()->Text(), QStringLiteral("new text\r\nsecond line"));
    }

    void editForPictureWithoutRecordAddsOne()
    {
        // d.bmp came after the load: no record in the table.
        U().SourceDescs.Records.pop_back();
        U().SourceDescs.Reindex();
        show(QStringLiteral("b.bmp"));
        show(QStringLiteral("d.bmp"));
        QCOMPARE(memo()->Text(), QString());
        typeOver(QStringLiteral("delta"));
        leaveMemo();
        QCOMPARE(ReadFixture(kmd()),
            Rec("a.bmp", "alpha") + Rec("b.bmp", "beta") + Rec("c.bmp", "alpha") + Rec("d.bmp", "delta"));
        // Showing it without typing stores nothing more.
        show(QStringLiteral("a.bmp"));
        show(QStringLiteral("d.bmp"));
        QCOMPARE(memo()->Text(), QStringLiteral("delta"));
    }

    void commitAfterFolderChangeGoesNowhereElse()
    {
        // The memo shows a's text and is marked edited when the folder changes
        // to one without a description file: that text is a's, not x's.
        show(QStringLiteral("a.bmp"));
        QCOMPARE(U().DescDirty, true);
        const QByteArray before = ReadFixture(kmd());
        openFolder(folder("plain"));
        QCOMPARE(U().DescDirty, true);
        enterMemo();
        leaveMemo();
        QCOMPARE(U().DescDirty, false);
        QVERIFY(!QFileInfo::exists(DescFilePath(folder("plain"))));
        QCOMPARE(description(U().SourceDescs, "x.bmp"), QByteArray());
        QCOMPARE(ReadFixture(kmd()), before);
    }

    void failedSaveIsTriedAgain()
    {
        BoxWatcher boxes;
        show(QStringLiteral("a.bmp"));
        typeOver(QStringLiteral("kept"));
        Inject::Install();
        Inject::writeErr = ENOSPC;
        leaveMemoExpectingBox(boxes, 1);
        QCOMPARE(boxes.texts(), QStringList{"Disk full."});
        QCOMPARE(U().DescDirty, true);
        QCOMPARE(description(U().SourceDescs, "a.bmp"), QByteArray("kept"));
        QCOMPARE(ReadFixture(kmd()).left(513), Rec("A.BMP", "alpha"));
        Inject::writeErr = 0;
        enterMemo();
        leaveMemo();
        QCOMPARE(U().DescDirty, false);
        QCOMPARE(ReadFixture(kmd()).left(513), Rec("a.bmp", "kept"));
        QCOMPARE(boxes.texts().size(), 1);
    }

    void unreadableFileIsNotOverwritten()
    {
        // With read-write opening, a description file that may not be written
        // cannot be opened: no descriptions, and the save is refused.
        if (::geteuid() != 0)
            QSKIP("chattr +i needs root (CI runs as root)");
        BoxWatcher boxes;
        const QByteArray before = ReadFixture(kmd());
        {
            ImmutableGuard immutable(kmd());
            QVERIFY(immutable.Ok());
            openFolder(folder("plain"));
            openFolder(m_pics);
        }
        show(QStringLiteral("a.bmp"));
        QCOMPARE(memo()->Text(), QString());
        typeOver(QStringLiteral("typed"));
        leaveMemoExpectingBox(boxes, 1);
        QCOMPARE(boxes.texts(), QStringList{"File access denied."});
        QCOMPARE(U().DescDirty, true);
        QCOMPARE(ReadFixture(kmd()), before);
        // The next exit tries again, and is refused again.
        enterMemo();
        leaveMemoExpectingBox(boxes, 2);
        QCOMPARE(ReadFixture(kmd()), before);
    }

    void probeFailingHalfWayIsNeverSavedElsewhere()
    {
        BoxWatcher boxes;
        show(QStringLiteral("a.bmp"));
        enterMemo();
        leaveMemo();
        const QByteArray before = ReadFixture(kmd());
        Inject::Install();
        Inject::failProbeClose = true;
        openFolder(folder("plain"));
        QTRY_COMPARE(boxes.texts(), QStringList{"I/O error 1117."});
        // The records are plain's, and no path of pics is left under them.
        QCOMPARE(description(U().SourceDescs, "x.bmp"), QByteArray());
        QCOMPARE(U().SourceDescs.FilePath, QString());
        QVERIFY(Guarded([&] { memo()->SetText(QStringLiteral("for x?")); }));
        enterMemo();
        leaveMemo();
        QCOMPARE(ReadFixture(kmd()), before);
        QVERIFY(!QFileInfo::exists(DescFilePath(folder("plain"))));
        QCOMPARE(QDir(folder("plain")).entryList(QDir::Files | QDir::Hidden), QStringList{"x.bmp"});
    }

    void readOnlyFolder()
    {
        KELMORA_RUN_ISOLATED(Isolation::MountNamespace);
        m_program.reset();
        QDir::setCurrent(m_oldCwd);
        MountGuard mount;
        QVERIFY2(mount.ReadOnlyBind(m_pics), strerror(errno));
        startProgram();
        QCOMPARE(U().ReadOpenMode, TReadOpenMode::ReadOnly);
        QVERIFY(U().SourceDescs.ReadOnly);
        QVERIFY(memo()->ReadOnly());
        QVERIFY(!memo()->TabStop());
        QVERIFY(!form()->Move1->isEnabled());
        QVERIFY(!form()->Delete1->isEnabled());
        QVERIFY(form()->Copy1->isEnabled());
        // The descriptions are read and shown.
        show(QStringLiteral("b.bmp"));
        QCOMPARE(memo()->Text(), QStringLiteral("beta"));
        // Tab skips the memo.
        form()->btnExit->setFocus();
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(!memo()->hasFocus());
        }
        // A commit changes the table only.
        const QByteArray before = ReadFixture(kmd());
        QVERIFY(Guarded([&] { memo()->SetText(QStringLiteral("in memory")); }));
        enterMemo();
        leaveMemo();
        QCOMPARE(description(U().SourceDescs, "b.bmp"), QByteArray("in memory"));
        QCOMPARE(ReadFixture(kmd()), before);
        // A writable folder makes the memo editable again; reading stays read-only.
        openFolder(folder("other"));
        QVERIFY(!memo()->ReadOnly());
        QVERIFY(memo()->TabStop());
        QVERIFY(form()->Move1->isEnabled());
        QVERIFY(form()->Delete1->isEnabled());
        QCOMPARE(U().ReadOpenMode, TReadOpenMode::ReadOnly);
        QVERIFY(!U().SourceDescs.ReadOnly);
        QCOMPARE(description(U().SourceDescs, "y.bmp"), QByteArray("why"));
    }

    void exitButtonCommitsBeforeClosing()
    {
        show(QStringLiteral("b.bmp"));
        typeOver(QStringLiteral("last words"));
        QTest::mouseClick(form()->btnExit, Qt::LeftButton);
        QTRY_VERIFY(!form()->isVisible());
        QCOMPARE(ReadFixture(kmd()).mid(513, 513), Rec("b.bmp", "last words"));
    }

    void wrongSide()
    {
        BoxSeen seen;
        AnswerBox(QMessageBox::Ok, &seen);
        const uint64_t generation = U().SourceDescs.Generation;
        form()->LoadDescriptions(TDescSide(2), m_pics);
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, QStringLiteral("Error: Source/Dest indicator incorrect"));
        QCOMPARE(seen.title, QStringLiteral("Error"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(U().SourceDescs.Generation, generation);
        QVERIFY(U().DestDescs.Records.empty());
    }

    void memoHoldsWhatARecordHolds()
    {
        show(QStringLiteral("d.bmp"));
        enterMemo();
        type(QString(300, QLatin1Char('x')));
        QCOMPARE(memo()->Text().size(), 255);
        // Characters outside Windows-1252 take more bytes: fewer fit.
        typeOver(QString(100, QChar(0x2603)));
        QCOMPARE(ToAnsi(memo()->Text()).size(), 255);
        leaveMemo();
        show(QStringLiteral("a.bmp"));
        show(QStringLiteral("d.bmp"));
        QCOMPARE(memo()->Text(), QString(85, QChar(0x2603)));
    }

    void storedTextLongerInTheMemoIsShown()
    {
        // Bare line feeds (another program's file) become CR LF pairs in the
        // memo, longer than the record; the memo still shows the text instead
        // of keeping the previous picture's.
        QByteArray lf;
        for (int i = 0; i < 127; ++i)
            lf += "y\n";
        WriteFixture(DescFilePath(folder("plain")), Rec("x.bmp", lf));
        openFolder(folder("plain"));
        show(QStringLiteral("x.bmp"));
        QCOMPARE(memo()->Text(), QString::fromLatin1(lf).replace(QLatin1String("\n"), QLatin1String("\r\n")).trimmed());
    }
};

KELMORA_TEST_MAIN(TestDescEditing)
#include "tst_descediting.moc"
