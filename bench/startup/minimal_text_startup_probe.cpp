// A minimal Qt Widgets program whose main window shows one line of text: the
// same as the empty one plus what any text costs (the font database).
#include "probe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    FirstPaintExit probe;
    QMainWindow w;
    w.setCentralWidget(new QLabel(QStringLiteral("Kelmora"), &w));
    w.installEventFilter(&probe);
    w.showMaximized();
    return app.exec();
}
