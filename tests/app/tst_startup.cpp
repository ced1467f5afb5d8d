// Start-up through the real main window: which folder opens, what the
// settings file holds afterwards, and what the window shows.
#include "../support/ChildTest.h"
#include "../support/DialogScript.h"
#include "../support/KelmoraTest.h"
#include "../support/ProgramCase.h"

#include "platform/StatusBar.h"
#include "platform/lists/DirectoryListBox.h"
#include "platform/lists/FileListBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelmora;
using namespace kelmora::test;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString iniValue(const QString &iniPath)
{
    return TIniFile(iniPath).ReadString(QStringLiteral("Main"), QStringLiteral("PicDirPath"), QStringLiteral("<none>"));
}

ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// A folder change by the user after start-up: the folder list moves to folder.
void changeFolder(TForm1 *f, const QString &folder)
{
    Guarded([&] { f->DLB1->SetDirectory(folder); });
}

} // namespace

class StartupTest : public ProgramCase {
    Q_OBJECT

    QString m_start; // the folder the program starts in
    QString m_other; // another picture folder

    // Spies count the list events from the first step of the start-up on.
    std::unique_ptr<QSignalSpy> m_flbChanges;
    std::unique_ptr<QSignalSpy> m_dlbChanges;

    // Starts the program in the current folder.
    void start()
    {
        createProgram([this](TForm1 *f) {
            m_flbChanges = std::make_unique<QSignalSpy>(f->FLB, &TFileListBox::Change);
            m_dlbChanges = std::make_unique<QSignalSpy>(f->DLB1, &TDirectoryListBox::Change);
        });
    }

private slots:
    void init()
    {
        beginCase();
        m_start = folder(QStringLiteral("start"));
        m_other = folder(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(m_start));
        QVERIFY(QDir().mkpath(m_other));
        for (const char *name : {"a.bmp", "B.JPG", "c.ico", "notes.txt", ".hidden.bmp"})
            writeFile(m_start + QLatin1Char('/') + QLatin1String(name), "x");
        for (const char *name : {"x.wmf", "y.emf", "z.jpeg"})
            writeFile(m_other + QLatin1Char('/') + QLatin1String(name), "x");
        QVERIFY(QDir::setCurrent(m_start));
    }
    void cleanup()
    {
        ::chmod(QFile::encodeName(m_start).constData(), 0755); // after a failed unlistable case
        m_flbChanges.reset();
        m_dlbChanges.reset();
        endCase();
    }

    void firstStartWithoutSettings()
    {
        DialogScript boxes;
        start();
        TForm1 *f = form();
        QVERIFY(f->isVisible());
        QVERIFY(f->isMaximized());
        QCOMPARE(state().StartDir, m_start);
        QCOMPARE(state().PicDir, m_start);
        QCOMPARE(state().IniPath, m_start + QStringLiteral("/Kelmora.INI"));
        QCOMPARE(iniValue(state().IniPath), m_start);
        QVERIFY(readFile(state().IniPath).contains("[Main]"));
        QCOMPARE(QDir::currentPath(), m_start);

        // Only the pictures are listed, sorted without regard to case, none selected.
        QCOMPARE(f->FLB->Count(), 3);
        QCOMPARE(f->FLB->Item(0), QStringLiteral("a.bmp"));
        QCOMPARE(f->FLB->Item(1), QStringLiteral("B.JPG"));
        QCOMPARE(f->FLB->SelCount(), 0);
        QCOMPARE(f->FLB->Mask(),
            QStringLiteral(
                "*.jxl;*.avif;*.heif;*.heic;*.webp;*.tiff;*.tif;*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf"));

        // The status bar, the picture area and the hidden controls.
        const int widths[4] = {100, 80, 120, 120};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(f->StatusBar1->Panels(i).Width(), widths[i]);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(f->StatusBar1->Panels(i).Text(), QString());
        QCOMPARE(f->StatusBar1->Panels(3).Text(), QStringLiteral("Total files: 3"));
        QCOMPARE(state().MaxImageWidth, 625);
        QCOMPARE(state().MaxImageHeight, 432);
        QVERIFY(state().LastFile.isEmpty());
        QVERIFY(!f->Print1->isEnabled());
        QVERIFY(!f->Label2->isVisible());
        QVERIFY(!f->ProgressBar1->isVisible());
        QCOMPARE(f->Label1->text(), QStringLiteral("Kelmora"));
        // The version information shipped in the executable.
        QCOMPARE(f->windowTitle(), QStringLiteral("Kelmora"));
        QCOMPARE(f->lblCO->text(), QStringLiteral("Version 5.0, by Kelmora Lab"));
        QVERIFY(boxes.shown().isEmpty());
    }

