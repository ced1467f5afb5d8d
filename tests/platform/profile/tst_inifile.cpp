// The settings file: profile-file reads and writes against real files.
#include "../../support/ImmutableGuard.h"
#include "../../support/InjectedFault.h"
#include "platform/Errors.h"
#include "platform/FileIO.h"
#include "platform/profile/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelmora;
using kelmora::test::ImmutableGuard;
using kelmora::test::InjectedFault;
using kelmora::test::SetImmutable;

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The message of a write, or empty when it succeeded.
QString writeFailure(TIniFile &ini, const QString &section, const QString &key, const QString &value)
{
    try {
        ini.WriteString(section, key, value);
    } catch (const EIniFileException &e) {
        return e.Message();
    }
    return QString();
}

// A disk that fills up: each failure stores part of the bytes asked for, then
// the next write fails with no space left.
int g_writeFailures = 0;
bool g_shortWritten = false;
ssize_t failingWrite(int fd, const void *buf, size_t count)
{
    if (g_writeFailures == 0)
        return ::write(fd, buf, count);
    if (!g_shortWritten && count > 1) {
        g_shortWritten = true;
        return ::write(fd, buf, count / 2);
    }
    g_shortWritten = false;
    --g_writeFailures;
    errno = ENOSPC;
    return -1;
}

