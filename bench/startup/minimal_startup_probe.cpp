// A minimal Qt Widgets program: an empty main window, ended at its first paint.
#include "probe.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    FirstPaintExit probe;
    QMainWindow w;
    w.installEventFilter(&probe);
    w.showMaximized();
    return app.exec();
}
