// Placeholder: replaced by the real list controls.
#include "platform/lists/ListControls.h"

#include "platform/FileIO.h"

namespace kelmora {

// Completes the type the header only declares; the list holds no more than a pointer to it, set to
// null in the constructor.
class FileListModel {};
class DirListModel {};

TDriveComboBox::TDriveComboBox(QWidget *parent) : QComboBox(parent) {}
TDriveComboBox::~TDriveComboBox() = default;
QStringList TDriveComboBox::Volumes() { return {QStringLiteral("/")}; }
QString TDriveComboBox::VolumeOf(const QString &) { return QStringLiteral("/"); }
QString TDriveComboBox::Drive() const { return m_drive; }
void TDriveComboBox::SetDrive(const QString &root) { m_drive = root; }
void TDriveComboBox::ShowDriveOf(const QString &) {}
void TDriveComboBox::Refresh() {}
// The link is a QPointer, so this becomes null once the linked list is destroyed; callers have to
// test it.
TDirectoryListBox *TDriveComboBox::DirList() const { return m_dirList; }
void TDriveComboBox::SetDirList(TDirectoryListBox *list) { m_dirList = list; }
void TDriveComboBox::onActivated(int) {}

// m_dir starts as the process's current folder, so Directory has an answer before the first
// SetDirectory. No folder is entered and no Change is emitted here.
TDirectoryListBox::TDirectoryListBox(QWidget *parent) : QListView(parent), m_model(nullptr), m_dir(GetCurrentDir()) {}
TDirectoryListBox::~TDirectoryListBox() = default;
QString TDirectoryListBox::Directory() const { return m_dir; }
bool TDirectoryListBox::IsSameFolder(const QString &dir) const { return dir == m_dir; }
void TDirectoryListBox::SetDirectory(const QString &dir) { changeTo(dir); }
void TDirectoryListBox::OpenCurrent() {}
int TDirectoryListBox::Count() const { return 0; }
QString TDirectoryListBox::Item(int) const { return QString(); }
TFileListBox *TDirectoryListBox::FileList() const { return m_fileList; }
void TDirectoryListBox::SetFileList(TFileListBox *list) { m_fileList = list; }
QString TDirectoryListBox::RememberedFolder(const QString &) const { return QString(); }
void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent *e) { QListView::mouseDoubleClickEvent(e); }
void TDirectoryListBox::keyPressEvent(QKeyEvent *e) { QListView::keyPressEvent(e); }
// Enters dir before touching any member: when ChDir raises, m_dir keeps the previous folder and no
// Change is emitted. Success moves the current folder of the whole process, so relative names used
// elsewhere resolve against it from then on.
void TDirectoryListBox::changeTo(const QString &dir)
{
    ChDir(dir);
    // Read back instead of copied from dir, so a relative name is stored in full: "docs" entered
    // from "/home" gives "/home/docs".
    m_dir = GetCurrentDir();
    // Emitted last, so a receiver that calls Directory gets the new folder.
    emit Change();
}

TFileListBox::TFileListBox(QWidget *parent) : QListView(parent), m_model(nullptr) {}
TFileListBox::~TFileListBox() = default;
QString TFileListBox::Directory() const { return m_dir; }
void TFileListBox::SetDirectory(const QString &dir) { m_dir = dir; }
QString TFileListBox::Mask() const { return m_mask; }
void TFileListBox::SetMask(const QString &mask) { m_mask = mask; }
// Directly connected receivers run before Update returns, so one that calls Update again would
// recurse.
void TFileListBox::Update() { emit Change(); }
int TFileListBox::Count() const { return 0; }
QString TFileListBox::Item(int) const { return QString(); }
int TFileListBox::SelCount() const { return 0; }
bool TFileListBox::Selected(int) const { return false; }
void TFileListBox::SetSelected(int, bool) {}
// -1 stands for no focus entry, in keeping with a Count of 0; it is not an index to pass to Item.
int TFileListBox::ItemIndex() const { return -1; }
void TFileListBox::SetItemIndex(int) {}
QString TFileListBox::FileName() const { return QString(); }
void TFileListBox::Delete(int) {}
void TFileListBox::mousePressEvent(QMouseEvent *e) { QListView::mousePressEvent(e); }
void TFileListBox::mouseReleaseEvent(QMouseEvent *e) { QListView::mouseReleaseEvent(e); }
void TFileListBox::mouseDoubleClickEvent(QMouseEvent *e) { QListView::mouseDoubleClickEvent(e); }
void TFileListBox::keyPressEvent(QKeyEvent *e) { QListView::keyPressEvent(e); }
void TFileListBox::read() {}
void TFileListBox::afterUserSelection() {}

bool MatchesMask(const QString &, const QString &) { return false; }

} // namespace kelmora
