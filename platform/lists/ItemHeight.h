// The entries of the folder and file lists are 16 pixels high, as the layouts
// place them, whatever line spacing the font in use has.
#pragma once

#include <QModelIndex>
#include <QSize>
#include <QStyleOptionViewItem>

namespace kelmora {

inline constexpr int kListItemHeight = 16;

// A list's delegate with the entries' height fixed; drawing is the delegate's own.
template <class Delegate> class FixedHeight final : public Delegate {
public:
    using Delegate::Delegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(Delegate::sizeHint(option, index).width(), kListItemHeight);
    }
};

} // namespace kelmora
