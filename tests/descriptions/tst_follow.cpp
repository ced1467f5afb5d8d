// Descriptions that follow their pictures, through the real main window: an
// absent picture's record survives another edit, a picture deleted in the
// program takes its record with it, and a picture renamed by another program
// gets its description back when the folder is loaded.
#include "../faults/FaultFixture.h"
#include "../fileops/DialogScript.h"
#include "app/Unit1.h"
#include "platform/StatusBar.h"

using namespace kelmora;
using namespace kelmora::test;

class TestFollow : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString pics() const { return m_tmp->path() + QStringLiteral("/pics"); }
    QString away(const QString &name) const { return m_tmp->path() + QLatin1Char('/') + name; }

private slots:
    void init() { m_tmp = std::make_unique<QTemporaryDir>(); }
    void cleanup() { m_tmp.reset(); }

    // b.bmp is renamed outside the folder between two loads; then a's
    // description is edited and saved: b's record is still there, byte for
    // byte, after the listed ones.
    void absentRecordSurvivesAnEdit()
    {
        PictureFolder f = PictureFolder::Make(pics());
        const QByteArray b = Rec("b.bmp", "beta", 0, '#'); // remains behind the texts
        WriteFixture(DescFilePath(f.path), Rec("a.bmp", "alpha") + b + Rec("c.bmp", ""));
        QVERIFY(QFile::rename(f.file(QStringLiteral("b.bmp")), away(QStringLiteral("b.bmp"))));
        ProgramOnFolder p(f.path);
        QVERIFY(p.Ready());
        QVERIFY(p.show(QStringLiteral("a.bmp")));
        QVERIFY(p.type(QStringLiteral(" more")));
        p.leaveMemo();
        QTRY_COMPARE(ReadFixture(DescFilePath(f.path)), Rec("a.bmp", "alpha more") + Rec("c.bmp", "") + b);
    }

    // Deleted (or moved away) by the program itself, the picture's record goes.
    void deleteTakesTheRecord_data()
    {
        QTest::addColumn<bool>("move");
        QTest::newRow("delete") << false;
        QTest::newRow("move") << true;
    }
    void deleteTakesTheRecord()
    {
        QFETCH(bool, move);
        PictureFolder f = PictureFolder::Make(pics());
        const QString dest = away(QStringLiteral("dest"));
        QVERIFY(QDir().mkpath(dest));
        ProgramOnFolder p(f.path);
        QVERIFY(p.Ready());
        QVERIFY(p.select({QStringLiteral("b.bmp")}));
        {
            CommandDialogs dialogs(dest);
            if (move)
                p.form()->Move1->trigger();
            else
                p.form()->Delete1->trigger();
            QTRY_VERIFY(!QFile::exists(f.file(QStringLiteral("b.bmp"))));
        }
        QTRY_COMPARE(ReadFixture(DescFilePath(f.path)), Rec("a.bmp", "alpha") + Rec("c.bmp", ""));
        // The folder loaded again and saved: nothing of b comes back.
        p.form()->DLB1Change(p.form()->DLB1);
        QVERIFY(p.U().SourceDescs.Absent.empty());
    }

    // The last picture deleted: records of absent pictures keep the file.
    void lastPictureDeletedKeepsAbsentRecords()
    {
        const QString dir = pics();
        QVERIFY(QDir().mkpath(dir));
        WriteBytes(dir + QStringLiteral("/a.bmp"), MakeBmp(4, 4));
        const QByteArray gone = Rec("gone.bmp", "far away");
        WriteFixture(DescFilePath(dir), Rec("a.bmp", "alpha") + gone);
        ProgramOnFolder p(dir);
        QVERIFY(p.Ready());
        QVERIFY(p.select({QStringLiteral("a.bmp")}));
        CommandDialogs dialogs;
        p.form()->Delete1->trigger();
        QTRY_COMPARE(p.form()->FLB->Count(), 0);
        QTRY_COMPARE(ReadFixture(DescFilePath(dir)), gone);
    }

    // Renamed by another program while the program was not looking: the next
    // load of the folder gives it back its description and saves at once.
    void renamedOutsideIsReattached()
    {
        PictureFolder f = PictureFolder::Make(pics());
        {
            ProgramOnFolder p(f.path);
            QVERIFY(p.Ready());
            QVERIFY(p.show(QStringLiteral("a.bmp")));
            QVERIFY(p.type(QStringLiteral("!")));
            p.leaveMemo(); // the save writes the companion
            QTRY_VERIFY(QFile::exists(f.file(QStringLiteral(".@.KMI"))));
        }
        QVERIFY(QFile::rename(f.file(QStringLiteral("a.bmp")), f.file(QStringLiteral("x.bmp"))));
        ProgramOnFolder p(f.path);
        QVERIFY(p.Ready());
        QTRY_COMPARE(p.form()->StatusBar1->Panels(2).Text(), QStringLiteral("Re-attached: 1"));
        QCOMPARE(ReadFixture(DescFilePath(f.path)), Rec("b.bmp", "beta") + Rec("c.bmp", "") + Rec("x.bmp", "alpha!"));
        QVERIFY(p.show(QStringLiteral("x.bmp")));
        QCOMPARE(p.memo()->Text(), QStringLiteral("alpha!"));
    }
};

KELMORA_TEST_MAIN(TestFollow)
#include "tst_follow.moc"
