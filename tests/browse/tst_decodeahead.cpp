// Decoding ahead: the pictures next to the shown one are decoded on a worker,
// handed over only while their files are the ones decoded, never kept when
// they fail (their errors come where they always come), and dropped when the
// user moves elsewhere or their files go.
#include "../platform/picture/JpegWriter.h"
#include "../support/DialogScript.h"
#include "../support/InjectedFault.h"
#include "../support/KelmoraTest.h"
#include "../support/PictureFiles.h"
#include "../support/ProgramCase.h"

#include "browse/DecodeAhead.h"
#include "platform/WholeFile.h"
#include "platform/picture/DecodedImage.h"
#include "platform/picture/ImageControl.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelmora;
using namespace kelmora::test;

static JpegWriteOptions progressiveJpeg()
{
    JpegWriteOptions o;
    o.progressive = true;
    return o;
}

class DecodeAheadTest : public ProgramCase {
    Q_OBJECT

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_tmp->path() + QLatin1Char('/') + name;
        return WriteBytes(path, bytes) ? path : QString();
    }
    static QByteArray Jpeg(int w, int h) { return WriteJpeg(Quadrants(w, h)); }
    static QByteArray DamagedJpeg()
    {
        return DamageHuffmanTable(WriteJpeg(Quadrants(64, 48)), HuffmanDamage::Oversubscribed);
    }
    static QStringList sorted(QStringList l)
    {
        l.sort();
        return l;
    }

