// The program started on a picture folder with three described pictures, a
// destination folder beside it, and the commands run from the File menu.
#pragma once

#include "../support/KelmoraTest.h"
#include "DialogScript.h"
#include "FileOpsFixtures.h"

#include "platform/lists/ListControls.h"

#include <QDir>
#include <QTemporaryDir>

namespace kelmora::test {

class CopyMoveFixture {
public:
    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<TKelmora> program;
    QString oldCwd;
    QString start; // the start folder: the settings file
    QString pics; // the picture folder
    QString dest; // a destination folder

    TForm1 *form() const { return program->MainForm(); }
    Unit1State &state() const { return program->State(); }
    QString ini() const { return start + QStringLiteral("/Kelmora.INI"); }
    QString pic(const QString &name) const { return pics + QLatin1Char('/') + name; }
    QString at(const QString &name) const { return dest + QLatin1Char('/') + name; }

    // Takes the folders that make() made under root, writing nothing (where
    // they may no longer be written).
    void attach(const QString &root)
    {
        oldCwd = QDir::currentPath();
        start = root + QStringLiteral("/start");
        pics = root + QStringLiteral("/pics");
        dest = root + QStringLiteral("/dest");
    }
    // Makes the folders under base (a fresh temporary folder when empty).
    bool make(const QString &base = QString())
    {
        QString root = base;
        if (root.isEmpty()) {
            tmp = std::make_unique<QTemporaryDir>();
            if (!tmp->isValid())
                return false;
            root = tmp->path();
        }
        attach(root);
        bool ok = QDir().mkpath(start) && QDir().mkpath(pics) && QDir().mkpath(dest);
        ok = ok && WriteBytes(pic(QStringLiteral("a.bmp")), MakeBmp(4, 3, 200, 0, 0));
        ok = ok && WriteBytes(pic(QStringLiteral("b.bmp")), MakeBmp(5, 3, 0, 200, 0));
        ok = ok && WriteBytes(pic(QStringLiteral("c.bmp")), MakeBmp(6, 3, 0, 0, 200));
        ok = ok && WriteKmd(pics, {{"a.bmp", "Alpha"}, {"b.bmp", "Beta"}, {"c.bmp", "Gamma"}});
        return ok && setIni(pics, dest);
    }
    // The remembered folders; an empty destination writes no key for it.
    bool setIni(const QString &picDir, const QString &destDir) const
    {
        QByteArray text = "[Main]\r\nPicDirPath=" + QFile::encodeName(picDir) + "\r\n";
        if (!destDir.isEmpty())
            text += "PicDestPath=" + QFile::encodeName(destDir) + "\r\n";
        return WriteBytes(ini(), text);
    }
    QString iniDest() const
    {
        return TIniFile(ini()).ReadString(
            QStringLiteral("Main"), QStringLiteral("PicDestPath"), QStringLiteral("<none>"));
    }

    bool run()
    {
        if (!QDir::setCurrent(start))
            return false;
        program = std::make_unique<TKelmora>();
        program->CreateForms();
        if (state().PicDir != pics)
            Guarded([&] { form()->DLB1->SetDirectory(pics); });
        return state().PicDir == pics;
    }
    void stop()
    {
        program.reset();
        QDir::setCurrent(oldCwd);
        tmp.reset();
    }

    // Marks exactly the named entries of the main file list.
    void select(const QStringList &names) const
    {
        TFileListBox *l = form()->FLB;
        for (int i = 0; i < l->Count(); ++i)
            l->SetSelected(i, names.contains(l->Item(i)));
    }
    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < form()->FLB->Count(); ++i)
            names << form()->FLB->Item(i);
        return names;
    }
    void copy() const { form()->Copy1->trigger(); }
    void move() const { form()->Move1->trigger(); }
};

// The count that the summary box of a command reported; -1 when none was shown.
inline int SummaryCount(const DialogScript &script)
{
    for (const Showing &s : script.of(QStringLiteral("box"))) {
        if (s.text.endsWith(QLatin1String(" files were copied.")) && s.title == QLatin1String("Kelmora"))
            return s.text.section(QLatin1Char(' '), 0, 0).toInt();
    }
    return -1;
}

} // namespace kelmora::test
