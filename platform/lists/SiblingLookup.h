// Finding the control a link names. A link names a control of the same
// window; a dialog parented to that window is another window, and its
// controls (which may carry the same names) are never taken.
#pragma once

#include <QWidget>

namespace kelmora {

template <class T, class Pred> T *FindInSameWindow(const QWidget *self, Pred matches)
{
    const QWidget *window = self->window();
    for (T *candidate : window->findChildren<T *>()) {
        if (candidate->window() == window && matches(candidate))
            return candidate;
    }
    return nullptr;
}

template <class T> T *FindInSameWindow(const QWidget *self, const QString &name)
{
    return FindInSameWindow<T>(self, [&](const T *c) { return c->objectName() == name; });
}

} // namespace kelmora
