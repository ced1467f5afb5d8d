// Ends the process at the first paint of a window: the time from exec to
// that exit is the start-up time the driver measures.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

class FirstPaintExit : public QObject {
public:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow()) {
            std::fflush(stdout);
            std::_Exit(0);
        }
        return false;
    }
};
