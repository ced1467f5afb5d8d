// Records of absent pictures kept byte for byte, the companion file, and
// descriptions re-attached to pictures renamed or moved by another program.
#include "DescFixtures.h"
#include "descriptions/Companion.h"
#include "descriptions/DescFile.h"
#include "descriptions/Reattach.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

using namespace kelmora;
using namespace kelmora::test;

namespace {

// A folder loaded and saved as the program does it, without a window: one
// record per listed picture, the description file read, then re-attached.
struct Folder {
    QString path;
    TDescTable table;
    TReattachOutcome outcome;

    QString file(const QString &name) const { return path + QLatin1Char('/') + name; }
    void put(const QString &name, const QByteArray &content) { WriteFixture(file(name), content); }
    void load()
    {
        QStringList names = QDir(path).entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name);
        table.Rebuild(names);
        table.FilePath = DescFilePath(path);
        if (LocateDescFile(path))
            ReadDescFile(table, table.FilePath, TReadOpenMode::ReadWrite);
        outcome = ReattachAbsent(table, path);
    }
    void save() { SaveDescTable(table); }
    QByteArray describe(const QString &name)
    {
        const int i = table.IndexOf(name.toLatin1());
        return i < 0 ? QByteArray("<none>") : table.Records[size_t(i)].Description.Bytes();
    }
    bool mv(const QString &from, const QString &to)
    {
        return ::rename(QFile::encodeName(from), QFile::encodeName(to)) == 0;
    }
};

} // namespace

class TestReattach : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_tmp;
    Folder m_f;

