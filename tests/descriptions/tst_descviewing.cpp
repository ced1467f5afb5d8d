// Looking at pictures never changes a stored description: showing a text and
// leaving by Exit, by the close box or by a Find that shows another picture
// keeps the file's bytes, whatever the text holds; an edit changes only the
// edited record; a text as long as a record can always be shortened.
#include "../support/DialogScript.h"
#include "../support/ImmutableGuard.h"
#include "../support/KelmoraTest.h"
#include "../support/PictureFiles.h"
#include "../support/ProgramCase.h"
#include "DescFixtures.h"

#include "platform/AnsiText.h"
#include "platform/Memo.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace kelmora;
using namespace kelmora::test;

namespace {

enum class Leave { ExitButton, CloseBox, FindOther, EditThis, EditOther };

QByteArray everyByte()
{
    // 1 to 255 once each, with no blank at either end (reading trims those).
    QByteArray b;
    for (int c = 0x21; c < 0x80; ++c)
        b += char(c);
    for (int c = 0x01; c <= 0x20; ++c)
        b += char(c);
    for (int c = 0x80; c <= 0xFF; ++c)
        b += char(c);
    return b;
}

QByteArray everyByteInOrder()
{
    QByteArray b;
    for (int c = 0x01; c <= 0xFF; ++c)
        b += char(c);
    return b;
}

// What the memo shows of a stored text: reading trims bytes 0 to 32 at both ends.
QByteArray shownPart(const QByteArray &stored)
{
    qsizetype begin = 0;
    qsizetype end = stored.size();
    while (begin < end && static_cast<unsigned char>(stored[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(stored[end - 1]) <= 32)
        --end;
    return stored.mid(begin, end - begin);
}

QByteArray lineFeeds255()
{
    QByteArray b;
    for (int i = 0; i < 127; ++i)
        b += "y\n";
    return b + "y";
}

const QByteArray kOther = "zz find me";

} // namespace

Q_DECLARE_METATYPE(Leave)

class DescViewingTest : public ProgramCase {
    Q_OBJECT

    QByteArray fileFor(const QByteArray &text, const QByteArray &other = kOther)
    {
        return Rec("a.bmp", text) + Rec("z.bmp", other);
    }
    void start(const QByteArray &kmd, bool writeKmd = true)
    {
        const QString dir = m_tmp->path() + QStringLiteral("/pics");
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(WriteBytes(dir + QStringLiteral("/a.bmp"), MakeBmp(8, 8)));
        QVERIFY(WriteBytes(dir + QStringLiteral("/z.bmp"), MakeBmp(9, 9)));
        if (writeKmd)
            WriteFixture(dir + QStringLiteral("/@.KMD"), kmd);
        startProgramIn(dir);
        form()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form()));
    }
    QByteArray kmd() { return ReadFixture(file(QStringLiteral("@.KMD"))); }
    // The file's inode: a save replaces the file, so a new one tells of a
    // write even when it stored the same bytes.
    ino_t kmdInode()
    {
        struct stat st;
        return ::stat(QFile::encodeName(file(QStringLiteral("@.KMD"))).constData(), &st) == 0 ? st.st_ino : 0;
    }
    void compareUnwritten(const QByteArray &before, ino_t inode)
    {
        QCOMPARE(kmd(), before);
        QCOMPARE(kmdInode(), inode);
    }
    void enterMemoAtEnd()
    {
        form()->txtDesc->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(form()->txtDesc->hasFocus());
        form()->txtDesc->moveCursor(QTextCursor::End);
    }
    void leaveMemo()
    {
        form()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form()));
        form()->FLB->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(form()->FLB->hasFocus());
    }