private slots:
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void readyThenTakenOnce()
    {
        const QString a = write(QStringLiteral("a.jpg"), Jpeg(64, 48));
        const QString b = write(QStringLiteral("b.bmp"), MakeBmp(20, 10));
        const QString c = write(QStringLiteral("c.JPEG"), WriteJpeg(Quadrants(40, 30), progressiveJpeg()));
        TDecodeAhead ahead;
        ahead.Want({a, b, c});
        QVERIFY(ahead.WaitIdle(20000));
        QCOMPARE(sorted(ahead.ReadyPaths()), sorted({a, b, c}));
        std::unique_ptr<TGraphic> g = ahead.Take(a);
        QVERIFY(g);
        QCOMPARE(QSize(g->Width(), g->Height()), QSize(64, 48));
        QVERIFY(!ahead.Take(a));
        QVERIFY(ahead.ReadyBytes() >= 20 * 10 * 4 + 40 * 30 * 4);
    }

    // A file changed after it was decoded ahead is loaded anew.
    void changedFileNotTaken_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("rewritten in place, same size") << QStringLiteral("rewrite");
        QTest::newRow("replaced by a rename") << QStringLiteral("rename");
        QTest::newRow("modification time set back") << QStringLiteral("touch");
        QTest::newRow("removed") << QStringLiteral("remove");
    }
    void changedFileNotTaken()
    {
        QFETCH(QString, change);
        const QString a = write(QStringLiteral("a.bmp"), MakeBmp(20, 10, 1, 2, 3));
        TDecodeAhead ahead;
        ahead.Want({a});
        QVERIFY(ahead.WaitIdle(20000));
        QCOMPARE(ahead.ReadyPaths(), QStringList{a});
        struct stat before;
        QCOMPARE(::stat(QFile::encodeName(a).constData(), &before), 0);
        if (change == QLatin1String("rewrite")) {
            QFile f(a);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(60);
            f.write("\xff\xff\xff", 3);
        } else if (change == QLatin1String("rename")) {
            const QString other = write(QStringLiteral("other.bmp"), MakeBmp(20, 10, 9, 9, 9));
            QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(a).constData()) == 0);
        } else if (change == QLatin1String("touch")) {
            const timespec times[2] = {before.st_atim, before.st_mtim};
            QFile f(a);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(60);
            f.write("\xff", 1);
            f.close();
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(a).constData(), times, 0), 0);
        } else {
            QVERIFY(QFile::remove(a));
        }
        QVERIFY(!ahead.Take(a));
    }

    // What fails in any way is not kept, and nothing blocks on a special file.
    void failingFilesNotKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("damaged pixel data") << QStringLiteral("bad.jpg") << DamagedJpeg();
        QTest::newRow("damaged header") << QStringLiteral("x.jpg") << QByteArray("nothing here");
        QTest::newRow("not a bitmap") << QStringLiteral("x.bmp") << QByteArray(40, 'x');
        QTest::newRow("cut bitmap") << QStringLiteral("cut.bmp") << MakeBmp(20, 10).left(10);
        QTest::newRow("empty") << QStringLiteral("e.jpg") << QByteArray();
        QTest::newRow("pipe") << QStringLiteral("pipe.jpg") << QByteArray();
        QTest::newRow("unknown extension") << QStringLiteral("a.txt") << MakeBmp(4, 4);
    }
    void failingFilesNotKept()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QString path = m_tmp->path() + QLatin1Char('/') + name;
        if (name == QLatin1String("pipe.jpg"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else
            path = write(name, bytes);
        const QString good = write(QStringLiteral("good.bmp"), MakeBmp(4, 4));
        TDecodeAhead ahead;
        ahead.Want({path, good});
        QVERIFY(ahead.WaitIdle(20000));
        QCOMPARE(ahead.ReadyPaths(), QStringList{good});
    }

    // Moving elsewhere drops what is no longer wanted, decoded or not.
    void cancelledWhenUserMoves()
    {
        const QString a = write(QStringLiteral("a.jpg"), Jpeg(800, 600));
        const QString b = write(QStringLiteral("b.jpg"), Jpeg(800, 600));
        const QString c = write(QStringLiteral("c.jpg"), Jpeg(16, 16));
        TDecodeAhead ahead;
        ahead.Want({a, b});
        ahead.Want({c});
        QVERIFY(ahead.WaitIdle(20000));
        QCOMPARE(ahead.ReadyPaths(), QStringList{c});
        ahead.Want({});
        QVERIFY(ahead.ReadyPaths().isEmpty());
    }

    // A fault injected on the user interface thread strikes its reads only:
    // the worker reads through the same file routines untouched, and adds
    // nothing to what the fault counts.
    void faultOfOneThreadLeavesTheWorkerAlone()
    {
        const QString a = write(QStringLiteral("a.bmp"), MakeBmp(20, 10));
        InjectedFault fault(InjectedFault::ReadError, EIO, 0, m_tmp->path());
        TDecodeAhead ahead;
        ahead.Want({a});
        QVERIFY(ahead.WaitIdle(20000));
        QCOMPARE(ahead.ReadyPaths(), QStringList{a});
        QCOMPARE(InjectedFault::Struck(), 0);
        QCOMPARE(ReadCappedFile(a, 1 << 20).state, FileState::ReadFailed);
        QCOMPARE(InjectedFault::Struck(), 1);
    }

    // A read that fails on the worker is thrown away: nothing is kept, no
    // message is shown, and the picture loads normally at its key.
    void workerReadFailureThrownAway()
    {
        write(QStringLiteral("a.bmp"), MakeBmp(10, 10));
        write(QStringLiteral("b.jpg"), Jpeg(64, 48));
        startProgramIn(m_tmp->path());
        DialogScript boxes;
        InjectedFault fault(InjectedFault::ReadError, EIO, 0, m_tmp->path(), InjectedFault::AllThreads);
        InjectedFault userInterface; // this thread keeps calls of its own, unchanged
        userInterface.Calls();
        clickEntry(0);
        QCOMPARE(panel(0), QStringLiteral(" O:10 X 10"));
        QTRY_VERIFY_WITH_TIMEOUT(state().DecodeAhead->WaitIdle(10), 20000);
        QVERIFY(InjectedFault::Struck() > 0);
        QVERIFY(state().DecodeAhead->ReadyPaths().isEmpty());
        fault.Restore();
        userInterface.Restore();
        QTest::keyClick(form()->FLB, Qt::Key_Down);
        QCOMPARE(form()->windowTitle(), QStringLiteral("b.jpg"));
        QCOMPARE(panel(0), QStringLiteral(" O:64 X 48"));
        QTest::qWait(100);
        QVERIFY(boxes.texts().isEmpty());
    }

    // Through the window: the picture reached by the arrow key is the file
    // as it is now, also when it was replaced after being decoded ahead.
    void arrowKeyShowsTheFileAsItIs()
    {
        write(QStringLiteral("a.bmp"), MakeBmp(10, 10));
        write(QStringLiteral("b.jpg"), Jpeg(64, 48));
        write(QStringLiteral("c.jpg"), Jpeg(32, 16));
        startProgramIn(m_tmp->path());
        clickEntry(0);
        QCOMPARE(panel(0), QStringLiteral(" O:10 X 10"));
        QVERIFY(state().DecodeAhead);
        QTRY_VERIFY_WITH_TIMEOUT(state().DecodeAhead->WaitIdle(10), 20000);
        QVERIFY(state().DecodeAhead->ReadyPaths().contains(file(QStringLiteral("b.jpg"))));
        QTest::keyClick(form()->FLB, Qt::Key_Down);
        QCOMPARE(panel(0), QStringLiteral(" O:64 X 48"));
        QTRY_VERIFY_WITH_TIMEOUT(state().DecodeAhead->WaitIdle(10), 20000);
        QVERIFY(state().DecodeAhead->ReadyPaths().contains(file(QStringLiteral("c.jpg"))));
        // c.jpg is replaced by a picture of another size after its decode.
        const QString fresh = write(QStringLiteral("fresh.tmp"), Jpeg(80, 20));
        QCOMPARE(::rename(QFile::encodeName(fresh).constData(),
                     QFile::encodeName(file(QStringLiteral("c.jpg"))).constData()),
            0);
        QTest::keyClick(form()->FLB, Qt::Key_Down);
        QCOMPARE(form()->windowTitle(), QStringLiteral("c.jpg"));
        QCOMPARE(panel(0), QStringLiteral(" O:80 X 20"));
    }

    // A damaged JPEG next to the shown picture raises nothing while it is
    // decoded ahead; its error comes at its first paint after its key.
    void damagedJpegErrorAtItsFirstPaint()
    {
        write(QStringLiteral("a.bmp"), MakeBmp(10, 10));
        write(QStringLiteral("b.jpg"), DamagedJpeg());
        startProgramIn(m_tmp->path());
        DialogScript boxes;
        clickEntry(0);
        QTRY_VERIFY_WITH_TIMEOUT(state().DecodeAhead->WaitIdle(10), 20000);
        QTest::qWait(200);
        QVERIFY(boxes.texts().isEmpty());
        QTest::keyClick(form()->FLB, Qt::Key_Down);
        QCOMPARE(panel(0), QStringLiteral(" O:64 X 48"));
        QVERIFY(boxes.texts().isEmpty()); // nothing before the paint
        QTRY_COMPARE(boxes.texts(), QStringList{QStringLiteral("JPEG error #8.")});
    }

    // Names that are not UTF-8, beside one that is U+FFFD's bytes: each entry
    // reached by the arrow key shows its own file, decoded ahead or not.
    void namesOfAnyBytesShowTheirOwnFiles()
    {
        const QByteArray dir = QFile::encodeName(m_tmp->path()) + '/';
        const auto put = [&](const QByteArray &name, int width) {
            const int fd = ::open((dir + name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            const QByteArray bytes = MakeBmp(width, 10);
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        };
        put("a.bmp", 10);
        put("caf\xE9.bmp", 21);
        put("caf\xEF\xBF\xBD.bmp", 22);
        startProgramIn(m_tmp->path());
        QCOMPARE(form()->FLB->Count(), 3);
        clickEntry(0);
        QCOMPARE(panel(0), QStringLiteral(" O:10 X 10"));
        QStringList shown;
        for (int i = 1; i < 3; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(state().DecodeAhead->WaitIdle(10), 20000);
            QTest::keyClick(form()->FLB, Qt::Key_Down);
            shown << panel(0);
        }
        shown.sort();
        QCOMPARE(shown, (QStringList{QStringLiteral(" O:21 X 10"), QStringLiteral(" O:22 X 10")}));
    }

    // The picture stepped away from is kept for stepping back, not decoded
    // again; it is refused when its file was replaced meanwhile, and a picture
    // whose paint failed is never kept (its error comes again at its paint).
    void pictureLeftHandedBack_data()
    {
        QTest::addColumn<QString>("left");
        QTest::newRow("unchanged") << QStringLiteral("unchanged");
        QTest::newRow("replaced on disk before stepping back") << QStringLiteral("replaced");
        QTest::newRow("damaged") << QStringLiteral("damaged");
    }
    void pictureLeftHandedBack()
    {
        QFETCH(QString, left);
        const bool damaged = left == QLatin1String("damaged");
        write(QStringLiteral("a.jpg"), damaged ? DamagedJpeg() : Jpeg(64, 48));
        write(QStringLiteral("b.jpg"), Jpeg(32, 16));
        write(QStringLiteral("c.bmp"), MakeBmp(10, 10));
        startProgramIn(m_tmp->path());
        const QString a = file(QStringLiteral("a.jpg"));
        const QString b = file(QStringLiteral("b.jpg"));
        DialogScript boxes;
        const QStringList error{QStringLiteral("JPEG error #8.")};
        clickEntry(0);
        form()->Image1->repaint();
        QTRY_VERIFY_WITH_TIMEOUT(state().DecodeAhead->WaitIdle(10), 20000);
        if (damaged)
            QTRY_COMPARE(boxes.texts(), error);
        QCOMPARE(state().DecodeAhead->Decodes(), 2); // b and c

        QTest::keyClick(form()->FLB, Qt::Key_Down);
        QCOMPARE(panel(0), QStringLiteral(" O:32 X 16"));
        form()->Image1->repaint();
        QTRY_VERIFY_WITH_TIMEOUT(state().DecodeAhead->WaitIdle(10), 20000);
        QCOMPARE(state().DecodeAhead->ReadyPaths().contains(a), !damaged);
        // Only the damaged picture is read and decoded again (and fails there).
        QCOMPARE(state().DecodeAhead->Decodes(), damaged ? 3 : 2);

        if (left == QLatin1String("replaced")) {
            const QString fresh = write(QStringLiteral("fresh.tmp"), Jpeg(80, 20));
            QCOMPARE(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(a).constData()), 0);
        }
        QTest::keyClick(form()->FLB, Qt::Key_Up);
        QCOMPARE(form()->windowTitle(), QStringLiteral("a.jpg"));
        QCOMPARE(
            panel(0), left == QLatin1String("replaced") ? QStringLiteral(" O:80 X 20") : QStringLiteral(" O:64 X 48"));
        form()->Image1->repaint();
        if (damaged)
            QTRY_COMPARE(boxes.texts(), error + error);
        QTRY_VERIFY_WITH_TIMEOUT(state().DecodeAhead->WaitIdle(10), 20000);
        // b, shown and painted, is kept in turn.
        QVERIFY(state().DecodeAhead->ReadyPaths().contains(b));
        QCOMPARE(state().DecodeAhead->Decodes(), damaged ? 3 : 2);
        if (!damaged) {
            const auto *shown = dynamic_cast<TDecodedImage *>(form()->Image1->Picture().Graphic());
            QVERIFY(!shown || !shown->Image().isNull());
            QCOMPARE(boxes.texts(), QStringList());
        }
    }

    // A picture is handed back only when it is the one shown, was loaded from
    // a known version, was painted without failing, and there is room.
    void handBackRules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<bool>("kept");
        QTest::newRow("kept") << QStringLiteral("") << true;
        QTest::newRow("never painted") << QStringLiteral("unpainted") << false;
        QTest::newRow("paint failed") << QStringLiteral("failed") << false;
        QTest::newRow("version not known") << QStringLiteral("unknown") << false;
        QTest::newRow("another picture") << QStringLiteral("other") << false;
        QTest::newRow("three already kept") << QStringLiteral("full") << false;
    }
    void handBackRules()
    {
        QFETCH(QString, rule);
        QFETCH(bool, kept);
        const QString shown = write(QStringLiteral("shown.bmp"), MakeBmp(20, 10));
        TDecodeAhead ahead;
        if (rule == QLatin1String("full")) {
            QStringList three;
            for (int i = 0; i < TDecodeAhead::kMaxAhead; ++i)
                three << write(QStringLiteral("%1.bmp").arg(i), MakeBmp(4, 4));
            ahead.Want(three);
            QVERIFY(ahead.WaitIdle(20000));
            QCOMPARE(ahead.ReadyPaths().size(), TDecodeAhead::kMaxAhead);
        }
        const int64_t before = ahead.ReadyBytes();
        TPicture picture;
        picture.LoadFromFile(shown);
        TFileVersion identity;
        QVERIFY(TFileVersion::Read(shown, &identity));
        TPicture other;
        other.LoadFromFile(shown);
        ahead.Showing(shown, rule == QLatin1String("unknown") ? nullptr : &identity, picture.Graphic());
        if (rule != QLatin1String("unpainted"))
            ahead.Painted(picture.Graphic());
        const TGraphic *graphic = rule == QLatin1String("other") ? other.Graphic() : picture.Graphic();
        std::unique_ptr<TGraphic> left = (rule == QLatin1String("other") ? other : picture).Assign(nullptr);
        QCOMPARE(left.get(), graphic);
        QCOMPARE(ahead.HandBack(std::move(left), rule == QLatin1String("failed")), kept);
        QCOMPARE(ahead.ReadyPaths().contains(shown), kept);
        QVERIFY(ahead.ReadyPaths().size() <= TDecodeAhead::kMaxAhead);
        QCOMPARE(ahead.ReadyBytes() - before, kept ? 20 * 10 * 4 + identity.Size : 0);
        if (kept) {
            std::unique_ptr<TGraphic> back = ahead.Take(shown);
            QCOMPARE(back.get(), graphic);
        }
    }

    // A folder change drops what was decoded for files that are gone.
    void folderChangeDropsGoneFiles()
    {
        write(QStringLiteral("a.bmp"), MakeBmp(10, 10));
        write(QStringLiteral("b.bmp"), MakeBmp(12, 10));
        QVERIFY(QDir(m_tmp->path()).mkdir(QStringLiteral("sub")));
        startProgramIn(m_tmp->path());
        clickEntry(0);
        QTRY_VERIFY_WITH_TIMEOUT(state().DecodeAhead->WaitIdle(10), 20000);
        QCOMPARE(state().DecodeAhead->ReadyPaths(), QStringList{file(QStringLiteral("b.bmp"))});
        QVERIFY(QFile::remove(file(QStringLiteral("b.bmp"))));
        QVERIFY(Guarded([&] { form()->DLB1->SetDirectory(m_tmp->path() + QStringLiteral("/sub")); }));
        QCOMPARE(state().PicDir, m_tmp->path() + QStringLiteral("/sub"));
        QVERIFY(state().DecodeAhead->ReadyPaths().isEmpty());
    }
};

KELMORA_TEST_MAIN(DecodeAheadTest)
#include "tst_decodeahead.moc"