    // The folder list raises no event for the folder it shows, and the change
    // handler still runs once: the mask's reading, then the reload of the list
    // by the description load.
    void rememberedFolderEqualsStart_data()
    {
        QTest::addColumn<bool>("withSettings");
        QTest::newRow("remembered") << true;
        QTest::newRow("nothing remembered") << false;
    }
    void rememberedFolderEqualsStart()
    {
        QFETCH(bool, withSettings);
        if (withSettings)
            writeFile(m_start + QStringLiteral("/Kelmora.INI"), "[Main]\r\nPicDirPath=" + m_start.toUtf8() + "\r\n");
        start();
        QCOMPARE(m_dlbChanges->count(), 0);
        QCOMPARE(m_flbChanges->count(), 2);
        QCOMPARE(state().PicDir, m_start);
        QCOMPARE(form()->StatusBar1->Panels(3).Text(), QStringLiteral("Total files: 3"));
    }

    // The folder read is written back at the start: a file it would leave
    // byte for byte as it is stays the same file; any other is replaced.
    void settingsRewrittenOnlyWhenTheyChange_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("as written") << QByteArray("PicDirPath=") << false;
        QTest::newRow("blanks kept") << QByteArray("PicDirPath = ") << false;
        QTest::newRow("quoted") << QByteArray("PicDirPath=\"") << true;
    }
    void settingsRewrittenOnlyWhenTheyChange()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, replaced);
        const QString ini = m_start + QStringLiteral("/Kelmora.INI");
        const QByteArray quote = line.endsWith('"') ? "\"" : "";
        writeFile(ini, "[Main]\r\n" + line + m_start.toUtf8() + quote + "\r\n");
        struct stat before { };
        QCOMPARE(::stat(QFile::encodeName(ini).constData(), &before), 0);
        start();
        QCOMPARE(state().PicDir, m_start);
        struct stat after { };
        QCOMPARE(::stat(QFile::encodeName(ini).constData(), &after), 0);
        QCOMPARE(after.st_ino != before.st_ino, replaced);
        QCOMPARE(iniValue(ini), m_start);
        if (replaced)
            QCOMPARE(readFile(ini), "[Main]\r\nPicDirPath=" + m_start.toUtf8() + "\r\n");
    }

    void rememberedOtherFolder()
    {
        writeFile(m_start + QStringLiteral("/Kelmora.INI"), "[Main]\r\nPicDirPath=" + m_other.toUtf8() + "\r\n");
        start();
        QCOMPARE(m_dlbChanges->count(), 1);
        QCOMPARE(m_flbChanges->count(), 3);
        QCOMPARE(state().PicDir, m_other);
        QCOMPARE(form()->DLB1->Directory(), m_other);
        QCOMPARE(QDir::currentPath(), m_other);
        QCOMPARE(form()->FLB->Count(), 3);
        QCOMPARE(form()->StatusBar1->Panels(3).Text(), QStringLiteral("Total files: 3"));
        // The settings file stays in the start folder, with the same text.
        QCOMPARE(iniValue(m_start + QStringLiteral("/Kelmora.INI")), m_other);
        QVERIFY(!QFile::exists(m_other + QStringLiteral("/Kelmora.INI")));
    }

    void invalidRememberedFolder_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("missing folder") << QByteArray("/no/such/folder/anywhere");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("a file") << QByteArray("@START@/a.bmp");
    }
    void invalidRememberedFolder()
    {
        QFETCH(QByteArray, value);
        value.replace("@START@", m_start.toUtf8());
        writeFile(m_start + QStringLiteral("/Kelmora.INI"), "[Main]\r\nPicDirPath=" + value + "\r\n");
        DialogScript boxes;
        start();
        QCOMPARE(state().PicDir, m_start);
        QCOMPARE(iniValue(m_start + QStringLiteral("/Kelmora.INI")), m_start);
        QVERIFY(boxes.shown().isEmpty());
    }

    // Damaged settings files: the program starts on the start folder, silently.
    void badSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("isFolder");
        QByteArray binary;
        for (int i = 0; i < 4096; ++i)
            binary.append(char((i * 7919) & 0xFF));
        QTest::newRow("binary") << binary << false;
        QTest::newRow("no section") << QByteArray("PicDirPath=/tmp\r\n") << false;
        QTest::newRow("huge") << QByteArray(40 * 1024 * 1024, 'k') << false;
        QTest::newRow("a folder") << QByteArray() << true;
    }
    void badSettingsFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, isFolder);
        const QString ini = m_start + QStringLiteral("/Kelmora.INI");
        if (isFolder)
            QVERIFY(QDir().mkdir(ini));
        else
            writeFile(ini, content);
        DialogScript boxes;
        start();
        QVERIFY(form()->isVisible());
        QCOMPARE(state().PicDir, m_start);
        QCOMPARE(form()->StatusBar1->Panels(3).Text(), QStringLiteral("Total files: 3"));
        QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
    }

    // A settings file that cannot be written: the remembered folder is still
    // used, nothing is saved, nothing is said.
    void unwritableSettings()
    {
        const QString ini = m_start + QStringLiteral("/Kelmora.INI");
        const QByteArray content = "; mine\r\n[Main]\r\nPicDirPath=" + m_other.toUtf8() + "\r\n";
        writeFile(ini, content);
        QProcessEnvironment env;
        env.insert(QStringLiteral("KELMORA_START"), m_start);
        env.insert(QStringLiteral("KELMORA_OTHER"), m_other);
        const QString script = QStringLiteral("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1'").arg(m_start);
        KELMORA_RUN_CHILD(InMountNamespace(script), "child_unwritableSettings", env);
        QCOMPARE(readFile(ini), content);
    }
    void child_unwritableSettings()
    {
        KELMORA_CHILD_ONLY("unwritableSettings");
        const QString startDir = qEnvironmentVariable("KELMORA_START");
        const QString other = qEnvironmentVariable("KELMORA_OTHER");
        QVERIFY(QDir::setCurrent(startDir));
        QFile probe(startDir + QStringLiteral("/probe"));
        QVERIFY2(!probe.open(QIODevice::WriteOnly), "the start folder must be read-only here");
        DialogScript boxes;
        start();
        QCOMPARE(state().PicDir, other);
        QCOMPARE(form()->FLB->Count(), 3);
        QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
    }

    // A remembered folder that exists but cannot be entered: the top-level box,
    // the steps after the failing one do not run, the window opens all the same.
    void rememberedFolderCannotBeEntered()
    {
        const QString locked = m_tmp->path() + QStringLiteral("/locked");
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
        writeFile(m_start + QStringLiteral("/Kelmora.INI"), "[Main]\r\nPicDirPath=" + locked.toUtf8() + "\r\n");
        QProcessEnvironment env;
        env.insert(QStringLiteral("KELMORA_START"), m_start);
        env.insert(QStringLiteral("KELMORA_LOCKED"), locked);
        KELMORA_RUN_CHILD(WithoutDacOverride(), "child_rememberedFolderCannotBeEntered", env);
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    void child_rememberedFolderCannotBeEntered()
    {
        KELMORA_CHILD_ONLY("rememberedFolderCannotBeEntered");
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("KELMORA_START")));
        DialogScript boxes;
        start();
        QVERIFY(form()->isVisible());
        QTRY_COMPARE(boxes.shown().size(), 1);
        QCOMPARE(boxes.shown().first().text, QStringLiteral("File access denied."));
        QCOMPARE(boxes.shown().first().title, QStringLiteral("Kelmora"));
        QCOMPARE(state().MaxImageWidth, 0); // step 6 did not run
        QCOMPARE(form()->DLB1->Directory(), qEnvironmentVariable("KELMORA_START"));
    }

    // A start folder that can be entered but not listed: the settings file in
    // it is still used, the remembered folder opens, the real error is shown
    // when the start folder itself is to be listed, and a folder change after
    // it works and is remembered.
    void unlistableStartFolder_data()
    {
        QTest::addColumn<bool>("remembersOther");
        QTest::newRow("nothing remembered") << false;
        QTest::newRow("another folder remembered") << true;
    }
    void unlistableStartFolder()
    {
        QFETCH(bool, remembersOther);
        if (remembersOther)
            writeFile(m_start + QStringLiteral("/Kelmora.INI"), "[Main]\r\nPicDirPath=" + m_other.toUtf8() + "\r\n");
        QProcessEnvironment env;
        env.insert(QStringLiteral("KELMORA_START"), m_start);
        env.insert(QStringLiteral("KELMORA_OTHER"), m_other);
        env.insert(QStringLiteral("KELMORA_REMEMBERS_OTHER"), remembersOther ? QStringLiteral("1") : QString());
        QCOMPARE(::chmod(QFile::encodeName(m_start).constData(), 0311), 0); // enter and write, never list
        KELMORA_RUN_CHILD(WithoutDacOverride(), "child_unlistableStartFolder", env);
        QCOMPARE(::chmod(QFile::encodeName(m_start).constData(), 0755), 0);
        QCOMPARE(iniValue(m_start + QStringLiteral("/Kelmora.INI")), m_tmp->path());
    }
    void child_unlistableStartFolder()
    {
        KELMORA_CHILD_ONLY("unlistableStartFolder");
        const QString startDir = qEnvironmentVariable("KELMORA_START");
        const QString other = qEnvironmentVariable("KELMORA_OTHER");
        const bool remembersOther = !qEnvironmentVariable("KELMORA_REMEMBERS_OTHER").isEmpty();
        QVERIFY(QDir::setCurrent(startDir));
        QVERIFY2(QDir(startDir).entryList(QDir::Files).isEmpty(), "the start folder must not be listable here");
        DialogScript boxes;
        start();
        QVERIFY(form()->isVisible());
        QVERIFY(state().IniFile);
        QCOMPARE(state().IniPath, startDir + QStringLiteral("/Kelmora.INI"));
        if (remembersOther) {
            QCOMPARE(state().PicDir, other);
            QCOMPARE(form()->FLB->Count(), 3);
            QCOMPARE(form()->StatusBar1->Panels(3).Text(), QStringLiteral("Total files: 3"));
            QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
        } else {
            QTRY_COMPARE(boxes.texts(), QStringList{QStringLiteral("File access denied.")});
            QCOMPARE(iniValue(startDir + QStringLiteral("/Kelmora.INI")), startDir);
        }
        const QString next = QFileInfo(startDir).path();
        changeFolder(form(), next);
        QCOMPARE(state().PicDir, next);
        QCOMPARE(form()->DLB1->Directory(), next);
        QCOMPARE(iniValue(startDir + QStringLiteral("/Kelmora.INI")), next);
    }

    // A start folder removed before the program started: nothing is read
    // from or written to another folder's settings file, the folder's absence
    // is reported, and a folder change afterwards opens that folder.
    void removedStartFolder()
    {
        const QString gone = m_tmp->path() + QStringLiteral("/gone");
        QVERIFY(QDir().mkdir(gone));
        QVERIFY(QDir::setCurrent(gone));
        QVERIFY(QDir().rmdir(gone));
        const bool rootHadSettings = QFile::exists(QStringLiteral("/Kelmora.INI"));
        DialogScript boxes;
        start();
        QVERIFY(form()->isVisible());
        QVERIFY(state().IniFile);
        QCOMPARE(state().IniPath, QString());
        QTRY_COMPARE(boxes.texts(), QStringList{QStringLiteral("File not found.")});
        changeFolder(form(), m_other);
        QCOMPARE(state().PicDir, m_other);
        QCOMPARE(QDir::currentPath(), m_other);
        QCOMPARE(form()->FLB->Count(), 3);
        QCOMPARE(boxes.shown().size(), 1);
        QCOMPARE(QFile::exists(QStringLiteral("/Kelmora.INI")), rootHadSettings);
    }

    // A settings file that the user may not write, in a folder that the user
    // may: never replaced, its bytes and inode stay, and the remembered folder
    // is still used.
    void settingsFileNotWritable_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("otherOwner");
        QTest::newRow("mode 0444") << 0444 << false;
        QTest::newRow("another user's, 0644") << 0644 << true;
    }
    void settingsFileNotWritable()
    {
        QFETCH(int, mode);
        QFETCH(bool, otherOwner);
        const QString ini = m_start + QStringLiteral("/Kelmora.INI");
        const QByteArray content = "; mine\r\n[Main]\r\nPicDirPath=" + m_other.toUtf8() + "\r\n";
        writeFile(ini, content);
        QCOMPARE(::chmod(QFile::encodeName(ini).constData(), mode_t(mode)), 0);
        if (otherOwner)
            QCOMPARE(::chown(QFile::encodeName(ini).constData(), 65534, 65534), 0);
        const ino_t inode = inodeOf(ini);
        QProcessEnvironment env;
        env.insert(QStringLiteral("KELMORA_START"), m_start);
        env.insert(QStringLiteral("KELMORA_OTHER"), m_other);
        KELMORA_RUN_CHILD(WithoutDacOverride(), "child_settingsFileNotWritable", env);
        QCOMPARE(readFile(ini), content);
        QCOMPARE(inodeOf(ini), inode);
        QCOMPARE(QDir(m_start).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("Kelmora.INI")),
            QStringList{QStringLiteral("Kelmora.INI")});
    }
    void child_settingsFileNotWritable()
    {
        KELMORA_CHILD_ONLY("settingsFileNotWritable");
        const QString startDir = qEnvironmentVariable("KELMORA_START");
        const QString ini = startDir + QStringLiteral("/Kelmora.INI");
        const QByteArray content = readFile(ini);
        const ino_t inode = inodeOf(ini);
        QVERIFY(QDir::setCurrent(startDir));
        QFile probe(ini);
        QVERIFY2(!probe.open(QIODevice::ReadWrite), "the settings file must not be writable here");
        DialogScript boxes;
        start();
        QCOMPARE(state().PicDir, qEnvironmentVariable("KELMORA_OTHER"));
        changeFolder(form(), startDir);
        QCOMPARE(state().PicDir, startDir);
        QCOMPARE(readFile(ini), content);
        QCOMPARE(inodeOf(ini), inode);
        QVERIFY2(boxes.shown().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
    }
};

KELMORA_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
