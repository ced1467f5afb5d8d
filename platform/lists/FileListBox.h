// The file list: one of the three linked file-system list controls (with the
// drive selector, DriveComboBox.h, and the folder list, DirectoryListBox.h);
// it always lists the folder list's folder.
//
// The rules the program counts on:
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
// folder and entries. Hidden means a name beginning with "."; MatchesMask
// (FileMask.h) is the list's wildcard match of one pattern. Every entry from
// Qt (mouse, keys) runs under Guarded(); the operations called by the program
// raise.
#pragma once

#include "platform/lists/FileMask.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QString>

class QTimer;

namespace kelmora {

class FileListModel;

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

} // namespace kelmora