private slots:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        m_f = Folder();
        m_f.path = m_tmp->path() + QStringLiteral("/pics");
        QVERIFY(QDir().mkpath(m_f.path));
    }

    // The records of pictures that are not listed stay in the file after the
    // listed ones, with every byte behind their texts' lengths.
    void absentRecordsKeptByteForByte()
    {
        m_f.put(QStringLiteral("a.bmp"), "A");
        const QByteArray gone = Rec("gone.bmp", "kept text", 7, 'x');
        const QByteArray alsoGone = Rec("other.bmp", "second", 0, 'y');
        WriteFixture(DescFilePath(m_f.path), gone + Rec("a.bmp", "alpha") + alsoGone);
        m_f.load();
        QCOMPARE(m_f.table.Absent.size(), size_t(2));
        m_f.table.Records[0].Description.Assign(QByteArray("changed"));
        m_f.save();
        QCOMPARE(ReadFixture(DescFilePath(m_f.path)), Rec("a.bmp", "changed") + gone + alsoGone);
    }

    void forgottenRecordsGo()
    {
        m_f.put(QStringLiteral("a.bmp"), "A");
        m_f.put(QStringLiteral("b.bmp"), "B");
        WriteFixture(DescFilePath(m_f.path), Rec("a.bmp", "alpha") + Rec("b.bmp", "beta") + Rec("B.BMP", "old"));
        m_f.load();
        m_f.table.Forget("b.bmp");
        m_f.save();
        QCOMPARE(ReadFixture(DescFilePath(m_f.path)), Rec("a.bmp", "alpha"));
    }

    void companionRoundTrip()
    {
        std::vector<TCompanionEntry> entries(2);
        entries[0].Name = "a.bmp";
        entries[0].Id = TFileIdentity{1, 2, 3, -4, 999999999, {1, 2, 3}};
        entries[1].Name = QByteArray(255, '\xe9');
        entries[1].Id.Size = ~uint64_t(0);
        const QByteArray bytes = SerializeCompanion(entries);
        std::vector<TCompanionEntry> back;
        QVERIFY(ParseCompanion(bytes.constData(), size_t(bytes.size()), back));
        QCOMPARE(back.size(), size_t(2));
        QCOMPARE(back[1].Name, entries[1].Name);
        QVERIFY(back[0].Id.SameInode(entries[0].Id));
        QVERIFY(back[0].Id.Digest == entries[0].Id.Digest);
        QCOMPARE(SerializeCompanion(back), bytes);
    }

    // A folder large enough that its pictures are looked at by several
    // threads: every present picture's entry carries its own identity, in the
    // table's order, and an absent picture keeps the entry it had.
    void largeFolderCompanion()
    {
        const int count = 40000;
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("p%1.bmp").arg(i, 5, 10, QLatin1Char('0'));
        for (int i = 0; i < count; i += 2)
            m_f.put(names[i], QByteArray::number(i));
        TDescTable table;
        table.Rebuild(names);
        table.FilePath = DescFilePath(m_f.path);
        for (auto &r : table.Records)
            r.Description.Assign(QByteArray("d"));
        // The odd ones were here once: their last-known identity survives.
        std::vector<TCompanionEntry> before;
        for (int i = 1; i < count; i += 2) {
            TCompanionEntry e;
            e.Name = names[i].toLatin1();
            e.Id.Inode = uint64_t(i);
            before.push_back(e);
        }
        WriteFixture(CompanionFilePath(m_f.path), SerializeCompanion(before));
        SaveDescTable(table);
        const std::vector<TCompanionEntry> after = ReadCompanion(m_f.path);
        QCOMPARE(after.size(), size_t(count));
        for (int i = 0; i < count; ++i) {
            QCOMPARE(after[size_t(i)].Name, names[i].toLatin1());
            if (i % 2) {
                QCOMPARE(after[size_t(i)].Id.Inode, uint64_t(i));
                continue;
            }
            struct stat st;
            QCOMPARE(::stat(QFile::encodeName(m_f.file(names[i])).constData(), &st), 0);
            QCOMPARE(after[size_t(i)].Id.Inode, uint64_t(st.st_ino));
            QCOMPARE(after[size_t(i)].Id.Size, uint64_t(st.st_size));
        }
    }

    void damagedCompanionRefused_data()
    {
        std::vector<TCompanionEntry> one(1);
        one[0].Name = "a.bmp";
        const QByteArray good = SerializeCompanion(one);
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << good.left(good.size() - 1);
        QTest::newRow("one byte more") << good + 'x';
        QByteArray flipped = good;
        flipped[14] = char(flipped[14] ^ 1);
        QTest::newRow("a byte changed") << flipped;
        QByteArray version = good;
        version[4] = 2;
        QTest::newRow("another version") << version;
        // A count far beyond what the size holds, with a checksum that fits.
        QByteArray count = good.left(good.size() - 4);
        count[8] = count[9] = count[10] = count[11] = '\xff';
        const uLong crc = crc32_z(0, reinterpret_cast<const Bytef *>(count.constData()), size_t(count.size()));
        QByteArray sum(4, '\0');
        for (int i = 0; i < 4; ++i)
            sum[i] = char((crc >> (8 * i)) & 0xff);
        QTest::newRow("huge count") << count + sum;
    }
    void damagedCompanionRefused()
    {
        QFETCH(QByteArray, bytes);
        std::vector<TCompanionEntry> out;
        QVERIFY(!ParseCompanion(bytes.constData(), size_t(bytes.size()), out));
        QVERIFY(out.empty());
    }

    // Who to follow: renamed in place, moved out and back, moved across
    // volumes (a new inode with the same time and content); not a copy, and
    // not when two pictures are the same file.
    void reattach_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("attached");
        QTest::newRow("renamed in the same folder") << "rename" << 1;
        QTest::newRow("moved out and back") << "outandback" << 1;
        QTest::newRow("moved across volumes") << "acrossvolumes" << 1;
        QTest::newRow("a copy") << "copy" << 0;
        QTest::newRow("two candidates") << "twolinks" << 0;
        QTest::newRow("edited since") << "edited" << 0;
        QTest::newRow("damaged companion") << "damaged" << 0;
        QTest::newRow("no companion") << "nocompanion" << 0;
    }
    void reattach()
    {
        QFETCH(QString, how);
        QFETCH(int, attached);
        m_f.put(QStringLiteral("a.bmp"), QByteArray(200000, 'a') + "end");
        m_f.put(QStringLiteral("z.bmp"), "Z");
        WriteFixture(DescFilePath(m_f.path), Rec("a.bmp", "  the sea ") + Rec("z.bmp", "zed"));
        m_f.load();
        m_f.save(); // the companion now knows who a.bmp is
        QVERIFY(QFile::exists(CompanionFilePath(m_f.path)));
        const QString a = m_f.file(QStringLiteral("a.bmp"));
        const QString b = m_f.file(QStringLiteral("b.bmp"));
        const QString away = m_tmp->path() + QStringLiteral("/away.bmp");
        if (how == QLatin1String("rename") || how == QLatin1String("damaged") || how == QLatin1String("nocompanion")) {
            QVERIFY(m_f.mv(a, b));
        } else if (how == QLatin1String("outandback")) {
            QVERIFY(m_f.mv(a, away));
            m_f.load(); // a save while it is away keeps its record and its companion entry
            QCOMPARE(m_f.table.Absent.size(), size_t(1));
            m_f.table.Records[m_f.table.IndexOf("z.bmp")].Description.Assign(QByteArray("zed 2"));
            m_f.save();
            QVERIFY(m_f.mv(away, b));
        } else if (how == QLatin1String("acrossvolumes") || how == QLatin1String("copy")) {
            QVERIFY(QFile::copy(a, b));
            if (how == QLatin1String("acrossvolumes")) {
                struct stat st;
                QCOMPARE(::stat(QFile::encodeName(a), &st), 0);
                const struct timespec times[2] = {st.st_atim, st.st_mtim};
                QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(b), times, 0), 0);
            }
            QVERIFY(QFile::remove(a));
        } else if (how == QLatin1String("twolinks")) {
            QCOMPARE(::link(QFile::encodeName(a), QFile::encodeName(b)), 0);
            QCOMPARE(::link(QFile::encodeName(a), QFile::encodeName(m_f.file(QStringLiteral("c.bmp")))), 0);
            QVERIFY(QFile::remove(a));
        } else if (how == QLatin1String("edited")) {
            QVERIFY(m_f.mv(a, b));
            QFile f(b);
            QVERIFY(f.open(QIODevice::Append));
            f.write("more");
        }
        if (how == QLatin1String("damaged")) {
            QByteArray c = ReadFixture(CompanionFilePath(m_f.path));
            c[20] = char(c[20] ^ 0x40);
            WriteFixture(CompanionFilePath(m_f.path), c);
        }
        if (how == QLatin1String("nocompanion"))
            QVERIFY(QFile::remove(CompanionFilePath(m_f.path)));

        m_f.load();
        QCOMPARE(m_f.outcome.Attached, attached);
        QCOMPARE(m_f.outcome.Ambiguous, how == QLatin1String("twolinks") ? 2 : 0);
        if (attached) {
            QCOMPARE(m_f.describe(QStringLiteral("b.bmp")), QByteArray("the sea"));
            QVERIFY(m_f.table.Absent.empty());
        } else {
            QCOMPARE(m_f.table.Absent.size(), size_t(1)); // still kept for later
            // As stored: no save in between trimmed it.
            QCOMPARE(m_f.table.Absent[0].Description.Bytes(), QByteArray("  the sea "));
        }
        // The next save writes what was decided and rebuilds the companion.
        m_f.save();
        m_f.load();
        QCOMPARE(m_f.outcome.Attached, 0);
        QVERIFY(QFile::exists(CompanionFilePath(m_f.path)));
        // Who an absent picture was is known only from an intact companion.
        const bool lost = how == QLatin1String("nocompanion") || how == QLatin1String("damaged");
        QCOMPARE(int(ReadCompanion(m_f.path).size()), lost ? 1 : 2);
    }
};

QTEST_GUILESS_MAIN(TestReattach)
#include "tst_reattach.moc"
