#include "platform/lists/ListControls.h"

#include "platform/Application.h"
#include "platform/FileIO.h"
#include "platform/lists/FolderReader.h"
#include "platform/lists/Folders.h"
#include "platform/lists/ListModels.h"
#include "platform/lists/VirtualKey.h"
#include "platform/lists/WaitCursor.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kelmora
{

namespace
{
// Keys with which the user moves through the list or marks entries.
bool isSelectingKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        return true;
    default:
        return false;
    }
}
} // namespace

TFileListBox::TFileListBox(QWidget *parent) : QListView(parent), m_model(new FileListModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line height for all: the view then lays out 100,000 names at once.
    setUniformItemSizes(true);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { m_touched = true; });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { m_touched = true; });
    // A new list lists the current folder, with the mask "*.*".
    try {
        read(GetCurrentDir());
    } catch (const std::exception &) {
        // A start folder that cannot be read leaves the list empty.
    }
}

TFileListBox::~TFileListBox() = default;

QString TFileListBox::Directory() const
{
    return m_dir;
}

void TFileListBox::SetDirectory(const QString &dir)
{
    if (dir.isEmpty() || SameFolder(dir, m_dir))
        return;
    read(dir);
}

QString TFileListBox::Mask() const
{
    return m_mask;
}

void TFileListBox::SetMask(const QString &mask)
{
    if (mask == m_mask)
        return;
    m_mask = mask;
    read(m_dir);
}

void TFileListBox::Update()
{
    read(m_dir);
}

void TFileListBox::read(const QString &dir)
{
    {
        TWaitCursor hourglass;
        const QString previous = GetCurrentDir();
        const QString entered = EnterFolder(dir);
        QStringList names;
        try {
            const TFileMask mask(m_mask);
            names = ReadFolderNames(entered, TEntryKind::Files, &mask, [&] { hourglass.Show(); });
        } catch (...) {
            if (previous != entered)
                ReturnToFolder(previous);
            throw;
        }
        SortNames(names);
        m_dir = entered;
        m_model->SetNames(std::move(names));
        // The focus mark stands on the first entry, unselected.
        if (m_model->Count() > 0)
            selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
    }
    emitChange();
}

int TFileListBox::Count() const
{
    return m_model->Count();
}

QString TFileListBox::Item(int i) const
{
    checkIndex(i);
    return m_model->Name(i);
}

int TFileListBox::SelCount() const
{
    return int(selectionModel()->selectedRows().size());
}

bool TFileListBox::Selected(int i) const
{
    checkIndex(i);
    return selectionModel()->isSelected(m_model->index(i));
}

void TFileListBox::SetSelected(int i, bool selected)
{
    checkIndex(i);
    selectionModel()->select(m_model->index(i), selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

int TFileListBox::ItemIndex() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TFileListBox::SetItemIndex(int i)
{
    if (i == -1) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    checkIndex(i);
    selectionModel()->setCurrentIndex(m_model->index(i), QItemSelectionModel::NoUpdate);
    scrollTo(m_model->index(i));
}

QString TFileListBox::FileName() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel()->isSelected(current))
        return QString();
    return IncludeTrailingPathDelimiter(m_dir) + m_model->Name(current.row());
}

void TFileListBox::Delete(int i)
{
    checkIndex(i);
    m_model->Remove(i);
}

void TFileListBox::checkIndex(int i) const
{
    if (i < 0 || i >= m_model->Count())
        throw EListError(i);
}

// The user's actions: Qt's extended selection does the marking; each action
// that marks or moves then raises Click, and Change when the focus entry moved.

void TFileListBox::mousePressEvent(QMouseEvent *event)
{
    Guarded([&] { press(event); });
}

void TFileListBox::press(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept(); // only the left button selects, as in a list box
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressed = index;
    m_touched = false;
    QListView::mousePressEvent(event);
    if (index.isValid() || m_touched)
        afterUserSelection();
}

void TFileListBox::mouseReleaseEvent(QMouseEvent *event)
{
    Guarded([&] {
        // Qt settles some clicks on release (a plain click inside a selection
        // keeps the others marked until then).
        m_touched = false;
        QListView::mouseReleaseEvent(event);
        if (m_touched)
            afterUserSelection();
    });
}

void TFileListBox::mouseMoveEvent(QMouseEvent *event)
{
    Guarded([&] {
        m_touched = false;
        QListView::mouseMoveEvent(event);
        if (m_touched && (event->buttons() & Qt::LeftButton))
            afterUserSelection();
    });
}

void TFileListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    Guarded([&] {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (event->button() == Qt::LeftButton && index.isValid() && index == m_pressed) {
            event->accept();
            emit DblClick();
            return;
        }
        press(event); // the second press landed elsewhere: a click of its own
    });
}

void TFileListBox::keyPressEvent(QKeyEvent *event)
{
    Guarded([&] {
        emit KeyDown(VirtualKeyCode(event->key(), event->modifiers()),
            event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
        m_touched = false;
        QListView::keyPressEvent(event);
        if (Count() > 0 && (m_touched || isSelectingKey(event->key())))
            afterUserSelection();
    });
}

QItemSelectionModel::SelectionFlags TFileListBox::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // A plain click selects only the clicked entry at once, as a list box
    // does; Qt would wait for the release when the entry is already selected.
    if (event && index.isValid()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        if (!(mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) && mouse->button() == Qt::LeftButton)
            return event->type() == QEvent::MouseButtonPress ? QItemSelectionModel::ClearAndSelect
                                                             : QItemSelectionModel::NoUpdate;
    }
    return QListView::selectionCommand(index, event);
}

void TFileListBox::afterUserSelection()
{
    emit Click();
    if (ItemIndex() != m_lastChangeIndex)
        emitChange();
}

void TFileListBox::emitChange()
{
    m_lastChangeIndex = ItemIndex();
    emit Change();
}

} // namespace kelmora
