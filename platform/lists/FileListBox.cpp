#include "platform/lists/ListControls.h"

#include "platform/Application.h"
#include "platform/FileIO.h"
#include "platform/lists/FolderReader.h"
#include "platform/lists/Folders.h"
#include "platform/lists/ItemHeight.h"
#include "platform/lists/ListModels.h"
#include "platform/lists/VirtualKey.h"
#include "platform/lists/WaitCursor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <optional>

namespace kelmora {

namespace {
constexpr int kDragScrollInterval = 50; // ms between lines scrolled while dragging out of the list
} // namespace

TFileListBox::TFileListBox(QWidget *parent) : QListView(parent), m_model(new FileListModel(this))
{
    setModel(m_model);
    // The list marks entries itself (the model's marks, drawn by the
    // delegate); the view's own selection stays empty.
    setSelectionMode(QAbstractItemView::NoSelection);
    setItemDelegate(new FixedHeight<MarkDelegate>(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line height for all: the view then lays out 100,000 names at once.
    setUniformItemSizes(true);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { m_touched = true; });
    m_dragTimer = new QTimer(this);
    m_dragTimer->setInterval(kDragScrollInterval);
    connect(m_dragTimer, &QTimer::timeout, this, [this] { Guarded([&] { dragScroll(); }); });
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
        if (m_model->Count() > 0) {
            selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
            m_anchor = m_model->index(0);
        }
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
    return m_model->MarkCount();
}

bool TFileListBox::Selected(int i) const
{
    checkIndex(i);
    return m_model->Marked(i);
}

void TFileListBox::SetSelected(int i, bool selected)
{
    checkIndex(i);
    if (m_model->SetMark(i, selected))
        viewport()->update();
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
    m_anchor = m_model->index(i);
    scrollTo(m_model->index(i));
}

QString TFileListBox::FileName() const
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !m_model->Marked(current.row()))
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

// The user's actions. The list does the extended selection itself, on the
// model's marks, so that each action costs what it changes; each action that
// marks or moves then raises Click, and Change when the focus entry moved.

int TFileListBox::anchorRow() const
{
    if (m_anchor.isValid())
        return m_anchor.row();
    return qMax(ItemIndex(), 0);
}

void TFileListBox::setFocusEntry(int row)
{
    selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
}

void TFileListBox::markRange(int row, bool keepOthers)
{
    const int anchor = anchorRow();
    if (keepOthers)
        m_model->SetMarks(qMin(anchor, row), qMax(anchor, row), true);
    else
        m_model->MarkOnly(qMin(anchor, row), qMax(anchor, row));
}

void TFileListBox::mousePressEvent(QMouseEvent *event)
{
    Guarded([&] { press(event); });
}

void TFileListBox::press(QMouseEvent *event)
{
    event->accept(); // only the left button selects, as in a list box
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressed = index;
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    if (!index.isValid()) {
        // A plain click below the entries takes every mark away.
        if (!shift && !ctrl && m_model->MarkCount() > 0) {
            m_model->ClearMarks();
            viewport()->update();
            afterUserSelection();
        }
        return;
    }
    const int row = index.row();
    if (shift) {
        markRange(row, ctrl);
    } else if (ctrl) {
        m_model->SetMark(row, !m_model->Marked(row));
        m_dragMark = m_model->Marked(row);
        m_anchor = index;
    } else {
        m_model->MarkOnly(row, row);
        m_anchor = index;
    }
    m_dragging = true;
    m_dragMods = mods;
    {
        // The clicked entry stays where it is: no scrolling under the pointer.
        const bool scroll = hasAutoScroll();
        setAutoScroll(false);
        setFocusEntry(row);
        setAutoScroll(scroll);
    }
    viewport()->update();
    afterUserSelection();
}

void TFileListBox::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    m_dragging = false;
    m_dragTimer->stop();
}

