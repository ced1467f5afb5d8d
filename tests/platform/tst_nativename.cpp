// Names as bytes: the codec between the file system's bytes and the program's
// text, what the user is shown, and random byte names that must each be
// listed, opened and deleted as exactly the file they name.
#include "../support/TestSeed.h"
#include "platform/AnsiText.h"
#include "platform/FileIO.h"
#include "platform/NativeName.h"
#include "platform/lists/FolderReader.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace kelmora;

namespace {

// The names in a folder as the system lists them, "." and ".." left out.
QSet<QByteArray> rawEntries(const QByteArray &dir)
{
    QSet<QByteArray> out;
    DIR *d = ::opendir(dir.constData());
    if (!d)
        return out;
    // Takes the names straight from the system with no QString in between, so a mistake in the
    // codec cannot hide itself when a listing is compared with this set.
    while (const dirent *e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            out.insert(QByteArray(e->d_name));
    ::closedir(d);
    return out;
}

} // namespace

// The data rows pin down single sequences in both directions, together with HoldsRawBytes, which
// tells text that was valid UTF-8 from text that carries bytes as they were. The random test then
// takes such names through a real folder, where a name that changes by one byte would reach
// another file or none.
class TestNativeName : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("raw");
        QTest::newRow("ascii") << QByteArray("a.bmp") << false;
        QTest::newRow("utf-8") << QByteArray("caf\xC3\xA9.bmp") << false;
        // These bytes are U+FFFD written correctly. The codec therefore cannot take that character
        // in decoded text as the sign that decoding failed.
        QTest::newRow("utf-8 replacement character") << QByteArray("caf\xEF\xBF\xBD.bmp") << false;
        QTest::newRow("utf-8 four bytes") << QByteArray("\xF0\x9F\x98\x80") << false;
        // A character beyond U+FFFF whose second half lies where bytes are kept.
        QTest::newRow("utf-8 pair ending in U+DCA1") << QByteArray("\xF3\x9F\xB2\xA1") << false;
        // The same pair followed by a lone A1: the pair has to come back as its four bytes and the
        // extra byte as one, though both involve the range where bytes are kept.
        QTest::newRow("that pair, then a byte") << QByteArray("\xF3\x9F\xB2\xA1\xA1") << true;
        QTest::newRow("windows-1252") << QByteArray("caf\xE9.bmp") << true;
        QTest::newRow("lone continuation") << QByteArray("\x80x") << true;
        QTest::newRow("cut sequence") << QByteArray("a\xE2\x82") << true;
        // An overlong form of "/". Decoding it leniently would turn one file name into a path with
        // a separator in it.
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << true;
        // Would decode to U+DC80, a lone low surrogate, which could then not be told from a byte
        // that was kept.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xB2\x80") << true;
        // F4 90 80 80 would be 0x110000, one past the last code point.
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << true;
        QTest::newRow("0xFF") << QByteArray("\xFF\xFE") << true;
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, raw);
        const QString name = FromNativeName(bytes);
        QCOMPARE(ToNativeName(name), bytes);
        QCOMPARE(HoldsRawBytes(name), raw);
        if (!raw)
            QCOMPARE(name, QString::fromUtf8(bytes));
        // Stored in records and the settings file as the same bytes.
        if (raw)
            QCOMPARE(ToAnsi(name), bytes);
    }

    void everyByteRoundTrips()
    {
        // Starts at 1 because a file name cannot contain a zero byte. From 0x80 up, a byte between
        // "x" and "y" is never valid UTF-8, so the upper half of the range goes through the raw
        // form and the lower half is plain ASCII.
        for (int b = 1; b < 256; ++b) {
            const QByteArray bytes = QByteArray("x") + char(b) + "y";
            QCOMPARE(ToNativeName(FromNativeName(bytes)), bytes);
        }
    }

    void display_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("utf-8 as such") << QByteArray("caf\xC3\xA9.bmp") << QStringLiteral("caf\u00E9.bmp");
        QTest::newRow("not utf-8 as windows-1252") << QByteArray("caf\xE9.bmp") << QStringLiteral("caf\u00E9.bmp");
        // In Latin-1 both bytes would be invisible control characters; Windows-1252 has the euro
        // sign and a ligature there.
        QTest::newRow("windows-1252 beyond latin-1") << QByteArray("\x80 \x9C") << QStringLiteral("\u20AC \u0153");
        // The first folder is valid UTF-8 and the second is not. Judged as one string, the whole
        // path would fall back to Windows-1252 and the u-umlaut would show as two characters.
        QTest::newRow("each folder on its own")
            << QByteArray("/m\xC3\xBCnchen/caf\xE9/x.bmp") << QStringLiteral("/m\u00FCnchen/caf\u00E9/x.bmp");
    }
    void display()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(DisplayName(FromNativeName(bytes)), shown);
    }

    // Random byte names: each is listed once, opens, and deleting it removes
    // exactly that file. KELMORA_TEST_SEED repeats a run.
    void randomByteNames()
    {
        QRandomGenerator rng(kelmora::test::TestSeed());

        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString folder = tmp.path();
        const QByteArray dir = NativePath(folder) + '/';
        QSet<QByteArray> made;
        for (int i = 0; i < 200; ++i) {
            // Ten short names of 1 to 10 bytes first, then lengths from 1 to 255, the longest name
            // that common Linux file systems accept.
            const int length = i < 10 ? 1 + i : 1 + int(rng.bounded(255));
            QByteArray name;
            while (name.size() < length) {
                const char c = char(1 + rng.bounded(255));
                // Draws again without shortening the name. A slash would point into another
                // folder, and without a leading dot the names "." and ".." and hidden files cannot
                // come up.
                if (c == '/' || (name.isEmpty() && c == '.'))
                    continue;
                name += c;
            }
            // Short names can repeat, and O_EXCL below would fail on the second one. The counts
            // are therefore compared with the size of the set, not with 200.
            if (made.contains(name))
                continue;
            QVERIFY2(ToNativeName(FromNativeName(name)) == name, name.toHex().constData());
            const int fd = ::open((dir + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY2(fd >= 0, name.toHex().constData());
            // The file holds its own name, so reading it back shows which file was really opened.
            QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
            ::close(fd);
            made.insert(name);
        }

        const QStringList listed = ReadFolderNames(folder, TEntryKind::Files);
        // Equal counts, together with the removal from the set below, mean that no name is
        // missing, invented or listed twice: a second listing would no longer be found in the set.
        QCOMPARE(listed.size(), made.size());
        QSet<QByteArray> left = made;
        for (const QString &entry : listed) {
            const QByteArray name = ToNativeName(entry);
            QVERIFY2(left.contains(name), name.toHex().constData());
            TFile f;
            QCOMPARE(f.TryReset(IncludeTrailingPathDelimiter(folder) + entry, TReadOpenMode::ReadOnly, 1), 0);
            // Larger than the longest name of 255 bytes, so the read ends at the end of the file
            // and the content is compared whole.
            QByteArray content(300, '\0');
            int got = 0;
            f.BlockRead(content.data(), int(content.size()), &got);
            QCOMPARE(content.left(got), name);
            f.Close();
            QVERIFY(DeleteFile(IncludeTrailingPathDelimiter(folder) + entry));
            left.remove(name);
            // Compared after each deletion and not once at the end, so deleting the wrong file
            // fails at the name that caused it.
            QCOMPARE(rawEntries(NativePath(folder)), left);
        }
    }
};

QTEST_GUILESS_MAIN(TestNativeName)
#include "tst_nativename.moc"
