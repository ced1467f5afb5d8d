/*
 * Each button's slot passes its number to choose(), which stores it in U.ReplaceChoice before
 * closing, so the choice is already there when the dialog goes.
 */
#include "dialogs/Unit3.h"
#include "platform/LayoutProperties.h"

#include "app/Unit1.h"

namespace kelmora {

TForm3::TForm3(Unit1State &state, QWidget *parent) : QDialog(parent), U(state)
{
    setupUi(this);
    ApplyLayoutProperties(this);
}

void TForm3::choose(int value)
{
    U.ReplaceChoice = uint8_t(value);
    close();
}

void TForm3::btn1Click()
{
    choose(1);
}
void TForm3::btn2Click()
{
    choose(2);
}
void TForm3::btn3Click()
{
    choose(3);
}
void TForm3::btn4Click()
{
    choose(4);
}

} // namespace kelmora
