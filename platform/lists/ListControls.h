// The three file-system list controls: a drive selector, a folder list and a
// file list, linked so that the drive selector moves the folder list and the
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
//     (F2), then Change is emitted.
//  D4 the drive selector lists the mounted volumes; choosing another one
//     enters the folder last shown on it in this run (else its root).
//  F1 reading: enter the folder, empty the list, add the files matching each
//     ";"-separated mask piece (wildcards, without regard to case; hidden files
//     and folders never), kept sorted without regard to case; then Change.
//     While a long list is read (from the 101st entry on) the pointer shows
//     the hourglass, restored when the reading ends, also on failure.
//  F2 setting the folder (same name: nothing) or the mask (same text: nothing)
//     reads the folder (F1).
//  F3 extended selection; every selecting action of the user emits Click and
//     then, when the focus entry stands at another index than at the last
//     Change, Change. A click marks only the clicked entry and makes it the
//     anchor; Shift+click and Shift+arrows mark anchor..focus entry (with Ctrl
//     as well: in addition to the other marks); Ctrl+click toggles one entry
//     and makes it the anchor; Ctrl+arrows move the focus entry alone; Space
//     marks it, Ctrl+Space toggles it; Ctrl+A marks every entry; dragging
//     marks the entries passed. The entry clicked or reached last is the focus
//     entry.
//  F4 setting marks, reading them and removing entries by program emit nothing.
// A failure to enter a folder raises EInOutError; the list keeps its previous
// folder and entries.
//
// On Linux the drives are the mounted volumes (see Volumes.h), a volume's root
// is its mount point, hidden means a name beginning with ".", and the folder
// "last shown on a volume" is the one the program's lists last entered there.
// The links DirList and FileList name a sibling control in the same window and
// are looked up when first needed. Every entry from Qt (mouse, keys, the
// selector's choice) runs under Guarded(); the operations called by the
// program raise.
#pragma once

#include "platform/lists/FileMask.h"

#include <QComboBox>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>

class QTimer;

namespace kelmora {

class TDirectoryListBox;
class TFileListBox;
class FileListModel;
class DirListModel;

class TDriveComboBox : public QComboBox {
    Q_OBJECT
    // Name of the linked folder list, resolved in the same window.
    Q_PROPERTY(QString DirList READ DirListName WRITE SetDirListName)
public:
    explicit TDriveComboBox(QWidget *parent = nullptr);
    ~TDriveComboBox() override;

    // Mounted volumes (their mount points), the root file system first.
    static QStringList Volumes();
    // The volume holding a path: the longest mount point that is its prefix.
    static QString VolumeOf(const QString &path);

    QString Drive() const; // root of the shown volume
    void SetDrive(const QString &root); // D4 (raising)
    void ShowDriveOf(const QString &path); // shows the volume without entering it
    void Refresh(); // re-reads the volume list

    QString DirListName() const { return m_dirListName; }
    void SetDirListName(const QString &name) { m_dirListName = name; }
    TDirectoryListBox *DirList() const;
    void SetDirList(TDirectoryListBox *list);

protected:
    void showPopup() override; // the list is read again: media come and go

private:
    void onActivated(int index);
    void showRoot(const QString &root);
    QString m_dirListName;
    mutable QPointer<TDirectoryListBox> m_dirList;
    QString m_drive;
};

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

class TFileListBox : public QListView {
    Q_OBJECT
    Q_PROPERTY(QString Mask READ Mask WRITE SetMask)
public:
    // A new list lists the process's current folder with the mask "*.*".
    explicit TFileListBox(QWidget *parent = nullptr);
    ~TFileListBox() override;

    QString Directory() const;
    void SetDirectory(const QString &dir); // F2 (raising)
    QString Mask() const;
    void SetMask(const QString &mask); // F2
    void Update(); // F1: read the folder again, Change included

    int Count() const;
    QString Item(int i) const; // bare name of entry i; EListError out of range
    int SelCount() const;
    bool Selected(int i) const; // EListError out of range
    void SetSelected(int i, bool selected); // F4; EListError out of range
    int ItemIndex() const; // focus entry, -1 when empty
    // Moves the focus mark without selecting (no event); -1 takes it away.
    void SetItemIndex(int i);
    // The selected file path: empty unless the focus entry is selected; then the
    // folder, the trailing separator rule, the name.
    QString FileName() const;
    void Delete(int i); // removes entry i (F4); EListError out of range

signals:
    void Change();
    void Click();
    void DblClick();
    void KeyDown(int key, Qt::KeyboardModifiers shift); // key as a virtual key code (Delete = 46)

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void read(const QString &dir); // F1 for dir; the list's folder once read
    void press(QMouseEvent *event);
    bool keySelect(QKeyEvent *event); // false for keys that mark nothing
    void dragTo(int row);
    void dragScroll(); // the pointer is above or below the list while dragging
    void markRange(int row, bool keepOthers); // anchor..row
    void setFocusEntry(int row);
    int anchorRow() const;
    void afterUserSelection(); // F3's events
    void emitChange();
    void checkIndex(int i) const;
    // The marks are the model's (see FileListModel); the view's selection
    // model holds only the focus entry as its current index.
    FileListModel *m_model;
    QString m_dir;
    QString m_mask = QStringLiteral("*.*");
    int m_lastChangeIndex = -1;
    bool m_touched = false; // the focus entry moved in this event
    QPersistentModelIndex m_pressed;
    QPersistentModelIndex m_anchor; // where Shift ranges start
    // A drag with the left button: its modifiers, the mark a Ctrl+drag gives,
    // the pointer, and the timer that scrolls while it is outside the list.
    bool m_dragging = false;
    Qt::KeyboardModifiers m_dragMods;
    bool m_dragMark = true;
    QPoint m_dragPos;
    QTimer *m_dragTimer;
};

// MatchesMask (FileMask.h): the file list's wildcard match of one pattern.

} // namespace kelmora
