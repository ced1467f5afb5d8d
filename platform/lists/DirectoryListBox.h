// The folder list: one of the three linked file-system list controls (with
// the drive selector, DriveComboBox.h, and the file list, FileListBox.h). The
// file list always lists the folder list's folder.
//
// The rules the program counts on:
//  D1 the folder list shows the volume root, each folder on the path down to
//     its folder, its folder, then that folder's sub-folders that are not
//     hidden, sorted without regard to case. A click only moves the highlight;
//     a double click or Enter opens the highlighted folder.
//  D2 setting the folder: empty, or the folder already shown, does nothing.
//     Otherwise the list enters it (chdir), takes the current folder as the
//     system reports it, rebuilds and raises its change event (D3).
//  D3 the change event: the folder is handed to the linked file list first
//     (F2 in FileListBox.h), then Change is emitted.
// A failure to enter a folder raises EInOutError; the list keeps its previous
// folder and entries.
//
// On Linux a volume's root is its mount point (see Volumes.h) and hidden means
// a name beginning with "."; the list remembers the folder it last entered on
// each volume for the drive selector (D4 in DriveComboBox.h). The link
// FileList names a sibling control in the same window and is looked up when
// first needed. Every entry from Qt (mouse, keys) runs under Guarded(); the
// operations called by the program raise.
#pragma once

#include <QListView>
#include <QPointer>
#include <QString>

namespace kelmora {

class TDriveComboBox;
class TFileListBox;
class DirListModel;

class TDirectoryListBox : public QListView {
    Q_OBJECT
    Q_PROPERTY(QString FileList READ FileListName WRITE SetFileListName)
public:
    // A new list shows the process's current folder.
    explicit TDirectoryListBox(QWidget *parent = nullptr);
    ~TDirectoryListBox() override;

    QString Directory() const; // absolute; ends in "/" only at "/" itself
    void SetDirectory(const QString &dir); // D2 (raising)
    // D2's test: the same name (a relative name taken from the current folder,
    // "." and ".." resolved, no trailing separator), or the same but for letter
    // case below the root of a volume that finds names without regard to case.
    bool IsSameFolder(const QString &dir) const;
    // Opens the highlighted entry (double click, Enter).
    void OpenCurrent();
    int Count() const;
    QString Item(int i) const; // the folder path entry i stands for; EListError out of range

    QString FileListName() const { return m_fileListName; }
    void SetFileListName(const QString &name) { m_fileListName = name; }
    TFileListBox *FileList() const;
    void SetFileList(TFileListBox *list);
    // The drive selector whose DirList names this list (or the one set).
    TDriveComboBox *DriveCombo() const;
    void SetDriveCombo(TDriveComboBox *combo) { m_drive = combo; }

    // The folder last shown on a volume during this run (D4).
    QString RememberedFolder(const QString &volumeRoot) const;

signals:
    void Change();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void changeTo(const QString &dir); // enter, rebuild, D3
    void showEntries(const QString &dir); // D1; raises when dir cannot be read
    QString m_fileListName;
    mutable QPointer<TFileListBox> m_fileList;
    mutable QPointer<TDriveComboBox> m_drive;
    DirListModel *m_model;
    QString m_dir;
};

} // namespace kelmora
