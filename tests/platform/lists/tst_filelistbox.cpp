// The file list: what it lists, its order, its events for the user's clicks
// and keys, the program's marks, the selected file path and the hourglass.
#include "ListFixture.h"
#include "platform/lists/FolderReader.h"
#include "platform/lists/ListModels.h"
#include "tests/support/DialogScript.h"
#include "tests/support/KelmoraTest.h"
#include "tests/support/TestSeed.h"

#include <QCursor>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

using namespace kelmora;
using namespace kelmora::test;

namespace {

const QString kPictureMask = QStringLiteral("*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf");

// A readdir that notes whether the hourglass is up at each call, and can fail.
struct ReaddirProbe {
    // Holds one flag per call of Readdir, in call order. The fields are static because Readdir is
    // a static function and has no object to keep them in, so they outlive a test and must be
    // cleared by Reset.
    static inline QList<bool> hourglass;
    static inline int calls = 0;
    // Number of the call that fails, counted from 1 because calls is raised before the comparison.
    // With -1 no call fails.
    static inline int failAt = -1;
    static void Reset()
    {
        hourglass.clear();
        calls = 0;
        failAt = -1;
    }
    static dirent *Readdir(DIR *dir)
    {
        // Qt gives a null pointer here when no override cursor is set, so the pointer has to be
        // tested before its shape is read.
        const QCursor *c = QGuiApplication::overrideCursor();
        hourglass.append(c && c->shape() == Qt::WaitCursor);
        if (++calls == failAt) {
            // readdir returns null both at the end of a folder and on an error, and errno is what
            // tells the two apart. Without this line the failure would look like an ordinary end
            // of the folder.
            errno = EIO;
            return nullptr;
        }
        return ::readdir(dir);
    }
};

QStringList tenPictures()
{
    // The single digits sort in number order, so entry n of the list is fn.jpg. The checks of
    // FileName build the expected path from the entry's index and rely on this.
    QStringList names;
    for (int i = 0; i < 10; ++i)
        names.append(QStringLiteral("f%1.jpg").arg(i));
    return names;
}

} // namespace

// Qt Test runs init before and cleanup after each test function, and for a function with a _data
// slot, around each of its rows. Every row therefore starts with an empty temporary folder and
// builds its own list with makeList.
class TestFileListBox : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listing_data();
    void listing();
    void onlyRegularFiles();
    void readRaisesOneChange();
    void clicks_data();
    void clicks();
    void keys_data();
    void keys();
    void keysOnShortLists_data();
    void keysOnShortLists();
    void programmaticMarksRaiseNothing();
    void manyMarksAmongManyEntries();
    void markBookkeeping();
    void marksAreDrawn();
    void dragBelowTheListScrolls();
    void indexOutOfBounds_data();
    void indexOutOfBounds();
    void handlerErrorGoesToTopLevel();
    void fileNameAtTheRoot();
    void hourglass_data();
    void hourglass();
    void hourglassRestoredWhenReadingFails();

private:
    void makeList();
    void act(const QString &action);
    QPoint centreOf(int row) const;

    std::unique_ptr<QTemporaryDir> m_tmp;
    // The temporary folder as GetCurrentDir reports it; expected paths are built from it.
    QString m_root;
    std::unique_ptr<QWidget> m_host;
    // Owned by m_host as its child widget, so it is valid only between makeList and cleanup.
    TFileListBox *m_flb = nullptr;
    EventLog m_log;
};

void TestFileListBox::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    ChDir(m_tmp->path());
    // Read back rather than taken from m_tmp, so that later comparisons with Directory() and
    // GetCurrentDir() use the spelling the platform code itself reports.
    m_root = GetCurrentDir();
    ReaddirProbe::Reset();
}

void TestFileListBox::cleanup()
{
    // Deleting the host deletes the list with it, which is why the plain pointer is cleared next.
    // The list goes first, while the log its connections write to and the folder it shows still
    // exist.
    m_host.reset();
    m_flb = nullptr;
    m_log.Take();
    // Takes ReaddirProbe out again after the hourglass tests, also when one of them stopped early
    // at a failed check.
    ResetDirCalls();
    // Leaves the temporary folder before it is removed; otherwise the process would stay in a
    // folder that no longer exists, and relative paths in the next test would fail.
    ChDir(QStringLiteral("/"));
    m_tmp.reset();
}

