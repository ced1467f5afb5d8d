// Find in Folders: the tree scanner over description files, and the results
// window through the real main window.
#include "../descriptions/Isolation.h"
#include "../faults/FaultFixture.h"
#include "../fileops/DialogScript.h"
#include "app/Unit1.h"
#include "descriptions/TreeScan.h"
#include "dialogs/FindInFolders.h"
#include "platform/StatusBar.h"

#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <fcntl.h>
#include <sys/stat.h>

using namespace kelmora;
using namespace kelmora::test;

namespace {

struct Collect : TTreeScanSink {
    QStringList found; // "folder relative to the root|name|description"
    QStringList skipped; // "path relative to the root: reason"
    QString root;
    std::atomic<bool> *cancelOnFirst = nullptr;
    QString rel(const QString &p) const { return p == root ? QStringLiteral(".") : p.mid(root.size() + 1); }
    void Found(const TFoundPicture &p) override
    {
        found << rel(p.Folder) + QLatin1Char('|') + p.Name + QLatin1Char('|') + p.Description;
        if (cancelOnFirst)
            *cancelOnFirst = true;
    }
    void Skipped(const TSkippedPath &s) override { skipped << rel(s.Path) + QStringLiteral(": ") + s.Reason; }
};

void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    WriteFixture(path, bytes);
}

} // namespace

