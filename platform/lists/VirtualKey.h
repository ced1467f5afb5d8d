// Key codes as the program's key handlers know them: the virtual key codes
// of the platform the program was designed on (Delete = 46, Enter = 13).
#pragma once

#include <Qt>

namespace kelmora {

// The virtual key code of a Qt key, 0 for a key that has none. Letters give
// their upper-case code and digits theirs, whatever the case typed; keypad
// digits and operators give the keypad codes.
int VirtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace kelmora