// Shows a list for the current folder. The files must be on disk beforehand: several tests read
// the entries right after this call without asking for a reading.
void TestFileListBox::makeList()
{
    m_host = std::make_unique<QWidget>();
    m_host->resize(300, 400);
    m_flb = new TFileListBox(m_host.get());
    // The name has to be set before Watch, which copies it into the connections; a name given
    // later would not appear in the log.
    m_flb->setObjectName(QStringLiteral("FLB"));
    m_flb->setGeometry(0, 0, 300, 400);
    m_log.Watch(m_flb);
    m_host->show();
    // The mouse actions work from the rectangles of the rows, so the window must be on screen and
    // laid out before a test goes on.
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

QPoint TestFileListBox::centreOf(int row) const
{
    // The result is in viewport coordinates, which is why the mouse events are sent to the
    // viewport and not to the list itself.
    return m_flb->visualRect(m_flb->model()->index(row, 0)).center();
}

// One user action: "click 2", "shift 4", "ctrl 3", "dbl 2" on an entry, or
// "key Down", "key Shift+End" on the list.
void TestFileListBox::act(const QString &action)
{
    const QString verb = action.section(QLatin1Char(' '), 0, 0);
    // Everything after the first space, so "drag 1 3" gives "1 3" here, and the two numbers are
    // split apart further down.
    const QString arg = action.section(QLatin1Char(' '), 1);
    QWidget *viewport = m_flb->viewport();
    if (verb == QLatin1String("key")) {
        Qt::KeyboardModifiers mods;
        QString name = arg;
        // Shift is stripped before Ctrl, so a combination of both must be written
        // "Shift+Ctrl+End". In the other order "Shift+End" would be left over, which is not in the
        // table, and the check below would fail.
        if (name.startsWith(QLatin1String("Shift+"))) {
            mods |= Qt::ShiftModifier;
            name = name.mid(6);
        }
        if (name.startsWith(QLatin1String("Ctrl+"))) {
            mods |= Qt::ControlModifier;
            name = name.mid(5);
        }
        static const QHash<QString, Qt::Key> keys = {
            {QStringLiteral("Down"), Qt::Key_Down},
            {QStringLiteral("Up"), Qt::Key_Up},
            {QStringLiteral("Home"), Qt::Key_Home},
            {QStringLiteral("End"), Qt::Key_End},
            {QStringLiteral("PageDown"), Qt::Key_PageDown},
            {QStringLiteral("PageUp"), Qt::Key_PageUp},
            {QStringLiteral("Left"), Qt::Key_Left},
            {QStringLiteral("Right"), Qt::Key_Right},
            {QStringLiteral("Period"), Qt::Key_Period},
            {QStringLiteral("Delete"), Qt::Key_Delete},
            {QStringLiteral("Space"), Qt::Key_Space},
            {QStringLiteral("Return"), Qt::Key_Return},
            {QStringLiteral("A"), Qt::Key_A},
        };
        QVERIFY2(keys.contains(name), qPrintable(action));
        // With a modifier given, Qt Test also sends the press of the modifier key itself. That is
        // why the expected events for "key Shift+Down" start with KeyDown(16) before KeyDown(40).
        QTest::keyClick(m_flb, keys.value(name), mods);
        return;
    }
    // The first number is the entry acted on. For "below 0" just its horizontal position is used,
    // with the height taken from the bottom of the viewport.
    const QPoint at = centreOf(arg.section(QLatin1Char(' '), 0, 0).toInt());
    if (verb == QLatin1String("click"))
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    else if (verb == QLatin1String("shift"))
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, at);
    else if (verb == QLatin1String("ctrl"))
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, at);
    else if (verb == QLatin1String("ctrlshift"))
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, at);
    else if (verb == QLatin1String("below")) // the empty space under the last entry
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(at.x(), viewport->height() - 2));
    else if (verb == QLatin1String("dbl"))
        DoubleClick(viewport, at);
    else if (verb == QLatin1String("drag")) {
        // "drag 1 3": press on entry 1, move to entry 3 with the button down, release.
        const QPoint to = centreOf(arg.section(QLatin1Char(' '), 1).toInt());
        // The press and the move are each expected to raise their own events, and the release
        // none: "drag 1 3" gives Click Change for entry 1 and Click Change again for entry 3.
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    } else
        QFAIL(qPrintable(action));
}

void TestFileListBox::listing_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("listed");

    // The file sub/inner.jpg makes a folder named sub, and neither the folder nor the file inside
    // it may be listed. "noext" is expected although it has no dot for "*.*" to match.
    QTest::newRow("*.* lists every visible file, with or without a dot") << QStringList{"b.txt", "A.JPG", "noext",
        "c.d.e", ".hidden.jpg", ".hidden", "sub/inner.jpg"} << "*.*" << QStringList{"A.JPG", "b.txt", "c.d.e", "noext"};
    // folder.jpg is a folder whose name fits the mask, and .h.jpg is a hidden file whose name fits
    // it; both must stay out. "a.jpgx" shows that a piece has to match the name to its end.
    QTest::newRow("picture mask, upper-case names and extensions") << QStringList{"x.jpg", "Y.JPEG", "z.Bmp", "i.ico",
        "e.EMF", "w.wmf", "t.txt", "jpg", "a.jpgx", "p.png", ".h.jpg",
        "folder.jpg/inside.bmp"} << kPictureMask << QStringList{"e.EMF", "i.ico", "w.wmf", "x.jpg", "Y.JPEG", "z.Bmp"};
    QTest::newRow("sorted without regard to case") << QStringList{"b.jpg", "C.jpg", "a2.jpg", "A.jpg",
        "B1.jpg"} << "*.jpg" << QStringList{"A.jpg", "a2.jpg", "b.jpg", "B1.jpg", "C.jpg"};
    // When two names differ just in case, the upper-case one comes first, so the order is fixed
    // and does not depend on the order in which the folder is read.
    QTest::newRow("names equal but for case both listed")
        << QStringList{"a.jpg", "A.jpg"} << "*.JPG" << QStringList{"A.jpg", "a.jpg"};
    QTest::newRow("the order of the pieces does not show")
        << QStringList{"b.jpg", "a.bmp", "c.bmp"} << "*.bmp;*.jpg" << QStringList{"a.bmp", "b.jpg", "c.bmp"};
    QTest::newRow("a name matching two pieces is listed once")
        << QStringList{"a.jpg", "b.txt"} << "*.jpg;*.*" << QStringList{"a.jpg", "b.txt"};
    QTest::newRow("question mark is one character")
        << QStringList{"a.jpg", "ab.jpg", ".jpg"} << "?.jpg" << QStringList{"a.jpg"};
    QTest::newRow("pieces trimmed, empty pieces ignored")
        << QStringList{"a.jpg", "b.bmp", "c.ico"} << " *.jpg ;; *.bmp;" << QStringList{"a.jpg", "b.bmp"};
    QTest::newRow("empty mask lists nothing") << QStringList{"a.jpg"} << "" << QStringList{};
}

void TestFileListBox::listing()
{
    QFETCH(QStringList, files);
    QFETCH(QString, mask);
    QFETCH(QStringList, listed);
    MakeFiles(m_root, files);
    makeList();
    m_flb->SetMask(mask);
    // SetMask reads nothing when the mask is the one already set, as readRaisesOneChange shows, so
    // Update makes sure that a reading takes place in every row.
    m_flb->Update();
    QCOMPARE(Entries(*m_flb), listed);
    QCOMPARE(m_flb->Directory(), m_root);
}

