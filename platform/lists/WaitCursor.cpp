/*
 * Pushes at most one wait cursor on Qt's override stack and pops it only if it was pushed.
 */
#include "platform/lists/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace kelmora {

TWaitCursor::~TWaitCursor()
{
    if (m_shown)
        QGuiApplication::restoreOverrideCursor();
}

void TWaitCursor::Show()
{
    if (m_shown)
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_shown = true;
}

} // namespace kelmora
