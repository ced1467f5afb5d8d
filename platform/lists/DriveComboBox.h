// The drive selector: one of the three linked file-system list controls (with
// the folder list, DirectoryListBox.h, and the file list, FileListBox.h). It
// moves its linked folder list.
//
// The rule the program counts on:
//  D4 the drive selector lists the mounted volumes; choosing another one
//     enters the folder last shown on it in this run (else its root).
//
// On Linux the drives are the mounted volumes (see Volumes.h), a volume's root
// is its mount point, and the folder "last shown on a volume" is the one the
// program's lists last entered there. The link DirList names a sibling control
// in the same window and is looked up when first needed. The selector's choice
// runs under Guarded(); the operations called by the program raise.
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QStringList>

namespace kelmora {

class TDirectoryListBox;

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

} // namespace kelmora
