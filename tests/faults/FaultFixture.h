// What the fault tests share: faults injected through the file routines'
// syscall seam, the program started on a folder of pictures, the answers to
// the dialogs of a command, and snapshots of folders to show that
// nothing stored was lost and nothing partial was left behind.
#pragma once

#include "../descriptions/DescFixtures.h"
#include "../descriptions/Isolation.h"
#include "../support/DialogScript.h"
#include "../support/InjectedFault.h"
#include "../support/KelmoraTest.h"
#include "../support/PictureFiles.h"
#include "../support/ProgramCase.h"

#include "descriptions/DescFile.h"
#include "dialogs/Unit2.h"
#include "platform/FileIO.h"
#include "platform/Memo.h"
#include "platform/lists/FileListBox.h"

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

// Scripts the answers to a command's dialogs as they come: the destination
// dialog is pointed at destination and confirmed, every message box is
// answered by Yes or OK.
inline void AnswerCommand(DialogScript &script, const QString &destination = QString())
{
    script.always<TForm2>([destination](TForm2 *f) {
        f->DLB1->SetDirectory(destination);
        f->btnOK->click();
    });
    script.fallback({QMessageBox::Yes, QMessageBox::Ok});
}

// The program, started in a folder of pictures (its start and first picture
// folder), driven through its real main window while this object lives.
class ProgramOnFolder : public ProgramCase {
public:
    explicit ProgramOnFolder(const QString &folder) { createProgramIn(folder); }
    bool Ready()
    {
        if (!QTest::qWaitForWindowExposed(form()))
            return false;
        form()->activateWindow();
        return QTest::qWaitForWindowActive(form());
    }
    Unit1State &U() const { return state(); }

    // A click on a picture of the file list, as the user selects one.
    bool show(const QString &name)
    {
        const int i = row(name);
        if (i < 0)
            return false;
        clickEntry(i);
        return form()->windowTitle() == name;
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