// Helper mode of this executable: one write, run inside a namespace that
// the test prepares. Prints the failure text, or "ok".
int helperWrite(const QString &path, const QString &value)
{
    TIniFile ini(path);
    const QString failure = writeFailure(ini, QStringLiteral("Main"), QStringLiteral("PicDirPath"), value);
    const QByteArray out = (failure.isEmpty() ? QStringLiteral("ok") : failure).toUtf8() + '\n';
    return ::write(1, out.constData(), size_t(out.size())) == out.size() ? 0 : 1;
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir *m_dir = nullptr;
    QString path() const { return m_dir->filePath(QStringLiteral("Kelmora.INI")); }
    QStringList leftovers() const
    {
        QStringList names = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("Kelmora.INI"));
        return names;
    }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        g_writeFailures = 0;
        g_shortWritten = false;
        delete m_dir;
        m_dir = nullptr;
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file at all
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QString dflt = QStringLiteral("<default>");
        const QString S = QStringLiteral("Main");
        const QString K = QStringLiteral("PicDirPath");

        QTest::newRow("no file") << QByteArray() << S << K << dflt;
        QTest::newRow("empty file") << QByteArray("") << S << K << dflt;
        QTest::newRow("no section") << QByteArray("[Other]\nPicDirPath=/a\n") << S << K << dflt;
        QTest::newRow("keys without any section") << QByteArray("PicDirPath=/a\n") << S << K << dflt;
        QTest::newRow("no key") << QByteArray("[Main]\nPicDestPath=/a\n") << S << K << dflt;
        QTest::newRow("key in the next section") << QByteArray("[Main]\n[Other]\nPicDirPath=/a\n") << S << K << dflt;
        QTest::newRow("empty value is empty") << QByteArray("[Main]\nPicDirPath=\n") << S << K << QString();
        QTest::newRow("blank value is empty") << QByteArray("[Main]\nPicDirPath=   \t\n") << S << K << QString();
        QTest::newRow("plain") << QByteArray("[Main]\nPicDirPath=/home/u/Pics\n") << S << K
                               << QStringLiteral("/home/u/Pics");
        QTest::newRow("case of section and key")
            << QByteArray("[mAIN]\npicdirPATH=/a\n") << S << K << QStringLiteral("/a");
        QTest::newRow("case of the names asked for") << QByteArray("[Main]\nPicDirPath=/a\n") << QStringLiteral("MAIN")
                                                     << QStringLiteral("picdirpath") << QStringLiteral("/a");
        QTest::newRow("first key wins") << QByteArray("[Main]\nPicDirPath=/first\nPICDIRPATH=/second\n") << S << K
                                        << QStringLiteral("/first");
        QTest::newRow("first section wins")
            << QByteArray("[Main]\nPicDestPath=/d\n[Main]\nPicDirPath=/second\n") << S << K << dflt;
        QTest::newRow("blanks trimmed") << QByteArray("  [ Main ]  \n \t PicDirPath \t=  /a b  \t\n") << S << K
                                        << QStringLiteral("/a b");
        QTest::newRow("double quotes removed")
            << QByteArray("[Main]\nPicDirPath=\" /a \"\n") << S << K << QStringLiteral(" /a ");
        QTest::newRow("single quotes removed")
            << QByteArray("[Main]\nPicDirPath='/a'\n") << S << K << QStringLiteral("/a");
        QTest::newRow("unmatched quote kept")
            << QByteArray("[Main]\nPicDirPath=\"/a'\n") << S << K << QStringLiteral("\"/a'");
        QTest::newRow("lone quote kept") << QByteArray("[Main]\nPicDirPath=\"\n") << S << K << QStringLiteral("\"");
        QTest::newRow("= inside the value")
            << QByteArray("[Main]\nPicDirPath=a=b\n") << S << K << QStringLiteral("a=b");
        QTest::newRow("comment is no key") << QByteArray("[Main]\n;PicDirPath=/c\n") << S << K << dflt;
        QTest::newRow("line without =") << QByteArray("[Main]\nPicDirPath\n") << S << K << dflt;
        QTest::newRow("CR LF lines") << QByteArray("[Main]\r\nPicDirPath=/a\r\n") << S << K << QStringLiteral("/a");
        QTest::newRow("CR lines") << QByteArray("[Main]\rPicDirPath=/a\r") << S << K << QStringLiteral("/a");
        QTest::newRow("last line without break")
            << QByteArray("[Main]\nPicDirPath=/a") << S << K << QStringLiteral("/a");
        QTest::newRow("UTF-8 byte order mark")
            << QByteArray("\xEF\xBB\xBF[Main]\nPicDirPath=/a\n") << S << K << QStringLiteral("/a");
        QTest::newRow("Windows-1252 value") << QByteArray("[Main]\nPicDirPath=C:\\Bilder\\\xC4pfel \x80\n") << S << K
                                            << QStringLiteral("C:\\Bilder\\\u00C4pfel \u20AC");
        QTest::newRow("UTF-8 value") << QByteArray("[Main]\nPicDirPath=/\xE5\x9B\xBE\xE7\x89\x87\n") << S << K
                                     << QStringLiteral("/\u56FE\u7247");
        QTest::newRow("binary") << QByteArray("\x7F"
                                              "ELF\x02\x01\x00\x00[\x00\xFF\xFE=\x01\n\x00\x00",
            16) << S << K << dflt;
        QTest::newRow("binary around the key")
            << QByteArray("\x00\x01\n[Main]\nPicDirPath=/a\n\xFF\x00\xFE\n", 28) << S << K << QStringLiteral("/a");
    }
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        if (!content.isNull())
            writeBytes(path(), content);
        const TIniFile ini(path());
        QCOMPARE(ini.ReadString(section, key, QStringLiteral("<default>")), expected);
    }

    void readCap_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("2047 kept") << QString(2047, QLatin1Char('a')) << QString(2047, QLatin1Char('a'));
        QTest::newRow("2048 cut") << QString(2048, QLatin1Char('a')) << QString(2047, QLatin1Char('a'));
        QTest::newRow("5000 cut") << QString(5000, QLatin1Char('b')) << QString(2047, QLatin1Char('b'));
        QTest::newRow("Windows-1252 cut by characters") << QString(3000, QChar(0xE9)) << QString(2047, QChar(0xE9));
        // Stored as UTF-8, three bytes each: cut at a character boundary.
        QTest::newRow("UTF-8 cut at a boundary") << QString(1000, QChar(0x56FE)) << QString(682, QChar(0x56FE));
        QTest::newRow("quotes removed before the cut")
            << (QLatin1Char('"') + QString(2047, QLatin1Char('c')) + QLatin1Char('"'))
            << QString(2047, QLatin1Char('c'));
    }
    void readCap()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QByteArray stored = value.toUtf8();
        if (value.front() == QChar(0xE9))
            stored = QByteArray(value.size(), '\xE9');
        writeBytes(path(), "[Main]\nPicDirPath=" + stored + "\n");
        QCOMPARE(
            TIniFile(path()).ReadString(QStringLiteral("Main"), QStringLiteral("PicDirPath"), QString()), expected);
    }

    void write_data()
    {
        QTest::addColumn<QByteArray>("before"); // null: no file
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        const QString S = QStringLiteral("Main");
        const QString K = QStringLiteral("PicDirPath");

        QTest::newRow("new file") << QByteArray() << S << K << QStringLiteral("/a")
                                  << QByteArray("[Main]\nPicDirPath=/a\n");
        QTest::newRow("empty file") << QByteArray("") << S << K << QStringLiteral("/a")
                                    << QByteArray("[Main]\nPicDirPath=/a\n");
        QTest::newRow("section added after the others")
            << QByteArray("; settings\n[Other]\nX=1\n") << S << K << QStringLiteral("/a")
            << QByteArray("; settings\n[Other]\nX=1\n[Main]\nPicDirPath=/a\n");
        QTest::newRow("file without a last line break") << QByteArray("[Other]\nX=1") << S << K << QStringLiteral("/a")
                                                        << QByteArray("[Other]\nX=1\n[Main]\nPicDirPath=/a\n");
        QTest::newRow("value replaced, every other line kept")
            << QByteArray("; my notes\n[Main]\n; before\nPicDirPath=/old\n# odd line\nPicDestPath=/d\n\n[X]\nY=2\n")
            << S << K << QStringLiteral("/new")
            << QByteArray("; my notes\n[Main]\n; before\nPicDirPath=/new\n# odd line\nPicDestPath=/d\n\n[X]\nY=2\n");
        QTest::newRow("key spelling and blanks kept")
            << QByteArray("[MAIN]\n  picdirpath  =  \"/old\"   \nZ=1\n") << S << K << QStringLiteral("/new")
            << QByteArray("[MAIN]\n  picdirpath  =  /new\nZ=1\n");
        QTest::newRow("only the first match replaced")
            << QByteArray("[Main]\nPicDirPath=/1\nPicDirPath=/2\n[Main]\nPicDirPath=/3\n") << S << K
            << QStringLiteral("/new") << QByteArray("[Main]\nPicDirPath=/new\nPicDirPath=/2\n[Main]\nPicDirPath=/3\n");
        QTest::newRow("key added after the section's last entry")
            << QByteArray("[Main]\nPicDirPath=/p\n\n; about X\n[X]\nY=2\n") << S << QStringLiteral("PicDestPath")
            << QStringLiteral("/d") << QByteArray("[Main]\nPicDirPath=/p\nPicDestPath=/d\n\n; about X\n[X]\nY=2\n");
        QTest::newRow("key added to an empty section")
            << QByteArray("[Main]\n\n[X]\n") << S << K << QStringLiteral("/a")
            << QByteArray("[Main]\nPicDirPath=/a\n\n[X]\n");
        QTest::newRow("key added after a last line without break") << QByteArray(
            "[Main]\nA=1") << S << K << QStringLiteral("/a") << QByteArray("[Main]\nA=1\nPicDirPath=/a\n");
        QTest::newRow("CR LF kept") << QByteArray("[Main]\r\nA=1\r\n") << S << K << QStringLiteral("/a")
                                    << QByteArray("[Main]\r\nA=1\r\nPicDirPath=/a\r\n");
        QTest::newRow("empty value") << QByteArray("[Main]\nPicDirPath=/old\n") << S << K << QString()
                                     << QByteArray("[Main]\nPicDirPath=\n");
        QTest::newRow("Windows-1252 text") << QByteArray() << S << K << QStringLiteral("/\u00C4pfel \u20AC")
                                           << QByteArray("[Main]\nPicDirPath=/\xC4pfel \x80\n");
        QTest::newRow("other text as UTF-8")
            << QByteArray() << S << K << QStringLiteral("/\u56FE") << QByteArray("[Main]\nPicDirPath=/\xE5\x9B\xBE\n");
        QTest::newRow("surrounding blanks quoted")
            << QByteArray() << S << K << QStringLiteral("/a ") << QByteArray("[Main]\nPicDirPath=\"/a \"\n");
        QTest::newRow("surrounding quotes quoted")
            << QByteArray() << S << K << QStringLiteral("'/a'") << QByteArray("[Main]\nPicDirPath=\"'/a'\"\n");
        QTest::newRow("byte order mark kept")
            << QByteArray("\xEF\xBB\xBF[Main]\nPicDirPath=/o\n") << S << K << QStringLiteral("/n")
            << QByteArray("\xEF\xBB\xBF[Main]\nPicDirPath=/n\n");
    }
    void write()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        if (!before.isNull())
            writeBytes(path(), before);
        TIniFile ini(path());
        QCOMPARE(writeFailure(ini, section, key, value), QString());
        QCOMPARE(readBytes(path()), after);
        QCOMPARE(ini.ReadString(section, key, QStringLiteral("<default>")), value);
        QCOMPARE(leftovers(), QStringList());
    }

    // What the folder lists report reads back as it was written.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("root") << QStringLiteral("/");
        QTest::newRow("inner blanks") << QStringLiteral("/my  pics");
        QTest::newRow("trailing blank") << QStringLiteral("/pics ");
        QTest::newRow("leading tab") << QStringLiteral("\t/pics");
        QTest::newRow("quoted name") << QStringLiteral("\"/pics\"");
        QTest::newRow("lone quote") << QStringLiteral("\"");
        QTest::newRow("semicolon and brackets") << QStringLiteral("/a;b/[c]=d");
        QTest::newRow("Windows-1252") << QStringLiteral("/Bilder/\u00C4 \u0160 \u2030");
        QTest::newRow("beyond Windows-1252") << QStringLiteral("/\u03A9/\U0001F600");
    }
    void roundTrip()
    {
        QFETCH(QString, value);
        TIniFile ini(path());
        ini.WriteString(QStringLiteral("Main"), QStringLiteral("PicDestPath"), QStringLiteral("/other"));
        ini.WriteString(QStringLiteral("Main"), QStringLiteral("PicDirPath"), value);
        QCOMPARE(ini.ReadString(QStringLiteral("Main"), QStringLiteral("PicDirPath"), QString()), value);
        ini.WriteString(QStringLiteral("Main"), QStringLiteral("PicDirPath"), value);
        QCOMPARE(ini.ReadString(QStringLiteral("Main"), QStringLiteral("PicDirPath"), QString()), value);
        QCOMPARE(
            ini.ReadString(QStringLiteral("Main"), QStringLiteral("PicDestPath"), QString()), QStringLiteral("/other"));
    }

    // A text that would break its line is refused, and the file stays whole.
    void unstorable_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("line break in the value") << "Main"
                                                 << "PicDirPath"
                                                 << "/a\n[Main]\nPicDirPath=/etc";
        QTest::newRow("CR in the value") << "Main"
                                         << "PicDirPath"
                                         << "/a\rb";
        QTest::newRow("zero in the value") << "Main"
                                           << "PicDirPath" << QStringLiteral("/a") + QChar(0) + "b";
        QTest::newRow("line break in the section") << "Ma\nin"
                                                   << "PicDirPath"
                                                   << "/a";
        QTest::newRow("= in the key") << "Main"
                                      << "Pic=Dir"
                                      << "/a";
        QTest::newRow("empty key") << "Main"
                                   << "  "
                                   << "/a";
    }
    void unstorable()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QByteArray before("[Main]\nPicDirPath=/kept\n");
        writeBytes(path(), before);
        TIniFile ini(path());
        QCOMPARE(writeFailure(ini, section, key, value), QStringLiteral("Unable to write to ") + path());
        QCOMPARE(readBytes(path()), before);
    }

    // Every call goes to the file: a change made by another program is seen.
    void nothingCached()
    {
        TIniFile ini(path());
        ini.WriteString(QStringLiteral("Main"), QStringLiteral("PicDirPath"), QStringLiteral("/mine"));
        writeBytes(path(), "[Main]\nPicDirPath=/theirs\n");
        QCOMPARE(
            ini.ReadString(QStringLiteral("Main"), QStringLiteral("PicDirPath"), QString()), QStringLiteral("/theirs"));
        ini.WriteString(QStringLiteral("Main"), QStringLiteral("PicDestPath"), QStringLiteral("/d"));
        QCOMPARE(readBytes(path()), QByteArray("[Main]\nPicDirPath=/theirs\nPicDestPath=/d\n"));
    }

    void modeKept()
    {
        writeBytes(path(), "[Main]\n");
        QVERIFY(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        TIniFile(path()).WriteString(QStringLiteral("Main"), QStringLiteral("PicDirPath"), QStringLiteral("/a"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
    }

    // A link named like the settings file is replaced, never written through.
    void linkReplaced()
    {
        const QString target = m_dir->filePath(QStringLiteral("elsewhere.txt"));
        writeBytes(target, "[Main]\nPicDirPath=/via-link\n");
        QVERIFY(QFile::link(target, path()));
        TIniFile ini(path());
        QCOMPARE(ini.ReadString(QStringLiteral("Main"), QStringLiteral("PicDirPath"), QString()),
            QStringLiteral("/via-link"));
        ini.WriteString(QStringLiteral("Main"), QStringLiteral("PicDirPath"), QStringLiteral("/new"));
        QVERIFY(!QFileInfo(path()).isSymLink());
        QCOMPARE(readBytes(path()), QByteArray("[Main]\nPicDirPath=/new\n"));
        QCOMPARE(readBytes(target), QByteArray("[Main]\nPicDirPath=/via-link\n"));
    }

    void refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder does not exist") << "no folder";
        QTest::newRow("path is a folder") << "folder";
        QTest::newRow("immutable file") << "immutable file";
        QTest::newRow("immutable folder and file") << "immutable both";
        QTest::newRow("huge file") << "huge";
        QTest::newRow("pipe") << "pipe";
    }
    void refused()
    {
        QFETCH(QString, kind);
        QString p = path();
        const QByteArray before("; keep me\n[Main]\nPicDirPath=/kept\n");
        std::unique_ptr<ImmutableGuard> fileGuard, dirGuard;
        if (kind == QLatin1String("no folder")) {
            p = m_dir->filePath(QStringLiteral("missing/Kelmora.INI"));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Kelmora.INI")));
        } else if (kind.startsWith(QLatin1String("immutable"))) {
            writeBytes(p, before);
            fileGuard = std::make_unique<ImmutableGuard>(p);
            QVERIFY2(fileGuard->Ok(), "the file system must take the immutable flag");
            if (kind == QLatin1String("immutable both")) {
                dirGuard = std::make_unique<ImmutableGuard>(m_dir->path());
                QVERIFY2(dirGuard->Ok(), "the file system must take the immutable flag");
            }
        } else if (kind == QLatin1String("huge")) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write("[Main]\nPicDirPath=/kept\n") > 0);
            QVERIFY(f.resize(16 * 1024 * 1024 + 1)); // sparse: costs no disk
        } else if (kind == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(QFile::encodeName(p).constData(), 0644), 0);
        }
        const QFileInfo beforeInfo(p);
        TIniFile ini(p);
        // Reading never fails and never blocks: the default comes back.
        QCOMPARE(ini.ReadString(QStringLiteral("Main"), QStringLiteral("Missing"), QStringLiteral("dflt")),
            QStringLiteral("dflt"));
        QCOMPARE(writeFailure(ini, QStringLiteral("Main"), QStringLiteral("PicDirPath"), QStringLiteral("/new")),
            QStringLiteral("Unable to write to ") + p);
        if (kind.startsWith(QLatin1String("immutable")))
            QCOMPARE(readBytes(p), before);
        if (kind == QLatin1String("huge"))
            QCOMPARE(QFileInfo(p).size(), beforeInfo.size());
        dirGuard.reset();
        QCOMPARE(leftovers(), QStringList());
    }

    // A folder that takes no new names: the file itself, being writable, is
    // rewritten in place.
    void writtenInPlace()
    {
        writeBytes(path(), "; keep me\n[Main]\nPicDirPath=/old\n");
        ImmutableGuard guard(m_dir->path());
        QVERIFY2(guard.Ok(), "the file system must take the immutable flag");
        TIniFile ini(path());
        QCOMPARE(writeFailure(
                     ini, QStringLiteral("Main"), QStringLiteral("PicDirPath"), QStringLiteral("/a/much/longer/path")),
            QString());
        QCOMPARE(readBytes(path()), QByteArray("; keep me\n[Main]\nPicDirPath=/a/much/longer/path\n"));
        QCOMPARE(
            writeFailure(ini, QStringLiteral("Main"), QStringLiteral("PicDirPath"), QStringLiteral("/b")), QString());
        QCOMPARE(readBytes(path()), QByteArray("; keep me\n[Main]\nPicDirPath=/b\n"));
    }

    // A disk that fills up while the file is written leaves the old file whole
    // and no temporary file behind, whichever way the file was being written.
    void diskFull_data()
    {
        QTest::addColumn<bool>("folderWritable");
        QTest::newRow("beside the file") << true;
        QTest::newRow("in place") << false;
    }
    void diskFull()
    {
        QFETCH(bool, folderWritable);
        const QByteArray before("; keep me\n[Main]\nPicDirPath=/old\nPicDestPath=/d\n");
        writeBytes(path(), before);
        std::unique_ptr<ImmutableGuard> guard;
        if (!folderWritable) {
            guard = std::make_unique<ImmutableGuard>(m_dir->path());
            QVERIFY2(guard->Ok(), "the file system must take the immutable flag");
        }
        g_writeFailures = 1;
        {
            InjectedFault fault;
            fault.Calls().write = failingWrite;
            TIniFile ini(path());
            QCOMPARE(writeFailure(ini, QStringLiteral("Main"), QStringLiteral("PicDirPath"),
                         QStringLiteral("/a/new/folder/with/a/longer/name")),
                QStringLiteral("Unable to write to ") + path());
            QCOMPARE(g_writeFailures, 0);
        }
        QCOMPARE(readBytes(path()), before);
        guard.reset();
        QCOMPARE(leftovers(), QStringList());
    }

    // A folder on a read-only file system, the usual case of a settings file
    // that cannot be written: the keys still read, every write is refused.
    void readOnlyFileSystem()
    {
        writeBytes(path(), "[Main]\nPicDirPath=/kept\n");
        const QString script = QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                                              "exec \"$2\" --write-ini \"$1/Kelmora.INI\" /new");
        QProcess p;
        p.start(QStringLiteral("unshare"),
            {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("sh"),
                QStringLiteral("-c"), script, QStringLiteral("sh"), m_dir->path(),
                QCoreApplication::applicationFilePath()});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.readAllStandardError(), QByteArray());
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(
            QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("Unable to write to ") + path());
        QCOMPARE(readBytes(path()), QByteArray("[Main]\nPicDirPath=/kept\n"));
    }

    // Content that is not a settings file is read as holding no keys; a write
    // keeps it byte for byte.
    void badContent_data()
    {
        QTest::addColumn<QByteArray>("content");
        QByteArray binary;
        for (int i = 0; i < 4096; ++i)
            binary.append(char((i * 7919 + 13) % 256));
        QTest::newRow("binary") << binary;
        QTest::newRow("zeros") << QByteArray(1000, '\0');
        QTest::newRow("no section") << QByteArray("PicDirPath=/a\nPicDestPath=/b\n");
        QTest::newRow("one long line") << QByteArray(3 * 1024 * 1024, '[');
        QTest::newRow("many lines") << QByteArray(2 * 1024 * 1024, '\n');
    }
    void badContent()
    {
        QFETCH(QByteArray, content);
        writeBytes(path(), content);
        TIniFile ini(path());
        QCOMPARE(ini.ReadString(QStringLiteral("Main"), QStringLiteral("PicDirPath"), QStringLiteral("dflt")),
            QStringLiteral("dflt"));
        ini.WriteString(QStringLiteral("Main"), QStringLiteral("PicDirPath"), QStringLiteral("/x"));
        QCOMPARE(ini.ReadString(QStringLiteral("Main"), QStringLiteral("PicDirPath"), QStringLiteral("dflt")),
            QStringLiteral("/x"));
        QVERIFY(readBytes(path()).startsWith(content));
    }
};

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--write-ini") == 0)
        return helperWrite(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]));
    QCoreApplication app(argc, argv);
    TestIniFile tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_inifile.moc"