void TFileListBox::mouseMoveEvent(QMouseEvent *event)
{
    Guarded([&] {
        if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
            m_dragging = false;
            m_dragTimer->stop();
            if (event->buttons() == Qt::NoButton)
                QListView::mouseMoveEvent(event); // hover only: the view moves nothing on its own
            return;
        }
        event->accept();
        m_dragPos = event->position().toPoint();
        const QRect area = viewport()->rect();
        if (m_dragPos.y() < area.top() || m_dragPos.y() > area.bottom()) {
            if (!m_dragTimer->isActive())
                m_dragTimer->start();
            return;
        }
        m_dragTimer->stop();
        const QModelIndex index = indexAt(QPoint(qBound(area.left(), m_dragPos.x(), area.right()), m_dragPos.y()));
        if (index.isValid())
            dragTo(index.row());
    });
}

void TFileListBox::dragScroll()
{
    if (!m_dragging || Count() == 0) {
        m_dragTimer->stop();
        return;
    }
    // One entry beyond the edge the pointer left by.
    const QRect area = viewport()->rect();
    const bool up = m_dragPos.y() < area.top();
    const QModelIndex edge = indexAt(QPoint(qBound(area.left(), m_dragPos.x(), area.right()), up ? 0 : area.bottom()));
    int row = up ? 0 : Count() - 1;
    if (edge.isValid())
        row = qBound(0, edge.row() + (up ? -1 : 1), Count() - 1);
    scrollTo(m_model->index(row));
    dragTo(row);
}

// Dragging marks from the anchor to the entry under the pointer (with Ctrl:
// gives the entries passed the mark the pressed entry got).
void TFileListBox::dragTo(int row)
{
    const int from = ItemIndex();
    if (row == from)
        return;
    const bool shift = m_dragMods & Qt::ShiftModifier;
    const bool ctrl = m_dragMods & Qt::ControlModifier;
    if (ctrl && from >= 0)
        m_model->SetMarks(qMin(from, row), qMax(from, row), shift || m_dragMark);
    else
        markRange(row, false);
    setFocusEntry(row);
    viewport()->update();
    afterUserSelection();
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
        if (Count() > 0 && keySelect(event)) {
            event->accept();
            viewport()->update();
            afterUserSelection();
            return;
        }
        // Other keys as the view takes them; typing a name's first letters
        // moves the focus entry there, which then is marked alone.
        QListView::keyPressEvent(event);
        if (Count() > 0 && m_touched && ItemIndex() >= 0) {
            m_model->MarkOnly(ItemIndex(), ItemIndex());
            m_anchor = currentIndex();
            viewport()->update();
            afterUserSelection();
        }
    });
}

bool TFileListBox::keySelect(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    if (event->matches(QKeySequence::SelectAll)) {
        m_model->SetMarks(0, Count() - 1, true);
        return true;
    }
    if (event->key() == Qt::Key_Space) {
        const int row = ItemIndex();
        if (row >= 0)
            m_model->SetMark(row, ctrl ? !m_model->Marked(row) : true);
        return true;
    }
    // The keys that move the focus entry, as the view's cursor moves.
    const std::optional<CursorAction> move = [key = event->key()]() -> std::optional<CursorAction> {
        switch (key) {
        case Qt::Key_Up:
            return MoveUp;
        case Qt::Key_Down:
            return MoveDown;
        case Qt::Key_Left:
            return MoveLeft;
        case Qt::Key_Right:
            return MoveRight;
        case Qt::Key_Home:
            return MoveHome;
        case Qt::Key_End:
            return MoveEnd;
        case Qt::Key_PageUp:
            return MovePageUp;
        case Qt::Key_PageDown:
            return MovePageDown;
        default:
            return std::nullopt;
        }
    }();
    if (!move)
        return false;
    // A key that cannot move further (Home on the first entry, any key in a
    // list of one) still selects the entry it reaches: the focus entry itself.
    QModelIndex to = moveCursor(*move, mods);
    if (!to.isValid())
        to = currentIndex().isValid() ? currentIndex() : m_model->index(0);
    const int row = to.row();
    if (shift) {
        markRange(row, ctrl);
    } else if (!ctrl) {
        m_model->MarkOnly(row, row);
        m_anchor = to;
    }
    setFocusEntry(row); // scrolls it into view
    return true;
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
