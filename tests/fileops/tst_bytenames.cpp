// File and folder names that are bytes, not always UTF-8: three names that
// would all read "café.bmp" to a careless program share a folder, and each
// opens, keeps its own description, is found, copied, moved and deleted as
// itself; a folder whose name is not UTF-8 is entered and remembered.
#include "../find/ModalScript.h"
#include "../support/BoxWatcher.h"
#include "CopyMoveFixture.h"

#include "app/settings/Settings.h"
#include "platform/AnsiText.h"
#include "platform/Memo.h"
#include "platform/NativeName.h"
#include "platform/StatusBar.h"

#include <QSet>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelmora;
using namespace kelmora::test;

namespace {

// The lone E9 byte is not a complete UTF-8 sequence. A decoder that substitutes U+FFFD reads this
// name as the text of kReplacement, and one that falls back to Windows-1252 reads it as the text
// of kUtf8, so either kind of mix-up would show.
const QByteArray kRaw = "caf\xE9.bmp"; // Windows-1252, not UTF-8
const QByteArray kReplacement = "caf\xEF\xBF\xBD.bmp"; // UTF-8 for "caf\uFFFD.bmp"
const QByteArray kUtf8 = "caf\xC3\xA9.bmp"; // UTF-8 for "café.bmp"

// Works on a byte path through POSIX calls, so no text conversion can alter the name. An existing
// file is emptied first.
bool writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure; the rest is not retried.
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    // The close comes first in the condition so that the descriptor is released even when the
    // write failed.
    return ::close(fd) == 0 && ok;
}

// A file that cannot be opened gives "<missing>", which keeps it distinct from an empty file in a
// comparison.
QByteArray readRaw(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray("<missing>");
    QByteArray out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(fd);
    return out;
}

// Gives names as a set because readdir promises no order. A folder that cannot be opened gives an
// empty set.
QSet<QByteArray> rawEntries(const QString &folder)
{
    QSet<QByteArray> out;
    DIR *d = ::opendir(QFile::encodeName(folder).constData());
    while (d && true) {
        const dirent *e = ::readdir(d);
        if (!e)
            break;
        // Drops ".", ".." and hidden files; "@.KMD" starts with another character and stays, so
        // the expected sets must list it.
        if (e->d_name[0] != '.')
            out.insert(QByteArray(e->d_name));
    }
    if (d)
        ::closedir(d);
    return out;
}

// Empties the folder depth first, since rmdir refuses one that still has entries. A symbolic link
// is unlinked itself and not followed.
void removeTree(const QByteArray &path)
{
    if (DIR *d = ::opendir(path.constData())) {
        while (const dirent *e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray child = path + '/' + name;
            if (e->d_type == DT_DIR)
                removeTree(child);
            else
                ::unlink(child.constData());
        }
        ::closedir(d);
    }
    ::rmdir(path.constData());
}

} // namespace

class ByteNamesTest : public QObject {
    Q_OBJECT
    CopyMoveFixture fx;
    QHash<QByteArray, QByteArray> m_pictures; // name -> bytes

