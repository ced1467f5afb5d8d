/*
 * Shows one folder as indented rows and moves the process's current folder along with it. A double
 * click, Enter and the program's own calls all end in changeTo(), which enters the folder, has
 * showEntries() rebuild the rows and stores m_dir only once both have worked. It then brings the
 * drive selector and the file list into line, in that order. Either link may be null; that step is
 * then skipped.
 */
#include "platform/lists/ListControls.h"

#include "platform/Application.h"
#include "platform/FileIO.h"
#include "platform/lists/FolderReader.h"
#include "platform/lists/Folders.h"
#include "platform/lists/ItemHeight.h"
#include "platform/lists/ListModels.h"
#include "platform/lists/SiblingLookup.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kelmora {

TDirectoryListBox::TDirectoryListBox(QWidget *parent)
    : QListView(parent), m_model(new DirListModel(this)), m_dir(GetCurrentDir())
{
    setModel(m_model);
    setItemDelegate(new FixedHeight<IndentDelegate>(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    try {
        showEntries(m_dir);
    } catch (const std::exception &) {
        // A start folder that cannot be read shows as an empty list.
    }
}

TDirectoryListBox::~TDirectoryListBox() = default;

QString TDirectoryListBox::Directory() const
{
    return m_dir;
}

bool TDirectoryListBox::IsSameFolder(const QString &dir) const
{
    return SameFolder(dir, m_dir);
}

void TDirectoryListBox::SetDirectory(const QString &dir)
{
    changeTo(dir);
}

void TDirectoryListBox::OpenCurrent()
{
    const QModelIndex current = currentIndex();
    if (current.isValid())
        SetDirectory(m_model->Entry(current.row()).path);
}

int TDirectoryListBox::Count() const
{
    return m_model->Count();
}

QString TDirectoryListBox::Item(int i) const
{
    if (i < 0 || i >= m_model->Count())
        throw EListError(i);
    return m_model->Entry(i).path;
}

TFileListBox *TDirectoryListBox::FileList() const
{
    // The guarded pointer turns null when the file list is destroyed, so the next call searches by
    // name again. A list given to SetFileList() is used without a search.
    if (!m_fileList && !m_fileListName.isEmpty())
        m_fileList = FindInSameWindow<TFileListBox>(this, m_fileListName);
    return m_fileList;
}

void TDirectoryListBox::SetFileList(TFileListBox *list)
{
    m_fileList = list;
}

TDriveComboBox *TDirectoryListBox::DriveCombo() const
{
    // The link is found from the other end, by the selector whose DirList names this control. An
    // unnamed list skips the search, since it would match a selector with no DirList set.
    if (!m_drive && !objectName().isEmpty()) {
        m_drive = FindInSameWindow<TDriveComboBox>(
            this, [&](const TDriveComboBox *combo) { return combo->DirListName() == objectName(); });
    }
    return m_drive;
}

QString TDirectoryListBox::RememberedFolder(const QString &volumeRoot) const
{
    return RememberedFolderOn(volumeRoot);
}

void TDirectoryListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    Guarded([&] {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() != Qt::LeftButton || !index.isValid()) {
            QListView::mouseDoubleClickEvent(event);
            return;
        }
        // OpenCurrent() opens the current entry, not the one under the pointer, so the current
        // index has to move first.
        setCurrentIndex(index);
        event->accept();
        OpenCurrent();
    });
}

void TDirectoryListBox::keyPressEvent(QKeyEvent *event)
{
    Guarded([&] {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            OpenCurrent();
            return;
        }
        QListView::keyPressEvent(event);
    });
}

void TDirectoryListBox::changeTo(const QString &dir)
{
    if (dir.isEmpty() || IsSameFolder(dir))
        return;
    // Another volume: the selector shows it first, without entering anything.
    TDriveComboBox *combo = DriveCombo();
    if (combo && TDriveComboBox::VolumeOf(dir) != TDriveComboBox::VolumeOf(m_dir))
        combo->ShowDriveOf(dir);
    const QString previous = m_dir;
    const QString entered = EnterFolder(dir);
    try {
        showEntries(entered);
    } catch (...) {
        // EnterFolder() has already moved the process, so a failed reading must move it back. The
        // rows are still the old ones, because showEntries() reads before it touches the model.
        ReturnToFolder(previous);
        throw;
    }
    m_dir = entered;
    // Opening a mount point below the folder moves onto that volume.
    if (combo)
        combo->ShowDriveOf(m_dir);
    // The file list moves before the signal, so a Change handler finds it on the new folder.
    if (TFileListBox *files = FileList())
        files->SetDirectory(m_dir);
    emit Change();
}

void TDirectoryListBox::showEntries(const QString &dir)
{
    QStringList subFolders = ReadFolderNames(dir, TEntryKind::Folders);
    SortNames(subFolders);

    QList<DirEntry> entries;
    const QString root = TDriveComboBox::VolumeOf(dir);
    entries.append(DirEntry{root, root, 0, DirEntry::Volume});
    QString path = root;
    int depth = 0;
    // With root "/media/usb" and dir "/media/usb/photos/old", the rest "/photos/old" gives photos
    // at depth 1 and old at depth 2. At the root itself there are no parts.
    const QStringList below = dir.mid(root.size()).split(PathDelim, Qt::SkipEmptyParts);
    for (const QString &part : below) {
        path = IncludeTrailingPathDelimiter(path) + part;
        entries.append(DirEntry{path, part, ++depth, DirEntry::Open});
    }
    // The row of dir itself, taken before the sub-folders are added: 2 in that example, with the
    // sub-folders at depth 3.
    const int shown = int(entries.size()) - 1;
    for (const QString &name : subFolders)
        entries.append(DirEntry{IncludeTrailingPathDelimiter(dir) + name, name, depth + 1, DirEntry::Closed});

    m_model->SetEntries(std::move(entries));
    const QModelIndex current = m_model->index(shown);
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    scrollTo(current);
}

} // namespace kelmora
