// What the fault tests share: faults injected through the file routines'
// syscall seam, the program started on a folder of pictures, a watcher that
// answers the dialogs of a command, and snapshots of folders to show that
// nothing stored was lost and nothing partial was left behind.
#pragma once

#include "../descriptions/DescFixtures.h"
#include "../descriptions/Isolation.h"
#include "../support/KelmoraTest.h"
#include "../support/PictureFiles.h"

#include "descriptions/DescFile.h"
#include "dialogs/Unit2.h"
#include "platform/FileIO.h"
#include "platform/Memo.h"
#include "platform/lists/ListControls.h"

#include <QDir>
#include <QDirIterator>
#include <QKeyEvent>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace kelmora::test {

// One fault of the disk, injected into the program's file routines while it
// lives (Qt's own file access is not touched). With a folder, only files
// opened under it fail, as when one medium is bad. The first afterCalls calls
// of the faulty kind work, so that a fault can strike in the middle of a copy.
class InjectedFault {
public:
    enum Kind { ReadError, WriteError, FsyncError, RenameError, CloseError };

    InjectedFault(Kind kind, int err, int afterCalls = 0, const QString &folder = QString())
    {
        s_err = err;
        s_left = afterCalls;
        s_struck = 0;
        s_folder = folder.isEmpty() ? QByteArray() : QFile::encodeName(folder) + '/';
        s_fds.clear();
        FileSyscalls &s = Syscalls();
        s.open = [](const char *path, int flags, mode_t mode) -> int {
            const int fd = ::open(path, flags, mode);
            if (fd >= 0)
                s_fds[fd] = under(path);
            return fd;
        };
        // A bad medium under a copy: the kernel's in-place copy is refused,
        // so that the copy's bytes go through the reads and writes that fail.
        if (kind == ReadError || kind == WriteError)
            s.copy_file_range = [](int, int, size_t) -> ssize_t {
                errno = ENOSYS;
                return -1;
            };
        switch (kind) {
        case ReadError:
            s.read = [](int fd, void *buf, size_t n) -> ssize_t { return strike(fd) ? -1 : ::read(fd, buf, n); };
            break;
        case WriteError:
            s.write
                = [](int fd, const void *buf, size_t n) -> ssize_t { return strike(fd) ? -1 : ::write(fd, buf, n); };
            break;
        case FsyncError:
            s.fsync = [](int fd) -> int { return strike(fd) ? -1 : ::fsync(fd); };
            break;
        case RenameError:
            s.rename = [](const char *a, const char *b) -> int {
                return strikeIf(under(a) || under(b)) ? -1 : ::rename(a, b);
            };
            break;
        case CloseError:
            // The descriptor is closed all the same, as the kernel does.
            s.close = [](int fd) -> int {
                const bool fail = strike(fd);
                const int rc = ::close(fd);
                return fail ? -1 : rc;
            };
            break;
        }
    }
    ~InjectedFault() { ResetSyscalls(); }
    InjectedFault(const InjectedFault &) = delete;
    InjectedFault &operator=(const InjectedFault &) = delete;
    // Calls that failed so far.
    static int Struck() { return s_struck; }

private:
    static bool under(const char *path)
    {
        // A folder opened for an unnamed file counts as under itself.
        const QByteArray p = QByteArray(path) + '/';
        return s_folder.isEmpty() || p.startsWith(s_folder);
    }
    static bool strike(int fd)
    {
        const auto it = s_fds.find(fd);
        return strikeIf(s_folder.isEmpty() || (it != s_fds.end() && it->second));
    }
    static bool strikeIf(bool applies)
    {
        if (!applies)
            return false;
        if (s_left > 0) {
            --s_left;
            return false;
        }
        ++s_struck;
        errno = s_err;
        return true;
    }
    static inline int s_err = 0;
    static inline int s_left = 0;
    static inline int s_struck = 0;
    static inline QByteArray s_folder;
    static inline std::map<int, bool> s_fds; // descriptor: opened under the folder
};

// Every file under a folder, hidden ones included, with its bytes: two equal
// snapshots mean that nothing was lost, changed or left behind.
inline QMap<QString, QByteArray> Snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), ReadFixture(path));
    }
    return files;
}

