// The rules under the list controls that need no window: masks, the volume
// list, the lists' order, key codes.
#include "../../support/ChildTest.h"
#include "platform/lists/FileMask.h"
#include "platform/lists/FolderReader.h"
#include "platform/lists/VirtualKey.h"
#include "platform/lists/Volumes.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kelmora;

// Checks four sets of rules by calling them directly with fixed input: matching names against
// masks, reading a mount table into volumes, sorting names, and turning Qt keys into numeric
// codes. A slot ending in _data only fills a table, and QTestLib then runs the slot of the same
// base name once for each row. The mount test is split in two: one slot starts a child process in
// its own mount namespace, and the child's slot does the mounting and checking. No slot leaves
// state behind for another.
class TestListRules : public QObject {
    Q_OBJECT

private slots:
    void matchesMask_data();
    void matchesMask();
    void fileMask_data();
    void fileMask();
    void mountInfo();
    void mountInfoWithoutRoot();
    void mountsSeenAtTheNextCall();
    void mountsSeenAtTheNextCallChild();
    void sortNames();
    void virtualKeys_data();
    void virtualKeys();
};

void TestListRules::matchesMask_data()
{
    // The column names and types have to be those that matchesMask() fetches, and each row streams
    // its values in this order: name, pattern, expected answer.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    QTest::newRow("extension") << "a.jpg"
                               << "*.jpg" << true;
    QTest::newRow("upper-case name") << "A.JPG"
                                     << "*.jpg" << true;
    QTest::newRow("upper-case pattern") << "photo.jpeg"
                                        << "*.JPEG" << true;
    QTest::newRow("mixed case") << "Photo.JpEg"
                                << "*.jPeG" << true;
    QTest::newRow("longer extension") << "a.jpeg"
                                      << "*.jpg" << false;
    QTest::newRow("extension is the whole end") << "a.jpgx"
                                                << "*.jpg" << false;
    QTest::newRow("no dot") << "jpg"
                            << "*.jpg" << false;
    // Read as a plain glob, *.* would demand a dot. README has none, so this row fixes *.* as a
    // pattern that takes every name.
    QTest::newRow("*.* takes a name without a dot") << "README"
                                                    << "*.*" << true;
    QTest::newRow("*.* takes several dots") << "a.b.c"
                                            << "*.*" << true;
    QTest::newRow("* takes all") << "x"
                                 << "*" << true;
    QTest::newRow("? is one character") << "abc"
                                        << "a?c" << true;
    QTest::newRow("? is never none") << "ac"
                                     << "a?c" << false;
    // The letter is one character but two bytes in UTF-8, so ? has to count characters, not bytes.
    QTest::newRow("? takes a non-ASCII letter") << "\u00e9.jpg"
                                                << "?.jpg" << true;
    // A QString holds this character as two UTF-16 units. If ? took only one unit, the second
    // would be left facing the dot and the match would fail.
    QTest::newRow("? takes a character outside the BMP") << "\U0001F600.jpg"
                                                         << "?.jpg" << true;
    QTest::newRow("non-ASCII case") << "\u00c9T\u00c9.JPG"
                                    << "\u00e9t\u00e9.jpg" << true;
    QTest::newRow("star in the middle") << "holiday-2021.jpg"
                                        << "holiday*.jpg" << true;
    QTest::newRow("two stars") << "a-b-c.bmp"
                               << "*-*.bmp" << true;
    // The first star takes "a" and X matches. The second star cannot stop at "b", because X and
    // not c follows; it has to grow to "bX" before "c.jpg" fits.
    QTest::newRow("star must backtrack") << "aXbXc.jpg"
                                         << "*X*c.jpg" << true;
    // As a character class, [a] would take the name a.jpg and refuse [a].jpg. This row and the
    // next expect exactly the opposite.
    QTest::newRow("brackets are plain") << "[a].jpg"
                                        << "[a].jpg" << true;
    QTest::newRow("brackets are no class") << "a.jpg"
                                           << "[a].jpg" << false;
    QTest::newRow("exact name") << "kelmora.ini"
                                << "Kelmora.INI" << true;
    QTest::newRow("empty pattern") << "a"
                                   << "" << false;
}