void TestFileListBox::onlyRegularFiles()
{
    MakeFiles(m_root, {"real.jpg"});
    MakeFolders(m_root, {"sub"});
    // The relative names work because init made m_root the current folder.
    QCOMPARE(::mkfifo("pipe.jpg", 0644), 0); // opening it would hang the program
    // The kind of a link is judged by its target: this one leads to a regular file and is listed,
    // while the link to nothing and the link to a folder are left out, though both names end in
    // .jpg.
    QCOMPARE(::symlink("real.jpg", "link.jpg"), 0);
    QCOMPARE(::symlink("missing.jpg", "dangling.jpg"), 0);
    QCOMPARE(::symlink("sub", "folderlink.jpg"), 0);
    makeList();
    QCOMPARE(Entries(*m_flb), (QStringList{"link.jpg", "real.jpg"}));
}

void TestFileListBox::readRaisesOneChange()
{
    MakeFiles(m_root, {"a.jpg", "b.jpg", "c.txt"});
    MakeFiles(m_root + QStringLiteral("/other"), {"d.jpg"});
    makeList();
    QCOMPARE(Entries(*m_flb), (QStringList{"a.jpg", "b.jpg", "c.txt"}));

    m_flb->SetMask(kPictureMask);
    // There is no Take before this, so the check also shows that makeList leaves the log empty.
    QCOMPARE(m_log.Take(), QStringList{"FLB.Change"});
    QCOMPARE(Entries(*m_flb), (QStringList{"a.jpg", "b.jpg"}));
    QCOMPARE(m_flb->SelCount(), 0);
    QCOMPARE(m_flb->ItemIndex(), 0); // the focus mark, unselected
    QCOMPARE(m_flb->FileName(), QString());

    // The same mask, the same folder: nothing at all.
    m_flb->SetMask(kPictureMask);
    // The same folder by its full path, and then with a separator at the end; the spelling must
    // not count as a change.
    m_flb->SetDirectory(m_root);
    m_flb->SetDirectory(m_root + QStringLiteral("/"));
    m_flb->SetDirectory(QString());
    QCOMPARE(m_log.Take(), QStringList());

    // A relative path is resolved against the current folder, and a successful change also moves
    // the process there, as the check of GetCurrentDir below shows.
    m_flb->SetDirectory(QStringLiteral("other"));
    QCOMPARE(m_log.Take(), QStringList{"FLB.Change"});
    QCOMPARE(m_flb->Directory(), m_root + QStringLiteral("/other"));
    QCOMPARE(GetCurrentDir(), m_root + QStringLiteral("/other"));
    QCOMPARE(Entries(*m_flb), QStringList{"d.jpg"});

    // A reading asked for with nothing changed still raises its event.
    m_flb->Update();
    QCOMPARE(m_log.Take(), QStringList{"FLB.Change"});
}

// Each string in events belongs to the action at the same place, with the "FLB." prefixes removed.
// The rows follow one rule: Change comes after Click when the focus index differs from that of the
// last Change, whatever happened to the marks.
void TestFileListBox::clicks_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("events"); // per action
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("fileEntry"); // the entry FileName names, -1 for none

    QTest::newRow("click moves the focus")
        << QStringList{"click 2"} << QStringList{"Click Change"} << QList<int>{2} << 2;
    // The focus mark of a fresh list is on entry 0 already, so the entry becomes selected but the
    // index does not change and no Change follows.
    QTest::newRow("click on the focus entry of a fresh list")
        << QStringList{"click 0"} << QStringList{"Click"} << QList<int>{0} << 0;
    QTest::newRow("clicking the same entry again")
        << QStringList{"click 2", "click 2"} << QStringList{"Click Change", "Click"} << QList<int>{2} << 2;
    QTest::newRow("another entry") << QStringList{"click 2", "click 5"} << QStringList{"Click Change", "Click Change"}
                                   << QList<int>{5} << 5;
    QTest::newRow("shift click selects the range")
        << QStringList{"click 1", "shift 4"} << QStringList{"Click Change", "Click Change"} << QList<int>{1, 2, 3, 4}
        << 4;
    QTest::newRow("shift click upwards") << QStringList{"click 5", "shift 2"}
                                         << QStringList{"Click Change", "Click Change"} << QList<int>{2, 3, 4, 5} << 2;
    QTest::newRow("ctrl click adds") << QStringList{"click 1", "ctrl 3"} << QStringList{"Click Change", "Click Change"}
                                     << QList<int>{1, 3} << 3;
    // The second ctrl click on 3 removes its mark but leaves the focus there. The index is
    // unchanged, so there is no Change, and FileName is empty because the focus entry is unmarked
    // even though 1 is still marked.
    QTest::newRow("ctrl click unmarks the focus entry")
        << QStringList{"click 1", "ctrl 3", "ctrl 3"} << QStringList{"Click Change", "Click Change", "Click"}
        << QList<int>{1} << -1;
    // Here the ctrl click moves the focus from 3 to 1, which raises Change although it takes a
    // mark away. Entry 3 stays marked, yet FileName is empty, since it looks at the focus entry.
    QTest::newRow("ctrl click unmarks another entry")
        << QStringList{"click 1", "ctrl 3", "ctrl 1"} << QStringList{"Click Change", "Click Change", "Click Change"}
        << QList<int>{3} << -1;
    QTest::newRow("click inside a selection selects only that entry")
        << QStringList{"click 1", "shift 3", "click 2"} << QStringList{"Click Change", "Click Change", "Click Change"}
        << QList<int>{2} << 2;
    // The ctrl click moves the anchor to 5, so the range runs from 5 to 7, and the mark on 1 is
    // dropped. The next row holds Ctrl as well and keeps it.
    QTest::newRow("shift click ranges from the entry ctrl clicked last, alone")
        << QStringList{"click 1", "ctrl 5", "shift 7"} << QStringList{"Click Change", "Click Change", "Click Change"}
        << QList<int>{5, 6, 7} << 7;
    QTest::newRow("ctrl shift click adds the range")
        << QStringList{"click 1", "ctrl 5", "ctrlshift 7"}
        << QStringList{"Click Change", "Click Change", "Click Change"} << QList<int>{1, 5, 6, 7} << 7;
    // The first click below the entries has marks to clear and raises Click. The second finds
    // none, so its string is empty.
    QTest::newRow("a click below the entries takes the marks away")
        << QStringList{"click 1", "shift 3", "below 0", "below 0"}
        << QStringList{"Click Change", "Click Change", "Click", ""} << QList<int>{} << -1;
    QTest::newRow("dragging selects the entries passed")
        << QStringList{"drag 1 3"} << QStringList{"Click Change Click Change"} << QList<int>{1, 2, 3} << 3;
    // The second press of a double click raises DblClick in place of another Click, so one Click
    // is expected in all.
    QTest::newRow("double click") << QStringList{"dbl 2"} << QStringList{"Click Change DblClick"} << QList<int>{2} << 2;
}

