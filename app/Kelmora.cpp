// Kelmora: a picture browser with a description for every picture.
#include "app/Program.h"
#include "platform/Application.h"
#include "platform/picture/DecodedImage.h"

int main(int argc, char **argv)
{
    kelmora::MapLargeBlocksApart();
    kelmora::TApplication app(argc, argv); // arguments are ignored
    kelmora::InitializeApplication();
    kelmora::TKelmora program;
    program.CreateForms();
    app.exec();
    return 0;
}
