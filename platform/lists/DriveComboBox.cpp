/*
 * Offers the mounted volumes and keeps in m_drive the root of the one shown; each item carries its
 * root as data, and lookups go by that. A user's choice runs through SetDrive() to the linked
 * folder list, which answers through ShowDriveOf(). That only changes the display, and
 * setCurrentIndex() does not emit activated, so the two controls cannot call each other endlessly.
 */
#include "platform/lists/DriveComboBox.h"

#include "platform/Application.h"
#include "platform/FileIO.h"
#include "platform/NativeName.h"
#include "platform/lists/DirectoryListBox.h"
#include "platform/lists/Folders.h"
#include "platform/lists/SiblingLookup.h"
#include "platform/lists/StyleIcon.h"
#include "platform/lists/Volumes.h"

#include <QStyle>

namespace kelmora {

TDriveComboBox::TDriveComboBox(QWidget *parent) : QComboBox(parent)
{
    // Set before Refresh(), which selects the item for m_drive.
    m_drive = VolumeOf(GetCurrentDir());
    Refresh();
    connect(this, &QComboBox::activated, this, &TDriveComboBox::onActivated);
}

TDriveComboBox::~TDriveComboBox() = default;

QStringList TDriveComboBox::Volumes()
{
    QStringList roots;
    for (const TVolume &v : MountedVolumes())
        roots.append(v.root);
    return roots;
}

QString TDriveComboBox::VolumeOf(const QString &path)
{
    return VolumeFor(NormalFolder(path)).root;
}

QString TDriveComboBox::Drive() const
{
    return m_drive;
}

void TDriveComboBox::SetDrive(const QString &root)
{
    const QString drive = VolumeOf(root);
    showRoot(drive);
    TDirectoryListBox *list = DirList();
    // A list already on this volume stays in its folder, even when that is below the root.
    if (!list || drive == VolumeOf(list->Directory()))
        return;
    // Where this run last was on that volume, unless that folder is gone:
    // then its root, so that a removed folder never bars the way to the volume.
    QString folder = list->RememberedFolder(drive);
    if (folder.isEmpty() || !DirectoryExists(folder))
        folder = drive;
    list->SetDirectory(folder);
}

void TDriveComboBox::ShowDriveOf(const QString &path)
{
    showRoot(VolumeOf(path));
}

void TDriveComboBox::Refresh()
{
    const QIcon icon = StyleIcon(style(), QStyle::SP_DriveHDIcon);
    // Drops the items but not m_drive, from which the selection is restored below.
    clear();
    for (const QString &root : Volumes())
        addItem(icon, DisplayName(root), root);
    // A volume taken away meanwhile: show the one that now holds its place.
    showRoot(findData(m_drive) >= 0 ? m_drive : VolumeOf(m_drive));
}

void TDriveComboBox::showRoot(const QString &root)
{
    m_drive = root;
    int i = findData(root);
    if (i < 0) {
        // A volume mounted since the list was read.
        addItem(StyleIcon(style(), QStyle::SP_DriveHDIcon), DisplayName(root), root);
        i = count() - 1;
    }
    setCurrentIndex(i);
}

void TDriveComboBox::showPopup()
{
    // Must come first, as the popup shows the items present when it opens.
    Refresh();
    QComboBox::showPopup();
}

TDirectoryListBox *TDriveComboBox::DirList() const
{
    if (!m_dirList && !m_dirListName.isEmpty()) {
        m_dirList = FindInSameWindow<TDirectoryListBox>(this, m_dirListName);
        // Links the list back to this selector, so that its DriveCombo() needs no search.
        if (m_dirList)
            m_dirList->SetDriveCombo(const_cast<TDriveComboBox *>(this));
    }
    return m_dirList;
}

void TDriveComboBox::SetDirList(TDirectoryListBox *list)
{
    m_dirList = list;
    if (list)
        list->SetDriveCombo(this);
}

void TDriveComboBox::onActivated(int index)
{
    Guarded([&] { SetDrive(itemData(index).toString()); });
}

} // namespace kelmora
