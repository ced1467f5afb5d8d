// The main window and the module-level state of its unit.
//
// Handlers are named after component and event. Each handler taking a Sender
// may throw; the parameterless slot of the same name is the entry from Qt and
// runs the handler under the top-level error handler. Handlers are defined in
// their subsystem's folder (browse/, descriptions/, fileops/).
#pragma once

#include "app/version/VInfoF.h"
#include "descriptions/DescRecord.h"
#include "platform/FileIO.h"
#include "platform/profile/IniFile.h"

#include <QMainWindow>
#include <cstdint>
#include <memory>

#include "ui_Form1.h"

namespace kelmora {

class TForm1;
class TAboutBox;
class TForm2;
class TForm3;
class TForm4;
class TPrinter;

// State of one run of the copy command.
struct TCopyRun {
    bool CopyOK = false;
    int CopiedCount = 0;
    QString DestFolder;
    QString SourceFilePath;
    QList<bool> Copied; // per entry of the file list: whether this run copied it
};

// Module-level state of the main window's unit, for the whole process. One
// object, owned by the program, so that a test can make a fresh one.
struct Unit1State {
    // The windows, each assigned as soon as the window object exists.
    TForm1 *Form1 = nullptr;
    TAboutBox *AboutBox = nullptr;
    TForm2 *Form2 = nullptr;
    TForm3 *Form3 = nullptr;
    TForm4 *Form4 = nullptr;

    // The version strings of the unit VInfoF, and the file they are read from.
    TVersionStrings Version;
    QString VersionSource;

    QString StartDir;
    QString IniPath;
    std::unique_ptr<TIniFile> IniFile;
    QString PicDir;
    int32_t MaxImageWidth = 0;
    int32_t MaxImageHeight = 0;
    QString LastFile;

    TDescTable SourceDescs;
    TDescTable DestDescs;
    TReadOpenMode ReadOpenMode = TReadOpenMode::ReadWrite;
    int CurDescIndex = 0; // -1: the shown picture has no record
    bool DescDirty = false;
    TDescShown DescShown;

    QByteArray SearchText;
    int LastFoundIndex = 0;
    int FindConfirmed = 0;

    bool DestCancelled = false;
    uint8_t ReplaceChoice = 0;
    QString DestFilePath;
    TCopyRun Copy;
};

class TForm1 : public QMainWindow, public Ui::Form1Layout {
    Q_OBJECT
public:
    explicit TForm1(Unit1State &state, QWidget *parent = nullptr);
    ~TForm1() override;

    Unit1State &U;

    // app/
    void FormCreate(QObject *Sender);
    void OpenStartFolder();
    void btnExitClick(QObject *Sender);
    void Exit1Click(QObject *Sender);
    void About1Click(QObject *Sender);

    // browse/
    void DLB1Change(QObject *Sender);
    void FLBChange(QObject *Sender);
    void FLBClick(QObject *Sender);
    void FLBDblClick(QObject *Sender);
    void OpenFile(const QString &Path);
    void Print1Click(QObject *Sender);
    void PrinterSetup1Click(QObject *Sender);
    TPrinter &Printer();

    // descriptions/
    void LoadDescriptions(TDescSide Side, const QString &Folder);
    void CheckFolderWritable(TDescSide Side, const QString &Folder);
    void SaveDescriptions(TDescSide Side);
    void ShowDescription(const QString &Path);
    void txtDescChange(QObject *Sender);
    void txtDescExit(QObject *Sender);
    void FindClick(QObject *Sender);
    void FindNext1Click(QObject *Sender);
    void ReattachDescriptions(TDescSide Side, const QString &Folder);
    void FindInFolders1Click(QObject *Sender);
    void OpenFoundPicture(const QString &Folder, const QByteArray &Name);

    // fileops/
    void Copy1Click(QObject *Sender);
    void Move1Click(QObject *Sender);
    bool CopySelected();
    void LoadDestFolder();
    void CopyMarkedFiles();
    bool CopyOneFile(const QString &Source, const QString &Dest);
    void CopyAndCount();
    void CarryDescription();
    void DeleteSelected();
    void Delete1Click(QObject *Sender);
    void FLBKeyDown(QObject *Sender, uint16_t &Key, Qt::KeyboardModifiers Shift);
    void Rename1Click(QObject *Sender);
    void RenameSelected();
    void UpdateFileMenu();

public slots:
    void btnExitClick();
    void Exit1Click();
    void About1Click();
    void DLB1Change();
    void FLBChange();
    void FLBClick();
    void FLBDblClick();
    void FLBKeyDown(int key, Qt::KeyboardModifiers shift);
    void Print1Click();
    void txtDescChange();
    void txtDescExit();
    void FindClick();
    void FindNext1Click();
    void Copy1Click();
    void Move1Click();
    void Delete1Click();
    void Rename1Click();
    void FindInFolders1Click();

protected:
    void closeEvent(QCloseEvent *event) override;

public:
    // Added to the main menu after the layout was set up.
    QAction *Rename1 = nullptr;
    QAction *FindInFolders1 = nullptr;

private:
    void addMenuItems();
    std::unique_ptr<TPrinter> m_printer;
};

} // namespace kelmora