// Shared with keys, whose data has the same four columns.
void TestFileListBox::clicks()
{
    QFETCH(QStringList, actions);
    QFETCH(QStringList, events);
    QFETCH(QList<int>, selected);
    QFETCH(int, fileEntry);
    MakeFiles(m_root, tenPictures());
    makeList();
    // Only what the actions themselves raise is to be compared.
    m_log.Take();

    QStringList seen;
    for (const QString &action : actions) {
        act(action);
        seen.append(m_log.Take().join(QLatin1Char(' ')).remove(QStringLiteral("FLB.")));
    }
    // Comparing the whole lists also catches a row whose actions and events differ in number.
    QCOMPARE(seen, events);
    QList<int> marks;
    for (int i = 0; i < m_flb->Count(); ++i) {
        if (m_flb->Selected(i))
            marks.append(i);
    }
    QCOMPARE(marks, selected);
    // SelCount is compared apart from the marks because it could go wrong while every single
    // Selected is right.
    QCOMPARE(m_flb->SelCount(), int(selected.size()));
    QCOMPARE(m_flb->FileName(), fileEntry < 0 ? QString() : m_root + QStringLiteral("/f%1.jpg").arg(fileEntry));
}

void TestFileListBox::keys_data()
{
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("fileEntry");

    QTest::newRow("down") << QStringList{"click 1", "key Down"}
                          << QStringList{"Click Change", "KeyDown(40) Click Change"} << QList<int>{2} << 2;
    QTest::newRow("shift down extends") << QStringList{"click 1", "key Shift+Down", "key Shift+Down"}
                                        << QStringList{"Click Change", "KeyDown(16) KeyDown(40) Click Change",
                                               "KeyDown(16) KeyDown(40) Click Change"}
                                        << QList<int>{1, 2, 3} << 3;
    QTest::newRow("up at the top") << QStringList{"click 0", "key Up"} << QStringList{"Click", "KeyDown(38) Click"}
                                   << QList<int>{0} << 0;
    QTest::newRow("end") << QStringList{"key End"} << QStringList{"KeyDown(35) Click Change"} << QList<int>{9} << 9;
    QTest::newRow("shift home") << QStringList{"click 3", "key Shift+Home"}
                                << QStringList{"Click Change", "KeyDown(16) KeyDown(36) Click Change"}
                                << QList<int>{0, 1, 2, 3} << 0;
    // The ten entries fit into the window, so one page leads straight to the last entry, 9.
    QTest::newRow("page down") << QStringList{"key PageDown"} << QStringList{"KeyDown(34) Click Change"}
                               << QList<int>{9} << 9;
    QTest::newRow("delete only reports the key")
        << QStringList{"click 1", "key Delete", "key Shift+Delete"}
        << QStringList{"Click Change", "KeyDown(46)", "KeyDown(16) KeyDown(46)"} << QList<int>{1} << 1;
    // The focus goes to 2 while the mark stays on 1, so Change is raised without any mark
    // changing, and FileName is empty because entry 2 is unmarked.
    QTest::newRow("ctrl down moves the focus alone")
        << QStringList{"click 1", "key Ctrl+Down"}
        << QStringList{"Click Change", "KeyDown(17) KeyDown(40) Click Change"} << QList<int>{1} << -1;
    QTest::newRow("space marks the focus entry")
        << QStringList{"click 1", "key Ctrl+Down", "key Space"}
        << QStringList{"Click Change", "KeyDown(17) KeyDown(40) Click Change", "KeyDown(32) Click"} << QList<int>{1, 2}
        << 2;
    QTest::newRow("ctrl space toggles the focus entry")
        << QStringList{"click 1", "key Ctrl+Space"} << QStringList{"Click Change", "KeyDown(17) KeyDown(32) Click"}
        << QList<int>{} << -1;
    // The clicks leave the anchor on 5 and the focus on 2. Moving the focus down to 3 makes the
    // range 3 to 5, so entry 2 loses its mark.
    QTest::newRow("shift down from a range's end shrinks it")
        << QStringList{"click 5", "shift 2", "key Shift+Down"}
        << QStringList{"Click Change", "Click Change", "KeyDown(16) KeyDown(40) Click Change"} << QList<int>{3, 4, 5}
        << 3;
    // The focus stays on 2, so there is no Change, and FileName still names f2.jpg though all ten
    // entries are marked.
    QTest::newRow("ctrl A marks every entry")
        << QStringList{"click 2", "key Ctrl+A"} << QStringList{"Click Change", "KeyDown(17) KeyDown(65) Click"}
        << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << 2;
    QTest::newRow("enter only reports the key")
        << QStringList{"click 1", "key Return"} << QStringList{"Click Change", "KeyDown(13)"} << QList<int>{1} << 1;
}