// Answers the dialogs of a command as they come: the destination dialog is
// pointed at a folder and confirmed; every message box is recorded and closed
// with Yes or OK. Runs while it lives.
class CommandDialogs : public QObject {
public:
    explicit CommandDialogs(const QString &destination = QString()) : m_destination(destination)
    {
        connect(&m_timer, &QTimer::timeout, this, &CommandDialogs::poll);
        m_timer.start(10);
    }
    QStringList Boxes() const { return m_boxes; }
    int DestinationShown() const { return m_destinationShown; }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w == m_answered)
            return;
        m_answered = w; // a widget being closed can stay modal for a moment
        if (auto *form2 = qobject_cast<TForm2 *>(w)) {
            ++m_destinationShown;
            form2->DLB1->SetDirectory(m_destination);
            form2->btnOK->click();
        } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
            m_boxes << box->text();
            if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                yes->click();
            else if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        } else {
            m_boxes << QStringLiteral("<unexpected %1>").arg(w->windowTitle());
            w->close();
        }
    }
    QString m_destination;
    QTimer m_timer;
    QPointer<QWidget> m_answered;
    QStringList m_boxes;
    int m_destinationShown = 0;
};

// The program, started in a folder of pictures (its start and first picture
// folder), driven through its real main window.
class ProgramOnFolder {
public:
    explicit ProgramOnFolder(const QString &folder)
    {
        QDir::setCurrent(folder);
        m_program = std::make_unique<TKelmora>();
        m_program->CreateForms();
    }
    bool Ready()
    {
        if (!QTest::qWaitForWindowExposed(form()))
            return false;
        form()->activateWindow();
        return QTest::qWaitForWindowActive(form());
    }
    TForm1 *form() const { return m_program->MainForm(); }
    Unit1State &U() const { return m_program->State(); }
    TMemo *memo() const { return form()->txtDesc; }

    int row(const QString &name) const
    {
        for (int i = 0; i < form()->FLB->Count(); ++i)
            if (form()->FLB->Item(i) == name)
                return i;
        return -1;
    }
    // A click on a picture of the file list, as the user selects one.
    bool show(const QString &name)
    {
        TFileListBox *l = form()->FLB;
        const int i = row(name);
        if (i < 0)
            return false;
        const QRect r = l->visualRect(l->model()->index(i, 0));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        return form()->windowTitle() == name;
    }
    // Selects the pictures named, and only those (for a copy).
    bool select(const QStringList &names)
    {
        TFileListBox *l = form()->FLB;
        for (int i = 0; i < l->Count(); ++i)
            l->SetSelected(i, names.contains(l->Item(i)));
        return l->SelCount() == names.size();
    }
    // Types text at the end of the memo's text, key by key, as a keyboard does.
    // False when the memo could not be given the focus.
    bool type(const QString &text)
    {
        // An error box that closed may leave no window active.
        form()->activateWindow();
        if (!QTest::qWaitForWindowActive(form()))
            return false;
        memo()->setFocus(Qt::MouseFocusReason);
        if (!QTest::qWaitFor([&] { return memo()->hasFocus(); }))
            return false;
        memo()->moveCursor(QTextCursor::End);
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(memo(), &press);
            QApplication::sendEvent(memo(), &release);
        }
        return true;
    }
    // Moves the focus from the memo to the file list: the memo's exit, which
    // stores and saves the description. (After an error box the focus may
    // come back to the memo, so only the move is made, not awaited.)
    void leaveMemo()
    {
        form()->activateWindow();
        form()->FLB->setFocus(Qt::MouseFocusReason);
    }
    void copySelected() { form()->Copy1->trigger(); }

private:
    std::unique_ptr<TKelmora> m_program;
};

// A folder of three pictures with a description file that describes two.
struct PictureFolder {
    QString path;
    QByteArray kmd; // the description file's bytes as written

    static PictureFolder Make(const QString &path)
    {
        QDir().mkpath(path);
        for (const char *n : {"a.bmp", "b.bmp", "c.bmp"})
            WriteBytes(path + QLatin1Char('/') + QLatin1String(n), MakeBmp(16, 8));
        PictureFolder f{path, Rec("a.bmp", "alpha") + Rec("b.bmp", "beta") + Rec("c.bmp", "")};
        WriteFixture(DescFilePath(path), f.kmd);
        return f;
    }
    QString file(const QString &name) const { return path + QLatin1Char('/') + name; }
};

// Runs a shell command in the test's own mount namespace (the child's).
inline bool Sh(const QString &command)
{
    return std::system(command.toLocal8Bit().constData()) == 0;
}

} // namespace kelmora::test
