// Kelmora: a picture browser with a description for every picture.
#include "app/Program.h"
#include "platform/Application.h"

int main(int argc, char **argv)
{
    kelmora::TApplication app(argc, argv); // arguments are ignored
    kelmora::InitializeApplication();
    kelmora::TKelmora program;
    program.CreateForms();
    app.exec();
    return 0;
}