void TestListRules::matchesMask()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(MatchesMask(name, pattern), matches);
    // No pattern in the table holds a semicolon or a space, so each is a mask of one piece and
    // must give the same answer as the plain function.
    QCOMPARE(TFileMask(pattern).Matches(name), matches);
}

void TestListRules::fileMask_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    // The rows using this list hit its first, second and last piece, so a match that stops too
    // early in the list shows up.
    const QString pictures = QStringLiteral("*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf");
    QTest::newRow("pictures: jpg") << pictures << "a.jpg" << true;
    QTest::newRow("pictures: JPEG") << pictures << "B.JPEG" << true;
    QTest::newRow("pictures: wmf, the last piece") << pictures << "c.Wmf" << true;
    QTest::newRow("pictures: png") << pictures << "d.png" << false;
    // The name contains .emf but does not end in it; a piece has to fit the whole name, not a part
    // of it.
    QTest::newRow("pictures: emf.txt") << pictures << "e.emf.txt" << false;
    QTest::newRow("spaces around pieces") << " *.bmp ; *.ico "
                                          << "x.ico" << true;
    // Splitting at the semicolons leaves empty pieces after *.bmp. They must not act as a
    // wildcard, or one stray semicolon would let every name through.
    QTest::newRow("empty piece matches nothing") << "*.bmp;;"
                                                 << "x" << false;
    QTest::newRow("empty mask") << ""
                                << "x.jpg" << false;
    QTest::newRow("*.* among others") << "*.jpg;*.*"
                                      << "notes" << true;
    // The four question marks take 0042. The next row has five digits, 00421, so one is left over
    // and the match fails.
    QTest::newRow("glob piece") << "img_????.jpg"
                                << "IMG_0042.JPG" << true;
    QTest::newRow("glob piece, too long") << "img_????.jpg"
                                          << "IMG_00421.JPG" << false;
    QTest::newRow("non-ASCII name, ASCII extension") << pictures << "\u00e9t\u00e9.JPG" << true;
    // Ignoring case turns the accented capital into its accented small letter, never into a plain
    // e, so .emf does not fit.
    QTest::newRow("non-ASCII extension") << pictures << "x.\u00c9MF" << false;
    // U+212A is a non-ASCII character whose case folding is the ASCII letter k. Folding only A to
    // Z would miss this match.
    QTest::newRow("Kelvin sign folds to k") << "*.kpg"
                                            << "x.\u212Apg" << true;
    // The name has three characters and the suffix .bmp four, so the lengths must be compared
    // before counting back from the name's end.
    QTest::newRow("name shorter than the suffix") << pictures << "bmp" << false;
}

void TestListRules::fileMask()
{
    QFETCH(QString, mask);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    const TFileMask compiled(mask);
    QCOMPARE(compiled.Matches(name), matches);
    // The answer from the file system's bytes, where they settle it, agrees.
    const QByteArray bytes = name.toUtf8();
    // The result has three states: 1 is a match, 0 is none, and a negative value means the bytes
    // alone do not decide. A negative result is not compared, so such a row rests on Matches()
    // alone.
    const int native = compiled.MatchesNative(bytes.constData(), size_t(bytes.size()));
    if (native >= 0)
        QCOMPARE(native == 1, matches);
}