private slots:
    void init() { beginCase(); }
    void cleanup() { endCase(); }

    void storedBytesStay_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Leave>("leave");
        const QList<QPair<const char *, QByteArray>> texts{
            {"bare CR", "one\rtwo"},
            {"bare LF", "one\ntwo"},
            {"CR LF", "one\r\ntwo"},
            {"no-break space",
                "no\xA0"
                "break"},
            {"0x01 to 0x1F",
                "<\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14\x15"
                "\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F>"},
            {"every byte 1 to 255", everyByte()},
            // Shown trimmed, stored as they are until edited.
            {"blank ends", "\x01  spaced out \t\x1F"},
            {"every byte 1 to 255 in order", everyByteInOrder()},
            {"255 bytes with line feeds", lineFeeds255()},
            {"Windows-1252", "caf\xE9 \x80 \x9C\xE6"},
            {"UTF-8", "caf\xC3\xA9 \xE2\x82\xAC \xE6\x9D\xB1"},
            {"UTF-8 that Windows-1252 could hold", "caf\xC3\xA9 \xE2\x82\xAC"},
        };
        const QList<QPair<const char *, Leave>> ways{{"Exit", Leave::ExitButton}, {"close box", Leave::CloseBox},
            {"Find shows another", Leave::FindOther}, {"edit of this record", Leave::EditThis},
            {"edit of another record", Leave::EditOther}};
        for (const auto &w : ways)
            for (const auto &t : texts)
                QTest::addRow("%s, %s", t.first, w.first) << t.second << w.second;
    }
    void storedBytesStay()
    {
        QFETCH(QByteArray, text);
        QFETCH(Leave, leave);
        const QByteArray before = fileFor(text);
        start(before);
        const ino_t inode = kmdInode();
        // Watches for boxes except while the find dialog is up, which the
        // script answers.
        auto boxes = std::make_unique<DialogScript>();
        QStringList seen;
        clickEntry(0);
        QCOMPARE(form()->windowTitle(), QStringLiteral("a.bmp"));
        QCOMPARE(form()->txtDesc->Text(), FromAnsi(shownPart(text)));
        // The focus visits the memo and leaves it, as a user looking would.
        enterMemoAtEnd();
        leaveMemo();
        compareUnwritten(before, inode);

        switch (leave) {
        case Leave::ExitButton:
            QTest::mouseClick(form()->btnExit, Qt::LeftButton);
            QTRY_VERIFY(!form()->isVisible());
            compareUnwritten(before, inode);
            break;
        case Leave::CloseBox:
            form()->close();
            QVERIFY(!form()->isVisible());
            compareUnwritten(before, inode);
            break;
        case Leave::FindOther: {
            clickEntry(0);
            enterMemoAtEnd();
            seen = boxes->texts();
            boxes.reset();
            DialogScript script;
            script.find(QStringLiteral("find me"));
            form()->Find->trigger();
            QCOMPARE(script.texts(), QStringList());
            QCOMPARE(form()->windowTitle(), QStringLiteral("z.bmp"));
            boxes = std::make_unique<DialogScript>();
            form()->close();
            compareUnwritten(before, inode);
            break;
        }
        case Leave::EditThis: {
            // Shortening is always possible, also for a text as long as a record.
            enterMemoAtEnd();
            QTest::keyClick(form()->txtDesc, Qt::Key_Backspace);
            const QString shortened = FromAnsi(shownPart(text)).chopped(1);
            QCOMPARE(form()->txtDesc->Text(), shortened);
            leaveMemo();
            QCOMPARE(kmd(), fileFor(ToAnsi(shortened)));
            break;
        }
        case Leave::EditOther:
            clickEntry(1);
            enterMemoAtEnd();
            QTest::keyClicks(form()->txtDesc, QStringLiteral("!"));
            leaveMemo();
            QCOMPARE(kmd(), fileFor(text, kOther + "!"));
            break;
        }
        QCOMPARE(seen + boxes->texts(), QStringList());
    }

    // Typing that would make the stored form longer than a record holds is
    // refused, never cut: the memo keeps the text and nothing changes.
    void typingBeyondARecordIsRefused()
    {
        const QByteArray full = lineFeeds255();
        const QByteArray before = fileFor(full);
        start(before);
        clickEntry(0);
        enterMemoAtEnd();
        QTest::keyClicks(form()->txtDesc, QStringLiteral("xy"));
        QTest::keyClick(form()->txtDesc, Qt::Key_Return);
        QCOMPARE(form()->txtDesc->Text(), FromAnsi(full));
        leaveMemo();
        QCOMPARE(kmd(), before);
        // Once shortened by two, two bytes fit again: a typed line break is CR LF,
        // also with Shift; the next character no longer fits.
        enterMemoAtEnd();
        QTest::keyClick(form()->txtDesc, Qt::Key_Backspace);
        QTest::keyClick(form()->txtDesc, Qt::Key_Backspace);
        QTest::keyClick(form()->txtDesc, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(form()->txtDesc, QStringLiteral("x"));
        leaveMemo();
        QCOMPARE(kmd(), fileFor(full.chopped(2) + "\r\n"));
    }

    // A folder whose file could not be read: looking and leaving shows no error.
    void unreadableFileAndNothingTyped()
    {
        if (::geteuid() != 0)
            QSKIP("chattr +i needs root (CI runs as root)");
        const QByteArray before = fileFor("alpha");
        const QString dir = m_tmp->path() + QStringLiteral("/pics");
        QVERIFY(QDir().mkpath(dir));
        WriteFixture(dir + QStringLiteral("/@.KMD"), before);
        ImmutableGuard immutable(dir + QStringLiteral("/@.KMD"));
        QVERIFY(immutable.Ok());
        const QString other = m_tmp->path() + QStringLiteral("/other");
        QVERIFY(QDir().mkpath(other));
        QVERIFY(WriteBytes(other + QStringLiteral("/y.bmp"), MakeBmp(8, 8)));
        WriteFixture(other + QStringLiteral("/@.KMD"), Rec("y.bmp", "why"));
        DialogScript boxes;
        start(before, false);
        // A text shown in another folder first, so that the memo's text changes
        // when a picture of this one is shown.
        Guarded([&] { form()->DLB1->SetDirectory(other); });
        clickEntry(0);
        QCOMPARE(form()->txtDesc->Text(), QStringLiteral("why"));
        Guarded([&] { form()->DLB1->SetDirectory(dir); });
        clickEntry(0);
        QCOMPARE(form()->txtDesc->Text(), QString());
        enterMemoAtEnd();
        leaveMemo();
        QTest::mouseClick(form()->btnExit, Qt::LeftButton);
        QTRY_VERIFY(!form()->isVisible());
        QCOMPARE(boxes.texts(), QStringList());
        immutable.Clear();
        QCOMPARE(kmd(), before);
    }
};

KELMORA_TEST_MAIN(DescViewingTest)
#include "tst_descviewing.moc"
