/*
 * Keeps the file list's names and marks in two gap lists with the same indices, and supplies the
 * folder list's entries with depth and icon. Beside the marks stand their count and the bounds
 * m_lo..m_hi, outside which no row is marked, so clearing a selection touches only that span. The
 * bounds may be wider than the marks, and are 0 and -1 when nothing is marked. The delegates turn
 * the mark and depth roles into highlight and indent. Changing marks emits no dataChanged, so
 * repainting is up to the caller.
 */
#include "platform/lists/ListModels.h"

#include "platform/NativeName.h"
#include "platform/lists/StyleIcon.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

namespace kelmora {

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Count();
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return DisplayName(Name(index.row()));
    case MarkRole:
        return Marked(index.row());
    default:
        return QVariant();
    }
}

void FileListModel::SetNames(QStringList names)
{
    beginResetModel();
    m_names.Assign(std::vector<QString>(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end())));
    m_marks.Assign(std::vector<unsigned char>(m_names.Size(), 0));
    m_markCount = 0;
    m_lo = 0;
    m_hi = -1;
    endResetModel();
}

void FileListModel::Remove(int i)
{
    beginRemoveRows(QModelIndex(), i, i);
    m_names.Remove(size_t(i));
    // Has to be read before the mark is removed below; afterwards i would name the next row.
    if (Marked(i))
        --m_markCount;
    m_marks.Remove(size_t(i));
    if (m_markCount == 0) {
        m_lo = 0;
        m_hi = -1;
    } else {
        // Rows after i move up by one. With bounds 3..7, removing row 1 gives 2..6, removing row 3
        // gives 3..6, and removing row 9 changes nothing.
        if (i < m_lo)
            --m_lo;
        if (i <= m_hi)
            --m_hi;
    }
    endRemoveRows();
}

bool FileListModel::SetMark(int i, bool marked)
{
    if (Marked(i) == marked)
        return false;
    m_marks[size_t(i)] = marked;
    if (marked) {
        // The first mark sets both bounds, since qMin with the empty range's 0 would stretch them
        // to row 0.
        if (m_markCount++ == 0) {
            m_lo = i;
            m_hi = i;
        } else {
            m_lo = qMin(m_lo, i);
            m_hi = qMax(m_hi, i);
        }
    } else if (--m_markCount == 0) {
        m_lo = 0;
        m_hi = -1;
    }
    return true;
}

void FileListModel::fill(int first, int last, bool marked)
{
    if (first <= last)
        m_marks.ForRuns(
            size_t(first), size_t(last) + 1, [marked](auto begin, auto end) { std::fill(begin, end, marked); });
}

void FileListModel::SetMarks(int first, int last, bool marked)
{
    if (first > last)
        return;
    int before = 0; // marked in the range
    m_marks.ForRuns(
        size_t(first), size_t(last) + 1, [&](auto begin, auto end) { before += int(std::count(begin, end, 1)); });
    fill(first, last, marked);
    if (marked) {
        // With rows 2 and 3 marked, marking 3..6 finds before = 1, so the count becomes 2 + 4 - 1
        // = 5 and the bounds 2..6. The test also holds when nothing was marked, which keeps the
        // empty range's 0 out of qMin.
        const bool allInside = before == m_markCount; // every earlier mark lies in the range
        m_markCount += (last - first + 1) - before;
        m_lo = allInside ? first : qMin(m_lo, first);
        m_hi = allInside ? last : qMax(m_hi, last);
    } else {
        m_markCount -= before;
        if (m_markCount == 0) {
            m_lo = 0;
            m_hi = -1;
        }
    }
}

void FileListModel::MarkOnly(int first, int last)
{
    // Filling only the difference relies on the rows m_lo..m_hi all being marked. Going from 3..7
    // to 5..9 clears 3..4 and marks 8..9; the other two calls get a first above their last and do
    // nothing.
    if (dense() && first <= m_hi && last >= m_lo) {
        // The old run and the new one overlap: change only their difference.
        fill(m_lo, first - 1, false);
        fill(last + 1, m_hi, false);
        fill(first, m_lo - 1, true);
        fill(m_hi + 1, last, true);
    } else {
        ClearMarks();
        fill(first, last, true);
    }
    m_markCount = last - first + 1;
    m_lo = first;
    m_hi = last;
}

void FileListModel::ClearMarks()
{
    if (m_markCount > 0)
        fill(m_lo, m_hi, false);
    m_markCount = 0;
    m_lo = 0;
    m_hi = -1;
}

void MarkDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem marked(option);
    // The highlight follows the model's mark alone: a selected state set by the view is cleared on
    // an unmarked row.
    marked.state.setFlag(QStyle::State_Selected, index.data(FileListModel::MarkRole).toBool());
    QStyledItemDelegate::paint(painter, marked, index);
}

int DirListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant DirListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return QVariant();
    const DirEntry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return DisplayName(e.text);
    case Qt::ToolTipRole:
        return DisplayName(e.path);
    case Qt::DecorationRole: {
        // Fetched on first use and kept per kind; the order of pixmaps has to follow the numeric
        // values of kind.
        QIcon &icon = m_icons[e.kind];
        if (icon.isNull()) {
            static const QStyle::StandardPixmap pixmaps[3]
                = {QStyle::SP_DriveHDIcon, QStyle::SP_DirOpenIcon, QStyle::SP_DirClosedIcon};
            icon = StyleIcon(QApplication::style(), pixmaps[e.kind]);
        }
        return icon;
    }
    case DepthRole:
        return e.depth;
    default:
        return QVariant();
    }
}

void DirListModel::SetEntries(QList<DirEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

int IndentDelegate::indentOf(const QModelIndex &index)
{
    return index.data(DirListModel::DepthRole).toInt() * 10;
}

void IndentDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem indented(option);
    // Only the left edge moves, the right one stays: an entry of depth 3 starts 30 pixels further
    // in.
    indented.rect.setLeft(option.rect.left() + indentOf(index));
    QStyledItemDelegate::paint(painter, indented, index);
}

QSize IndentDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QStyledItemDelegate::sizeHint(option, index) + QSize(indentOf(index), 0);
}

} // namespace kelmora
