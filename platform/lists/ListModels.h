// The item models behind the folder list and the file list. The file list may
// hold 100,000 names, so its model is a plain vector of names, replaced whole
// after each reading.
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QStringList>
#include <QStyledItemDelegate>

namespace kelmora
{

class FileListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void SetNames(QStringList names); // a reset: every selection goes
    const QString &Name(int i) const { return m_names.at(i); }
    int Count() const { return int(m_names.size()); }
    void Remove(int i);

private:
    QStringList m_names;
};

// One line of the folder list: the folder it stands for and how it is drawn.
struct DirEntry {
    QString path;
    QString text;
    int depth = 0;
    enum Kind { Volume, Open, Closed } kind = Closed;
};

class DirListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int DepthRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void SetEntries(QList<DirEntry> entries);
    const DirEntry &Entry(int i) const { return m_entries.at(i); }
    int Count() const { return int(m_entries.size()); }

private:
    QList<DirEntry> m_entries;
    mutable QIcon m_icons[3];
};

// Draws each line of the folder list indented by its depth, as a folder tree.
class IndentDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    static int indentOf(const QModelIndex &index);
};

} // namespace kelmora
