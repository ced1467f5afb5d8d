// The item models behind the folder list and the file list. The file list may
// hold 100,000 names, so its model is a plain vector of names, replaced whole
// after each reading, with one mark byte per name beside it.
#pragma once

#include "platform/lists/GapList.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QStringList>
#include <QStyledItemDelegate>

namespace kelmora {

// The file list's names and their selection marks. The marks are the list's
// own (not a QItemSelectionModel, whose reads and row removals cost time in
// proportion to the number of separately selected ranges): reading a mark and
// the count of marks cost constant time, a removal at most one move of the
// entries behind it (see GapList). Changing marks emits nothing; the view
// repaints itself.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // data() answers this role with whether the entry is marked.
    static constexpr int MarkRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void SetNames(QStringList names); // a reset: every mark goes
    const QString &Name(int i) const { return m_names[size_t(i)]; }
    int Count() const { return int(m_names.Size()); }
    void Remove(int i); // the entry and its mark

    bool Marked(int i) const { return m_marks[size_t(i)] != 0; }
    int MarkCount() const { return m_markCount; }
    bool SetMark(int i, bool marked); // whether the mark changed
    void SetMarks(int first, int last, bool marked); // first..last, in order
    // Marks first..last and nothing else; costs the entries that change when
    // the marks were one unbroken run before (a range dragged or extended).
    void MarkOnly(int first, int last);
    void ClearMarks();

private:
    void fill(int first, int last, bool marked);
    bool dense() const { return m_markCount > 0 && m_markCount == m_hi - m_lo + 1; }

    // The same length, with the gap at the same place.
    GapList<QString> m_names;
    GapList<unsigned char> m_marks;
    int m_markCount = 0;
    // Every marked entry lies in m_lo..m_hi (none when m_hi < m_lo), so
    // clearing the marks costs that span and not the whole list.
    int m_lo = 0;
    int m_hi = -1;
};

// One line of the folder list: the folder it stands for and how it is drawn.
struct DirEntry {
    QString path;
    QString text;
    int depth = 0;
    enum Kind { Volume, Open, Closed } kind = Closed;
};

class DirListModel : public QAbstractListModel {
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
class IndentDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    static int indentOf(const QModelIndex &index);
};

// Draws the file list's marked entries as selected: the marks live in the
// model, not in the view's selection model.
class MarkDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace kelmora