    // Only the folder is encoded; the name is appended as bytes, so it reaches the system
    // unchanged.
    QByteArray in(const QString &folder, const QByteArray &name) const
    {
        return QFile::encodeName(folder) + '/' + name;
    }
    // Compares native bytes, because the displayed text is the same for kRaw and kUtf8. Gives -1
    // when no row has the name.
    int row(const QByteArray &name) const
    {
        for (int i = 0; i < fx.form()->FLB->Count(); ++i)
            if (ToNativeName(fx.form()->FLB->Item(i)) == name)
                return i;
        return -1;
    }
    void click(const QByteArray &name)
    {
        TFileListBox *l = fx.form()->FLB;
        const int i = row(name);
        // The name is reported in hex, as its bytes may not be printable.
        QVERIFY2(i >= 0, name.toHex().constData());
        QTest::mouseClick(
            l->viewport(), Qt::LeftButton, Qt::NoModifier, l->visualRect(l->model()->index(i, 0)).center());
    }
    // Sets every row on or off, so an earlier selection does not leak into the next command.
    void selectOnly(const QList<QByteArray> &names)
    {
        TFileListBox *l = fx.form()->FLB;
        for (int i = 0; i < l->Count(); ++i)
            l->SetSelected(i, names.contains(ToNativeName(l->Item(i))));
    }

private slots:
    void init()
    {
        QVERIFY(fx.make());
        // Three pictures of different widths: which one opened shows.
        m_pictures = {{kRaw, MakeBmp(7, 3)}, {kReplacement, MakeBmp(8, 3)}, {kUtf8, MakeBmp(9, 3)}};
        for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it)
            QVERIFY(writeRaw(in(fx.pics, it.key()), it.value()));
        // Replaces the "@.KMD" that make() wrote, so b.bmp and c.bmp have no record in these
        // tests.
        QVERIFY(WriteKmd(
            fx.pics, {{"a.bmp", "Alpha"}, {kRaw, "raw bytes"}, {kReplacement, "replacement"}, {kUtf8, "utf-8 name"}}));
        QVERIFY(fx.run());
        // Three pictures from make() and three from here; "@.KMD" is in the folder too but is not
        // listed.
        QCOMPARE(fx.form()->FLB->Count(), 6);
    }
    // QTemporaryDir removes only what it can name as text: the names that are
    // not UTF-8 go here.
    void cleanup()
    {
        // The program goes before its folders do. The tree must be removed before stop(), which
        // gives up the temporary folder and with it the path.
        fx.program.reset();
        if (fx.tmp)
            removeTree(QFile::encodeName(fx.tmp->path()));
        fx.stop();
    }

    void eachOpensItsOwnPicture_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("description");
        // This row and the "UTF-8" row expect the same caption, so only width and description tell
        // the two files apart.
        QTest::newRow("not UTF-8") << kRaw << QStringLiteral("caf\u00E9.bmp") << 7 << QStringLiteral("raw bytes");
        QTest::newRow("U+FFFD") << kReplacement << QStringLiteral("caf\uFFFD.bmp") << 8
                                << QStringLiteral("replacement");
        QTest::newRow("UTF-8") << kUtf8 << QStringLiteral("caf\u00E9.bmp") << 9 << QStringLiteral("utf-8 name");
    }
    void eachOpensItsOwnPicture()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        QFETCH(int, width);
        QFETCH(QString, description);
        {
            BoxWatcher boxes;
            click(name);
            QCOMPARE(boxes.texts(), QStringList());
        }
        QCOMPARE(fx.form()->windowTitle(), shown);
        const QModelIndex index = fx.form()->FLB->model()->index(row(name), 0);
        QCOMPARE(index.data(Qt::DisplayRole).toString(), shown);
        // All three pictures are 3 high, so the width identifies the opened file: kRaw must give "
        // O:7 X 3".
        QCOMPARE(fx.form()->StatusBar1->Panels(0).Text(), QStringLiteral(" O:%1 X 3").arg(width));
        QCOMPARE(fx.form()->txtDesc->Text(), description);

        // An edit goes to this name's record and to no other.
        fx.form()->txtDesc->setFocus();
        QTRY_VERIFY(fx.form()->txtDesc->hasFocus());
        // Puts the caret after the text, so that the typed mark is appended: "raw bytes" becomes
        // "raw bytes!".
        QTest::keyClick(fx.form()->txtDesc, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(fx.form()->txtDesc, QStringLiteral("!"));
        // Leaving the memo is what commits and saves the edit; the loop below reads the records
        // from disk and would otherwise find the old text.
        fx.form()->FLB->setFocus();
        QTRY_VERIFY(fx.form()->FLB->hasFocus());
        for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it) {
            const QByteArray stored = KmdDescription(fx.pics, it.key());
            if (it.key() == name)
                QCOMPARE(stored, ToAnsi(description) + "!");
            else
                QVERIFY2(!stored.endsWith("!"), it.key().toHex().constData());
        }

        // Found as itself.
        ModalScript script;
        // Moves to another picture first, so that the final check cannot pass merely because the
        // wanted one was still open.
        click("a.bmp");
        // Only the edited record ends in the mark, so the search text fits one picture.
        script.Find(description + QLatin1Char('!'));
        fx.form()->Find->trigger();
        QCOMPARE(script.Texts(), QStringList());
        QCOMPARE(ToNativeName(fx.form()->U.LastFile.section(QLatin1Char('/'), -1)), name);
    }

    // The steps build on each other: the copy leaves all three in the source, the move takes kRaw
    // away and the delete takes kReplacement, leaving kUtf8.
    void copiedMovedAndDeletedAsThemselves()
    {
        // Copy all three: each arrives under its own bytes with its own text.
        selectOnly({kRaw, kReplacement, kUtf8});
        {
            // Must exist before the command is triggered, since it sees dialogs through an event
            // filter and answers them in the order queued.
            DialogScript script(fx.state());
            script.then(DialogScript::Ok(fx.dest)).then(DialogScript::Press(QMessageBox::Ok));
            fx.copy();
            QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
            QCOMPARE(SummaryCount(script), 3);
        }
        // A name re-encoded on the way would fail here, as one entry missing and another too many.
        QCOMPARE(rawEntries(fx.dest), (QSet<QByteArray>{kRaw, kReplacement, kUtf8, "@.KMD"}));
        for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it)
            QCOMPARE(readRaw(in(fx.dest, it.key())), it.value());
        QCOMPARE(KmdDescription(fx.dest, kRaw), QByteArray("raw bytes"));
        QCOMPARE(KmdDescription(fx.dest, kReplacement), QByteArray("replacement"));
        QCOMPARE(KmdDescription(fx.dest, kUtf8), QByteArray("utf-8 name"));

        // Move the raw one to a fresh folder: only it goes from the source.
        const QString moved = fx.dest + QStringLiteral("2");
        QVERIFY(QDir().mkpath(moved));
        selectOnly({kRaw});
        {
            DialogScript script(fx.state());
            // A move asks one question more than a copy: after the summary it wants the deletion
            // of the source confirmed.
            script.then(DialogScript::Ok(moved))
                .then(DialogScript::Press(QMessageBox::Ok))
                .then(DialogScript::Press(QMessageBox::Yes));
            fx.move();
            QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
            QCOMPARE(script.shown().last().text,
                QStringLiteral("Are you sure you wish to delete ") + fx.pics + QStringLiteral("/caf\u00E9.bmp?"));
        }
        QCOMPARE(rawEntries(moved), (QSet<QByteArray>{kRaw, "@.KMD"}));
        QCOMPARE(readRaw(in(moved, kRaw)), m_pictures.value(kRaw));
        // kUtf8 reads the same as the moved name in the confirmation text, yet must still be here.
        QCOMPARE(rawEntries(fx.pics), (QSet<QByteArray>{"a.bmp", "b.bmp", "c.bmp", kReplacement, kUtf8, "@.KMD"}));

        // Delete the U+FFFD one: exactly that file goes.
        selectOnly({kReplacement});
        {
            DialogScript script(fx.state());
            script.then(DialogScript::Press(QMessageBox::Yes));
            fx.form()->Delete1->trigger();
            QVERIFY2(script.allAnswered() && !script.anyUnexpected(), qPrintable(script.trace()));
        }
        QCOMPARE(rawEntries(fx.pics), (QSet<QByteArray>{"a.bmp", "b.bmp", "c.bmp", kUtf8, "@.KMD"}));
        QCOMPARE(readRaw(in(fx.pics, kUtf8)), m_pictures.value(kUtf8));
    }

    // A folder whose name is not UTF-8: entered, written to the settings file
    // as its own bytes, and opened again at the next start.
    void rawFolderRemembered()
    {
        // With the bytes that Windows-1252 leaves undefined.
        const QByteArray folder = QFile::encodeName(fx.pics) + "/dir\xE9\x81\x8D\x8F\x90\x9D";
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        QVERIFY(writeRaw(folder + "/p\xFF.bmp", MakeBmp(11, 3)));
        // The program takes folders as text; the settings check below proves that this text leads
        // back to the same bytes.
        const QString path = FromNativeName(folder);
        BoxWatcher boxes;
        QVERIFY(Guarded([&] { fx.form()->DLB1->SetDirectory(path); }));
        QCOMPARE(fx.state().PicDir, path);
        QCOMPARE(fx.form()->FLB->Count(), 1);
        // Including the line end proves that nothing follows the folder's bytes in the value.
        QVERIFY(readRaw(QFile::encodeName(fx.ini())).contains("PicDirPath=" + folder + "\r\n"));

        // Assigning the new program directly would construct it while the old one still lived.
        fx.program.reset();
        // Started by hand because run() switches to the usual picture folder when another one is
        // open, which would hide what was remembered.
        fx.program = std::make_unique<TKelmora>();
        fx.program->CreateForms();
        QCOMPARE(fx.state().PicDir, path);
        QCOMPARE(fx.form()->FLB->Count(), 1);
        click("p\xFF.bmp");
        QCOMPARE(fx.form()->StatusBar1->Panels(0).Text(), QStringLiteral(" O:11 X 3"));
        QCOMPARE(boxes.texts(), QStringList());
    }

    // Started in a folder whose name is not UTF-8: the settings file is kept
    // there, under that folder's bytes.
    void startedInRawFolder()
    {
        const QByteArray start = QFile::encodeName(fx.tmp->path()) + "/start\xE9";
        QVERIFY(::mkdir(start.constData(), 0755) == 0);
        fx.program.reset();
        // Changes folder by bytes, and before the program is built, which takes its start folder
        // from the current one.
        QVERIFY(::chdir(start.constData()) == 0);
        fx.program = std::make_unique<TKelmora>();
        fx.program->CreateForms();
        QCOMPARE(fx.state().StartDir, FromNativeName(start));
        // The new start folder has no settings file yet; entering a picture folder gets the key
        // written.
        QVERIFY(Guarded([&] { fx.form()->DLB1->SetDirectory(fx.pics); }));
        QVERIFY(readRaw(start + "/Kelmora.INI").contains("PicDirPath=" + QFile::encodeName(fx.pics)));
    }
};

KELMORA_TEST_MAIN(ByteNamesTest)
#include "tst_bytenames.moc"