class TestFindInFolders : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString root() const { return m_tmp->path() + QStringLiteral("/tree"); }
    QString at(const QString &rel) const { return root() + QLatin1Char('/') + rel; }

    // A tree of records in both encodings, a pipe where a description file
    // should be, a record of an absent picture and one that does not match.
    void makeTree()
    {
        put(at("a.bmp"), "A");
        put(at("@.KMD"), Rec("a.bmp", "Caf\xe9 au lait") + Rec("gone.bmp", "caf\xe9 of a gone picture"));
        put(at("one/B.bmp"), "B");
        put(at("one/c.bmp"), "C");
        // Written by the program as UTF-8: a text Windows-1252 cannot hold.
        put(at("one/@.KMD"), Rec("b.bmp", "  caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac ") + Rec("c.bmp", "tea"));
        put(at("one/two/d.bmp"), "D");
        put(at("one/two/@.KMD"), Rec("d.bmp", "CAF\xc9 noir") + Rec("d.bmp", "later: no coffee"));
        put(at(".hidden/e.bmp"), "E");
        put(at(".hidden/@.KMD"), Rec("e.bmp", "caf\xe9"));
        QVERIFY(QDir().mkpath(at("pipe")));
        QCOMPARE(::mkfifo(QFile::encodeName(at("pipe/@.KMD")).constData(), 0644), 0);
        QCOMPARE(::symlink("..", QFile::encodeName(at("one/loop")).constData()), 0);
    }

    // Ten thousand folders d/d/d/..., with a side folder "e" on every
    // hundredth level; fd is left open on the deepest one.
    bool makeDeepTree(int levels, int &fd)
    {
        if (!QDir().mkpath(root()))
            return false;
        fd = ::open(QFile::encodeName(root()).constData(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < levels && fd >= 0; ++i) {
            if (::mkdirat(fd, "d", 0755) != 0 || (i % 100 == 0 && ::mkdirat(fd, "e", 0755) != 0))
                return false;
            const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        return fd >= 0;
    }

    // Runs Find in Folders for text and waits for the scan to end; the
    // results window, or null when it did not come or end.
    static TFindInFoldersWindow *findInFolders(ProgramOnFolder &p, const QString &text)
    {
        DialogScript script(p.U());
        script.then([text](QWidget *w) {
            if (auto *d = qobject_cast<QInputDialog *>(w)) {
                d->setTextValue(text);
                d->accept();
            }
        });
        script.then([](QWidget *) {}); // the results window stays
        p.form()->FindInFolders1->trigger();
        TFindInFoldersWindow *results = nullptr;
        if (!QTest::qWaitFor([&] { return (results = p.form()->findChild<TFindInFoldersWindow *>()) != nullptr; }))
            return nullptr;
        if (!QTest::qWaitFor([&] { return results->CancelButton->text() == QStringLiteral("Close"); }))
            return nullptr;
        return results;
    }

private slots:
    void init() { m_tmp = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_tmp.reset(); }

    void scansTheTree()
    {
        makeTree();
        Collect c;
        c.root = root();
        // The root, one, one/two and pipe: not the hidden folder, not the link.
        QCOMPARE(ScanDescriptionTree(root(), MakeSearchKey(QStringLiteral("café")), c), int64_t(4));
        QCOMPARE(c.found, (QStringList{".|a.bmp|Café au lait", "one|B.bmp|café 日本"}));
        QCOMPARE(c.skipped, QStringList{"pipe/@.KMD: not a regular file"});
    }

    // An unreadable folder, truly so for root, is listed as skipped.
    void unreadableFolderSkipped()
    {
        KELMORA_RUN_ISOLATED(Isolation::NoDacOverride);
        makeTree();
        put(at("locked/f.bmp"), "F");
        put(at("locked/@.KMD"), Rec("f.bmp", "café"));
        put(at("lockedfile/g.bmp"), "G");
        put(at("lockedfile/@.KMD"), Rec("g.bmp", "café"));
        QCOMPARE(::chmod(QFile::encodeName(at("locked")).constData(), 0), 0);
        QCOMPARE(::chmod(QFile::encodeName(at("lockedfile/@.KMD")).constData(), 0), 0);
        Collect c;
        c.root = root();
        ScanDescriptionTree(root(), MakeSearchKey(QStringLiteral("café")), c);
        QCOMPARE(c.found.size(), 2);
        QCOMPARE(c.skipped,
            (QStringList{"locked: File access denied", "lockedfile/@.KMD: File access denied",
                "pipe/@.KMD: not a regular file"}));
        ::chmod(QFile::encodeName(at("locked")).constData(), 0755);
    }

    // Ten thousand levels deep: longer paths than the system takes whole, and
    // more folders on the way down than descriptors a process may hold.
    void deepTree()
    {
        int fd = -1;
        QVERIFY(makeDeepTree(10000, fd));
        const QByteArray rec = Rec("p.bmp", "at the bottom");
        for (const char *name : {"p.bmp", "@.KMD"}) {
            const int f = ::openat(fd, name, O_WRONLY | O_CREAT, 0644);
            QVERIFY(f >= 0);
            if (name[0] == '@')
                QCOMPARE(::write(f, rec.constData(), size_t(rec.size())), ssize_t(rec.size()));
            ::close(f);
        }
        ::close(fd);
        Collect c;
        c.root = root();
        QElapsedTimer t;
        t.start();
        QCOMPARE(ScanDescriptionTree(root(), MakeSearchKey(QStringLiteral("bottom")), c), int64_t(10001 + 100));
        QCOMPARE(c.found.size(), 1);
        QVERIFY(c.found[0].endsWith(QStringLiteral("d/d|p.bmp|at the bottom")));
        QVERIFY(c.skipped.isEmpty());
        QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
    }

    void hugeFolder()
    {
        QVERIFY(QDir().mkpath(at("big")));
        const int fd = ::open(QFile::encodeName(at("big")).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        for (int i = 0; i < 100000; ++i) {
            const QByteArray name = "p" + QByteArray::number(i) + ".bmp";
            const int f = ::openat(fd, name.constData(), O_WRONLY | O_CREAT, 0644);
            QVERIFY(f >= 0);
            ::close(f);
        }
        ::close(fd);
        put(at("big/@.KMD"), Rec("p99999.bmp", "the last one") + Rec("P5.BMP", "the fifth"));
        Collect c;
        c.root = root();
        ScanDescriptionTree(root(), MakeSearchKey(QStringLiteral("the")), c);
        QCOMPARE(c.found, (QStringList{"big|p99999.bmp|the last one", "big|p5.bmp|the fifth"}));
    }

    void cancel()
    {
        for (int i = 0; i < 50; ++i) {
            put(at(QStringLiteral("f%1/p.bmp").arg(i)), "P");
            put(at(QStringLiteral("f%1/@.KMD").arg(i)), Rec("p.bmp", "match"));
        }
        std::atomic<bool> stop{false};
        Collect c;
        c.root = root();
        c.cancelOnFirst = &stop;
        const int64_t folders = ScanDescriptionTree(root(), MakeSearchKey(QStringLiteral("match")), c, &stop);
        QCOMPARE(c.found.size(), 1);
        QVERIFY(folders < 51);
    }

    // Cancel in the results window stops the scan of a long tree, and the
    // window ends as after a scan.
    void cancelInTheWindow()
    {
        int fd = -1;
        QVERIFY(makeDeepTree(10000, fd));
        ::close(fd);
        ProgramOnFolder p(root());
        QVERIFY(p.Ready());
        DialogScript script(p.U());
        script.then([](QWidget *w) {
            if (auto *d = qobject_cast<QInputDialog *>(w)) {
                d->setTextValue(QStringLiteral("anything"));
                d->accept();
            }
        });
        script.then([](QWidget *) {});
        p.form()->FindInFolders1->trigger();
        TFindInFoldersWindow *results = nullptr;
        QTRY_VERIFY((results = p.form()->findChild<TFindInFoldersWindow *>()) != nullptr);
        results->CancelButton->click();
        QTRY_COMPARE(results->CancelButton->text(), QStringLiteral("Close"));
        QVERIFY2(results->Status->text().startsWith(QStringLiteral("Cancelled: 0 pictures found in ")),
            qPrintable(results->Status->text()));
        results->CancelButton->click(); // now Close
        QTRY_VERIFY(!p.form()->findChild<TFindInFoldersWindow *>());
    }

    // Through the program: the results window lists the hits; a double-click
    // opens the folder and shows the picture with its entry selected.
    void resultsWindow()
    {
        makeTree();
        WriteBytes(at("one/B.bmp"), MakeBmp(8, 8));
        ProgramOnFolder p(root());
        QVERIFY(p.Ready());
        TFindInFoldersWindow *results = findInFolders(p, QStringLiteral("CAFÉ"));
        QVERIFY(results);
        // The capital É is not folded: only the text stored that way matches.
        QCOMPARE(results->Results->topLevelItemCount(), 0);
        QCOMPARE(results->Skipped->count(), 1);
        QPointer<TFindInFoldersWindow> first(results);
        results->close();
        QTRY_VERIFY(first.isNull());

        results = findInFolders(p, QStringLiteral("café"));
        QVERIFY(results);
        QCOMPARE(results->Results->topLevelItemCount(), 2);
        QTreeWidgetItem *item = results->Results->topLevelItem(1);
        QCOMPARE(item->text(0), at("one"));
        QCOMPARE(item->text(1), QStringLiteral("B.bmp"));
        emit results->Results->itemActivated(item, 0);
        QTRY_COMPARE(p.U().PicDir, at("one"));
        QCOMPARE(p.form()->windowTitle(), QStringLiteral("B.bmp"));
        QCOMPARE(p.form()->FLB->Selected(p.row(QStringLiteral("B.bmp"))), true);
        QCOMPARE(p.memo()->Text(), QStringLiteral("café 日本"));
    }
};

KELMORA_TEST_MAIN(TestFindInFolders)
#include "tst_findinfolders.moc"