void TestFileListBox::keys()
{
    // QFETCH takes the row of the test function now running, so clicks reads the rows of keys_data
    // here. The column names of the two must stay the same.
    clicks();
}

// The selecting keys on a fresh list (the focus mark on the first entry, no
// entry selected) of none, one and ten entries: a key that reaches the entry
// already holding the focus mark still selects it, as the system's list does.
void TestFileListBox::keysOnShortLists_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("fileEntry");

    const QList<int> none;
    const QList<int> first{0};
    struct Key {
        const char *name;
        int vk;
    };
    // Plain keys that move the focus mark on a list of one, or away from no
    // further than the first entry of ten.
    for (const Key &k : {Key{"Home", 36}, Key{"Up", 38}, Key{"PageUp", 33}}) {
        const QString press = QStringLiteral("KeyDown(%1)").arg(k.vk);
        QTest::addRow("0 entries, %s", k.name) << 0 << k.name << press << none << -1;
        QTest::addRow("1 entry, %s", k.name) << 1 << k.name << press + QStringLiteral(" Click") << first << 0;
        QTest::addRow("10 entries, %s", k.name) << 10 << k.name << press + QStringLiteral(" Click") << first << 0;
    }
    // Just lists of none and one are common to these keys; on ten entries they may move the focus,
    // so End and Down have rows of their own below. An empty list still reports the key but raises
    // no Click.
    for (const Key &k : {Key{"End", 35}, Key{"Down", 40}, Key{"PageDown", 34}, Key{"Left", 37}, Key{"Right", 39}}) {
        const QString press = QStringLiteral("KeyDown(%1)").arg(k.vk);
        QTest::addRow("0 entries, %s", k.name) << 0 << k.name << press << none << -1;
        QTest::addRow("1 entry, %s", k.name) << 1 << k.name << press + QStringLiteral(" Click") << first << 0;
    }
    QTest::newRow("10 entries, End") << 10 << "End"
                                     << "KeyDown(35) Click Change" << QList<int>{9} << 9;
    QTest::newRow("10 entries, Down") << 10 << "Down"
                                      << "KeyDown(40) Click Change" << QList<int>{1} << 1;
    QTest::newRow("1 entry, Shift+End") << 1 << "Shift+End"
                                        << "KeyDown(16) KeyDown(35) Click" << first << 0;
    QTest::newRow("10 entries, Shift+Home") << 10 << "Shift+Home"
                                            << "KeyDown(16) KeyDown(36) Click" << first << 0;
    // A fresh list has its anchor on entry 0 although that entry is not selected, so the range
    // covers all ten.
    QTest::newRow("10 entries, Shift+End extends from the anchor")
        << 10 << "Shift+End"
        << "KeyDown(16) KeyDown(35) Click Change" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9} << 9;
    // Click is expected even though the focus was on the entry already and no mark changes.
    QTest::newRow("1 entry, Ctrl+Home moves the focus mark only") << 1 << "Ctrl+Home"
                                                                  << "KeyDown(17) KeyDown(36) Click" << none << -1;
    QTest::newRow("10 entries, Ctrl+End moves the focus mark only")
        << 10 << "Ctrl+End"
        << "KeyDown(17) KeyDown(35) Click Change" << none << -1;
    QTest::newRow("0 entries, Space") << 0 << "Space"
                                      << "KeyDown(32)" << none << -1;
    QTest::newRow("1 entry, Space selects") << 1 << "Space"
                                            << "KeyDown(32) Click" << first << 0;
    // The toggle starts from an unselected entry, so it selects; in keys_data the same keys start
    // from a selected entry and clear it.
    QTest::newRow("1 entry, Ctrl+Space toggles") << 1 << "Ctrl+Space"
                                                 << "KeyDown(17) KeyDown(32) Click" << first << 0;
    // The Period key is Qt's 46, the Delete key's code: the list reports its own.
    QTest::newRow("1 entry, Period is not Delete") << 1 << "Period"
                                                   << "KeyDown(190)" << none << -1;
}

void TestFileListBox::keysOnShortLists()
{
    QFETCH(int, count);
    QFETCH(QString, key);
    QFETCH(QString, events);
    QFETCH(QList<int>, selected);
    QFETCH(int, fileEntry);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("f%1.jpg").arg(i);
    MakeFiles(m_root, names);
    makeList();
    // Done before the log is emptied, so that anything raised by gaining the keyboard focus is not
    // counted.
    m_flb->setFocus();
    m_log.Take();

    act(QStringLiteral("key ") + key);
    QCOMPARE(m_log.Take().join(QLatin1Char(' ')).remove(QStringLiteral("FLB.")), events);
    QList<int> marks;
    for (int i = 0; i < m_flb->Count(); ++i) {
        if (m_flb->Selected(i))
            marks.append(i);
    }
    QCOMPARE(marks, selected);
    QCOMPARE(m_flb->FileName(), fileEntry < 0 ? QString() : m_root + QStringLiteral("/f%1.jpg").arg(fileEntry));
}