void TestListRules::mountInfo()
{
    // Fields like shared:1 are optional and missing from several lines, so the file system type
    // has to be found after the lone dash, not at a fixed column. \040 is the table's octal escape
    // for a space in a path.
    const QByteArray table = "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                             "23 28 0:22 / /sys rw,relatime - sysfs sysfs rw\n"
                             "24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw\n"
                             "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                             "30 28 8:1 / /boot rw,relatime shared:2 - ext4 /dev/sda1 rw\n"
                             "31 30 8:2 / /boot/efi rw,relatime shared:3 - vfat /dev/sda2 rw\n"
                             "32 28 8:3 / /home rw,relatime shared:4 - ext4 /dev/sda3 rw\n"
                             "33 28 0:30 / /run/user/1000 rw - tmpfs tmpfs rw\n"
                             "34 28 8:17 / /run/media/ann/STICK rw,nosuid - vfat /dev/sdb1 rw\n"
                             "35 28 8:33 / /mnt/My\\040Disk rw - ext4 /dev/sdc1 rw\n"
                             "36 28 8:49 / /media/cam rw - exfat /dev/sdd1 rw\n"
                             "37 28 0:40 / /home/ann/.cache/doc rw - fuse.portal portal rw\n"
                             "38 28 0:41 / /home/ann/.gvfs rw - fuse.sshfs host:/ rw\n"
                             "39 28 0:42 / /mnt/nas rw - cifs //nas/share rw\n"
                             "40 28 0:43 / /mnt/scratch rw - tmpfs tmpfs rw\n"
                             "41 28 0:44 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
                             "42 28 0:45 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                             "43 28 8:65 / /media/old rw - ext4 /dev/sde1 rw\n"
                             "44 28 8:81 / /media/old rw - ntfs3 /dev/sdf1 rw\n"
                             "malformed line\n";
    const QList<TVolume> volumes = ParseMountInfo(table);
    QStringList roots;
    QStringList insensitive;
    for (const TVolume &v : volumes) {
        roots.append(v.root);
        if (!v.caseSensitive)
            insensitive.append(v.root);
    }
    // The roots come out ordered by path, not in table order: /run/media/ann/STICK stands before
    // /mnt/nas in the table but last here. /boot, /home and the tmpfs on /mnt/scratch are left
    // out, and the malformed line is passed over.
    QCOMPARE(roots, (QStringList{"/", "/media/cam", "/media/old", "/mnt/My Disk", "/mnt/nas", "/run/media/ann/STICK"}));
    // The vfat, exfat and cifs mounts ignore case; the ext4 and ntfs3 ones count as
    // case-sensitive.
    QCOMPARE(insensitive, (QStringList{"/media/cam", "/mnt/nas", "/run/media/ann/STICK"}));
    QCOMPARE(volumes.at(0).fsType, QStringLiteral("ext4"));
    // Index 2 is /media/old, which the table gives first as ext4 and then as ntfs3. The later line
    // has to replace the earlier one without adding a second root.
    QCOMPARE(volumes.at(2).fsType, QStringLiteral("ntfs3")); // the mount on top
}

void TestListRules::mountInfoWithoutRoot()
{
    // An unreadable table still gives the root file system.
    const QList<TVolume> volumes = ParseMountInfo(QByteArray());
    // A failed QCOMPARE leaves the slot, so the size is checked before at(0) relies on it.
    QCOMPARE(volumes.size(), 1);
    QCOMPARE(volumes.at(0).root, QStringLiteral("/"));
    QVERIFY(volumes.at(0).caseSensitive);
}

// The volumes are the system's mount table as it is at each call, though it
// is read again only when it changed: a bind mount made after a call (in a
// private mount namespace) is a volume at the next, and gone once unmounted.
// The mount point is made under a private tmpfs on /mnt: a place under the
// build folder would be no volume when the checkout lies under /tmp or /root.
void TestListRules::mountsSeenAtTheNextCall()
{
    // The child slot is named by a string, so renaming it means changing this line too.
    KELMORA_RUN_CHILD(kelmora::test::InMountNamespace(QStringLiteral("mount -t tmpfs tmpfs /mnt")),
        "mountsSeenAtTheNextCallChild", QProcessEnvironment());
}

