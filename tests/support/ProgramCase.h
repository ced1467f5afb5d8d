// A test case that runs the real program in a fresh temporary folder: the
// process's current folder is set to the picture folder before the five
// windows are made (the program starts in the folder it was started in), and
// set back afterwards.
#pragma once

#include "app/Program.h"
#include "platform/StatusBar.h"
#include "platform/lists/FileListBox.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace kelmora::test {

class ProgramCase : public QObject {
protected:
    QString m_oldCwd;
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<TKelmora> m_program;
    QString m_dir; // the folder the program was started in

    // From init() and cleanup().
    void beginCase()
    {
        m_oldCwd = QDir::currentPath();
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
    }
    void endCase()
    {
        m_program.reset();
        QDir::setCurrent(m_oldCwd);
        m_tmp.reset();
    }
    void startProgramIn(const QString &dir)
    {
        m_dir = dir;
        QVERIFY(QDir::setCurrent(dir));
        m_program = std::make_unique<TKelmora>();
        m_program->CreateForms();
        QVERIFY(QTest::qWaitForWindowExposed(form()));
    }

    TForm1 *form() { return m_program->MainForm(); }
    Unit1State &state() { return m_program->State(); }
    QString panel(int i) { return form()->StatusBar1->Panels(i).Text(); }
    QString file(const QString &name) { return m_dir + QLatin1Char('/') + name; }
    QStringList entries()
    {
        QStringList names;
        for (int i = 0; i < form()->FLB->Count(); ++i)
            names << form()->FLB->Item(i);
        return names;
    }
    QStringList selectedNames()
    {
        QStringList names;
        for (int i = 0; i < form()->FLB->Count(); ++i)
            if (form()->FLB->Selected(i))
                names << form()->FLB->Item(i);
        return names;
    }
    void clickEntry(int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        TFileListBox *l = form()->FLB;
        QTest::mouseClick(l->viewport(), Qt::LeftButton, mods, l->visualRect(l->model()->index(row, 0)).center());
    }
};

} // namespace kelmora::test