void TestFileListBox::programmaticMarksRaiseNothing()
{
    MakeFiles(m_root, tenPictures());
    makeList();
    m_log.Take();

    m_flb->SetSelected(3, true);
    m_flb->SetSelected(5, true);
    QCOMPARE(m_flb->SelCount(), 2);
    QVERIFY(m_flb->Selected(3));
    QVERIFY(!m_flb->Selected(4));
    QCOMPARE(m_flb->ItemIndex(), 0);
    QCOMPARE(m_flb->FileName(), QString()); // the focus entry is not marked

    // Moving the focus from the program leaves the marks alone: f5 is still marked from above, so
    // FileName now names it, and goes empty again once that mark is taken away.
    m_flb->SetItemIndex(5);
    QCOMPARE(m_flb->FileName(), m_root + QStringLiteral("/f5.jpg"));
    m_flb->SetSelected(5, false);
    QCOMPARE(m_flb->FileName(), QString());

    m_flb->Delete(0);
    QCOMPARE(m_flb->Count(), 9);
    QCOMPARE(m_flb->Item(0), QStringLiteral("f1.jpg"));
    QVERIFY(m_flb->Selected(2)); // f3 moved up with its mark
    QCOMPARE(m_log.Take(), QStringList());

    // The user's next click compares with the index of the last Change (0).
    act(QStringLiteral("click 0"));
    // SetItemIndex put the focus on 5 without raising Change, so it does not count as the last
    // Change. If it did, this click on 0 would raise a Change too.
    QCOMPARE(m_log.Take(), QStringList{"FLB.Click"});
}

