// Carrying a picture's description into the destination folder's "@.KMD"
// during a copy, through the real windows.
#include "../support/InjectedFault.h"
#include "CopyMoveFixture.h"

#include "descriptions/Companion.h"
#include "platform/AnsiText.h"
#include "platform/Memo.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/time.h>

using namespace kelmora;
using namespace kelmora::test;

namespace {

// Records the path of every file opened through the file routines.
struct OpenLog {
    static inline QStringList paths;
    static int open(const char *path, int flags, mode_t mode)
    {
        paths << QFile::decodeName(path);
        return ::open(path, flags, mode);
    }
};

} // namespace

class CarryTest : public QObject {
    Q_OBJECT
    CopyMoveFixture fx;

    // Copies the selected pictures into folder, answering OK and the summary.
    void copyTo(const QString &folder, const QStringList &selected, int expectCount)
    {
        fx.select(selected);
        DialogScript script(fx.state());
        script.then(DialogScript::Ok(folder)).then(DialogScript::Press(QMessageBox::Ok));
        fx.copy();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        QCOMPARE(SummaryCount(script), expectCount);
    }
    // A click on an entry of the main file list: the picture and its description are shown.
    void clickEntry(int row)
    {
        fx.form()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fx.form()));
        TFileListBox *l = fx.form()->FLB;
        const QRect r = l->visualRect(l->model()->index(row, 0));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    // Restarts the program on a picture folder described by kmd.
    void describe(const QList<KmdEntry> &kmd)
    {
        fx.stopProgram();
        QVERIFY(WriteKmd(fx.pics, kmd));
        QVERIFY(fx.run());
    }

