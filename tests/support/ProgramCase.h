// A test case that runs the real program in a fresh temporary folder: the
// process's current folder is set to the start folder before the five
// windows are made (the program starts in the folder it was started in), and
// set back afterwards. The picture folder is the start folder unless one is
// given; then the main window's folder list opens it, as the user would.
// A test class derives from it; a fixture that a test holds as a member
// (CopyMoveFixture) does too.
#pragma once

#include "app/Program.h"
#include "platform/Application.h"
#include "platform/Memo.h"
#include "platform/StatusBar.h"
#include "platform/lists/DirectoryListBox.h"
#include "platform/lists/FileListBox.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

namespace kelmora::test {

class ProgramCase : public QObject {
public:
    QString m_oldCwd;
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<TKelmora> m_program;
    QString m_dir; // the folder the program was started in
    // Run by createProgram once the program object exists and before any of
    // its windows is made: to watch the whole start-up (an application-wide
    // event filter, say).
    std::function<void(TKelmora &)> m_programMade;

    // From init() and cleanup(): the case runs in a fresh temporary folder.
    // Without one the case works in folders of its own (a child process's,
    // say).
    void beginCase(bool temporaryFolder = true)
    {
        m_oldCwd = QDir::currentPath();
        if (!temporaryFolder)
            return;
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
    }
    // The same, with the temporary folder as the current one.
    void beginCaseInTemporaryFolder()
    {
        beginCase();
        QVERIFY(QDir::setCurrent(m_tmp->path()));
    }
    void endCase()
    {
        m_program.reset();
        QDir::setCurrent(m_oldCwd);
        m_tmp.reset();
    }
    // A path under the temporary folder.
    QString folder(const QString &name) const { return m_tmp->path() + QLatin1Char('/') + name; }

    // Starts the program in dir and waits for its main window.
    void startProgramIn(const QString &dir)
    {
        QVERIFY(createProgramIn(dir));
        QVERIFY(QTest::qWaitForWindowExposed(form()));
    }
    // Starts the program in dir (a program already running ends first), no
    // waiting; false when dir cannot be entered.
    bool createProgramIn(const QString &dir)
    {
        m_program.reset();
        if (!QDir::setCurrent(dir))
            return false;
        createProgram();
        return true;
    }
    // Starts the program in the current folder; beforeForms sees the main
    // window before the start-up runs (to watch its first steps), and the
    // version information is read from versionSource (empty: the program's).
    void createProgram(std::function<void(TForm1 *)> beforeForms = nullptr, const QString &versionSource = QString())
    {
        m_program.reset();
        m_dir = QDir::currentPath();
        m_program = std::make_unique<TKelmora>(versionSource);
        if (m_programMade)
            m_programMade(*m_program);
        m_program->BeforeFormCreate = std::move(beforeForms);
        m_program->CreateForms();
    }
    // Starts the program in start, then opens pictures in the folder list
    // unless it started there; true when pictures is the picture folder.
    bool startProgramIn(const QString &start, const QString &pictures)
    {
        if (!createProgramIn(start))
            return false;
        if (state().PicDir != pictures)
            Guarded([&] { form()->DLB1->SetDirectory(pictures); });
        return state().PicDir == pictures;
    }
    void stopProgram() { m_program.reset(); }
    // The main window active (a message box takes the activation with it).
    bool activate()
    {
        if (QApplication::activeWindow() == form())
            return true;
        form()->activateWindow();
        return QTest::qWaitForWindowActive(form());
    }

    TForm1 *form() const { return m_program->MainForm(); }
    Unit1State &state() const { return m_program->State(); }
    TMemo *memo() const { return form()->txtDesc; }
    QString panel(int i) const { return form()->StatusBar1->Panels(i).Text(); }
    QString file(const QString &name) const { return m_dir + QLatin1Char('/') + name; }
    QStringList entries() const
    {
        QStringList names;
        for (int i = 0; i < form()->FLB->Count(); ++i)
            names << form()->FLB->Item(i);
        return names;
    }
    QStringList selectedNames() const
    {
        QStringList names;
        for (int i = 0; i < form()->FLB->Count(); ++i)
            if (form()->FLB->Selected(i))
                names << form()->FLB->Item(i);
        return names;
    }
    // The row of the file list that shows name; -1 when none does.
    int row(const QString &name) const { return int(entries().indexOf(name)); }
    void clickEntry(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) const
    {
        TFileListBox *l = form()->FLB;
        QTest::mouseClick(l->viewport(), Qt::LeftButton, mods, l->visualRect(l->model()->index(row, 0)).center());
    }
    // Marks exactly the named entries of the file list (no events); true when
    // each was found.
    bool select(const QStringList &names) const
    {
        TFileListBox *l = form()->FLB;
        for (int i = 0; i < l->Count(); ++i)
            l->SetSelected(i, names.contains(l->Item(i)));
        return l->SelCount() == names.size();
    }
};

} // namespace kelmora::test