// 10,000 entries marked one by one among 100,000, read and removed the way the
// delete command does: from the last entry down.
void TestFileListBox::manyMarksAmongManyEntries()
{
    constexpr int kEntries = 100000;
    constexpr int kEvery = 10;
    for (int i = 0; i < kEntries; ++i) {
        // Six digits with leading zeros make the sorted order the number order, so entry i is the
        // file with number i until the first removal.
        const QByteArray name = QStringLiteral("p%1.jpg").arg(i, 6, 10, QLatin1Char('0')).toLatin1();
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    makeList();
    QCOMPARE(m_flb->Count(), kEntries);
    m_log.Take();

    // Marks the entries ending in 0 and 5, 20,000 in all, and sends a false to every other entry,
    // which is unmarked anyway. The next loop takes the fives away again and leaves 10,000.
    for (int i = 0; i < kEntries; ++i)
        m_flb->SetSelected(i, i % kEvery == 0 || i % kEvery == 5);
    for (int i = 5; i < kEntries; i += kEvery)
        m_flb->SetSelected(i, false);
    // Marking an entry twice must not count it twice, or the SelCount below would be 10,001.
    m_flb->SetSelected(0, true); // marked already
    QCOMPARE(m_flb->SelCount(), kEntries / kEvery);
    for (int i = 0; i < kEntries; ++i)
        QCOMPARE(m_flb->Selected(i), i % kEvery == 0);

    // An unmarked entry removed first: the marks behind it move up with their entries.
    m_flb->Delete(7);
    QVERIFY(m_flb->Selected(9));
    QVERIFY(!m_flb->Selected(10));
    QCOMPARE(m_flb->Item(9), QStringLiteral("p000010.jpg"));
    m_flb->SetItemIndex(9);
    QCOMPARE(m_flb->FileName(), m_root + QStringLiteral("/p000010.jpg"));

    int removed = 0;
    // Going down keeps the loop's index true: a removal at i shifts just the entries after i,
    // which have been visited. Going up would skip the entry that moves into the gap.
    for (int i = m_flb->Count() - 1; i >= 0; --i) {
        if (m_flb->Selected(i)) {
            m_flb->Delete(i);
            ++removed;
            // Asked after each of the 10,000 removals. A count found by walking the entries would
            // walk some 90,000 of them each time, so the model has to keep it up to date.
            QCOMPARE(m_flb->SelCount(), kEntries / kEvery - removed);
        }
    }
    QCOMPARE(removed, kEntries / kEvery);
    // 100,000 less the 10,000 marked entries and the one unmarked entry removed first, which
    // leaves 89,999.
    QCOMPARE(m_flb->Count(), kEntries - kEntries / kEvery - 1);
    QStringList expected;
    for (int i = 0; i < kEntries; ++i)
        if (i % kEvery != 0 && i != 7)
            expected.append(QStringLiteral("p%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
    QCOMPARE(Entries(*m_flb), expected);
    for (int i = 0; i < m_flb->Count(); ++i)
        QVERIFY(!m_flb->Selected(i));
    QCOMPARE(m_flb->FileName(), QString());
    QCOMPARE(m_log.Take(), QStringList());
}

// The model's marks against a plain vector of flags, through a long random run
// of every way of changing them (the count and the span they keep must stay
// true across removals and range changes).
void TestFileListBox::markBookkeeping()
{
    FileListModel model;
    QStringList names;
    for (int i = 0; i < 300; ++i)
        names.append(QString::number(i));
    model.SetNames(names);
    std::vector<bool> marks(size_t(names.size()));
    QRandomGenerator random(kelmora::test::TestSeed(42));
    for (int step = 0; step < 4000; ++step) {
        const int n = int(marks.size());
        const int a = random.bounded(n);
        // The offset is from -12 to 12 and the result is held inside the list: a = 3 with -12
        // gives 0. Ranges thus cover at most 13 entries and often touch the ends of the list.
        const int b = qBound(0, a + random.bounded(-12, 13), n - 1);
        const int first = qMin(a, b);
        const int last = qMax(a, b);
        // Single marks take two of the six cases, while clearing everything comes about once in
        // 120 steps, so marks have time to build up between the clearings.
        switch (random.bounded(6)) {
        case 0:
        case 1: {
            const bool on = random.bounded(2);
            // SetMark returns whether the mark really changed, so this must be compared before the
            // reference is updated.
            QCOMPARE(model.SetMark(a, on), marks[size_t(a)] != on);
            marks[size_t(a)] = on;
            break;
        }
        case 2: {
            const bool on = random.bounded(2);
            model.SetMarks(first, last, on);
            // The model's range includes last, while the end given to std::fill is excluded, hence
            // the + 1.
            std::fill(marks.begin() + first, marks.begin() + last + 1, on);
            break;
        }
        case 3:
            model.MarkOnly(first, last);
            std::fill(marks.begin(), marks.end(), false);
            std::fill(marks.begin() + first, marks.begin() + last + 1, true);
            break;
        case 4:
            // About 667 of the 4000 steps fall here, far more than the 280 removals that bring the
            // list from 300 to 20. The limit keeps it from running empty, which would leave no
            // entry to pick, and the later steps work on a short list.
            if (n > 20) {
                QCOMPARE(model.Name(a), names.at(a));
                model.Remove(a);
                // The name and the flag must go from the same place, or the reference itself would
                // be out of step with the model.
                names.removeAt(a);
                marks.erase(marks.begin() + a);
            }
            break;
        default:
            if (random.bounded(20) == 0) {
                model.ClearMarks();
                std::fill(marks.begin(), marks.end(), false);
            }
            break;
        }
        QCOMPARE(model.Count(), int(marks.size()));
        QCOMPARE(model.MarkCount(), int(std::count(marks.begin(), marks.end(), true)));
        for (int i = 0; i < model.Count(); ++i)
            QVERIFY2(
                model.Marked(i) == marks[size_t(i)], qPrintable(QStringLiteral("step %1 entry %2").arg(step).arg(i)));
    }
    for (int i = 0; i < model.Count(); ++i)
        QCOMPARE(model.Name(i), names.at(i));
}

void TestFileListBox::marksAreDrawn()
{
    MakeFiles(m_root, tenPictures());
    makeList();
    // One mark is set by the program and the other by a ctrl click, so both ways of marking must
    // reach the drawing. Entry 3 between them must stay plain.
    m_flb->SetSelected(2, true);
    act(QStringLiteral("ctrl 4"));
    const QImage shot = m_flb->viewport()->grab().toImage();
    const auto colourOf = [&](int row) {
        const QRect r = m_flb->visualRect(m_flb->model()->index(row, 0));
        // Three pixels inside the right edge at half height, where the background shows and the
        // short name at the left does not reach.
        return shot.pixelColor(r.right() - 3, r.center().y());
    };
    // The style may shade the focus entry a little lighter.
    const QColor highlight = m_flb->palette().color(QPalette::Highlight);
    const auto drawnMarked = [&](int row) {
        const QColor c = colourOf(row);
        return qAbs(c.red() - highlight.red()) < 12 && qAbs(c.green() - highlight.green()) < 12
            && qAbs(c.blue() - highlight.blue()) < 12;
    };
    QVERIFY(drawnMarked(2));
    QVERIFY(drawnMarked(4));
    QVERIFY(!drawnMarked(3));
    QVERIFY(!drawnMarked(0));
}

void TestFileListBox::dragBelowTheListScrolls()
{
    QStringList names;
    for (int i = 0; i < 200; ++i)
        names.append(QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
    MakeFiles(m_root, names);
    makeList();
    QWidget *viewport = m_flb->viewport();
    const int lastShown = m_flb->indexAt(QPoint(10, viewport->height() - 2)).row();
    // The row must be past entry 1, where the drag starts, and far enough from 199 that the focus
    // can get beyond lastShown + 3. It also catches the -1 that indexAt gives for an empty spot.
    QVERIFY(lastShown > 1 && lastShown < 190);
    m_log.Take();

    const QPoint below(centreOf(1).x(), viewport->height() + 20);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, centreOf(1));
    QTest::mouseMove(viewport, below);
    // No further mouse move is sent, so the list has to go on scrolling by itself while the
    // pointer rests below it; the macro runs the event loop in the meantime.
    QTRY_VERIFY(m_flb->ItemIndex() > lastShown + 3);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, below);
    const int focus = m_flb->ItemIndex();
    // Gives a scrolling that was not stopped by the release time to move the focus again.
    QTest::qWait(150);
    QCOMPARE(m_flb->ItemIndex(), focus); // the release ends the scrolling
    QVERIFY(m_flb->visualRect(m_flb->model()->index(focus, 0)).intersects(viewport->rect()));
    // The range runs from 1 to the focus, both included, so it has as many entries as the focus
    // index: a focus of 40 means 40 marks.
    QCOMPARE(m_flb->SelCount(), focus);
    QVERIFY(!m_flb->Selected(0));
    QVERIFY(m_flb->Selected(1));
    QVERIFY(m_flb->Selected(focus));
    const QStringList events = m_log.Take();
    // Each step of the scrolling moves the focus to a new entry, so every Click has its Change.
    QCOMPARE(events.count(QStringLiteral("FLB.Click")), events.count(QStringLiteral("FLB.Change")));
    QCOMPARE(events.last(), QStringLiteral("FLB.Change"));
}

void TestFileListBox::indexOutOfBounds_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("index");
    // The list has three entries, so 0 to 2 are valid: 3 is the first index past the end, and the
    // SetSelected row tries the other side with -1.
    QTest::newRow("Selected") << "Selected" << 3;
    QTest::newRow("SetSelected") << "SetSelected" << -1;
    QTest::newRow("Item") << "Item" << 3;
    QTest::newRow("Delete") << "Delete" << 7;
    QTest::newRow("SetItemIndex") << "SetItemIndex" << 3;
}

void TestFileListBox::indexOutOfBounds()
{
    QFETCH(QString, call);
    QFETCH(int, index);
    MakeFiles(m_root, {"a.jpg", "b.jpg", "c.jpg"});
    makeList();
    try {
        if (call == QLatin1String("Selected"))
            m_flb->Selected(index);
        else if (call == QLatin1String("SetSelected"))
            m_flb->SetSelected(index, true);
        else if (call == QLatin1String("Item"))
            m_flb->Item(index);
        else if (call == QLatin1String("Delete"))
            m_flb->Delete(index);
        else
            m_flb->SetItemIndex(index);
        // Reached when the call returns without raising; the message check below then does not
        // run.
        QFAIL("no error raised");
    } catch (const EListError &e) {
        QCOMPARE(e.Message(), QStringLiteral("List index out of bounds (%1)").arg(index));
    }
    // The refused call must leave the list as it was, which matters most for Delete.
    QCOMPARE(m_flb->Count(), 3);
}

void TestFileListBox::handlerErrorGoesToTopLevel()
{
    MakeFiles(m_root, tenPictures());
    makeList();
    // Connected after the log, and Qt calls the receivers in the order they were connected, so
    // "FLB.Click" is written down before this handler raises its error.
    connect(m_flb, &TFileListBox::Click, m_flb, [] { RaiseIOError(ioAccessDenied); });
    DialogScript script;
    // The answer must be arranged before the click, because the message box waits for a button.
    script.press(QMessageBox::Ok);
    act(QStringLiteral("click 4"));
    QTRY_VERIFY(!script.boxes().isEmpty());
    QCOMPARE(script.boxes().first().text, QStringLiteral("File access denied."));
    QCOMPARE(script.boxes().first().title, QStringLiteral("Kelmora"));
    // The rest of the event is abandoned: no Change after the failing Click.
    QCOMPARE(m_log.Take(), QStringList{"FLB.Click"});
    // The mark was set before Click was raised and is not taken back by the handler's error.
    QVERIFY(m_flb->Selected(4));
}

void TestFileListBox::fileNameAtTheRoot()
{
    // A file in "/" itself: the folder already ends in the separator.
    const QString name = QStringLiteral("kelmora-lists-%1.jpg").arg(QCoreApplication::applicationPid());
    QFile file(QStringLiteral("/") + name);
    if (!file.open(QIODevice::WriteOnly))
        QSKIP("needs to write a file into / (the tests run as root in CI)");
    // A failed check returns from the function at once, so the file is removed by a destructor,
    // which runs on that way out too.
    struct Remove {
        QFile &f;
        ~Remove() { f.remove(); }
    } remove{file};
    makeList();
    // The full name serves as the mask, so this file is the one entry whatever else lies in the
    // root folder. It is set before the folder, so the root is read with this mask.
    m_flb->SetMask(name);
    m_flb->SetDirectory(QStringLiteral("/"));
    QCOMPARE(m_flb->Directory(), QStringLiteral("/"));
    QCOMPARE(Entries(*m_flb), QStringList{name});
    act(QStringLiteral("click 0"));
    // There must be a single separator between the folder and the name, not "//".
    QCOMPARE(m_flb->FileName(), QStringLiteral("/") + name);
}

void TestFileListBox::hourglass_data()
{
    QTest::addColumn<int>("files");
    QTest::newRow("100 entries: no hourglass") << 100;
    QTest::newRow("101 entries: hourglass") << 101;
    QTest::newRow("400 entries: hourglass") << 400;
}

void TestFileListBox::hourglass()
{
    QFETCH(int, files);
    QStringList names;
    for (int i = 0; i < files; ++i)
        names.append(QStringLiteral("p%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
    MakeFiles(m_root, names);
    // With 100 pictures this makes 101 files on disk and still no hourglass is expected, so files
    // outside the mask do not count towards the limit.
    MakeFiles(m_root, {"skipped.txt"});
    makeList();
    m_flb->SetMask(kPictureMask);
    ReaddirProbe::Reset();
    // Put in place after SetMask has done its reading, so the probe sees the calls of Update
    // alone.
    DirCalls().readdir = ReaddirProbe::Readdir;

    // Starts as true so that the last check also fails if Change is not raised at all.
    bool upInChange = true;
    connect(m_flb, &TFileListBox::Change, m_flb, [&] { upInChange = QGuiApplication::overrideCursor() != nullptr; });
    m_flb->Update();
    QCOMPARE(m_flb->Count(), files);
    // Up from the 101st entry on, until the reading ends; gone before Change.
    QCOMPARE(ReaddirProbe::hourglass.last(), files > 100);
    // A call gives at most one entry, so at least 101 calls are made before the 101st entry has
    // arrived, and all of those must see no hourglass. For 100 files the bound is 100.
    QVERIFY(ReaddirProbe::hourglass.count(false) >= qMin(files, 101));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(!upInChange);
}

void TestFileListBox::hourglassRestoredWhenReadingFails()
{
    MakeFiles(m_root, {"a.jpg", "b.jpg"});
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many.append(QStringLiteral("big/p%1.jpg").arg(i));
    MakeFiles(m_root, many);
    makeList();
    m_log.Take();
    ReaddirProbe::Reset();
    // 149 calls succeed first. Less "." and "..", that is at least 147 files read, past the limit
    // of 100, so the failure comes while the hourglass is up.
    ReaddirProbe::failAt = 150;
    DirCalls().readdir = ReaddirProbe::Readdir;

    try {
        m_flb->SetDirectory(QStringLiteral("big"));
        QFAIL("no error raised");
    } catch (const EInOutError &e) {
        // The EIO set by the probe has to arrive as ioDeviceError.
        QCOMPARE(e.ErrorCode(), int(ioDeviceError));
        QCOMPARE(e.Message(), QStringLiteral("I/O error 1117"));
    }
    // Shows that the hourglass really was up during the reading; without it the next check would
    // also pass for a list that shows none.
    QVERIFY(ReaddirProbe::hourglass.contains(true));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // A failed change of folder leaves everything as before: the folder, the entries, the
    // process's current folder and an empty log.
    QCOMPARE(m_flb->Directory(), m_root);
    QCOMPARE(Entries(*m_flb), (QStringList{"a.jpg", "b.jpg"}));
    QCOMPARE(GetCurrentDir(), m_root);
    QCOMPARE(m_log.Take(), QStringList());
}

KELMORA_TEST_MAIN(TestFileListBox)
#include "tst_filelistbox.moc"