private slots:
    void init()
    {
        QVERIFY(fx.make());
        QVERIFY(fx.run());
    }
    void cleanup()
    {
        OpenLog::paths.clear();
        fx.stop();
    }

    // A blank description carries nothing: the destination's "@.KMD" is
    // neither read nor written (nor made), and what it held stays.
    void blankCarriesNothing_data()
    {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<bool>("destHasKmd");
        QTest::newRow("empty, no file at the destination") << QByteArray("") << false;
        QTest::newRow("blanks, a file at the destination") << QByteArray("   ") << true;
        QTest::newRow("control bytes and blanks") << QByteArray("\t\x01 \x1f\r\n \x20", 8) << true;
        QTest::newRow("no record at all") << QByteArray() << true;
    }
    void blankCarriesNothing()
    {
        QFETCH(QByteArray, description);
        QFETCH(bool, destHasKmd);
        if (description.isNull())
            describe({{"b.bmp", "Beta"}});
        else
            describe({{"a.bmp", description}, {"b.bmp", "Beta"}});
        QByteArray kmd;
        if (destHasKmd) {
            QVERIFY(WriteBytes(fx.at("a.bmp"), "old"));
            QVERIFY(WriteKmd(fx.dest, {{"@.KMD", ""}, {"a.bmp", "Old text"}}));
            kmd = ReadBytes(fx.dest + QStringLiteral("/@.KMD"));
        }
        InjectedFault seam;
        seam.Calls().open = OpenLog::open;
        fx.select({"a.bmp"});
        DialogScript script(fx.state());
        script.then(DialogScript::Ok(fx.dest));
        if (destHasKmd)
            script.then(DialogScript::Press(QMessageBox::Yes));
        script.then(DialogScript::Press(QMessageBox::Ok));
        fx.copy();
        seam.Restore();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        QCOMPARE(SummaryCount(script), 1);
        QCOMPARE(ReadBytes(fx.at("a.bmp")), ReadBytes(fx.pic("a.bmp")));
        for (const QString &p : OpenLog::paths) {
            if (p.startsWith(fx.dest))
                QCOMPARE(p, fx.at("a.bmp"));
        }
        QCOMPARE(QFile::exists(fx.dest + QStringLiteral("/@.KMD")), destHasKmd);
        QCOMPARE(ReadBytes(fx.dest + QStringLiteral("/@.KMD")), kmd);
    }

    // A destination without "@.KMD" gets one holding a record for every file
    // that Form2's list shows there, "@.KMD" itself included once it exists
    // (from the second carry on); nothing of the Source side changes.
    void newDestinationFile()
    {
        QVERIFY(WriteBytes(fx.at("x.txt"), "text"));
        QVERIFY(WriteBytes(fx.at(".hidden"), "hidden"));
        const std::vector<TDescRecord> records = fx.state().SourceDescs.Records;
        const QString sourcePath = fx.state().SourceDescs.FilePath;
        const bool move1 = fx.form()->Move1->isEnabled();
        copyTo(fx.dest, {"a.bmp", "b.bmp"}, 2);
        const QList<KmdEntry> kmd = ReadKmd(fx.dest);
        QStringList names;
        for (const KmdEntry &e : kmd)
            names << QString::fromLatin1(e.name);
        QCOMPARE(names, (QStringList{"@.KMD", "a.bmp", "b.bmp", "x.txt"}));
        QCOMPARE(KmdDescription(fx.dest, "a.bmp"), QByteArray("Alpha"));
        QCOMPARE(KmdDescription(fx.dest, "b.bmp"), QByteArray("Beta"));
        QCOMPARE(KmdDescription(fx.dest, "x.txt"), QByteArray(""));
        QCOMPARE(KmdDescription(fx.dest, "@.KMD"), QByteArray(""));
        QCOMPARE(QFileInfo(fx.dest + QStringLiteral("/@.KMD")).size(), 4 * 513);
        QVERIFY(!QFile::exists(fx.at("Kelmora.tmp")));
        // The Source side is as it was.
        QCOMPARE(fx.state().SourceDescs.FilePath, sourcePath);
        QCOMPARE(fx.state().SourceDescs.Records.size(), records.size());
        for (size_t i = 0; i < records.size(); ++i)
            QVERIFY(std::memcmp(&records[i], &fx.state().SourceDescs.Records[i], sizeof(TDescRecord)) == 0);
        QCOMPARE(fx.form()->Move1->isEnabled(), move1);
        QCOMPARE(fx.state().DestDescs.FilePath, fx.at("@.KMD"));
    }

    // A description typed with blanks around it is stored with them (a file
    // read loses them): it is carried with them, and replaces what the
    // destination held for that name; other records keep theirs.
    void carriedUntrimmed()
    {
        QVERIFY(WriteBytes(fx.at("a.bmp"), "old"));
        QVERIFY(WriteBytes(fx.at("z.bmp"), "z"));
        QVERIFY(WriteKmd(fx.dest, {{"a.bmp", "Old text"}, {"z.bmp", "Zed"}}));
        clickEntry(0);
        fx.form()->txtDesc->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(fx.form()->txtDesc->hasFocus());
        fx.form()->txtDesc->selectAll();
        QTest::keyClicks(fx.form()->txtDesc, QStringLiteral("  Sunset at the lake  "));
        fx.form()->FLB->setFocus(Qt::MouseFocusReason); // the memo's exit commits and saves
        QTRY_VERIFY(fx.form()->FLB->hasFocus());
        QCOMPARE(fx.state().SourceDescs.Records[0].Description.Bytes(), QByteArray("  Sunset at the lake  "));
        fx.select({"a.bmp"});
        DialogScript script(fx.state());
        script.then(DialogScript::Ok(fx.dest))
            .then(DialogScript::Press(QMessageBox::Yes))
            .then(DialogScript::Press(QMessageBox::Ok));
        fx.copy();
        QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        QCOMPARE(KmdDescription(fx.dest, "a.bmp"), QByteArray("  Sunset at the lake  "));
        QCOMPARE(KmdDescription(fx.dest, "z.bmp"), QByteArray("Zed"));
    }

    // An edit still in the memo is not carried: the table's text is.
    void uncommittedEditNotCarried()
    {
        clickEntry(0);
        QCOMPARE(fx.form()->txtDesc->Text(), QStringLiteral("Alpha"));
        fx.form()->txtDesc->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(fx.form()->txtDesc->hasFocus());
        fx.form()->txtDesc->moveCursor(QTextCursor::End);
        QTest::keyClicks(fx.form()->txtDesc, QStringLiteral(" and more"));
        QVERIFY(fx.state().DescDirty);
        copyTo(fx.dest, {"a.bmp"}, 1);
        QCOMPARE(KmdDescription(fx.dest, "a.bmp"), QByteArray("Alpha"));
        QVERIFY(fx.state().DescDirty);
        QCOMPARE(fx.form()->txtDesc->Text(), QStringLiteral("Alpha and more"));
    }

    // Records match by the a-to-z upper-case rule: the first record of the
    // destination that matches receives the text, and letters outside a-z
    // are not folded. In both rows the existing name sorts first.
    void upperCaseRule_data()
    {
        QTest::addColumn<QByteArray>("source"); // the copied picture
        QTest::addColumn<QByteArray>("existing"); // a file already at the destination
        QTest::newRow("a-z folded") << QByteArray("a.bmp") << QByteArray("A.BMP");
        QTest::newRow("other letters not folded") << QByteArray("\xe9.bmp") << QByteArray("\xc9.bmp");
    }
    void upperCaseRule()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, existing);
        const QString sourceName = QString::fromLatin1(source);
        const QString existingName = QString::fromLatin1(existing);
        if (sourceName != QLatin1String("a.bmp")) {
            QVERIFY(WriteBytes(fx.pic(sourceName), MakeBmp(3, 3)));
            describe({{"a.bmp", "Alpha"}, {ToAnsi(sourceName), "Accented"}});
        }
        QVERIFY(WriteBytes(fx.at(existingName), "other"));
        QVERIFY(WriteKmd(fx.dest, {{ToAnsi(existingName), "Existing"}}));
        copyTo(fx.dest, {sourceName}, 1);
        const QByteArray text = sourceName == QLatin1String("a.bmp") ? "Alpha" : "Accented";
        const QList<KmdEntry> kmd = ReadKmd(fx.dest);
        int first = -1;
        for (int i = 0; i < kmd.size(); ++i) {
            if (UpperAZ(kmd[i].name) == UpperAZ(ToAnsi(sourceName))) {
                first = i;
                break;
            }
        }
        QVERIFY(first >= 0);
        QCOMPARE(kmd[first].description, text);
        if (sourceName != QLatin1String("a.bmp")) {
            // Two records: the copied picture's got the text, the other kept its own.
            QCOMPARE(KmdDescription(fx.dest, ToAnsi(existingName)), QByteArray("Existing"));
            QCOMPARE(KmdDescription(fx.dest, ToAnsi(sourceName)), text);
        } else {
            // The list sorts "A.BMP" before "a.bmp": the first record of the
            // name, the other file's, receives the text.
            QCOMPARE(kmd.size(), 3);
            QCOMPARE(kmd[first].name, QByteArray("A.BMP"));
            // Only that first record gets it. The copied file's own record
            // has what reading gave every record of the name, "A.BMP"'s text;
            // it is neither the carried text nor empty.
            QCOMPARE(KmdDescription(fx.dest, "a.bmp"), QByteArray("Existing"));
        }
    }

    // A copy has its source's bytes, so the destination's companion takes the
    // digest that the source's companion holds for an unchanged source (here
    // a planted one, which reading the copy would never give), and reads the
    // copy where the source changed since its companion was written. With one
    // picture the run carries once, and its save writes only the companion.
    void copyTakesKnownDigest_data()
    {
        QTest::addColumn<bool>("sourceChanged");
        QTest::addColumn<QStringList>("copied");
        const QStringList two{QStringLiteral("a.bmp"), QStringLiteral("b.bmp")};
        const QStringList one{QStringLiteral("a.bmp")};
        QTest::newRow("source unchanged") << false << two;
        QTest::newRow("source changed since") << true << two;
        QTest::newRow("one picture, source unchanged") << false << one;
        QTest::newRow("one picture, source changed since") << true << one;
    }
    void copyTakesKnownDigest()
    {
        QFETCH(bool, sourceChanged);
        QFETCH(QStringList, copied);
        TCompanionEntry known{"a.bmp", {}};
        QVERIFY(StatIdentity(fx.pic(QStringLiteral("a.bmp")), known.Id));
        known.Id.Digest.fill(0x5a);
        QVERIFY(WriteBytes(fx.pic(CompanionFileName()), SerializeCompanion({known})));
        if (sourceChanged) {
            QByteArray other = ReadBytes(fx.pic(QStringLiteral("a.bmp")));
            other[other.size() - 1] = char(other.back() ^ 1);
            QVERIFY(WriteBytes(fx.pic(QStringLiteral("a.bmp")), other));
            const struct timeval later[2] = {{known.Id.MTimeSec + 10, 0}, {known.Id.MTimeSec + 10, 0}};
            QCOMPARE(::utimes(QFile::encodeName(fx.pic(QStringLiteral("a.bmp"))).constData(), later), 0);
        }
        copyTo(fx.dest, copied, int(copied.size()));

        TFileIdentity read;
        QVERIFY(StatIdentity(fx.at(QStringLiteral("a.bmp")), read));
        QVERIFY(ComputeDigest(fx.at(QStringLiteral("a.bmp")), read));
        const std::vector<TCompanionEntry> entries = ReadCompanion(fx.dest);
        QCOMPARE(entries.size(), size_t(copied.size()));
        for (const TCompanionEntry &e : entries) {
            TFileIdentity now;
            QVERIFY(StatIdentity(fx.at(QString::fromLatin1(e.Name)), now));
            QVERIFY(e.Id.SameInode(now)); // who the copy is, not who its source is
            if (e.Name == "a.bmp")
                QVERIFY(e.Id.Digest == (sourceChanged ? read.Digest : known.Id.Digest));
        }
    }

    // Copies of pictures whose digests no companion knows get them taken by
    // the run's own threads while the copying goes on: every copy's entry in
    // the destination's companion holds the copy's own digest.
    void digestsTakenWhileCopying()
    {
        QList<KmdEntry> kmd;
        QStringList names;
        for (int i = 0; i < 12; ++i) {
            const QString name = QStringLiteral("p%1.bmp").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(WriteBytes(fx.pic(name), MakeBmp(4 + i, 3, 10 * i, 0, 0)));
            kmd.append({name.toLatin1(), "described"});
            names << name;
        }
        describe(kmd);
        QVERIFY(!QFile::exists(fx.pic(CompanionFileName())));
        copyTo(fx.dest, names, 12);

        const std::vector<TCompanionEntry> entries = ReadCompanion(fx.dest);
        QCOMPARE(entries.size(), size_t(12));
        for (const TCompanionEntry &e : entries) {
            TFileIdentity own;
            QVERIFY(StatIdentity(fx.at(QString::fromLatin1(e.Name)), own));
            QVERIFY(ComputeDigest(fx.at(QString::fromLatin1(e.Name)), own));
            QVERIFY(e.Id.SameInode(own));
            QVERIFY2(e.Id.Digest == own.Digest, e.Name.constData());
        }
    }
};

KELMORA_TEST_MAIN(CarryTest)
#include "tst_carry.moc"
