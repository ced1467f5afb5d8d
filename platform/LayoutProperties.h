// Layout values that Qt Designer files cannot state directly, carried in the
// .ui files as dynamic properties and applied once after setupUi:
//  - "fontPixels" (int): the control's font is that many pixels high (uic knows
//    fonts in points only);
//  - "textColor" (QColor): the colour of the control's text;
//  - "framePosition" (QPoint): where a window's frame opens (uic sets the
//    client size only);
//  - "mnemonicOfMenu" (bool): a button's mnemonic is left to the menu item
//    with the same one.
// Plain fonts and palettes, not style sheets: they cost nothing at start-up.
#pragma once

class QWidget;

namespace kelmora {

void ApplyLayoutProperties(QWidget *window);

} // namespace kelmora
