// The program's own start-up, ended at the main window's first paint.
#include "app/Program.h"
#include "platform/Application.h"
#include "probe.h"

int main(int argc, char **argv)
{
    kelmora::TApplication app(argc, argv);
    kelmora::InitializeApplication();
    FirstPaintExit probe;
    kelmora::TKelmora program;
    program.BeforeFormCreate = [&probe](kelmora::TForm1 *f) { f->installEventFilter(&probe); };
    program.CreateForms();
    return app.exec();
}