void TestListRules::mountsSeenAtTheNextCallChild()
{
    // QTestLib also calls this slot in an ordinary run, so the guard stands before anything that
    // touches /mnt.
    KELMORA_CHILD_ONLY("mountsSeenAtTheNextCall");
    // The root file system bound there keeps its own type, which is a volume's.
    QTemporaryDir place(QStringLiteral("/mnt/volume-XXXXXX"));
    QVERIFY(place.isValid());
    // Each call asks MountedVolumes() afresh. An empty string means that the directory is not the
    // root of a volume at that moment.
    const auto typeAt = [&] {
        for (const TVolume &v : MountedVolumes())
            if (v.root == place.path())
                return v.fsType;
        return QString();
    };
    QCOMPARE(typeAt(), QString());
    // Each state is asked for twice in a row while the mount table stays the same, so the answer
    // for an unchanged table is checked as well as the first reading.
    QCOMPARE(typeAt(), QString());
    // execute() waits for the command to end, so the mount is in place before the next query; 0 is
    // the command's success code.
    QCOMPARE(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), QStringLiteral("/"), place.path()}), 0);
    QVERIFY(!typeAt().isEmpty());
    QVERIFY(!typeAt().isEmpty());
    QCOMPARE(QProcess::execute(QStringLiteral("umount"), {place.path()}), 0);
    QCOMPARE(typeAt(), QString());
}

void TestListRules::sortNames()
{
    // The input has a.jpg before A.jpg but the result has them reversed, so names differing only
    // in case need a tie-break. The underscore (95) comes before a (97) but after Z (90), so it
    // sorts first only if letters compare as small ones. a1.jpg precedes a10.jpg because the dot
    // (46) is below 0 (48).
    QStringList names{"b.jpg", "C.jpg", "a.jpg", "A.jpg", "_x.jpg", "a10.jpg", "\u00e9.jpg", "Z.jpg", "a1.jpg"};
    SortNames(names);
    QCOMPARE(
        names, (QStringList{"_x.jpg", "A.jpg", "a.jpg", "a1.jpg", "a10.jpg", "b.jpg", "C.jpg", "Z.jpg", "\u00e9.jpg"}));
}

void TestListRules::virtualKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("code");
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << 46;
    QTest::newRow("Delete with Shift") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << 46;
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << 13;
    // The keypad's Enter shares code 13 with Return, although Qt has two keys for them.
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 13;
    QTest::newRow("Left") << int(Qt::Key_Left) << 0 << 37;
    QTest::newRow("Up") << int(Qt::Key_Up) << 0 << 38;
    QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 39;
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << 40;
    QTest::newRow("Home") << int(Qt::Key_Home) << 0 << 36;
    QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 0 << 33;
    QTest::newRow("Space") << int(Qt::Key_Space) << 0 << 32;
    QTest::newRow("letter") << int(Qt::Key_A) << 0 << 65;
    // A letter's code is that of its capital, 90 for Z, whether or not Shift is held.
    QTest::newRow("letter with Shift") << int(Qt::Key_Z) << int(Qt::ShiftModifier) << 90;
    QTest::newRow("digit") << int(Qt::Key_7) << 0 << 55;
    // The keypad modifier changes a digit's code: 7 on the main row is 55, its ASCII value, while
    // on the keypad it is 96 + 7 = 103.
    QTest::newRow("keypad digit") << int(Qt::Key_7) << int(Qt::KeypadModifier) << 103;
    QTest::newRow("F1") << int(Qt::Key_F1) << 0 << 112;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << 27;
    // 0 is the answer for a key that has no code.
    QTest::newRow("no code") << int(Qt::Key_VolumeUp) << 0 << 0;
}

void TestListRules::virtualKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, code);
    QCOMPARE(VirtualKeyCode(key, Qt::KeyboardModifiers(modifiers)), code);
}

// Only a QCoreApplication is created, so the test runs without a display.
QTEST_GUILESS_MAIN(TestListRules)
#include "tst_listrules.moc"
