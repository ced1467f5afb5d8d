#include "platform/lists/ListModels.h"

#include <QApplication>
#include <QStyle>

namespace kelmora
{

int FileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_names.size())
        return QVariant();
    return m_names.at(index.row());
}

void FileListModel::SetNames(QStringList names)
{
    beginResetModel();
    m_names = std::move(names);
    endResetModel();
}

void FileListModel::Remove(int i)
{
    beginRemoveRows(QModelIndex(), i, i);
    m_names.removeAt(i);
    endRemoveRows();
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
        return e.text;
    case Qt::ToolTipRole:
        return e.path;
    case Qt::DecorationRole: {
        QIcon &icon = m_icons[e.kind];
        if (icon.isNull()) {
            static const QStyle::StandardPixmap pixmaps[3]
                = {QStyle::SP_DriveHDIcon, QStyle::SP_DirOpenIcon, QStyle::SP_DirClosedIcon};
            icon = QApplication::style()->standardIcon(pixmaps[e.kind]);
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
    indented.rect.setLeft(option.rect.left() + indentOf(index));
    QStyledItemDelegate::paint(painter, indented, index);
}

QSize IndentDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QStyledItemDelegate::sizeHint(option, index) + QSize(indentOf(index), 0);
}

} // namespace kelmora
